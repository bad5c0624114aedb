#include "ListModel.h"

#include "ListHeader.h"
#include "ListView.h"
#include "SortKeys.h"
#include "text/CaseKey.h"
#include "text/DateText.h"

#include <QItemSelectionModel>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <memory>
#include <numeric>

namespace bw {

ListModel::ListModel(ListView* view)
    : QAbstractTableModel(view)
    , m_view(view)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

int ListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return cell(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_alignments[size_t(index.column())] | Qt::AlignVCenter);
    return {};
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_headers[section];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_alignments[size_t(section)] | Qt::AlignVCenter);
    if (role == Qt::AccessibleDescriptionRole)
        return ListHeader::sortDescription(section, m_view->sorted() && m_view->sortKey() == section,
            m_view->sortOrder() == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != 0)
        return false;
    return m_view->labelEdited(index.row(), value.toString());
}

void ListModel::addColumn(const QString& header, Qt::Alignment alignment, SortAs sortAs, int valueCell)
{
    const int c = int(m_headers.size());
    beginInsertColumns({}, c, c);
    m_headers.append(header);
    m_alignments.push_back(alignment);
    m_sortAs.push_back(sortAs);
    m_valueCells.push_back(sortAs == SortAs::Date ? c : valueCell);
    endInsertColumns();
}

void ListModel::sortStateChanged()
{
    if (!m_headers.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_headers.size()) - 1);
}

void ListModel::setSource(std::unique_ptr<RowSource> source)
{
    m_source = std::move(source);
    m_readOf.clear();
    m_read.clear();
}

std::pair<const RowStore*, ListModel::Handle> ListModel::cellsOf(Handle row, int column) const
{
    if (column == 0 || !m_source)
        return {&m_store, row};
    const std::int64_t id = m_store.sourceId(row);
    if (id == RowStore::NoSourceId)
        return {&m_store, row};
    auto found = m_readOf.constFind(id);
    if (found == m_readOf.constEnd()) {
        // Only a few thousand at once: past them the oldest go, all together, which keeps this a
        // hash lookup and one block of memory.
        constexpr qsizetype MostRead = 4096;
        if (m_readOf.size() >= MostRead) {
            m_readOf.clear();
            m_read.clear();
        }
        RowStore::Writer& cells = m_read.begin();
        switch (m_source->read(id, cells)) {
        case RowSource::Read::Unavailable:
            retryLater();
            return {&m_store, row};
        case RowSource::Read::Gone:
            found = m_readOf.insert(id, Gone);
            break;
        case RowSource::Read::Found: {
            const Handle read = m_read.add();
            // The same number now naming a record of another key (re-keyed since, or a number that
            // the sqlite3 shell gave again) is not this row's record any more.
            found = m_readOf.insert(id, m_read.utf8(read, 0) == m_store.utf8(row, 0) ? read : Gone);
            break;
        }
        }
    }
    if (*found == Gone)
        return {&m_store, row};
    return {&m_read, *found};
}

QString ListModel::cellText(Handle row, int column, const QLocale& locale) const
{
    const auto [store, at] = cellsOf(row, column);
    return store->text(at, column, locale);
}

void ListModel::retryLater() const
{
    if (m_retryPending)
        return;
    m_retryPending = true;
    constexpr int RetryMilliseconds = 250;
    QTimer::singleShot(RetryMilliseconds, const_cast<ListModel*>(this), [this] {
        m_retryPending = false;
        m_view->viewport()->update();
    });
}

void ListModel::setCell(qsizetype r, int column, const QString& text)
{
    Handle& row = m_rows[size_t(r)];
    const std::int64_t id = m_source ? m_store.sourceId(row) : RowStore::NoSourceId;
    if (id == RowStore::NoSourceId)
        row = m_store.withCell(row, column, text);
    else {
        // The source holds the new text already; the row reads it again.
        m_readOf.remove(id);
        if (column == 0)
            row = m_store.withCell(row, 0, text);
    }
    const QModelIndex i = index(int(r), column);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
    if (m_view->sorted() && column == m_view->sortKey())
        moveIntoPlace(r);
}

ListModel::Extras& ListModel::extrasOf(qsizetype r)
{
    Handle& row = m_rows[size_t(r)];
    std::uint32_t at = m_store.extras(row);
    if (at == RowStore::NoExtras) {
        at = std::uint32_t(m_extras.size());
        m_extras.emplace_back();
        row = m_store.withExtras(row, at);
    }
    return m_extras[at];
}

