// The commands for the desktop's file comments and for descript.ion files: config, and the
// comment and descript.ion forms of export and import.
#include "Commands.h"
#include "Paths.h"
#include "Session.h"

#include "AppError.h"
#include "comments/CommentImport.h"
#include "comments/CommentMirror.h"
#include "exchange/DescriptIonFolders.h"
#include "settings/Settings.h"
#include "store/Database.h"
#include "store/Store.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <optional>

namespace bw::cli {

namespace {

struct Count {
    const char* name;
    qint64 value;
};

void printCounts(const Context& c, std::initializer_list<Count> counts)
{
    Output out;
    if (c.format == Format::Json) {
        RecordWriter writer(out, Format::Json);
        writer.begin();
        for (const Count& n : counts)
            writer.number(n.name, n.value);
        writer.end();
    } else {
        for (const Count& n : counts)
            out.buffer().append(n.name).append(' ').append(QByteArray::number(n.value)).append('\n');
    }
    out.commit();
}

void printProblems(const QString& what, const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    std::fprintf(stderr, "blurb: %s:\n", qUtf8Printable(what));
    for (const QString& line : lines)
        std::fprintf(stderr, "  %s\n", qUtf8Printable(line));
}

// A FOLDER operand: absolute and clean, and a folder that is there.
QString folderOfArgument(const QByteArray& argument, const QString& operation)
{
    const QString folder = keyOfPathArgument(argument);
    const QFileInfo info(folder);
    if (!info.exists())
        throw systemError(ENOENT, operation, folder);
    if (!info.isDir())
        throw systemError(ENOTDIR, operation, folder);
    return folder;
}

} // namespace

void printCommentFailures(const MirrorReport& report, bool verbose)
{
    if (report.failures.empty())
        return;
    std::fprintf(stderr, "blurb: %lld file comment(s) could not be written%s\n",
        static_cast<long long>(report.failures.size()), verbose ? ":" : " (-v lists them)");
    if (!verbose)
        return;
    for (const MirrorReport::Failure& f : report.failures)
        std::fprintf(stderr, "  %s\n", qUtf8Printable(commentFailureText(f.path, f.result)));
}

int runConfig(Context& c)
{
    const QByteArray& setting = c.args.operands.front();
    if (setting == "revisions" || setting == "deleted-days") {
        const bool revisions = setting == "revisions";
        if (c.args.operands.size() == 1) {
            std::printf("%d\n", revisions ? revisionsKept() : deletedDaysKept());
            return Done;
        }
        bool ok = false;
        const int value = c.args.operands[1].toInt(&ok);
        if (!ok || value < 1)
            throw UsageError{QStringLiteral("%1 is a whole number of at least 1, not \"%2\"")
                                 .arg(QString::fromLatin1(setting), QString::fromLocal8Bit(c.args.operands[1])),
                c.command};
        if (revisions)
            setRevisionsKept(value);
        else
            setDeletedDaysKept(value);
        return Done;
    }
    if (setting != "mirror")
        throw UsageError{QStringLiteral("unknown setting \"%1\" (mirror, revisions, deleted-days)")
                             .arg(QString::fromLocal8Bit(setting)),
            c.command};
    if (c.args.operands.size() == 1) {
        std::printf("%s\n", mirrorCommentsEnabled() ? "on" : "off");
        return Done;
    }
    const QByteArray& value = c.args.operands[1];
    if (value != "on" && value != "off")
        throw UsageError{
            QStringLiteral("mirror is on or off, not \"%1\"").arg(QString::fromLocal8Bit(value)), c.command};
    setMirrorCommentsEnabled(value == "on");
    return Done;
}

int exportToComments(Context& c)
{
    const QString folder = c.args.operands.empty()
        ? QStringLiteral("/")
        : folderOfArgument(c.args.operands.front(), QStringLiteral("Cannot export to the comments below"));
    MirrorReport report;
    if (c.session.openForReading())
        report = bw::exportToComments(folder);
    printCounts(
        c, {{"written", report.written}, {"unchanged", report.unchanged}, {"failed", qint64(report.failures.size())}});
    printCommentFailures(report, c.args.has("verbose"));
    return report.failures.empty() ? Done : Failed;
}

int exportDescriptIon(Context& c)
{
    if (c.args.operands.empty())
        throw UsageError{QStringLiteral("--format descript.ion needs a FOLDER"), c.command};
    const QString folder
        = folderOfArgument(c.args.operands.front(), QStringLiteral("Cannot write the descript.ion files below"));
    DescriptIonExportResult result;
    if (c.session.openForReading())
        result = bw::exportDescriptIon(folder);
    printCounts(c, {{"files", result.files}, {"entries", result.entries}, {"skipped", result.cannotHold.size()}});
    printProblems(QStringLiteral("left out, a descript.ion line cannot hold their name or text"), result.cannotHold);
    printProblems(QStringLiteral("could not be written"), result.failures);
    return result.failures.isEmpty() ? Done : Failed;
}

int importFromComments(Context& c)
{
    const QString folder = folderOfArgument(c.args.operands.front(), QStringLiteral("Cannot import the comments of"));
    c.session.openForWriting();
    std::optional<Transaction> dryRun;
    if (c.args.has("dry-run"))
        dryRun.emplace(*dbDescriptions);
    const CommentImportResult r = importFileComments(QFile::encodeName(folder));
    printCounts(c,
        {{"found", r.found}, {"added", r.added}, {"unchanged", r.unchanged}, {"conflicts", r.conflicts},
            {"unreadable", r.unreadableComments + r.unreadableFolders}, {"skipped", r.skippedNames + r.skippedTexts},
            {"unsupported", r.withoutComments}});
    return Done;
}

int importDescriptIon(Context& c)
{
    const QString folder
        = folderOfArgument(c.args.operands.front(), QStringLiteral("Cannot read the descript.ion files below"));
    c.session.openForWriting();
    std::optional<Transaction> dryRun;
    if (c.args.has("dry-run"))
        dryRun.emplace(*dbDescriptions);
    const DescriptIonImportResult r = bw::importDescriptIon(folder);
    // Skipped lines are counted when there were any, as the CSV import counts its skipped records.
    if (r.namingNoEntry.isEmpty() && c.format != Format::Json)
        printCounts(c, {{"files", r.files}, {"added", r.added}, {"changed", r.changed}, {"unchanged", r.unchanged}});
    else
        printCounts(c,
            {{"files", r.files}, {"added", r.added}, {"changed", r.changed}, {"unchanged", r.unchanged},
                {"skipped", r.namingNoEntry.size()}});
    printProblems(QStringLiteral("skipped, no entry of its folder has that name"), r.namingNoEntry);
    printProblems(QStringLiteral("described differently in two descript.ion files"), r.conflicts);
    printProblems(QStringLiteral("could not be read or imported"), r.failures);
    return r.failures.isEmpty() ? Done : Failed;
}

} // namespace bw::cli
