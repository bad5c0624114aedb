#include "RowStore.h"

#include "AppError.h"
#include "text/DateText.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace bw {

namespace {

// A handle is a block's number and a place in it.
constexpr int OffsetBits = 20;
constexpr size_t BlockSize = size_t(1) << OffsetBits;
constexpr size_t MaxBlocks = size_t(1) << (32 - OffsetBits);

// A record: the number of cells, a bit for each cell that holds a date, a flag byte (extras
// follow, a source id follows), the extras and the source id when flagged, then each cell as its
// length (a varint) and its bytes.
enum : std::uint8_t { HasExtras = 1, HasSourceId = 2 };
constexpr size_t HeaderSize = 3;
constexpr size_t ExtrasSize = 4;
constexpr size_t SourceIdSize = 8;
constexpr std::uint32_t DateBytes = 7;
constexpr std::uint32_t NumberBytes = 8;
constexpr size_t MaxVarint = 5;

char* writeVarint(char* out, std::uint32_t value)
{
    while (value >= 0x80) {
        *out++ = char((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *out++ = char(value);
    return out;
}

std::uint32_t readVarint(const char*& p)
{
    std::uint32_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        value |= std::uint32_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
}

const char* firstCell(const char* record)
{
    return record + HeaderSize + ((record[2] & HasExtras) ? ExtrasSize : 0)
        + ((record[2] & HasSourceId) ? SourceIdSize : 0);
}

QString noRoom()
{
    return QStringLiteral("The list cannot hold any more rows.");
}

// Blocks of emptied stores, for the next ones written (window thread only, as every store).
std::vector<std::unique_ptr<char[]>>& keptBlocks()
{
    static std::vector<std::unique_ptr<char[]>> kept;
    return kept;
}

// A list that has filled one block is a large one being filled: the next block is faulted in by
// one call rather than a page at a time as it is written, which makes the fill of a million rows
// a tenth faster. The first block is left to fault page by page, so that the many small lists
// cost only the pages they use. Where the system cannot, the pages come as they are written.
void prefault(char* block, size_t size)
{
#ifdef MADV_POPULATE_WRITE
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(page - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)size;
#endif
}

} // namespace

RowStore::RowStore() = default;
RowStore::~RowStore() = default;

char* RowStore::room(size_t size)
{
    if (m_used + size <= m_capacity)
        return m_blocks.back().get() + m_used;
    // The record so far moves to a new block; one larger than a block gets a block of its own.
    const size_t written = m_used - m_start;
    const size_t capacity = std::max(BlockSize, written + size);
    if (m_blocks.size() >= MaxBlocks)
        throw AppError(ENOMEM, noRoom());
    std::unique_ptr<char[]> block;
    if (capacity == BlockSize && !keptBlocks().empty()) {
        block = std::move(keptBlocks().back());
        keptBlocks().pop_back();
    } else {
        block = std::make_unique_for_overwrite<char[]>(capacity);
        if (!m_blocks.empty())
            prefault(block.get(), capacity);
    }
    if (written > 0)
        std::memcpy(block.get(), m_blocks.back().get() + m_start, written);
    if (capacity > BlockSize)
        m_large.push_back(std::uint32_t(m_blocks.size()));
    m_blocks.push_back(std::move(block));
    m_capacity = capacity;
    m_start = 0;
    m_used = written;
    return m_blocks.back().get() + m_used;
}

RowStore::Writer& RowStore::begin(std::uint32_t extras, std::int64_t sourceId)
{
    // A record left unfinished (its writer failed part-way) is written over.
    m_used = m_start;
    m_cells = 0;
    m_dates = 0;
    const bool hasExtras = extras != NoExtras;
    const bool hasSourceId = sourceId != NoSourceId;
    const size_t size = HeaderSize + (hasExtras ? ExtrasSize : 0) + (hasSourceId ? SourceIdSize : 0);
    char* at = room(size);
    at[2] = char((hasExtras ? HasExtras : 0) | (hasSourceId ? HasSourceId : 0));
    if (hasExtras)
        std::memcpy(at + HeaderSize, &extras, ExtrasSize);
    if (hasSourceId)
        std::memcpy(at + HeaderSize + (hasExtras ? ExtrasSize : 0), &sourceId, SourceIdSize);
    m_used += size;
    return m_writer;
}

void RowStore::appendCell(const char* data, std::uint32_t size, bool date)
{
    char* at = room(MaxVarint + size);
    char* end = writeVarint(at, size);
    // An empty cell may come with no data at all, and memcpy from null is undefined even for
    // nothing.
    if (size != 0)
        std::memcpy(end, data, size);
    m_used += size_t(end - at) + size;
    if (date && m_cells < 8)
        m_dates |= std::uint8_t(1u << m_cells);
    ++m_cells;
}

void RowStore::Writer::text(QByteArrayView utf8)
{
    m_store.appendCell(utf8.data(), std::uint32_t(utf8.size()), false);
}

void RowStore::Writer::text(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    this->text(QByteArrayView(utf8));
}

void RowStore::Writer::date(const DateFields& f)
{
    const char bytes[DateBytes] = {char(f.year & 0xFF), char(f.year >> 8 & 0xFF), char(f.month), char(f.day),
        char(f.hour), char(f.minute), char(f.second)};
    m_store.appendCell(bytes, DateBytes, true);
}

void RowStore::Writer::number(std::int64_t value)
{
    char bytes[NumberBytes];
    std::memcpy(bytes, &value, NumberBytes);
    m_store.appendCell(bytes, NumberBytes, false);
}

RowStore::Handle RowStore::add()
{
    char* record = m_blocks.back().get() + m_start;
    record[0] = char(m_cells);
    record[1] = char(m_dates);
    const Handle handle = Handle((m_blocks.size() - 1) << OffsetBits | m_start);
    // A block of one large record holds nothing else: a handle can name only the first megabyte.
    m_start = m_used = m_capacity > BlockSize ? m_capacity : m_used;
    return handle;
}

const char* RowStore::record(Handle row) const
{
    return m_blocks[row >> OffsetBits].get() + (row & (BlockSize - 1));
}

int RowStore::cellCount(Handle row) const
{
    return static_cast<unsigned char>(record(row)[0]);
}

std::uint32_t RowStore::extras(Handle row) const
{
    const char* r = record(row);
    if (!(r[2] & HasExtras))
        return NoExtras;
    std::uint32_t index;
    std::memcpy(&index, r + HeaderSize, ExtrasSize);
    return index;
}

std::int64_t RowStore::sourceId(Handle row) const
{
    const char* r = record(row);
    if (!(r[2] & HasSourceId))
        return NoSourceId;
    std::int64_t id;
    std::memcpy(&id, r + HeaderSize + ((r[2] & HasExtras) ? ExtrasSize : 0), SourceIdSize);
    return id;
}

QByteArrayView RowStore::utf8(Handle row, int column) const
{
    const Cell c = cell(row, column);
    if (!c.data || c.date)
        return {};
    return QByteArrayView(c.data, qsizetype(c.size));
}

RowStore::Cell RowStore::cell(Handle row, int column) const
{
    const char* r = record(row);
    const int count = static_cast<unsigned char>(r[0]);
    if (column < 0 || column >= count)
        return {nullptr, 0, false};
    const char* p = firstCell(r);
    for (int c = 0;; ++c) {
        const std::uint32_t size = readVarint(p);
        if (c == column)
            return {p, size, column < 8 && (static_cast<unsigned char>(r[1]) >> column & 1)};
        p += size;
    }
}

bool RowStore::dateValue(Handle row, int column, std::int64_t& value) const
{
    const Cell c = cell(row, column);
    if (!c.data || !c.date)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(c.data);
    value = dateNumber({int(std::int16_t(b[0] | b[1] << 8)), b[2], b[3], b[4], b[5], b[6]});
    return true;
}

std::int64_t RowStore::dateNumber(const DateFields& f)
{
    return ((((std::int64_t(f.year) * 16 + f.month) * 32 + f.day) * 32 + f.hour) * 64 + f.minute) * 64 + f.second;
}

bool RowStore::numberValue(Handle row, int column, std::int64_t& value) const
{
    const Cell c = cell(row, column);
    if (!c.data || c.date || c.size != NumberBytes)
        return false;
    std::memcpy(&value, c.data, NumberBytes);
    return true;
}

QString RowStore::text(Handle row, int column, const QLocale& locale) const
{
    const Cell c = cell(row, column);
    if (!c.data)
        return {};
    if (!c.date)
        return QString::fromUtf8(c.data, qsizetype(c.size));
    const auto* b = reinterpret_cast<const unsigned char*>(c.data);
    const DateFields fields{int(std::int16_t(b[0] | b[1] << 8)), b[2], b[3], b[4], b[5], b[6]};
    QString out;
    appendGeneralDateText(out, fields, locale);
    return out;
}

RowStore::Handle RowStore::copy(Handle row, std::uint32_t extras, int column, QStringView text)
{
    // The cells are copied out first: the new record may start a new block.
    const int count = std::max(cellCount(row), column + 1);
    std::vector<std::pair<QByteArray, bool>> cells;
    for (int k = 0; k < count; ++k) {
        const Cell c = cell(row, k);
        if (k == column)
            cells.emplace_back(text.toUtf8(), false);
        else
            cells.emplace_back(c.data ? QByteArray(c.data, qsizetype(c.size)) : QByteArray(), c.date);
    }
    begin(extras, sourceId(row));
    for (const auto& [bytes, date] : cells)
        appendCell(bytes.constData(), std::uint32_t(bytes.size()), date);
    return add();
}

RowStore::Handle RowStore::withCell(Handle row, int column, QStringView text)
{
    return copy(row, extras(row), column, text);
}

RowStore::Handle RowStore::withExtras(Handle row, std::uint32_t index)
{
    return copy(row, index, -1, {});
}

void RowStore::adopt(RowStore&& other, std::vector<Handle>& rows)
{
    if (other.m_blocks.empty())
        return;
    if (m_blocks.size() + other.m_blocks.size() > MaxBlocks)
        throw AppError(ENOMEM, noRoom());
    const Handle shift = Handle(m_blocks.size()) << OffsetBits;
    if (shift != 0)
        for (Handle& h : rows)
            h += shift;
    for (std::uint32_t large : other.m_large)
        m_large.push_back(std::uint32_t(m_blocks.size()) + large);
    for (auto& block : other.m_blocks)
        m_blocks.push_back(std::move(block));
    m_capacity = other.m_capacity;
    m_used = other.m_used;
    m_start = other.m_start;
    // Its blocks are this store's now: none of them goes to the kept ones.
    other.m_blocks.clear();
    other.clear();
}

void RowStore::clear()
{
    // Only standard blocks are kept, not those of one large record.
    std::vector<std::unique_ptr<char[]>>& kept = keptBlocks();
    for (size_t b = 0; b < m_blocks.size(); ++b)
        if (!std::binary_search(m_large.begin(), m_large.end(), std::uint32_t(b)))
            kept.push_back(std::move(m_blocks[b]));
    m_blocks.clear();
    m_large.clear();
    m_blocks.shrink_to_fit();
    m_capacity = m_used = m_start = 0;
    m_cells = 0;
    m_dates = 0;
}

void RowStore::releaseKept()
{
    keptBlocks().clear();
    keptBlocks().shrink_to_fit();
}

} // namespace bw
