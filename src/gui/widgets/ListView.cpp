#include "ListView.h"

#include "KeyCode.h"
#include "ShiftState.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bw {

ListRow::ListRow(const Cells& cells, QByteArray rawName, QVariant userValue)
    : rawName(std::move(rawName))
    , userValue(std::move(userValue))
{
    qsizetype size = 0;
    for (QAnyStringView c : cells.texts)
        size += c.size() + 1;
    m_text.reserve(size);
    for (QAnyStringView c : cells.texts) {
        c.visit([this](auto text) {
            if constexpr (std::is_same_v<decltype(text), QUtf8StringView>)
                appendUtf8Cell(QByteArrayView(text.data(), text.size()));
            else {
                m_text.append(text);
                endCell();
            }
        });
    }
}

ListRow ListRow::fromCells(const QStringList& cells)
{
    ListRow row;
    qsizetype size = 0;
    for (const QString& c : cells)
        size += c.size();
    row.reserve(size);
    for (const QString& c : cells)
        row.appendCell(c);
    return row;
}

QStringView ListRow::cell(int column) const
{
    if (column < 0 || column >= m_ends.size())
        return {};
    const int start = column == 0 ? 0 : m_ends[column - 1];
    return QStringView(m_text).sliced(start, m_ends[column] - start);
}

void ListRow::setCell(int column, const QString& text)
{
    while (m_ends.size() <= column)
        endCell();
    const int start = column == 0 ? 0 : m_ends[column - 1];
    const int length = m_ends[column] - start;
    m_text.replace(start, length, text);
    const int shift = int(text.size()) - length;
    for (qsizetype k = column; k < m_ends.size(); ++k)
        m_ends[k] += shift;
}

void ListRow::appendCell(QStringView text)
{
    m_text.append(text);
    endCell();
}

void ListRow::appendUtf8Cell(QByteArrayView utf8)
{
    // UTF-8 never takes fewer bytes than UTF-16 takes units, so the text is written into the row's
    // own block (reserved by the caller) and then cut to what was written. Most texts are ASCII,
    // widened here sixteen or eight bytes at a time; the decoder takes only what follows the first
    // other byte. Like QString::fromUtf8 it drops a byte-order mark at the very start, and only
    // there.
    const qsizetype at = m_text.size();
    const qsizetype size = utf8.size();
    m_text.resize(at + size + 1);
    char16_t* out = reinterpret_cast<char16_t*>(m_text.data()) + at;
    const auto* in = reinterpret_cast<const uchar*>(utf8.data());
    qsizetype i = 0;
#if defined(__SSE2__)
    for (const __m128i zero = _mm_setzero_si128(); i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(bytes))
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (quint64 word; i + 8 <= size; i += 8) {
        std::memcpy(&word, in + i, 8);
        if (word & 0x8080808080808080u)
            break;
        for (int k = 0; k < 8; ++k)
            out[i + k] = in[i + k];
    }
    for (; i < size && in[i] < 0x80; ++i)
        out[i] = in[i];
    const QChar* end = reinterpret_cast<const QChar*>(out + i);
    if (i < size) {
        QStringDecoder decoder(QStringDecoder::Utf8,
            QStringDecoder::Flag::Stateless | (i > 0 ? QStringDecoder::Flag::ConvertInitialBom : QStringDecoder::Flag::Default));
        end = decoder.appendToBuffer(reinterpret_cast<QChar*>(out + i), utf8.sliced(i));
    }
    m_text.truncate(end - m_text.constData());
    endCell();
}