QByteArray ListModel::rawName(qsizetype r) const
{
    const std::uint32_t at = m_store.extras(m_rows[size_t(r)]);
    return at == RowStore::NoExtras ? QByteArray() : m_extras[at].rawName;
}

void ListModel::setRawName(qsizetype r, const QByteArray& name)
{
    extrasOf(r).rawName = name;
}

QVariant ListModel::userValue(qsizetype r) const
{
    const std::uint32_t at = m_store.extras(m_rows[size_t(r)]);
    return at == RowStore::NoExtras ? QVariant() : m_extras[at].userValue;
}

void ListModel::setUserValue(qsizetype r, const QVariant& value)
{
    extrasOf(r).userValue = value;
}

std::uint32_t ListModel::newExtras(const QByteArray& rawName, const QVariant& userValue)
{
    if (rawName.isEmpty() && !userValue.isValid())
        return RowStore::NoExtras;
    m_extras.push_back({rawName, userValue});
    return std::uint32_t(m_extras.size() - 1);
}

RowStore::Handle ListModel::stored(const ListRow& row)
{
    RowStore::Writer& w = m_store.begin(newExtras(row.rawName, row.userValue));
    for (int c = 0; c < row.cellCount(); ++c)
        w.text(row.cell(c));
    return m_store.add();
}

qsizetype ListModel::add(const ListRow& row)
{
    const Handle handle = stored(row);
    qsizetype at = qsizetype(m_rows.size());
    if (m_view->sorted()) {
        auto place
            = std::upper_bound(m_rows.begin(), m_rows.end(), handle, [this](Handle a, Handle b) { return less(a, b); });
        at = place - m_rows.begin();
    }
    beginInsertRows({}, int(at), int(at));
    m_rows.insert(m_rows.begin() + at, handle);
    endInsertRows();
    return at;
}

void ListModel::addRows(const std::vector<ListRow>& rows)
{
    std::vector<Handle> added;
    added.reserve(rows.size());
    for (const ListRow& row : rows)
        added.push_back(stored(row));
    append(std::move(added));
}

void ListModel::addRows(RowBatch&& batch)
{
    m_store.adopt(std::move(batch.store), batch.rows);
    append(std::move(batch.rows));
}

RowStore::Writer& ListModel::stageRow(const QByteArray& rawName, const QVariant& userValue, std::int64_t sourceId)
{
    return m_store.begin(newExtras(rawName, userValue), sourceId);
}

void ListModel::showStagedRows()
{
    std::vector<Handle> rows;
    rows.swap(m_staged);
    append(std::move(rows));
}

// Announced to the view once; a sorted list merges them in.
void ListModel::append(std::vector<Handle>&& rows)
{
    if (rows.empty())
        return;
    const qsizetype first = qsizetype(m_rows.size());
    beginInsertRows({}, int(first), int(first + qsizetype(rows.size()) - 1));
    if (m_rows.empty()) {
        m_rows = std::move(rows);
    } else {
        // Not insert(end, first, last): GCC 14 takes its inlined memmove for an overflow
        // (-Wstringop-overflow), a false alarm that -Werror would make an error.
        m_rows.reserve(m_rows.size() + rows.size());
        std::copy(rows.begin(), rows.end(), std::back_inserter(m_rows));
    }
    endInsertRows();
    if (m_view->sorted())
        mergeFrom(first);
}

void ListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_staged.clear();
    m_store.clear();
    m_extras.clear();
    m_readOf.clear();
    m_read.clear();
    endResetModel();
    // The rows' room serves a fill that follows at once (the search buttons clear, then fill);
    // whatever it did not take goes when the window is idle again.
    QTimer::singleShot(0, [] { RowStore::releaseKept(); });
}

void ListModel::removeRun(qsizetype first, qsizetype last)
{
    beginRemoveRows({}, int(first), int(last));
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    endRemoveRows();
}

