#pragma once

#include "ListRow.h"
#include "RowSource.h"
#include "RowStore.h"
#include "SortAs.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace bw {

class ListView;

// The rows of one ListView, private to this folder: its only client is the view, which owns it,
// and whose sort state (sorted, key, order) it follows. Rows are addressed from 0 here. Each row
// is a record in a RowStore; the order is a vector of their handles, which sorting, merging and
// removal move about, four bytes a row.
class ListModel final : public QAbstractTableModel {
public:
    explicit ListModel(ListView* view);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The in-place editor's commit: the view decides, after the editor has gone, whether the row
    // takes the text. Until then the row keeps showing its old text.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // valueCell: for SortAs::Number, the hidden cell that holds the number.
    void addColumn(const QString& header, Qt::Alignment alignment, SortAs sortAs, int valueCell);
    // Tells the view's header that the sort state (which its cells name) changed.
    void sortStateChanged();

    QString cell(qsizetype r, int column) const { return cellText(m_rows[size_t(r)], column); }
    // Changes one cell; a sorted list moves the row to its place when the cell is the sort key. A
    // sourced row keeps only its first cell: for the others it reads the source again.
    void setCell(qsizetype r, int column, const QString& text);
    // Where the cells of sourced rows (RowBatch::beginSourced) past the first are read.
    void setSource(std::unique_ptr<RowSource> source);
    QByteArray rawName(qsizetype r) const;
    void setRawName(qsizetype r, const QByteArray& name);
    QVariant userValue(qsizetype r) const;
    std::int64_t sourceId(qsizetype r) const { return m_store.sourceId(m_rows[size_t(r)]); }
    void setUserValue(qsizetype r, const QVariant& value);

    // Adds one row, at its place when sorted, else at the end; returns its place.
    qsizetype add(const ListRow& row);
    // Appends the rows, announced to the view once; a sorted list merges them in.
    void addRows(const std::vector<ListRow>& rows);
    void addRows(RowBatch&& rows);
    // Rows written into the store now and shown later, at once (ListView::stageRow).
    RowStore::Writer& stageRow(const QByteArray& rawName, const QVariant& userValue, std::int64_t sourceId);
    void endStagedRow() { m_staged.push_back(m_store.add()); }
    void showStagedRows();
    void clear();
    void removeRun(qsizetype first, qsizetype last);
    // Removes the rows at these places, sorted and unique.
    void removeAll(const std::vector<qsizetype>& places);
    // The cells of the rows at these places (each shown column), in the order given: rows read
    // back from the source are read in one pass.
    std::vector<QStringList> cellsOfRows(const std::vector<qsizetype>& places) const;
    // Sorts by the view's key and order; stable.
    void sortAll();
    // The first row whose text is the same key as this one (caseBlindKey), or -1.
    qsizetype findItem(const QString& text) const;

private:
    using Handle = RowStore::Handle;
    // What only the finder's rows have, kept apart so that the browser's rows do without it.
    struct Extras {
        QByteArray rawName;
        QVariant userValue;
    };
    Handle stored(const ListRow& row);
    // Where the cell `column` of a row is: the row's own record, or for a sourced row past its
    // first cell, the record read back from the source (then valid until the next call). A row
    // whose record is gone or now has another first cell shows its own cells only: its first.
    std::pair<const RowStore*, Handle> cellsOf(Handle row, int column) const;
    QString cellText(Handle row, int column, const QLocale& locale = QLocale()) const;
    // Calls `take` with each of `rows` (by its place k there) and the record that holds all its
    // cells: its own, or the one read back from the source when readSource.
    void visitRecords(const std::vector<Handle>& rows, bool readSource,
        const std::function<void(size_t k, const RowStore& store, Handle record)>& take) const;
    // Asks the view to paint again once a source that could not be read may be readable again.
    void retryLater() const;
    std::uint32_t newExtras(const QByteArray& rawName, const QVariant& userValue);
    Extras& extrasOf(qsizetype r);
    // What a row sorts by in a Date or Number column: its value, or none (then its text).
    bool sortValue(Handle row, int column, std::int64_t& value) const;
    // The same of a record of `store` that holds every cell of its row.
    bool sortValueIn(const RowStore& store, Handle row, int column, std::int64_t& value) const;
    int compare(Handle a, Handle b) const;
    bool less(Handle a, Handle b) const;
    bool less(qsizetype a, qsizetype b) const { return less(m_rows[size_t(a)], m_rows[size_t(b)]); }
    void append(std::vector<Handle>&& rows);
    void mergeFrom(qsizetype first);
    void moveIntoPlace(qsizetype r);
    void reorder(const std::vector<qsizetype>& order);

    ListView* m_view;
    RowStore m_store;
    std::vector<Handle> m_rows;
    std::vector<Handle> m_staged;
    std::vector<Extras> m_extras;
    QStringList m_headers;
    std::vector<Qt::Alignment> m_alignments;
    std::vector<SortAs> m_sortAs;
    std::vector<int> m_valueCells;
    QCollator m_collator;
    std::unique_ptr<RowSource> m_source;
    // The records read back from the source lately, by source id; a few thousand at most, so that
    // a list shows, sorts and exports rows without holding them all. Gone marks a record that is
    // no longer there.
    static constexpr Handle Gone = 0xFFFFFFFF;
    mutable RowStore m_read;
    mutable QHash<std::int64_t, Handle> m_readOf;
    mutable bool m_retryPending = false;
};

} // namespace bw
