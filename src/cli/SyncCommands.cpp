#include "Commands.h"
#include "Output.h"
#include "Paths.h"
#include "RecordWriter.h"
#include "Session.h"

#include "settings/Settings.h"
#include "store/Store.h"
#include "sync/FolderSync.h"

#include <QFileInfo>

#include <cstdio>

namespace bw::cli {

namespace {

void writeText(RecordWriter& writer, const char* name, const QVariant& value)
{
    if (value.isNull())
        writer.nullField(name);
    else
        writer.field(name, value.toString().toUtf8());
}

} // namespace

int runSync(Context& c)
{
    if (c.args.has("off") && c.args.has("folder"))
        throw UsageError{QStringLiteral("--folder and --off are two choices: give one"), c.command};
    if (c.args.has("off")) {
        setSyncFolder(QString());
        std::fprintf(stderr, "blurb: sync is off\n");
        return Done;
    }
    if (c.args.has("folder")) {
        const QByteArray value = c.args.value("folder");
        if (value.isEmpty())
            throw UsageError{QStringLiteral("--folder needs a folder"), c.command};
        const QString folder = QFileInfo(keyOfPathArgument(value)).absoluteFilePath();
        if (QFileInfo(folder).exists() && !QFileInfo(folder).isDir())
            throw UsageError{QStringLiteral("%1 is not a folder").arg(folder), c.command};
        setSyncFolder(folder);
    }
    const QString folder = syncFolder();
    if (folder.isEmpty()) {
        std::fprintf(stderr, "blurb: sync is off; 'blurb sync --folder DIR' turns it on\n");
        return NothingFound;
    }
    c.session.openForWriting(false);
    const SyncReport r = syncWithFolder(*dbDescriptions, folder);
    Output out;
    RecordWriter writer(out, c.format == Format::Json ? Format::Json : Format::Plain);
    const struct {
        const char* name;
        qsizetype value;
    } counts[] = {{"sent", r.sent}, {"taken", r.takenIn}, {"older", r.olderKept}, {"resolved", r.resolved},
        {"conflicts", qsizetype(r.conflicts.size())}, {"unreadable", r.unreadable}};
    if (c.format == Format::Json) {
        writer.begin();
        writer.field("folder", pathBytes(folder));
        writer.boolean("waiting", r.folderMissing);
        for (const auto& n : counts)
            writer.number(n.name, n.value);
        writer.end();
    } else {
        for (const auto& n : counts)
            out.buffer().append(n.name).append(' ').append(QByteArray::number(qint64(n.value))).append('\n');
    }
    // Every key changed here and on another machine: the newer text stays, the other is listed by
    // blurb conflicts until chosen.
    for (const SyncConflict& conflict : r.conflicts) {
        writer.begin();
        if (c.format != Format::Json)
            writer.field("record", "conflict");
        writer.field("key", pathBytes(conflict.key));
        writeText(writer, "description", conflict.kept);
        writeText(writer, "other", conflict.other);
        writer.end();
    }
    // Keys of a root that this machine does not have (a drive not plugged in) wait until it has.
    for (const SyncUnmappedKey& waiting : r.unmapped) {
        writer.begin();
        if (c.format != Format::Json)
            writer.field("record", "unmapped");
        writer.field("root", waiting.root.toUtf8());
        writer.field("key", waiting.key.toUtf8());
        writer.end();
    }
    out.commit();
    if (r.folderMissing)
        std::fprintf(stderr, "blurb: the sync folder %s is not there now; sync waits for it\n",
            QFile::encodeName(folder).constData());
    if (r.unreadable > 0)
        std::fprintf(stderr, "blurb: %lld line(s) of other machines' logs could not be taken in\n",
            static_cast<long long>(r.unreadable));
    return Done;
}

} // namespace bw::cli