// Removes the rows at these 0-based places, sorted and unique. Few runs are removed one by one
// so that the view keeps its selection; many scattered rows would make that quadratic, so the
// model is rebuilt in one pass and the selection and current row put back.
void ListModel::removeAll(const std::vector<qsizetype>& places)
{
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    for (qsizetype p : places) {
        if (!runs.empty() && runs.back().second + 1 == p)
            runs.back().second = p;
        else
            runs.emplace_back(p, p);
    }
    if (runs.size() <= 32) {
        for (auto run = runs.rbegin(); run != runs.rend(); ++run)
            removeRun(run->first, run->second);
        return;
    }
    QItemSelectionModel* selection = m_view->selectionModel();
    const qsizetype current = m_view->currentIndex().isValid() ? m_view->currentIndex().row() : -1;
    std::vector<bool> selected(m_rows.size());
    for (const QItemSelectionRange& range : selection->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            selected[size_t(r)] = true;
    std::vector<bool> removed(m_rows.size());
    for (qsizetype p : places)
        removed[size_t(p)] = true;

    std::vector<Handle> kept;
    kept.reserve(m_rows.size() - places.size());
    std::vector<int> keptSelected;
    qsizetype keptCurrent = -1;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (removed[r])
            continue;
        if (qsizetype(r) == current)
            keptCurrent = qsizetype(kept.size());
        if (selected[r])
            keptSelected.push_back(int(kept.size()));
        kept.push_back(m_rows[r]);
    }
    beginResetModel();
    m_rows = std::move(kept);
    endResetModel();
    // Built after the reset, which drops every index made before it.
    QItemSelection keptSelection;
    for (size_t k = 0; k < keptSelected.size();) {
        size_t end = k + 1;
        while (end < keptSelected.size() && keptSelected[end] == keptSelected[end - 1] + 1)
            ++end;
        keptSelection.select(index(keptSelected[k], 0), index(keptSelected[end - 1], columnCount() - 1));
        k = end;
    }
    selection->select(keptSelection, QItemSelectionModel::Select);
    if (keptCurrent >= 0)
        selection->setCurrentIndex(index(int(keptCurrent), 0), QItemSelectionModel::NoUpdate);
}

// Stable: rows with equal cells keep their order.
void ListModel::sortAll()
{
    const int key = m_view->sortKey();
    const QLocale locale;
    SortKeys keys(m_rows.size());
    auto take = [&](size_t r, const RowStore& store, Handle at) {
        std::int64_t value = 0;
        if (sortValueIn(store, at, key, value))
            keys.setValue(r, value);
        else
            keys.setText(r, m_collator.sortKey(store.text(at, key, locale)));
    };
    visitRecords(m_rows, key != 0, take);
    reorder(keys.order<qsizetype>(m_view->sortOrder() == 0));
}

void ListModel::visitRecords(const std::vector<Handle>& rows, bool readSource,
    const std::function<void(size_t k, const RowStore& store, Handle record)>& take) const
{
    // Sourced rows are read in one pass of the source, in the order of their ids; a row whose
    // record is gone, or now of another first cell, has its own cells only, as it shows them.
    std::vector<std::pair<std::int64_t, size_t>> sourced;
    for (size_t k = 0; k < rows.size(); ++k) {
        const std::int64_t id = m_source && readSource ? m_store.sourceId(rows[k]) : RowStore::NoSourceId;
        if (id == RowStore::NoSourceId)
            take(k, m_store, rows[k]);
        else
            sourced.emplace_back(id, k);
    }
    if (sourced.empty())
        return;
    std::sort(sourced.begin(), sourced.end());
    std::vector<std::int64_t> ids;
    ids.reserve(sourced.size());
    for (const auto& s : sourced)
        ids.push_back(s.first);
    std::vector<bool> taken(sourced.size(), false);
    const RowSource::Read read = m_source->readEach(ids, [&](size_t i, const RowStore& store, Handle at) {
        const size_t k = sourced[i].second;
        if (store.utf8(at, 0) != m_store.utf8(rows[k], 0))
            return;
        take(k, store, at);
        taken[i] = true;
    });
    if (read == RowSource::Read::Unavailable)
        retryLater();
    for (size_t i = 0; i < sourced.size(); ++i)
        if (!taken[i])
            take(sourced[i].second, m_store, rows[sourced[i].second]);
}

std::vector<QStringList> ListModel::cellsOfRows(const std::vector<qsizetype>& places) const
{
    std::vector<Handle> rows;
    rows.reserve(places.size());
    for (qsizetype r : places)
        rows.push_back(m_rows[size_t(r)]);
    std::vector<QStringList> cells(places.size());
    const QLocale locale;
    visitRecords(rows, true, [&](size_t k, const RowStore& store, Handle at) {
        for (int c = 0; c < columnCount(); ++c)
            cells[k].append(store.text(at, c, locale));
    });
    return cells;
}

