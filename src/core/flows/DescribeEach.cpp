#include "DescribeEach.h"

#include "AppError.h"
#include "store/Database.h"
#include "store/Store.h"
#include "store/StoredDate.h"
#include "store/TableCursor.h"

#include <QSet>

#include <sqlite3.h>

namespace bw {

std::vector<EachItem> currentNotes(TableCursor& rs, const QStringList& paths)
{
    std::vector<EachItem> items;
    QSet<QString> seen;
    for (const QString& path : paths) {
        if (seen.contains(path))
            continue;
        seen.insert(path);
        EachItem item{path, QString(), seekDescription(rs, path, describedName(path))};
        if (item.found != DescriptionFound::None)
            item.current = rs.field(QLatin1String(TableCursor::Description)).toString();
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<QString> changedNote(const QString& current, EachChange change, const QString& text, const QString& find)
{
    switch (change) {
    case EachChange::Set:
        return current == text ? std::nullopt : std::optional<QString>(text);
    case EachChange::Append:
        return current.isEmpty() ? text : current + QLatin1Char(' ') + text;
    case EachChange::Replace: {
        if (find.isEmpty() || !current.contains(find))
            return std::nullopt;
        QString replaced = current;
        replaced.replace(find, text);
        return replaced;
    }
    }
    return std::nullopt;
}

int describeEach(Database& db, TableCursor& rs, const QStringList& paths, EachChange change, const QString& text,
    const QString& find)
{
    if (change != EachChange::Replace && text.isEmpty())
        throw AppError(SQLITE_CONSTRAINT_CHECK, QStringLiteral("The description is empty; nothing was stored."));
    if (change == EachChange::Replace && find.isEmpty())
        throw AppError(SQLITE_CONSTRAINT_CHECK, QStringLiteral("The text to replace is empty; nothing was changed."));
    if (const std::optional<AppError>& problem = storeWriteProblem())
        throw *problem;

    // The notes are read inside the transaction, so that another copy's change meanwhile waits
    // for it instead of being overwritten with what it replaced.
    Transaction transaction(db);
    int written = 0;
    for (const EachItem& item : currentNotes(rs, paths)) {
        const std::optional<QString> note = changedNote(item.current, change, text, find);
        if (!note)
            continue;
        if (note->isEmpty())
            throw AppError(SQLITE_CONSTRAINT_CHECK,
                QStringLiteral("The change would leave the description of %1 empty; nothing was changed.")
                    .arg(item.path));
        if (storedWidth(item.path) > MaxKeyWidth)
            throw AppError(SQLITE_CONSTRAINT_CHECK,
                QStringLiteral("Cannot describe %1…: its path is longer than %2 characters; nothing was changed.")
                    .arg(item.path.left(80))
                    .arg(MaxKeyWidth));
        rs.seek(item.path);
        if (rs.noMatch()) {
            rs.addNew();
            rs.setField(QLatin1String(TableCursor::FileName), item.path);
            rs.setField(QLatin1String(TableCursor::DateCreated), todayAsStoredDate());
        } else {
            rs.edit();
        }
        rs.setField(QLatin1String(TableCursor::Description), *note);
        try {
            rs.update();
        } catch (...) {
            rs.cancelUpdate();
            throw;
        }
        ++written;
    }
    transaction.commit();
    return written;
}

} // namespace bw
