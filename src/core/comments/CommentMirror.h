#pragma once

#include "platform/FileComments.h"
#include "store/Copies.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace bw {

struct KeyAndText;

// What mirroring did, for the command line's counts and its lists.
struct MirrorReport {
    qsizetype written = 0;
    qsizetype unchanged = 0; // the comment already held the text
    qsizetype removed = 0;
    qsizetype kept = 0; // another program had changed the comment: left alone
    struct Failure {
        QByteArray path;
        CommentResult result;
    };
    std::vector<Failure> failures;
    // The comments kept because another program changed them, with both texts.
    struct Changed {
        QString path;
        CopyText stored;
        QString found;
        CopyKind kind = CopyKind::Comment;
    };
    std::vector<Changed> changedElsewhere;
    // The descript.ion lines that could not be kept current, each with its reason.
    QStringList entryFailures;

    void add(const MirrorReport& other);
};

// Whether a key names a path whose file can carry a comment: an absolute path. Name-wide keys
// are not mirrored.
bool isMirroredKey(const QString& key);

// The mirror of descriptions to the files' comments, unless the settings turn it off. Every write
// of a full-path description queues its path in the store, in the write's own transaction
// (Copies.h); once the write has committed, a few worker threads bring each queued path's comment
// to its description, or take it away when none is stored, under the rule of copyAction: a
// comment that another program changed is kept, and the difference is recorded for the user's
// choice. Where the folder holds a descript.ion, or the file system keeps no comments, the path's
// line in the folder's descript.ion is kept current the same way (keepDescriptIonCurrent). What the workers learnt
// reaches the store with the next write, or when the mirror is flushed, and only then does the path leave the queue.
// The mirror never fails a write: a comment that cannot be written leaves the store as it is, and the failures are in
// the report.
void installCommentMirror();
// Once the store is open, at the start of the program or of blurb: brings the comments of every
// path still in the queue (a process was killed before its mirror caught up) to their
// descriptions, and waits until that is done. Does nothing while the mirror is off or the store
// cannot be written.
void resumeCommentMirror();

enum class MirrorFlush {
    WhenWorthIt, // what the workers learnt is recorded when it would cost the next start more than a sync
    RecordAll, // and always recorded (the program's end, tests)
};
// Waits until every change heard so far has reached the files. The program calls it before it
// ends; the mirror also does when the process exits.
void flushCommentMirror(MirrorFlush flush = MirrorFlush::WhenWorthIt);
// What the mirror did since the last call, once it has caught up.
MirrorReport takeMirrorReport();

// Writes each description to its path's comment now, whatever the settings say (for `blurb
// export --to-comments`), and reports on them alone. A comment that another program changed is
// kept and listed unless `force`.
MirrorReport mirrorDescriptionsNow(const std::vector<KeyAndText>& descriptions, bool force);

// Brings path's comment, and its descript.ion line where one is kept current, to `text` whatever
// they hold now: the user's choice for a copy that was changed elsewhere. Records it and waits for
// the files; the report says how it went.
MirrorReport overwriteCopies(const QString& path, const CopyText& text);

} // namespace bw
