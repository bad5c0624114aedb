#pragma once

#include "platform/FileComments.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace bw {

struct DescriptionChange;

// What mirroring did, for the command line's counts and its -v list.
struct MirrorReport {
    qsizetype written = 0;
    qsizetype unchanged = 0; // the comment already held the text
    qsizetype removed = 0;
    qsizetype kept = 0; // another tool had changed the comment: left alone
    struct Failure {
        QByteArray path;
        CommentResult result;
    };
    std::vector<Failure> failures;

    void add(const MirrorReport& other);
};

// Whether a key names a path whose file can carry a comment: an absolute path. Name-wide keys
// are not mirrored.
bool isMirroredKey(const QString& key);

// The mirror of descriptions to the files' comments, heard from every committed write of the
// store (setDescriptionCommittedListener), unless the settings turn it off:
//   - a stored text (new or changed) is written to its path's comment;
//   - a re-key takes the comment from the old path, and a delete from the deleted path, only
//     while that comment still holds the text before the write, so that a comment that another
//     tool changed survives; a re-key then writes the text to the new path.
// It runs only after the store's write is committed and never fails: a comment that cannot be
// written leaves the store as it is, and the failures are in the report. Writes of texts go to a
// few worker threads, one per path, in the order heard; a re-key or delete first waits for them.
void installCommentMirror();
// Waits until every change heard so far has reached the files. The program calls it before it
// ends; the mirror also does when the process exits.
void flushCommentMirror();
// What the mirror did since the last call, once it has caught up.
MirrorReport takeMirrorReport();

// Mirrors the given changes now, whatever the settings say, spread over a few threads by path,
// and reports on them alone (for `blurb export --to-comments`). For stored texts: a re-key or
// delete among them would not wait for the writes before it.
MirrorReport mirrorChangesNow(const std::vector<DescriptionChange>& changes);

} // namespace bw