// The rows of one ListView. Its only client is the view, which owns it.
class ListModel final : public QAbstractTableModel {
public:
    explicit ListModel(ListView* view)
        : QAbstractTableModel(view)
        , m_view(view)
    {
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_headers.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_rows[size_t(index.row())].cell(index.column()).toString();
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(m_alignments[size_t(index.column())] | Qt::AlignVCenter);
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size())
            return {};
        if (role == Qt::DisplayRole)
            return m_headers[section];
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(m_alignments[size_t(section)] | Qt::AlignVCenter);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (index.isValid() && index.column() == 0)
            f |= Qt::ItemIsEditable;
        return f;
    }

    // The in-place editor's commit: the view decides, after the editor has gone, whether the row
    // takes the text. Until then the row keeps showing its old text.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid() || index.column() != 0)
            return false;
        return m_view->labelEdited(index.row(), value.toString());
    }

    void addColumn(const QString& header, Qt::Alignment alignment)
    {
        const int c = int(m_headers.size());
        beginInsertColumns({}, c, c);
        m_headers.append(header);
        m_alignments.push_back(alignment);
        endInsertColumns();
    }

    const ListRow& row(qsizetype r) const { return m_rows[size_t(r)]; }
    ListRow& row(qsizetype r) { return m_rows[size_t(r)]; }

    void setCell(qsizetype r, int column, const QString& text)
    {
        m_rows[size_t(r)].setCell(column, text);
        const QModelIndex i = index(int(r), column);
        emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
        if (m_view->sorted() && column == m_view->sortKey())
            moveIntoPlace(r);
    }

    qsizetype add(ListRow&& row)
    {
        qsizetype at = qsizetype(m_rows.size());
        if (m_view->sorted()) {
            auto place = std::upper_bound(m_rows.begin(), m_rows.end(), row,
                [this](const ListRow& a, const ListRow& b) { return less(a, b); });
            at = place - m_rows.begin();
        }
        beginInsertRows({}, int(at), int(at));
        m_rows.insert(m_rows.begin() + at, std::move(row));
        endInsertRows();
        return at;
    }

    void addRows(std::vector<ListRow>&& rows)
    {
        if (rows.empty())
            return;
        const qsizetype first = qsizetype(m_rows.size());
        beginInsertRows({}, int(first), int(first + qsizetype(rows.size()) - 1));
        if (m_rows.empty())
            m_rows = std::move(rows);
        else
            m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        endInsertRows();
        if (m_view->sorted())
            mergeFrom(first);
    }

    void clear()
    {
        // Freeing 100,000 rows takes a good part of a new fill's time: they are freed once the
        // new rows are on the screen.
        auto old = std::make_shared<std::vector<ListRow>>();
        beginResetModel();
        old->swap(m_rows);
        endResetModel();
        if (!old->empty())
            QTimer::singleShot(0, this, [old] { old->clear(); });
    }

    void removeRun(qsizetype first, qsizetype last)
    {
        beginRemoveRows({}, int(first), int(last));
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
    }

    // Removes the rows at these 0-based places, sorted and unique. Few runs are removed one by one
    // so that the view keeps its selection; many scattered rows would make that quadratic, so the
    // model is rebuilt in one pass and the selection and current row put back.
    void removeAll(const std::vector<qsizetype>& places)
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

        std::vector<ListRow> kept;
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
            kept.push_back(std::move(m_rows[r]));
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

    // Stable: rows with equal cells keep their order. Each cell is turned into its collation key
    // once, rather than collated afresh in each of the n log n comparisons: several times faster
    // on a list of 100,000 rows.
    void sortAll()
    {
        const int key = m_view->sortKey();
        std::vector<QCollatorSortKey> keys;
        keys.reserve(m_rows.size());
        for (const ListRow& row : m_rows)
            keys.push_back(m_collator.sortKey(row.cell(key).toString()));
        std::vector<qsizetype> order(m_rows.size());
        std::iota(order.begin(), order.end(), 0);
        const bool ascending = m_view->sortOrder() == 0;
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            const int c = keys[size_t(a)].compare(keys[size_t(b)]);
            return ascending ? c < 0 : c > 0;
        });
        reorder(order);
    }

    qsizetype findItem(const QString& text) const
    {
        for (size_t r = 0; r < m_rows.size(); ++r)
            if (m_rows[r].cell(0).compare(text, Qt::CaseInsensitive) == 0)
                return qsizetype(r);
        return -1;
    }

