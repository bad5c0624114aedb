#include "ResultSink.h"

#include "platform/MonotonicClock.h"
#include "widgets/FitText.h"
#include "widgets/ListView.h"

#include <QLabel>

namespace bw {

ResultSink::ResultSink(ListView* list, QLabel* progress, const bool& closing)
    : m_list(list)
    , m_progress(progress)
    , m_closing(closing)
{
}

qsizetype ResultSink::rowCount() const
{
    return (m_list ? m_list->count() : 0) + m_staged;
}

void ResultSink::addRow(FoundRow&& row)
{
    ++m_staged;
    if (!m_list)
        return;
    RowStore::Writer& cells = m_list->stageRow(row.rawName(), QVariant(row.rawFolder));
    cells.text(row.nameUtf8());
    cells.text(QByteArrayView(row.folderText));
    cells.text(row.sizeUtf8());
    cells.text(row.modifiedUtf8());
    // Hidden cells, which the Size and Modified columns sort by.
    cells.number(row.sizeBytes);
    cells.number(row.modifiedSeconds);
    m_list->endStagedRow();
}

void ResultSink::searching(const QString& inFolder)
{
    m_status = QStringLiteral("Searching ") + inFolder;
    m_statusChanged = true;
}

void ResultSink::flush(bool all)
{
    if (m_closing || !m_list || !m_progress)
        return;
    const std::int64_t now = MonotonicClock::current().nanoseconds();
    if (m_staged > 0 && (all || now - m_announced >= AnnounceInterval || !listIsFull())) {
        m_list->showStagedRows();
        m_staged = 0;
        m_announced = now;
    }
    if (m_statusChanged) {
        showStatusText(m_progress, m_status);
        m_statusChanged = false;
    }
}

bool ResultSink::listIsFull() const
{
    const qsizetype rows = m_list->count();
    if (rows == 0)
        return false;
    const QRect last = m_list->visualRect(m_list->model()->index(int(rows - 1), 0));
    return last.isValid() && last.bottom() >= m_list->viewport()->height();
}

int FinderPump::pumpNow()
{
    m_sink.flush();
    return QtEventPump::pumpNow();
}

} // namespace bw
