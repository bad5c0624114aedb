#pragma once

#include "comments/CommentMirror.h"
#include "exchange/CsvImport.h"
#include "search/TreeWalk.h"

#include <QByteArray>
#include <QString>

namespace bw {

class EventPump;

// What an import of the files' comments found and did.
struct CommentImportResult {
    qsizetype found = 0; // comments seen
    qsizetype added = 0;
    qsizetype unchanged = 0; // the path's description already held the comment's text
    qsizetype conflicts = 0; // the path has another description, which stays
    qsizetype unreadableFolders = 0;
    qsizetype unreadableComments = 0;
    qsizetype withoutComments = 0; // entries whose file system keeps no comments (FAT, exFAT, ...)
    qsizetype skippedNames = 0; // paths that are not UTF-8 cannot be keys
    qsizetype skippedTexts = 0; // comments that no description may hold: a NUL, or too long
    bool stopped = false;
    std::vector<ImportedDescription> addedRecords; // the descriptions added, in the order found
};

// Told as the walk enters a folder, with the number of comments found so far.
using CommentImportProgress = std::function<void(const QByteArray& folder, qsizetype found)>;

// Walks root (see TreeWalk: one file system, no links followed) and merges every comment found
// as a path-keyed description of the open store: a path without a description gets the comment
// with today's date; a path with a description keeps it, and a different text counts as a
// conflict. Everything found is merged in one transaction at the end, also after a stop, so the
// store gets either all of it or, on an engine error (an AppError), none of it.
CommentImportResult importFileComments(const QByteArray& root, EventPump* pump = nullptr,
    const bool* stopRequested = nullptr, const CommentImportProgress& progress = {});

// The end message, lines separated by "\r".
QString commentImportSummary(const CommentImportResult& result);

// Writes the text of every description keyed by a path at or below folder to that path's comment,
// whatever the mirror setting says.
MirrorReport exportToComments(const QString& folder);

} // namespace bw
