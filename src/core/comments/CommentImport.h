#pragma once

#include "comments/CommentMirror.h"
#include "exchange/CsvImport.h"
#include "search/TreeWalk.h"

#include <QByteArray>
#include <QString>

namespace bw {

class EventPump;

// A path whose comment another program changed, so that it differs from the path's description:
// both texts.
struct CommentConflict {
    QString path;
    QString stored;
    QString comment;
};

// Which text an import keeps where a comment and a description differ: neither (both stay, and the
// difference waits in the Changed Elsewhere list), the comment's (it becomes the description) or the
// store's (it is written over the comment).
enum class PreferText { Neither, Copy, Store };

// What an import of the files' comments found and did.
struct CommentImportResult {
    qsizetype found = 0; // comments seen
    qsizetype added = 0;
    qsizetype unchanged = 0; // the path's description already held the comment's text
    qsizetype conflicts = 0; // the path has another description (conflictList names them)
    qsizetype changed = 0; // conflicts whose comment became the description (PreferText::Copy)
    qsizetype unreadableFolders = 0;
    qsizetype unreadableComments = 0;
    qsizetype withoutComments = 0; // entries whose file system keeps no comments (FAT, exFAT, ...)
    qsizetype skippedNames = 0; // paths that are not UTF-8 cannot be keys
    qsizetype skippedTexts = 0; // comments that no description may hold: a NUL, or too long
    bool stopped = false;
    std::vector<ImportedDescription> addedRecords; // the descriptions added, in the order found
    std::vector<CommentConflict> conflictList; // in the order found
    MirrorReport overwritten; // PreferText::Store: the comments that got the description
};

// Told as the walk enters a folder, with the number of comments found so far.
using CommentImportProgress = std::function<void(const QByteArray& folder, qsizetype found)>;

// Walks root (see TreeWalk: one file system, no links followed) and merges every comment found
// as a path-keyed description of the open store: a path without a description gets the comment
// with today's date. A path with a description of another text is a conflict, unless the comment
// holds what Blurbwise itself last wrote there (the mirror has yet to bring it up to date); `prefer`
// decides each conflict, and without a preference it is recorded as a copy changed elsewhere.
// Everything found is merged in one transaction at the end, also after a stop, so the store gets
// either all of it or, on an engine error (an AppError), none of it. With PreferText::Store the
// comments are written after that transaction, and only when it is the outermost one (a dry run
// writes none).
CommentImportResult importFileComments(const QByteArray& root, EventPump* pump = nullptr,
    const bool* stopRequested = nullptr, const CommentImportProgress& progress = {},
    PreferText prefer = PreferText::Neither);

// The end message, lines separated by "\r". It names the first few conflicts; the Changed
// Elsewhere list has them all.
QString commentImportSummary(const CommentImportResult& result);

// Writes the text of every description keyed by a path at or below folder to that path's comment,
// whatever the mirror setting says. A comment that another program changed is kept and listed in
// the report unless `force`.
MirrorReport exportToComments(const QString& folder, bool force = false);

} // namespace bw