private:
    bool less(const ListRow& a, const ListRow& b) const
    {
        const int key = m_view->sortKey();
        const int c = m_collator.compare(a.cell(key), b.cell(key));
        return m_view->sortOrder() == 0 ? c < 0 : c > 0;
    }
    bool less(qsizetype a, qsizetype b) const { return less(m_rows[size_t(a)], m_rows[size_t(b)]); }

    // The rows from `first` on were just appended to a sorted list: sort them alone, then merge,
    // which costs one pass over the list rather than a sort of all of it per batch.
    void mergeFrom(qsizetype first)
    {
        std::vector<qsizetype> order(m_rows.size());
        std::iota(order.begin(), order.end(), 0);
        auto cmp = [this](qsizetype a, qsizetype b) { return less(a, b); };
        std::stable_sort(order.begin() + first, order.end(), cmp);
        std::inplace_merge(order.begin(), order.begin() + first, order.end(), cmp);
        reorder(order);
    }

    // Puts row r where the sort wants it after its sort cell changed.
    void moveIntoPlace(qsizetype r)
    {
        const qsizetype others = qsizetype(m_rows.size()) - 1;
        auto otherAt = [&](qsizetype k) -> const ListRow& { return m_rows[size_t(k < r ? k : k + 1)]; };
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
    void reorder(const std::vector<qsizetype>& order)
    {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> newPlace(order.size());
        std::vector<ListRow> rows;
        rows.reserve(m_rows.size());
        for (size_t k = 0; k < order.size(); ++k) {
            newPlace[size_t(order[k])] = int(k);
            rows.push_back(std::move(m_rows[size_t(order[k])]));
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

    ListView* m_view;
    std::vector<ListRow> m_rows;
    QStringList m_headers;
    std::vector<Qt::Alignment> m_alignments;
    QCollator m_collator;
};

ListView::ListView(QWidget* parent)
    : QTreeView(parent)
    , m_model(new ListModel(this))
{
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Every row is one line: the view need not measure 100,000 rows to lay them out.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    // The last column takes what the others leave, so that a date or a size is not cut short.
    header()->setStretchLastSection(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) { emit ColumnClick(section + 1); });
}

ListView::~ListView() = default;

void ListView::addColumn(const QString& header, int width, Qt::Alignment alignment)
{
    m_model->addColumn(header, alignment);
    this->header()->resizeSection(m_model->columnCount() - 1, width);
}

int ListView::columnCount() const
{
    return m_model->columnCount();
}

qsizetype ListView::count() const
{
    return m_model->rowCount();
}

qsizetype ListView::add(const QStringList& cells)
{
    return m_model->add(ListRow::fromCells(cells)) + 1;
}

void ListView::addRows(std::vector<ListRow>&& rows)
{
    m_model->addRows(std::move(rows));
}

void ListView::clear()
{
    finishLabelEdit();
    m_model->clear();
}

void ListView::remove(qsizetype index)
{
    finishLabelEdit();
    m_model->removeRun(index - 1, index - 1);
}

void ListView::removeRows(std::vector<qsizetype> indexes)
{
    finishLabelEdit();
    for (qsizetype& i : indexes)
        --i;
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    if (!indexes.empty())
        m_model->removeAll(indexes);
}

QString ListView::text(qsizetype index) const
{
    return m_model->row(index - 1).cell(0).toString();
}

void ListView::setText(qsizetype index, const QString& text)
{
    m_model->setCell(index - 1, 0, text);
}

QString ListView::subItem(qsizetype index, int n) const
{
    return m_model->row(index - 1).cell(n).toString();
}

void ListView::setSubItem(qsizetype index, int n, const QString& text)
{
    m_model->setCell(index - 1, n, text);
}

QByteArray ListView::rawName(qsizetype index) const
{
    return m_model->row(index - 1).rawName;
}

void ListView::setRawName(qsizetype index, const QByteArray& name)
{
    m_model->row(index - 1).rawName = name;
}

QVariant ListView::userValue(qsizetype index) const
{
    return m_model->row(index - 1).userValue;
}

void ListView::setUserValue(qsizetype index, const QVariant& value)
{
    m_model->row(index - 1).userValue = value;
}

bool ListView::isSelected(qsizetype index) const
{
    return selectionModel()->isRowSelected(int(index - 1), {});
}

void ListView::setSelected(qsizetype index, bool selected)
{
    selectionModel()->select(m_model->index(int(index - 1), 0),
        (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

void ListView::selectAllRows()
{
    if (count() == 0)
        return;
    selectionModel()->select(
        QItemSelection(m_model->index(0, 0), m_model->index(int(count() - 1), m_model->columnCount() - 1)),
        QItemSelectionModel::Select);
}

std::vector<qsizetype> ListView::selectedRows() const
{
    std::vector<qsizetype> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r + 1);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

qsizetype ListView::selectedItem() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void ListView::setSelectedItem(qsizetype index)
{
    selectionModel()->setCurrentIndex(m_model->index(int(index - 1), 0), QItemSelectionModel::NoUpdate);
}

qsizetype ListView::selectedCurrentItem() const
{
    const qsizetype current = selectedItem();
    return current != 0 && isSelected(current) ? current : 0;
}

qsizetype ListView::findItem(const QString& text) const
{
    return m_model->findItem(text) + 1;
}

void ListView::setSorted(bool sorted)
{
    setSort(sorted, m_sortKey, m_sortOrder);
}

void ListView::setSortKey(int column)
{
    setSort(m_sorted, column, m_sortOrder);
}

void ListView::setSortOrder(int order)
{
    setSort(m_sorted, m_sortKey, order);
}

void ListView::setSort(bool sorted, int column, int order)
{
    m_sorted = sorted;
    m_sortKey = column;
    m_sortOrder = order ? 1 : 0;
    header()->setSortIndicatorShown(sorted);
    applySort();
}

void ListView::sortOnColumnClick(int column)
{
    if (count() == 0)
        return;
    const int order = column - 1 == m_sortKey ? 1 - m_sortOrder : 0;
    setSort(true, column - 1, order);
}

void ListView::applySort()
{
    if (!m_sorted)
        return;
    header()->setSortIndicator(m_sortKey, m_sortOrder == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    m_model->sortAll();
}

bool ListView::startLabelEdit()
{
    return edit(m_model->index(currentIndex().row(), 0), EditKeyPressed, nullptr);
}

void ListView::finishLabelEdit()
{
    if (state() != EditingState)
        return;
    if (QWidget* editor = indexWidget(m_model->index(currentIndex().row(), 0))) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    deliverLabelEdit();
}

bool ListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (trigger == EditKeyPressed || trigger == SelectedClicked) {
        const QModelIndex current = currentIndex();
        if (!current.isValid() || !selectionModel()->isRowSelected(current.row(), {}))
            return false;
        if (trigger == SelectedClicked && (!m_pressedOnCurrent || index.row() != current.row() || index.column() != 0))
            return false;
        return QTreeView::edit(m_model->index(current.row(), 0), trigger, event);
    }
    return QTreeView::edit(index, trigger, event);
}

bool ListView::labelEdited(qsizetype row, const QString& newString)
{
    // The handler may show boxes, which would take the focus from a live editor and commit it a
    // second time; so it runs once the editor has closed, on the row wherever it then is. A command
    // that empties or shortens the list ends a running edit and delivers it first, so that what
    // was typed is never dropped with its row.
    m_pendingEdit = QPersistentModelIndex(m_model->index(int(row), 0));
    m_pendingText = newString;
    QTimer::singleShot(0, this, &ListView::deliverLabelEdit);
    return false;
}

void ListView::deliverLabelEdit()
{
    const QPersistentModelIndex target = m_pendingEdit;
    m_pendingEdit = QPersistentModelIndex();
    if (!target.isValid())
        return;
    const QString newString = m_pendingText;
    bool cancel = false;
    emit AfterLabelEdit(target.row() + 1, newString, &cancel);
    if (!cancel && target.isValid())
        m_model->setCell(target.row(), 0, newString);
}

int ListView::keyCodeOf(int qtKey)
{
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return KeyCode::F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return KeyCode::Backspace;
    case Qt::Key_Tab:
        return KeyCode::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyCode::Return;
    case Qt::Key_Shift:
        return KeyCode::Shift;
    case Qt::Key_Control:
        return KeyCode::Control;
    case Qt::Key_Alt:
        return KeyCode::Alt;
    case Qt::Key_Escape:
        return KeyCode::Escape;
    case Qt::Key_Space:
        return KeyCode::Space;
    case Qt::Key_PageUp:
        return KeyCode::PageUp;
    case Qt::Key_PageDown:
        return KeyCode::PageDown;
    case Qt::Key_End:
        return KeyCode::End;
    case Qt::Key_Home:
        return KeyCode::Home;
    case Qt::Key_Left:
        return KeyCode::Left;
    case Qt::Key_Up:
        return KeyCode::Up;
    case Qt::Key_Right:
        return KeyCode::Right;
    case Qt::Key_Down:
        return KeyCode::Down;
    case Qt::Key_Insert:
        return KeyCode::Insert;
    case Qt::Key_Delete:
        return KeyCode::Delete;
    default: return 0;
    }
}

void ListView::keyPressEvent(QKeyEvent* event)
{
    emit KeyDown(keyCodeOf(event->key()), shiftStateOf(event->modifiers()));
    // Select-all belongs to the window's KeyDown handler, which decides when it applies.
    if (event->matches(QKeySequence::SelectAll)) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ListView::mousePressEvent(QMouseEvent* event)
{
    // A click edits only the row that was already current before it.
    const QModelIndex pressed = indexAt(event->position().toPoint());
    m_pressedOnCurrent = pressed.isValid() && pressed.row() == currentIndex().row();
    QTreeView::mousePressEvent(event);
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    emit DblClick();
}

} // namespace bw
