#include "ResultSink.h"

#include "platform/MonotonicClock.h"
#include "search/FoundEntries.h"
#include "widgets/FitText.h"
#include "widgets/ListView.h"

#include <QLabel>

namespace bw {

ResultSink::ResultSink(ListView* list, QLabel* progress, const bool& closing, std::shared_ptr<FoundEntries> entries)
    : m_list(list)
    , m_progress(progress)
    , m_closing(closing)
    , m_entries(std::move(entries))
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
    if (!row.hasAttributes && m_entries) {
        const std::int64_t id = m_entries->add(row);
        m_list->stageRow(row.rawName(), QVariant(row.rawFolder), id).text(row.nameUtf8());
        m_list->endStagedRow();
        return;
    }
    RowStore::Writer& cells = m_list->stageRow(row.rawName(), QVariant(row.rawFolder));
    cells.text(row.nameUtf8());
    cells.text(QByteArrayView(row.folderText));
    cells.text(row.sizeUtf8());
    cells.text(row.modifiedUtf8());
    // Hidden cells, which the Size and Modified columns sort by.
    if (row.hasAttributes) {
        cells.number(row.sizeBytes);
        cells.number(row.modifiedSeconds);
    }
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
        // A sorted list compares every new row with others as it merges them in.
        if (m_entries && m_list->sorted() && (m_list->sortKey() == 2 || m_list->sortKey() == 3))
            m_entries->fetchAll();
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
