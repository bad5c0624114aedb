#pragma once

#include "relink/MovedVolumes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <sys/types.h>

namespace bw {

class Database;
class MountTable;
class TableCursor;

// A description found by a search: the key it is stored under and its text.
struct FoundDescription {
    QString key;
    QString description;
};

// Answers questions about descriptions from a store that it only reads, on a connection of its
// own: what the file managers' columns and the desktop's search ask the service. No transaction is
// held between two calls, so every call sees what other processes committed before it; a store
// that appears, or is replaced by another file (a restore, a copy), is opened afresh. A store that
// does not exist holds nothing. One thread only.
//
// describe() answers from the keys and texts held in memory: a file manager asks for a whole
// folder at once, and one engine lookup a path (two for a path without its own record) costs
// more than the call may take. They are read again whenever another connection has committed.
//
// Errors are AppError: a file that is not a store, a damaged one, a pattern that cannot be used.
class DescriptionLookup {
public:
    explicit DescriptionLookup(QString storePath);
    ~DescriptionLookup();
    DescriptionLookup(const DescriptionLookup&) = delete;
    DescriptionLookup& operator=(const DescriptionLookup&) = delete;

    const QString& storePath() const { return m_storePath; }

    // For each path, in order, its description as the describe mode finds it: the path's own
    // record, else the record it still has under the mount point its drive had before (no writer
    // has opened the store since the drive moved), else the name-wide record of its name; an
    // empty text where none is stored.
    QStringList describe(const QStringList& paths);
    // The browser's search: every description whose text matches "*" + words + "*", the words
    // exactly as typed with their wildcards, at most `limit` of them in the engine's order.
    std::vector<FoundDescription> search(const QString& words, int limit);
    // The desktop's search: the path descriptions (keys that are full paths, which can be opened)
    // in which every term, taken literally and case-blind, is part of the description or of the
    // file's name; at most `limit`, in the order of their keys. No terms find nothing.
    std::vector<FoundDescription> searchTerms(const QStringList& terms, int limit);

private:
    // Opens the store when it is not open, or when another file now lies at its path; closes it
    // when the path holds nothing. False when there is no store.
    bool ready();
    // Reads every key and text into m_entries when the store changed since they were read.
    void refresh();
    // The description stored under exactly this key, by the store's own rule for keys.
    const QString* find(const QString& key);
    // The drives mounted elsewhere than their keys say, for this state of the store and of the
    // mount table.
    const std::vector<MovedVolume>& pendingMoves();

    struct Entry {
        QString key;
        QString description;
        int next; // the next entry whose key folds to the same hash, or -1
    };

    QString m_storePath;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<TableCursor> m_rs;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::vector<Entry> m_entries;
    QHash<quint64, int> m_firstOfHash; // the hash of a key's case-blind form -> its first entry
    qint64 m_dataVersion = -1; // of the store when m_entries was read
    QString m_sought; // the text of a key found through the engine
    std::vector<MovedVolume> m_moves;
    qint64 m_movesVersion = -1; // the data version that m_moves was found at
    std::shared_ptr<const MountTable> m_movesMounts; // and the mount table
};

// A term as a pattern that matches it as it is written: the pattern characters * ? # [ stand
// for themselves.
QString literalPattern(const QString& term);

} // namespace bw
