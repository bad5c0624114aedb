#include "ChangedElsewhere.h"

#include "platform/FileComments.h"
#include "store/Database.h"
#include "store/Store.h"
#include "store/StoredDate.h"
#include "store/TableCursor.h"
#include "sync/FolderSync.h"

#include <QFile>

namespace bw {

std::optional<QString> commentChangedElsewhere(const QString& path)
{
    if (!isMirroredKey(path) || !dbDescriptions)
        return std::nullopt;
    Database& db = *dbDescriptions;
    const CopyText comment = FileComments::current().read(QFile::encodeName(path));
    const CopyText stored = storedCopyText(db, path);
    if (!comment || comment == stored)
        return std::nullopt;
    const std::optional<CopyRow> row = copyRow(db, path, CopyKind::Comment);
    // Blurbwise's own earlier text, which the mirror has yet to replace, is no other program's.
    if (comment == (row ? row->written : stored))
        return std::nullopt;
    return comment;
}

std::vector<ChangedCopy> changedElsewhere()
{
    return changedCopies(*dbDescriptions);
}

MirrorReport resolveChangedCopy(const QString& path, const CopyText& text)
{
    Database& db = *dbDescriptions;
    // A choice between this machine's text and another's is told to every machine once the
    // description holds it.
    const bool otherMachine = copyRow(db, path, CopyKind::OtherMachine).has_value();
    const auto settleOtherMachine = [&] {
        if (!otherMachine)
            return;
        Transaction t(db);
        noteSyncConflictResolved(db, path);
        t.commit();
    };
    // A conflict with another machine alone leaves the comment to the mirror, which follows the
    // description as after any write.
    const auto changedHere = [&](CopyKind kind) {
        const std::optional<CopyRow> row = copyRow(db, path, kind);
        return row && row->found;
    };
    const MirrorReport report
        = !otherMachine || changedHere(CopyKind::Comment) || changedHere(CopyKind::DescriptIonEntry)
        ? overwriteCopies(path, text)
        : MirrorReport{};
    if (storedCopyText(db, path) == text) {
        settleOtherMachine();
        return report;
    }
    TableCursor& rs = *rsDescriptions;
    rs.seek(path);
    const bool stored = !rs.noMatch();
    if (!text) {
        if (stored)
            rs.deleteRecord();
        settleOtherMachine();
        return report;
    }
    if (stored) {
        rs.edit();
    } else {
        rs.addNew();
        rs.setField(QLatin1String(TableCursor::FileName), path);
        rs.setField(QLatin1String(TableCursor::DateCreated), todayAsStoredDate());
    }
    rs.setField(QLatin1String(TableCursor::Description), *text);
    try {
        rs.update();
    } catch (...) {
        rs.cancelUpdate();
        throw;
    }
    settleOtherMachine();
    return report;
}

} // namespace bw
