// The commands that read: get, ls, search, where.
#include "Commands.h"
#include "Paths.h"
#include "Rows.h"
#include "Session.h"

#include "flows/Describe.h"
#include "store/DescriptionRows.h"
#include "store/PatternQuery.h"
#include "store/Store.h"
#include "store/TableCursor.h"

#include <QFile>

namespace bw::cli {

int runGet(Context& c)
{
    Output out;
    if (!c.session.openForReading())
        return NothingFound;
    RecordWriter writer(out, c.format);
    TableCursor& rs = *rsDescriptions;
    const bool exactKey = c.args.has("key");
    const bool listPath = c.args.has("long");
    const bool which = c.args.has("which");
    bool allFound = true;
    for (const QByteArray& argument : c.args.operands) {
        DescriptionFound found;
        if (exactKey) {
            rs.seek(keyOfArgument(argument));
            found = rs.noMatch() ? DescriptionFound::None : DescriptionFound::Path;
        } else {
            const QString path = keyOfPathArgument(argument);
            found = seekDescription(rs, path, describedName(path));
            if (found != DescriptionFound::Path && seekFormerDescription(rs, path))
                found = DescriptionFound::Path;
        }
        if (found == DescriptionFound::None) {
            allFound = false;
            continue;
        }
        // A missing text is the describe mode's error too.
        const QByteArray description = rs.text(QLatin1String(TableCursor::Description)).toUtf8();
        const QByteArray key = pathBytes(rs.text(QLatin1String(TableCursor::FileName)));
        const char* record = found == DescriptionFound::Path ? "path" : "name";
        writer.begin();
        if (c.format == Format::Json) {
            writer.field("path", argument);
            writer.field("record", record);
            writer.field("key", key);
            const QVariant date = rs.field(QLatin1String(TableCursor::DateCreated));
            if (date.isNull())
                writer.nullField("date");
            else
                writer.field("date", date.toString().toUtf8());
        } else {
            if (listPath)
                writer.field("path", argument);
            if (which) {
                writer.field("record", record);
                writer.field("key", key);
            }
        }
        writer.field("description", description);
        writer.end();
    }
    out.commit();
    return allFound ? Done : NothingFound;
}

int runLs(Context& c)
{
    Output out;
    if (!c.session.openForReading())
        return NothingFound;
    const QString folder = keyOfPathArgument(c.args.operands.empty() ? QByteArray(".") : c.args.operands.front());
    DescriptionRows rows = DescriptionRows::inside(*dbDescriptions, folder,
        c.args.has("recursive") ? DescriptionRows::Depth::Everything : DescriptionRows::Depth::Entries);
    RecordWriter writer(out, c.format);
    bool any = false;
    while (rows.next()) {
        writeDescriptionRow(writer, rows);
        any = true;
    }
    out.commit();
    return any ? Done : NothingFound;
}

int runSearch(Context& c)
{
    Output out;
    if (!c.session.openForReading())
        return NothingFound;
    const QString words = c.args.operands.empty()
        ? QString()
        : textOfArgument(c.args.operands.front(), QStringLiteral("pattern"), c.command);
    // The browser's search: the words exactly as typed, between two stars.
    PatternQuery query(*dbDescriptions, QLatin1Char('*') + words + QLatin1Char('*'));
    RecordWriter writer(out, c.format);
    bool any = false;
    while (query.next()) {
        writeDescriptionRow(writer, query);
        any = true;
    }
    out.commit();
    return any ? Done : NothingFound;
}

int runWhere(Context& c)
{
    Output out;
    out.buffer().append(QFile::encodeName(c.session.storePath())).append('\n');
    out.commit();
    return Done;
}

} // namespace bw::cli
