#pragma once

#include "text/DateFormat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

namespace bw {

// The rows of a list, compactly: each row is one record of its cells, kept end to end with the
// others in blocks of a megabyte. A text cell is its UTF-8 bytes; a date cell is the date's
// fields, whose text (the general date form of the user's locale) is made each time it is read,
// when a row is painted, sorted or exported. A list of a million descriptions then costs little
// more than their UTF-8 text, and is freed in a few hundred calls instead of millions.
//
// A record never changes: a row that changes gets a new record, and the old one's room comes back
// only with the whole store. A handle names a record for as long as its store (or the store that
// adopts its blocks) lives. Window thread only.
class RowStore {
public:
    using Handle = std::uint32_t;
    static constexpr std::uint32_t NoExtras = 0xFFFFFFFF;
    static constexpr std::int64_t NoSourceId = -1;

    RowStore();
    ~RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    // Writes one record at the end of the store, a cell at a time: begin(), the cells, add().
    class Writer {
    public:
        void text(QByteArrayView utf8);
        void text(QStringView text);
        void date(const DateFields& fields);
        // A number that no column shows, kept for sorting (a size in bytes, a time in seconds).
        void number(std::int64_t value);

    private:
        friend class RowStore;
        explicit Writer(RowStore& store)
            : m_store(store)
        {
        }
        RowStore& m_store;
    };
    // extras: an index of the caller's (the list's raw names and values), kept with the record.
    // sourceId: the record's own number where its other cells are kept (a row of the store that a
    // list reads back when it shows the row), kept with the record; NoSourceId for none.
    Writer& begin(std::uint32_t extras = NoExtras, std::int64_t sourceId = NoSourceId);
    Handle add();

    int cellCount(Handle row) const;
    // The cell as text: a date in its general form in `locale`; empty past the last cell.
    QString text(Handle row, int column, const QLocale& locale = QLocale()) const;
    std::uint32_t extras(Handle row) const;
    // The sourceId the record was written with, or NoSourceId.
    std::int64_t sourceId(Handle row) const;
    // A text cell's UTF-8 bytes, valid while the store lives; empty for a date or a missing cell.
    QByteArrayView utf8(Handle row, int column) const;
    // A date cell's fields as one number, later dates larger; false for a cell that holds text.
    bool dateValue(Handle row, int column, std::int64_t& value) const;
    // The date's fields as one number, later dates larger: what dateValue gives.
    static std::int64_t dateNumber(const DateFields& fields);
    // A number cell's value; false when the cell is not one.
    bool numberValue(Handle row, int column, std::int64_t& value) const;
    // A copy of the record with one cell replaced by text (cells are added up to it) and, unless
    // NoExtras, new extras.
    Handle withCell(Handle row, int column, QStringView text);
    Handle withExtras(Handle row, std::uint32_t extras);

    // Takes over every record of `other`: the handles of its rows, which `rows` holds, are
    // rewritten to name the same records here.
    void adopt(RowStore&& other, std::vector<Handle>& rows);
    // Forgets every record. The blocks are kept for the next records written in any store (a
    // list emptied for a new fill of about as many rows, which then neither frees nor faults in a
    // hundred megabytes) until releaseKept().
    void clear();
    static void releaseKept();

private:
    struct Cell {
        const char* data;
        std::uint32_t size;
        bool date;
    };
    const char* record(Handle row) const;
    Cell cell(Handle row, int column) const;
    // Room for `size` more bytes of the record being written, which moves to a new block when
    // the last one is full.
    char* room(size_t size);
    void appendCell(const char* data, std::uint32_t size, bool date);
    // A copy of the record with new extras, and cell `column` (unless -1) replaced by text.
    Handle copy(Handle row, std::uint32_t extras, int column, QStringView text);

    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::uint32_t> m_large; // the blocks of one large record each, ascending
    size_t m_capacity = 0; // of the last block
    size_t m_used = 0; // in the last block, the record being written included
    size_t m_start = 0; // where that record begins
    int m_cells = 0;
    std::uint8_t m_dates = 0;
    Writer m_writer{*this};
};

// Rows made apart from a list, to be added to it at once (ListView::addRows): the fast path of a
// fill. Each row: begin(), its cells, add().
struct RowBatch {
    RowStore store;
    std::vector<RowStore::Handle> rows;
    RowStore::Writer& begin() { return store.begin(); }
    // A row whose other cells the list reads back from its RowSource when it shows them.
    RowStore::Writer& beginSourced(std::int64_t sourceId) { return store.begin(RowStore::NoExtras, sourceId); }
    void add() { rows.push_back(store.add()); }
};

} // namespace bw
