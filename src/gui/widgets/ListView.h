#pragma once

#include "ListRow.h"
#include "RowSource.h"
#include "RowStore.h"
#include "SortAs.h"

#include <QByteArray>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QTreeView>
#include <QVariant>

#include <memory>
#include <vector>

namespace bw {

class ListDelegate;
class ListModel;

// The list view of both windows: a report view over a vector of rows, with the operations and
// events the windows use. Rows are addressed by their 1-based place in the current order; 0 means
// "no row". Several rows can be selected; the current row is the one with the focus, selected or
// not. Used from the window thread only.
//
// Sorting compares cell texts, letter case ignored, in the user's locale, or for a column that
// says so dates by their time and numbers kept beside the row (SortAs). While Sorted is on, rows
// stay in order: an added or changed row moves to its place. Turning it off keeps the present
// order.
//
// From the keyboard: Enter on the current row raises DblClick, as a double click does; Ctrl+1 to
// Ctrl+9 raise ColumnClick for that column, as a click on its header does; the Menu key and
// Shift+F10 on a current row (and a right click on a row) raise RowMenu, where the window opens
// the row's commands.
//
// An in-place edit of the first cell starts on a click on the current, selected row, or on F2. When
// the user ends it, AfterLabelEdit is raised while the row still shows its old text; unless the
// handler sets *cancel, the row then takes the new text. The event names the edited row: by the time
// it runs, a click elsewhere may already have moved the current row.
class ListView : public QTreeView {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);
    ~ListView() override;

    // valueCell: for SortAs::Number, the cell (past the shown ones) that holds the row's number.
    void addColumn(const QString& header, int width, Qt::Alignment alignment = Qt::AlignLeft,
        SortAs sortAs = SortAs::Text, int valueCell = -1);
    // Where a column's texts are cut when they do not fit: at their end unless told otherwise.
    void setColumnElideMode(int column, Qt::TextElideMode mode);
    // Where the row's command menu opens for the current row: below its first cell, on the screen.
    QPoint rowMenuPosition() const;
    int columnCount() const;

    qsizetype count() const;
    // A new row with the given cells (missing cells are empty); returns its place.
    qsizetype add(const QStringList& cells = {});
    // Adds many rows and announces them to the view once: the fast path for filling a list, the
    // faster with rows made straight into a batch.
    void addRows(std::vector<ListRow>&& rows);
    void addRows(RowBatch&& rows);
    // Rows written cell by cell straight into the list (stageRow, the cells, endStagedRow) and
    // shown later all at once (showStagedRows): the finder's path, where a row of UTF-8 cells costs
    // one copy of its bytes. Until shown, staged rows are not counted by count(); clear() drops
    // them. A sourceId makes the row a sourced one (setRowSource).
    RowStore::Writer& stageRow(
        const QByteArray& rawName, const QVariant& userValue, std::int64_t sourceId = RowStore::NoSourceId);
    void endStagedRow();
    void showStagedRows();
    // Where the rows added as sourced (RowBatch::beginSourced) read their cells past the first:
    // such a row holds only its first cell and its source id, and shows what the source holds.
    void setRowSource(std::unique_ptr<RowSource> source);
    void clear();
    void remove(qsizetype index);
    // Removes the rows at these places (in any order) at once; later rows move up.
    void removeRows(std::vector<qsizetype> indexes);

    QString text(qsizetype index) const;
    void setText(qsizetype index, const QString& text);
    // Sub-item n (1-based) is the cell of column n + 1.
    QString subItem(qsizetype index, int n) const;
    void setSubItem(qsizetype index, int n, const QString& text);
    // The cells of the rows at these places, each shown column, in the order given: the fast way
    // to read many rows, whose cells a source keeps read in one pass of it.
    std::vector<QStringList> rowCells(const std::vector<qsizetype>& indexes) const;
    QByteArray rawName(qsizetype index) const;
    void setRawName(qsizetype index, const QByteArray& name);
    QVariant userValue(qsizetype index) const;
    // The id in its RowSource of a sourced row, else RowStore::NoSourceId.
    std::int64_t sourceId(qsizetype index) const;
    void setUserValue(qsizetype index, const QVariant& value);

    bool isSelected(qsizetype index) const;
    void setSelected(qsizetype index, bool selected);
    void selectAllRows();
    // The places of the selected rows, ascending.
    std::vector<qsizetype> selectedRows() const;
    // The current row (the list's SelectedItem), or 0.
    qsizetype selectedItem() const;
    void setSelectedItem(qsizetype index);
    // The current row when it is itself selected, else 0: the row that one-row commands act on.
    qsizetype selectedCurrentItem() const;
    // The first row whose text equals this one, letter case ignored, or 0.
    qsizetype findItem(const QString& text) const;

    bool sorted() const { return m_sorted; }
    void setSorted(bool sorted);
    int sortKey() const { return m_sortKey; }
    void setSortKey(int column);
    // 0 ascending, 1 descending.
    int sortOrder() const { return m_sortOrder; }
    void setSortOrder(int order);
    // All three at once, sorting (when on) only once.
    void setSort(bool sorted, int column, int order);
    // What a click on the header of column (1-based) does in both windows: nothing on an empty
    // list; otherwise sorting on, by that column, ascending, or reversed when it already was the key.
    void sortOnColumnClick(int column);

    // Starts the in-place edit of the current row's first cell, as F2 does; false when it cannot.
    bool startLabelEdit();
    bool isEditing() const { return state() == EditingState; }
    // Ends a running in-place edit as if the user had pressed Enter (before the window closes).
    void finishLabelEdit();

    // Classic key codes for the KeyDown event (46 Delete, 65 A, ...), 0 for keys without one.
    static int keyCodeOf(int qtKey);

signals:
    // The edited row's place, the edited text, and the flag that keeps the old text.
    void AfterLabelEdit(qsizetype index, const QString& newString, bool* cancel);
    // The clicked column, 1-based.
    void ColumnClick(int column);
    // The key code and the shift state: 1 Shift, 2 Ctrl, 4 Alt, added.
    void KeyDown(int keyCode, int shift);
    void DblClick();
    // The menu of the current row's commands is asked for; it opens at this point of the screen.
    void RowMenu(const QPoint& globalPos);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The list's own keys are not taken by the window's shortcuts while it has the focus.
    bool event(QEvent* event) override;
    // A cell whose text is cut with "…" shows the whole text as its tooltip.
    bool viewportEvent(QEvent* event) override;

private:
    friend class ListModel;
    bool labelEdited(qsizetype row, const QString& newString);
    void deliverLabelEdit();
    void applySort();

    // The keys that open a row's menu: the Menu key and Shift+F10.
    static bool isMenuKey(const QKeyEvent* event);
    // Ctrl and a digit that names a column: its 1-based number, else 0.
    int sortKeyColumn(const QKeyEvent* event) const;

    ListModel* m_model;
    ListDelegate* m_delegate;
    bool m_sorted = false;
    int m_sortKey = 0;
    int m_sortOrder = 0;
    bool m_pressedOnCurrent = false;
    QPersistentModelIndex m_pendingEdit;
    QString m_pendingText;
};

} // namespace bw
