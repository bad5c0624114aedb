#include "DescribedFiles.h"

#include "relink/FileStatus.h"

#include <algorithm>
#include <cstring>

namespace bw {

namespace {

// Big enough that a list of 400,000 keeps a few dozen blocks; a text longer than that gets one of its own.
constexpr size_t BlockSize = size_t(1) << 20;

} // namespace

DescribedFiles::DescribedFiles() = default;
DescribedFiles::~DescribedFiles() = default;
DescribedFiles::DescribedFiles(DescribedFiles&&) noexcept = default;
DescribedFiles& DescribedFiles::operator=(DescribedFiles&&) noexcept = default;

QString DescribedFiles::description(size_t i) const
{
    const Entry& e = m_entries[i];
    if (e.descriptionSize == NoDescription)
        return QString();
    return QString::fromUtf8(QByteArrayView(e.text + e.keySize + 1, qsizetype(e.descriptionSize)));
}

QString DescribedFiles::dateCreated(size_t i) const
{
    const Entry& e = m_entries[i];
    const size_t at = e.keySize + 1 + (e.descriptionSize == NoDescription ? 0 : e.descriptionSize) + 1;
    return QString::fromUtf8(QByteArrayView(e.text + at, qsizetype(e.dateSize)));
}

char* DescribedFiles::room(size_t bytes)
{
    if (m_blocks.empty() || m_used + bytes > m_blockSize) {
        m_blockSize = std::max(BlockSize, bytes);
        m_blocks.push_back(std::make_unique<char[]>(m_blockSize));
        m_used = 0;
    }
    char* at = m_blocks.back().get() + m_used;
    m_used += bytes;
    return at;
}

void DescribedFiles::add(QByteArrayView key, std::optional<QByteArrayView> description, QByteArrayView dateCreated,
    std::optional<FileIdentity>&& identity)
{
    // A date is 19 characters; anything longer than a byte can count is not one.
    const QByteArrayView date = dateCreated.first(std::min<qsizetype>(dateCreated.size(), 255));
    const size_t descriptionSize = description ? size_t(description->size()) : 0;
    char* text = room(size_t(key.size()) + 1 + descriptionSize + 1 + size_t(date.size()) + 1);
    Entry e;
    e.text = text;
    e.keySize = quint32(key.size());
    e.descriptionSize = description ? quint32(descriptionSize) : NoDescription;
    e.status = FileStatus::Present;
    e.dateSize = quint8(date.size());
    // An empty view may have no data at all (a column that is NULL), and memcpy from a null
    // pointer is undefined even for no bytes.
    auto put = [&text](QByteArrayView bytes) {
        if (!bytes.isEmpty())
            std::memcpy(text, bytes.data(), size_t(bytes.size()));
        text += bytes.size();
        *text++ = '\0';
    };
    put(key);
    put(description.value_or(QByteArrayView()));
    put(date);
    if (identity) {
        // Most files of a list are on a few file systems: one copy of each name for all of them.
        if (!m_identities.empty()) {
            const FileIdentity& last = m_identities.back();
            if (identity->volume == last.volume)
                identity->volume = last.volume;
            if (identity->mountPoint == last.mountPoint)
                identity->mountPoint = last.mountPoint;
        }
        e.identity = quint32(m_identities.size());
        m_identities.push_back(std::move(*identity));
    }
    m_entries.push_back(e);
}

DescribedFiles DescribedFiles::withStatus(FileStatus status) &&
{
    std::vector<bool> gone(m_entries.size());
    size_t kept = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        gone[i] = m_entries[i].status != status;
        kept += gone[i] ? 0 : 1;
    }
    if (kept < m_entries.size() / 2)
        return static_cast<const DescribedFiles&>(*this).withStatus(status);
    erase(gone);
    m_entries.shrink_to_fit();
    m_identities.shrink_to_fit();
    return std::move(*this);
}

DescribedFiles DescribedFiles::withStatus(FileStatus status) const&
{
    DescribedFiles list;
    size_t count = 0;
    size_t identities = 0;
    for (const Entry& e : m_entries) {
        count += e.status == status ? 1 : 0;
        identities += e.status == status && e.identity != NoIdentity ? 1 : 0;
    }
    list.m_entries.reserve(count);
    list.m_identities.reserve(identities);
    for (const Entry& e : m_entries) {
        if (e.status == status)
            list.addEntry(e, *this);
    }
    return list;
}

void DescribedFiles::addEntry(const Entry& from, const DescribedFiles& list)
{
    const size_t size
        = from.keySize + 1 + (from.descriptionSize == NoDescription ? 0 : from.descriptionSize) + 1 + from.dateSize + 1;
    Entry e = from;
    e.text = room(size);
    std::memcpy(const_cast<char*>(e.text), from.text, size);
    if (from.identity != NoIdentity) {
        e.identity = quint32(m_identities.size());
        m_identities.push_back(list.m_identities[from.identity]);
    }
    m_entries.push_back(e);
}

void DescribedFiles::erase(const std::vector<bool>& gone)
{
    std::vector<bool> goneIdentity(m_identities.size(), false);
    size_t kept = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (gone[i]) {
            if (m_entries[i].identity != NoIdentity)
                goneIdentity[m_entries[i].identity] = true;
            continue;
        }
        m_entries[kept++] = m_entries[i];
    }
    m_entries.resize(kept);
    std::vector<quint32> newIndex(m_identities.size(), NoIdentity);
    size_t next = 0;
    for (size_t i = 0; i < m_identities.size(); ++i) {
        if (goneIdentity[i])
            continue;
        newIndex[i] = quint32(next);
        if (next != i)
            m_identities[next] = std::move(m_identities[i]);
        ++next;
    }
    m_identities.resize(next);
    for (Entry& e : m_entries) {
        if (e.identity != NoIdentity)
            e.identity = newIndex[e.identity];
    }
}

} // namespace bw
