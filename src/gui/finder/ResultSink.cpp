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
    return (m_list ? m_list->count() : 0) + qsizetype(m_pending.size());
}

void ResultSink::addRow(FoundRow&& row)
{
    m_pending.push_back(
        ListRow{{row.name, row.inFolder, row.size, row.modified}, std::move(row.rawName), QVariant(row.rawFolder)});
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
    if (!m_pending.empty() && (all || now - m_announced >= AnnounceInterval || !listIsFull())) {
        m_list->addRows(std::move(m_pending));
        m_pending.clear();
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
