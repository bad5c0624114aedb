#pragma once

#include "platform/FileComments.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace bw {

// One committed change of a description, as the mirror needs it: the key and text before (an
// empty key for a new description) and after (an empty key for a deleted one).
struct DescriptionChange {
    QString oldKey;
    QString oldText;
    QString newKey;
    QString newText;
};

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

// Carries committed changes to the files' comments, unless the settings turn the mirror off.
// A new or changed text is written to the new key's comment; the old key of a re-key, and the key
// of a deleted description, lose their comment only while it still holds the old text, so that a
// comment that another tool changed survives. Call it only after the store's write is committed:
// it never fails, and a comment that cannot be written leaves the store as it is; the failures
// are in the report. Large batches are spread over a few threads.
MirrorReport mirrorChanges(const std::vector<DescriptionChange>& changes);
// The same whatever the settings say (for `blurb export --to-comments`).
MirrorReport mirrorChangesAlways(const std::vector<DescriptionChange>& changes);

} // namespace bw