bool ListModel::sortValue(Handle row, int column, std::int64_t& value) const
{
    if (column < 0 || size_t(column) >= m_sortAs.size() || m_sortAs[size_t(column)] == SortAs::Text)
        return false;
    const int cell = m_sortAs[size_t(column)] == SortAs::Number ? m_valueCells[size_t(column)] : column;
    const auto [store, at] = cellsOf(row, cell);
    return sortValueIn(*store, at, column, value);
}

bool ListModel::sortValueIn(const RowStore& store, Handle row, int column, std::int64_t& value) const
{
    if (column < 0 || size_t(column) >= m_sortAs.size())
        return false;
    switch (m_sortAs[size_t(column)]) {
    case SortAs::Text:
        return false;
    case SortAs::Number:
        return store.numberValue(row, m_valueCells[size_t(column)], value);
    case SortAs::Date:
        if (store.dateValue(row, column, value))
            return true;
        // A cell rewritten as text (a row shown again after a change) reads back as the date it shows.
        if (const std::optional<DateAndTime> d = parseDateText(store.text(row, column))) {
            value = RowStore::dateNumber(
                {d->date.year(), d->date.month(), d->date.day(), d->time.hour(), d->time.minute(), d->time.second()});
            return true;
        }
        return false;
    }
    return false;
}

int ListModel::compare(Handle a, Handle b) const
{
    const int key = m_view->sortKey();
    std::int64_t x = 0, y = 0;
    const bool hasX = sortValue(a, key, x);
    const bool hasY = sortValue(b, key, y);
    if (hasX != hasY)
        return hasX ? -1 : 1;
    if (hasX)
        return x < y ? -1 : x > y ? 1 : 0;
    return m_collator.compare(cellText(a, key), cellText(b, key));
}

qsizetype ListModel::findItem(const QString& text) const
{
    const QString key = caseBlindKey(text);
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (caseBlindKey(m_store.text(m_rows[r], 0)) == key)
            return qsizetype(r);
    return -1;
}

bool ListModel::less(Handle a, Handle b) const
{
    const int c = compare(a, b);
    return m_view->sortOrder() == 0 ? c < 0 : c > 0;
}

// The rows from `first` on were just appended to a sorted list: sort them alone, then merge,
// which costs one pass over the list rather than a sort of all of it per batch.
void ListModel::mergeFrom(qsizetype first)
{
    std::vector<qsizetype> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    auto cmp = [this](qsizetype a, qsizetype b) { return less(a, b); };
    std::stable_sort(order.begin() + first, order.end(), cmp);
    std::inplace_merge(order.begin(), order.begin() + first, order.end(), cmp);
    reorder(order);
}

// Puts row r where the sort wants it after its sort cell changed.
void ListModel::moveIntoPlace(qsizetype r)
{
    const qsizetype others = qsizetype(m_rows.size()) - 1;
    auto otherAt = [&](qsizetype k) { return m_rows[size_t(k < r ? k : k + 1)]; };
    qsizetype lo = 0, hi = others;
    while (lo < hi) {
        qsizetype mid = (lo + hi) / 2;
        if (less(m_rows[size_t(r)], otherAt(mid)))
            hi = mid;
        else
            lo = mid + 1;
    }
    const qsizetype target = lo;
    if (target == r)
        return;
    beginMoveRows({}, int(r), int(r), {}, int(target > r ? target + 1 : target));
    if (target > r)
        std::rotate(m_rows.begin() + r, m_rows.begin() + r + 1, m_rows.begin() + target + 1);
    else
        std::rotate(m_rows.begin() + target, m_rows.begin() + r, m_rows.begin() + r + 1);
    endMoveRows();
}

// order[k] is the old place of the row that goes to place k.
void ListModel::reorder(const std::vector<qsizetype>& order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newPlace(order.size());
    std::vector<Handle> rows;
    rows.reserve(m_rows.size());
    for (size_t k = 0; k < order.size(); ++k) {
        newPlace[size_t(order[k])] = int(k);
        rows.push_back(m_rows[size_t(order[k])]);
    }
    m_rows = std::move(rows);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
        to.append(index(newPlace[size_t(i.row())], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace bw
