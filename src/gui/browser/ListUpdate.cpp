#include "ListUpdate.h"

#include "store/StoredDate.h"
#include "text/CaseKey.h"
#include "widgets/ListView.h"

namespace bw {

ListUpdate::ListUpdate(ListView& list)
    : m_list(list)
    , m_sorted(list.sorted())
{
    if (m_sorted)
        m_list.setSorted(false);
    m_placeOf.reserve(m_list.count());
    // From the last row up, so that the first of equal texts wins, as with FindItem.
    for (qsizetype i = m_list.count(); i >= 1; --i)
        m_placeOf.insert(caseBlindKey(m_list.text(i)), i);
}

ListUpdate::~ListUpdate()
{
    if (m_sorted)
        m_list.setSort(true, m_list.sortKey(), m_list.sortOrder());
}

void ListUpdate::merge(const std::vector<ImportedDescription>& batch)
{
    const qsizetype listed = m_list.count();
    std::vector<ListRow> added;
    for (const ImportedDescription& d : batch) {
        const QString date = storedDateText(d.storedDate);
        const QString key = caseBlindKey(d.key);
        auto found = m_placeOf.constFind(key);
        if (found == m_placeOf.constEnd()) {
            m_placeOf.insert(key, listed + qsizetype(added.size()) + 1);
            added.push_back({{d.key, d.description, date}, {}, {}});
        } else if (*found > listed) {
            added[size_t(*found - listed - 1)] = ListRow{{d.key, d.description, date}};
        } else {
            m_list.setSubItem(*found, 1, d.description);
            m_list.setSubItem(*found, 2, date);
        }
    }
    m_list.addRows(std::move(added));
}

} // namespace bw
