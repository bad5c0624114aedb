#include "CommentImport.h"

#include "AppError.h"
#include "platform/FileComments.h"
#include "platform/PathText.h"
#include "store/Copies.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/DescriptionsBelow.h"
#include "store/Store.h"
#include "store/StoredDate.h"
#include "store/TableCursor.h"

#include <QStringList>

namespace bw {

namespace {
struct FoundComment {
    QString key;
    QString text;
};
} // namespace

CommentImportResult importFileComments(const QByteArray& root, EventPump* pump, const bool* stopRequested,
    const CommentImportProgress& progress, PreferText prefer)
{
    CommentImportResult result;
    std::vector<FoundComment> found;
    FileComments& comments = FileComments::current();
    TreeWalk walk(pump, stopRequested);
    walk.walk(
        root,
        [&](const TreeWalk::Entry& e) {
            // A link has no comment of its own, and what it points to is not walked.
            if (e.isLink)
                return;
            CommentResult read;
            std::optional<QString> text = comments.read(e.path, &read);
            if (!text) {
                if (read.failure == CommentFailure::NotSupported)
                    ++result.withoutComments;
                else if (!read.ok())
                    ++result.unreadableComments;
                return;
            }
            ++result.found;
            // Another tool may have written what no description may hold; that comment is passed
            // over, and the others are still imported.
            if (text->contains(QChar(0)) || storedWidth(*text) > MaxDescriptionWidth) {
                ++result.skippedTexts;
                return;
            }
            try {
                found.push_back({pathTextOfBytes(e.path, QStringLiteral("Cannot import the comment of")), *text});
            } catch (const AppError&) {
                ++result.skippedNames;
            }
        },
        [&](const QByteArray& folder) {
            if (progress)
                progress(folder, result.found);
        });
    result.unreadableFolders = walk.unreadableFolders();
    result.stopped = walk.stopped();

    const QString today = todayAsStoredDate();
    const QString fileName = QString::fromLatin1(TableCursor::FileName);
    const QString description = QString::fromLatin1(TableCursor::Description);
    const QString dateCreated = QString::fromLatin1(TableCursor::DateCreated);
    CommentImportResult counted = result;
    Database& db = *dbDescriptions;
    const bool outermost = !db.inTransaction();
    Transaction transaction(db);
    TableCursor& rs = *rsDescriptions;
    std::vector<KeyAndText> overwrite;
    for (const FoundComment& c : found) {
        rs.seek(c.key);
        if (!rs.noMatch()) {
            const QString stored = rs.field(description).toString();
            if (stored == c.text) {
                ++counted.unchanged;
                continue;
            }
            const std::optional<CopyRow> row = copyRow(db, c.key, CopyKind::Comment);
            // Our own earlier text, which the mirror has yet to replace, is no other program's.
            if (row && row->written == c.text) {
                ++counted.unchanged;
                continue;
            }
            ++counted.conflicts;
            counted.conflictList.push_back({c.key, stored, c.text});
            if (prefer == PreferText::Copy) {
                rs.edit();
                rs.setField(description, c.text);
                try {
                    rs.update();
                } catch (...) {
                    rs.cancelUpdate();
                    throw;
                }
                ++counted.changed;
            } else if (prefer == PreferText::Store) {
                overwrite.push_back({c.key, stored});
            } else if (rs.field(fileName).toString() == c.key) {
                recordChangedElsewhere(db, c.key, CopyKind::Comment, row ? row->written : CopyText(stored), c.text);
            }
            continue;
        }
        rs.addNew();
        rs.setField(fileName, c.key);
        rs.setField(description, c.text);
        rs.setField(dateCreated, today);
        try {
            rs.update();
        } catch (...) {
            rs.cancelUpdate();
            throw;
        }
        ++counted.added;
        counted.addedRecords.push_back({c.key, c.text, today, true});
    }
    transaction.commit();
    if (outermost)
        for (const KeyAndText& d : overwrite)
            counted.overwritten.add(overwriteCopies(d.key, d.text));
    return counted;
}

QString commentImportSummary(const CommentImportResult& r)
{
    QStringList lines;
    if (r.stopped)
        lines << QStringLiteral("The search was stopped; the comments found until then were imported.") << QString();
    lines << QStringLiteral("File comments found: %1").arg(r.found)
          << QStringLiteral("Added as descriptions: %1").arg(r.added)
          << QStringLiteral("Already the same description: %1").arg(r.unchanged)
          << QStringLiteral("Conflicts (Blurbwise's description was kept): %1").arg(r.conflicts);
    // The box shows a few; all of them wait in the list, with both texts and the choice.
    constexpr size_t Shown = 5;
    for (size_t i = 0; i < r.conflictList.size() && i < Shown; ++i) {
        const CommentConflict& c = r.conflictList[i];
        lines << QStringLiteral("    %1: comment \"%2\", description \"%3\"").arg(c.path, c.comment, c.stored);
    }
    if (!r.conflictList.empty())
        lines << QStringLiteral("Changed Elsewhere, in the options menu, lists every conflict and lets you choose "
                                "which text to keep.");
    if (r.skippedNames)
        lines << QStringLiteral("Skipped, the name is not UTF-8: %1").arg(r.skippedNames);
    if (r.skippedTexts)
        lines << QStringLiteral("Skipped, the comment holds a NUL character or more than %1 characters: %2")
                     .arg(MaxDescriptionWidth)
                     .arg(r.skippedTexts);
    if (r.unreadableComments)
        lines << QStringLiteral("Comments that could not be read: %1").arg(r.unreadableComments);
    if (r.unreadableFolders)
        lines << QStringLiteral("Folders that could not be read: %1").arg(r.unreadableFolders);
    if (r.withoutComments)
        lines << QStringLiteral("Files and folders on a file system that keeps no comments: %1").arg(r.withoutComments);
    return lines.join(QLatin1Char('\r'));
}

MirrorReport exportToComments(const QString& folder, bool force)
{
    return mirrorDescriptionsNow(descriptionsBelow(*dbDescriptions, folder), force);
}

} // namespace bw
