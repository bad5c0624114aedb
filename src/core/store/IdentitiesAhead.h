#pragma once

#include "platform/FileIdentity.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace bw {

// The identities of the files that a long write (an import) is about to store, read on other
// threads a little ahead of it. Looking at a file costs two system calls, as much as the rest of
// an import's work for its record; read ahead, the write only takes what was read. A file is then
// looked at a moment (two pieces of the file, a few milliseconds) before its record is written
// rather than during it, which no record can tell apart: the identity is only ever compared with
// a later look.
//
// While one lives (window thread, one at a time), the write path takes each identity from it
// (take) and looks at a key's file itself only where it was not read ahead.
class IdentitiesAhead {
public:
    IdentitiesAhead();
    ~IdentitiesAhead();
    IdentitiesAhead(const IdentitiesAhead&) = delete;
    IdentitiesAhead& operator=(const IdentitiesAhead&) = delete;

    // Starts reading the identities of these keys (those that are full paths). The keys given two
    // calls before and not taken since are dropped: the writes have gone past them.
    void give(const std::vector<QString>& keys);

    // What a look at the file found: its identity, or the errno of the failed look.
    struct Look {
        std::optional<FileIdentity> identity;
        int error = 0;
    };
    // The write path's: the look at key's file read ahead for it, taken once; nothing when there
    // is none (no read-ahead, or the key was not given, or already taken).
    static std::optional<Look> take(const QString& key);

private:
    struct Piece;
    struct Shared;
    std::unique_ptr<Shared> m_shared;
};

} // namespace bw
