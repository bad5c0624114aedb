#pragma once

#include "platform/FileIdentity.h"

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace bw {

enum class FileStatus;

// Full-path descriptions with what the store recorded of their files, packed for lists of hundreds
// of thousands: each one's key, text and date are UTF-8 in blocks that the list owns, a few numbers
// say where, and its identity shares the volume and mount point of the one before it. Texts are
// made only when asked for. Not thread-safe; reading from several threads while nothing changes
// it is.
class DescribedFiles {
public:
    DescribedFiles();
    ~DescribedFiles();
    DescribedFiles(DescribedFiles&&) noexcept;
    DescribedFiles& operator=(DescribedFiles&&) noexcept;
    DescribedFiles(const DescribedFiles&) = delete;
    DescribedFiles& operator=(const DescribedFiles&) = delete;

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // The key as stored, followed in memory by a NUL, so that it can be passed to the system as it is.
    QByteArrayView keyUtf8(size_t i) const { return {m_entries[i].text, qsizetype(m_entries[i].keySize)}; }
    QString key(size_t i) const { return QString::fromUtf8(keyUtf8(i)); }
    // Null when the store holds none.
    QString description(size_t i) const;
    QString dateCreated(size_t i) const; // as stored: 'YYYY-MM-DD HH:MM:SS'
    FileStatus status(size_t i) const { return m_entries[i].status; }
    void setStatus(size_t i, FileStatus status) { m_entries[i].status = status; }
    // What was recorded before this look, or null for a description that has none yet.
    const FileIdentity* identity(size_t i) const
    {
        return m_entries[i].identity == NoIdentity ? nullptr : &m_identities[m_entries[i].identity];
    }

    // description: nullopt for none.
    void add(QByteArrayView key, std::optional<QByteArrayView> description, QByteArrayView dateCreated,
        std::optional<FileIdentity>&& identity);
    // The ones of this status, in the same order, in blocks of their own: what the others held goes
    // with this list.
    DescribedFiles withStatus(FileStatus status) const&;
    // The same of a list that goes: where most of it stays, it is kept in its own blocks.
    DescribedFiles withStatus(FileStatus status) &&;
    // Takes out the ones marked, keeping the order of the rest. Their texts stay in the blocks
    // until the list goes.
    void erase(const std::vector<bool>& gone);

private:
    static constexpr quint32 NoIdentity = 0xffffffffu;
    static constexpr quint32 NoDescription = 0xffffffffu;
    // The text is the key, a NUL, the description, a NUL, the date and a NUL.
    struct Entry {
        const char* text = nullptr;
        quint32 keySize = 0;
        quint32 descriptionSize = NoDescription;
        quint32 identity = NoIdentity;
        FileStatus status;
        quint8 dateSize = 0;
    };
    char* room(size_t bytes);
    void addEntry(const Entry& from, const DescribedFiles& list);

    std::vector<Entry> m_entries;
    std::vector<FileIdentity> m_identities;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = 0; // in the last block
    size_t m_blockSize = 0;
};

} // namespace bw
