// The commands that write descriptions: set (one, or many with --each), rm.
#include "Commands.h"
#include "Paths.h"
#include "Session.h"
#include "StandardInput.h"

#include "AppError.h"
#include "flows/Describe.h"
#include "flows/DescribeEach.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Store.h"
#include "store/StoredDate.h"
#include "store/TableCursor.h"

#include <cstdio>

namespace bw::cli {

namespace {

// The text of `set`: the operand at `index`, or standard input without the one line break that
// ends what echo and a here-document write.
QString descriptionText(Context& c, size_t index = 1, bool mayBeEmpty = false)
{
    const bool fromInput = c.args.operands.size() <= index || c.args.operands[index] == "-";
    // A line break and up to four UTF-8 bytes a character; the width itself is the store's rule.
    QByteArray bytes = fromInput
        ? readStandardInput(4 * qint64(MaxDescriptionWidth) + 2, QStringLiteral("a description"))
        : c.args.operands[index];
    if (fromInput && bytes.endsWith('\n')) {
        bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
    }
    QString text = textOfArgument(bytes, QStringLiteral("description"), c.command);
    // An empty description is never stored, as an empty input box stores nothing.
    if (text.isEmpty() && !mayBeEmpty)
        throw UsageError{
            QStringLiteral("the description is empty; nothing was stored (blurb rm deletes one)"), c.command};
    return text;
}

// set --each PATH... TEXT: every path in one transaction.
int runSetEach(Context& c)
{
    if (c.args.has("name"))
        throw UsageError{QStringLiteral("--each and --name cannot be used together"), c.command};
    if (c.args.has("append") && c.args.has("replace"))
        throw UsageError{QStringLiteral("--append and --replace cannot be used together"), c.command};
    if (c.args.operands.size() < 2)
        throw UsageError{QStringLiteral("--each needs at least one PATH and the TEXT"), c.command};
    const size_t last = c.args.operands.size() - 1;
    EachChange change = EachChange::Set;
    QString find;
    if (c.args.has("append")) {
        change = EachChange::Append;
    } else if (c.args.has("replace")) {
        change = EachChange::Replace;
        find = textOfArgument(c.args.value("replace"), QStringLiteral("text to replace"), c.command);
        if (find.isEmpty())
            throw UsageError{QStringLiteral("--replace needs the text to replace"), c.command};
    }
    // Replacing by nothing takes the old text out.
    const QString text = descriptionText(c, last, change == EachChange::Replace);
    QStringList paths;
    for (size_t i = 0; i < last; ++i)
        paths << keyOfPathArgument(c.args.operands[i]);
    c.session.openForWriting();
    const int written = describeEach(*dbDescriptions, *rsDescriptions, paths, change, text, find);
    if (written < paths.size())
        std::fprintf(
            stderr, "blurb set: %d of %lld descriptions changed\n", written, static_cast<long long>(paths.size()));
    return Done;
}

} // namespace

int runSet(Context& c)
{
    if (c.args.has("each"))
        return runSetEach(c);
    if (c.args.has("append") || c.args.has("replace"))
        throw UsageError{QStringLiteral("--append and --replace go with --each"), c.command};
    if (c.args.operands.size() > 2)
        throw UsageError{QStringLiteral("too many operands (--each describes several paths)"), c.command};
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
