#include "ListView.h"

#include "KeyCode.h"
#include "ListDelegate.h"
#include "ListHeader.h"
#include "ListModel.h"
#include "ShiftState.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace bw {

ListView::ListView(QWidget* parent)
    : QTreeView(parent)
    , m_model(new ListModel(this))
    , m_delegate(new ListDelegate(this))
{
    setHeader(new ListHeader(this));
    setModel(m_model);
    setItemDelegate(m_delegate);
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

void ListView::addColumn(const QString& header, int width, Qt::Alignment alignment, SortAs sortAs, int valueCell)
{
    m_model->addColumn(header, alignment, sortAs, valueCell);
    this->header()->resizeSection(m_model->columnCount() - 1, width);
}

void ListView::setColumnElideMode(int column, Qt::TextElideMode mode)
{
    m_delegate->setElideMode(column, mode);
    viewport()->update();
}

QPoint ListView::rowMenuPosition() const
{
    const QRect cell = visualRect(m_model->index(currentIndex().row(), 0));
    const QPoint at = cell.isValid() && viewport()->rect().intersects(cell) ? cell.bottomLeft() : QPoint(0, 0);
    return viewport()->mapToGlobal(at);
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
    m_model->addRows(rows);
}

void ListView::addRows(RowBatch&& rows)
{
    m_model->addRows(std::move(rows));
}

RowStore::Writer& ListView::stageRow(const QByteArray& rawName, const QVariant& userValue, std::int64_t sourceId)
{
    return m_model->stageRow(rawName, userValue, sourceId);
}

void ListView::endStagedRow()
{
    m_model->endStagedRow();
}

void ListView::showStagedRows()
{
    m_model->showStagedRows();
}

void ListView::setRowSource(std::unique_ptr<RowSource> source)
{
    m_model->setSource(std::move(source));
    viewport()->update();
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
    return m_model->cell(index - 1, 0);
}

void ListView::setText(qsizetype index, const QString& text)
{
    m_model->setCell(index - 1, 0, text);
}

QString ListView::subItem(qsizetype index, int n) const
{
    return m_model->cell(index - 1, n);
}

void ListView::setSubItem(qsizetype index, int n, const QString& text)
{
    m_model->setCell(index - 1, n, text);
}

std::vector<QStringList> ListView::rowCells(const std::vector<qsizetype>& indexes) const
{
    std::vector<qsizetype> places;
    places.reserve(indexes.size());
    for (qsizetype i : indexes)
        places.push_back(i - 1);
    return m_model->cellsOfRows(places);
}

std::int64_t ListView::sourceId(qsizetype index) const
{
    return m_model->sourceId(index - 1);
}

QByteArray ListView::rawName(qsizetype index) const
{
    return m_model->rawName(index - 1);
}

void ListView::setRawName(qsizetype index, const QByteArray& name)
{
    m_model->setRawName(index - 1, name);
}

QVariant ListView::userValue(qsizetype index) const
{
    return m_model->userValue(index - 1);
}

void ListView::setUserValue(qsizetype index, const QVariant& value)
{
    m_model->setUserValue(index - 1, value);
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
    m_model->sortStateChanged();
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
    default:
        return 0;
    }
}

bool ListView::isMenuKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Menu && mods == Qt::NoModifier)
        || (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

int ListView::sortKeyColumn(const QKeyEvent* event) const
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::ControlModifier || event->key() < Qt::Key_1 || event->key() > Qt::Key_9)
        return 0;
    const int column = event->key() - Qt::Key_0;
    return column <= columnCount() ? column : 0;
}

bool ListView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((isMenuKey(key) && currentIndex().isValid()) || sortKeyColumn(key) != 0) {
            event->accept();
            return true;
        }
    }
    return QTreeView::event(event);
}

void ListView::keyPressEvent(QKeyEvent* event)
{
    emit KeyDown(keyCodeOf(event->key()), shiftStateOf(event->modifiers()));
    // Select-all belongs to the window's KeyDown handler, which decides when it applies.
    if (event->matches(QKeySequence::SelectAll)) {
        event->accept();
        return;
    }
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain && currentIndex().isValid()
        && state() != EditingState) {
        // Enter opens the row, as a double click does; it no longer reaches the window's default button.
        event->accept();
        emit DblClick();
        return;
    }
    if (isMenuKey(event) && currentIndex().isValid()) {
        event->accept();
        emit RowMenu(rowMenuPosition());
        return;
    }
    if (const int column = sortKeyColumn(event)) {
        event->accept();
        emit ColumnClick(column);
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ListView::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex at = indexAt(event->pos());
        if (!at.isValid()) {
            event->ignore();
            return;
        }
        event->accept();
        emit RowMenu(event->globalPos());
        return;
    }
    if (!currentIndex().isValid()) {
        event->ignore();
        return;
    }
    event->accept();
    emit RowMenu(rowMenuPosition());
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

bool ListView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTreeView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text = index.data(Qt::DisplayRole).toString();
    // The same room the delegate gives the text: the cell less its focus-frame margins.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QRect cell = visualRect(index);
    if (index.isValid() && viewport()->fontMetrics().horizontalAdvance(text) > cell.width() - 2 * margin)
        QToolTip::showText(help->globalPos(), text, viewport(), cell);
    else
        QToolTip::hideText();
    return true;
}

} // namespace bw
