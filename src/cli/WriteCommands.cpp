// The commands that write one description at a time: set, rm.
#include "Commands.h"
#include "Paths.h"
#include "Session.h"
#include "StandardInput.h"

#include "AppError.h"
#include "flows/Describe.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Store.h"
#include "store/StoredDate.h"
#include "store/TableCursor.h"

#include <cstdio>

namespace bw::cli {

namespace {

// The text of `set`: the operand, or standard input without the one line break that ends what
// echo and a here-document write.
QString descriptionText(Context& c)
{
    const bool fromInput = c.args.operands.size() < 2 || c.args.operands[1] == "-";
    // A line break and up to four UTF-8 bytes a character; the width itself is the store's rule.
    QByteArray bytes = fromInput
        ? readStandardInput(4 * qint64(MaxDescriptionWidth) + 2, QStringLiteral("a description"))
        : c.args.operands[1];
    if (fromInput && bytes.endsWith('\n')) {
        bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
    }
    QString text = textOfArgument(bytes, QStringLiteral("description"), c.command);
    // An empty description is never stored, as an empty input box stores nothing.
    if (text.isEmpty())
        throw UsageError{
            QStringLiteral("the description is empty; nothing was stored (blurb rm deletes one)"), c.command};
    return text;
}

} // namespace

int runSet(Context& c)
{
    const QString text = descriptionText(c);
    const QString path = keyOfPathArgument(c.args.operands.front());
    const QString name = describedName(path);
    c.session.openForWriting();
    TableCursor& rs = *rsDescriptions;
    const QString fileName = QLatin1String(TableCursor::FileName);
    const QString description = QLatin1String(TableCursor::Description);
    // The lookup and the write in one transaction: a copy of the program that changes the same
    // key meanwhile waits for it, within the store's busy timeout.
    Transaction transaction(*dbDescriptions);
    if (c.args.has("name") && name != path) {
        // As the describe mode's Yes: the record found for the path is keyed by its name.
        switch (seekDescription(rs, path, name)) {
        case DescriptionFound::Path:
            rs.edit();
            rs.setField(fileName, name);
            break;
        case DescriptionFound::NameWide:
            rs.edit();
            break;
        case DescriptionFound::None:
            rs.addNew();
            rs.setField(fileName, name);
            rs.setField(QLatin1String(TableCursor::DateCreated), todayAsStoredDate());
            break;
        }
    } else {
        // The path's own record; a name-wide one of the same name is left as it is.
        rs.seek(path);
        if (rs.noMatch()) {
            rs.addNew();
            rs.setField(fileName, path);
            rs.setField(QLatin1String(TableCursor::DateCreated), todayAsStoredDate());
        } else {
            rs.edit();
        }
    }
    rs.setField(description, text);
    rs.update();
    transaction.commit();
    return Done;
}

int runRm(Context& c)
{
    if (!c.session.openForReading())
        return NothingFound;
    const bool nameWide = c.args.has("name");
    const bool exactKey = c.args.has("key");
    std::vector<QString> keys;
    for (const QByteArray& argument : c.args.operands) {
        if (exactKey) {
            keys.push_back(keyOfArgument(argument));
        } else {
            keys.push_back(keyOfPathArgument(argument));
            if (nameWide)
                keys.back() = describedName(keys.back());
        }
    }
    const std::vector<bool> deleted = deleteDescriptions(*dbDescriptions, keys);
    bool allFound = true;
    for (size_t i = 0; i < deleted.size(); ++i) {
        if (!deleted[i]) {
            allFound = false;
            std::fprintf(stderr, "blurb rm: no description to delete for %s\n", c.args.operands[i].constData());
        }
    }
    return allFound ? Done : NothingFound;
}

} // namespace bw::cli
