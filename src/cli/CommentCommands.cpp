// The commands for the desktop's file comments and for descript.ion files: config, and the
// comment and descript.ion forms of export and import.
#include "Commands.h"
#include "Paths.h"
#include "Session.h"

#include "AppError.h"
#include "RecordWriter.h"

#include "comments/ChangedElsewhere.h"
#include "comments/CommentImport.h"
#include "comments/CommentMirror.h"
#include "exchange/DescriptIonFolders.h"
#include "settings/Settings.h"
#include "store/Database.h"
#include "store/Store.h"

#include <QFileInfo>

#include <algorithm>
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

// One copy that another program changed, with both texts: "changed", the path, the description
// (empty when it was deleted) and the copy's text, or their JSON object.
void writeChanged(
    RecordWriter& writer, const char* copy, const QString& path, const CopyText& stored, const QString& found)
{
    writer.begin();
    if (writer.format() != Format::Json)
        writer.field("record", "changed");
    writer.field("copy", copy);
    writer.field("path", pathBytes(path));
    if (stored)
        writer.field("description", stored->toUtf8());
    else
        writer.nullField("description");
    writer.field("found", found.toUtf8());
    writer.end();
}

const char* copyName(CopyKind kind)
{
    switch (kind) {
    case CopyKind::Comment:
        return "comment";
    case CopyKind::DescriptIonEntry:
        return "descript.ion";
    case CopyKind::OtherMachine:
        break;
    }
    return "machine";
}

PreferText preferOf(const Context& c)
{
    if (!c.args.has("prefer"))
        return PreferText::Neither;
    const QByteArray value = c.args.value("prefer");
    if (value == "copy")
        return PreferText::Copy;
    if (value == "store")
        return PreferText::Store;
    throw UsageError{
        QStringLiteral("--prefer is copy or store, not \"%1\"").arg(QString::fromLocal8Bit(value)), c.command};
}

} // namespace

void printCommentFailures(const MirrorReport& report, bool verbose)
{
    if (!report.entryFailures.isEmpty()) {
        std::fprintf(stderr, "blurb: %lld descript.ion line(s) could not be kept up to date%s\n",
            static_cast<long long>(report.entryFailures.size()), verbose ? ":" : " (-v lists them)");
        if (verbose)
            for (const QString& line : report.entryFailures)
                std::fprintf(stderr, "  %s\n", qUtf8Printable(line));
    }
    if (report.failures.empty())
        return;
    std::fprintf(stderr, "blurb: %lld file comment(s) could not be written%s\n",
        static_cast<long long>(report.failures.size()), verbose ? ":" : " (-v lists them)");
    if (!verbose)
        return;
    for (const MirrorReport::Failure& f : report.failures)
        std::fprintf(stderr, "  %s\n", qUtf8Printable(commentFailureText(f.path, f.result)));
}

void printChangedElsewhere(const MirrorReport& report)
{
    if (report.changedElsewhere.empty())
        return;
    std::fprintf(stderr,
        "blurb: %lld file comment(s) or descript.ion line(s) were changed by another program and kept; 'blurb "
        "conflicts' lists them\n",
        static_cast<long long>(report.changedElsewhere.size()));
}

int runConfig(Context& c)
{
    const QByteArray& name = c.args.operands.front();
    if (name == "revisions" || name == "deleted-days") {
        const bool revisions = name == "revisions";
        if (c.args.operands.size() == 1) {
            std::printf("%d\n", revisions ? revisionsKept() : deletedDaysKept());
            return Done;
        }
        bool ok = false;
        const int number = c.args.operands[1].toInt(&ok);
        if (!ok || number < 1)
            throw UsageError{QStringLiteral("%1 is a whole number of at least 1, not \"%2\"")
                                 .arg(QString::fromLatin1(name), QString::fromLocal8Bit(c.args.operands[1])),
                c.command};
        if (revisions)
            setRevisionsKept(number);
        else
            setDeletedDaysKept(number);
        return Done;
    }
    struct Setting {
        const char* key;
        bool (*read)();
        void (*write)(bool);
    };
    static const Setting settings[] = {
        {"mirror", mirrorCommentsEnabled, setMirrorCommentsEnabled},
        {"descript.ion", keepDescriptIonCurrent, setKeepDescriptIonCurrent},
    };
    const QByteArray& key = c.args.operands.front();
    const auto setting
        = std::find_if(std::begin(settings), std::end(settings), [&](const Setting& s) { return key == s.key; });
    if (setting == std::end(settings))
        throw UsageError{QStringLiteral("unknown setting \"%1\" (mirror, descript.ion, revisions or deleted-days)")
                             .arg(QString::fromLocal8Bit(key)),
            c.command};
    if (c.args.operands.size() == 1) {
        std::printf("%s\n", setting->read() ? "on" : "off");
        return Done;
    }
    const QByteArray& value = c.args.operands[1];
    if (value != "on" && value != "off")
        throw UsageError{QStringLiteral("%1 is on or off, not \"%2\"")
                             .arg(QString::fromLatin1(setting->key), QString::fromLocal8Bit(value)),
            c.command};
    setting->write(value == "on");
    return Done;
}

int exportToComments(Context& c)
{
    const QString folder = c.args.operands.empty()
        ? QStringLiteral("/")
        : folderOfArgument(c.args.operands.front(), QStringLiteral("Cannot export to the comments below"));
    MirrorReport report;
    if (c.session.openForReading())
        report = bw::exportToComments(folder, c.args.has("force"));
    printCounts(c,
        {{"written", report.written}, {"unchanged", report.unchanged},
            {"conflicts", qint64(report.changedElsewhere.size())}, {"failed", qint64(report.failures.size())}});
    {
        Output out;
        RecordWriter writer(out, c.format == Format::Json ? Format::Json : Format::Plain);
        for (const MirrorReport::Changed& changed : report.changedElsewhere)
            writeChanged(writer, "comment", changed.path, changed.stored, changed.found);
        out.commit();
    }
    printCommentFailures(report, c.args.has("verbose"));
    if (!report.changedElsewhere.empty())
        std::fprintf(stderr,
            "blurb: %lld comment(s) changed by another program were left alone; --force writes "
            "over them\n",
            static_cast<long long>(report.changedElsewhere.size()));
    if (!report.failures.empty())
        return Failed;
    return report.changedElsewhere.empty() ? Done : ChangedElsewhere;
}

int exportDescriptIon(Context& c)
{
    if (c.args.operands.empty())
        throw UsageError{QStringLiteral("--format descript.ion needs a FOLDER"), c.command};
    const QString folder
        = folderOfArgument(c.args.operands.front(), QStringLiteral("Cannot write the descript.ion files below"));
    DescriptIonExportResult result;
    if (c.session.openForReading())
        result = bw::exportDescriptIon(folder, c.args.has("force"));
    printCounts(c,
        {{"files", result.files}, {"entries", result.entries}, {"skipped", result.cannotHold.size()},
            {"conflicts", qint64(result.changedElsewhere.size())}});
    {
        Output out;
        RecordWriter writer(out, Format::Plain);
        for (const CommentConflict& changed : result.changedElsewhere)
            writeChanged(writer, "descript.ion", changed.path, changed.stored, changed.comment);
        out.commit();
    }
    printProblems(QStringLiteral("left out, a descript.ion line cannot hold their name or text"), result.cannotHold);
    printProblems(QStringLiteral("could not be written"), result.failures);
    if (!result.failures.isEmpty())
        return Failed;
    if (!result.changedElsewhere.empty()) {
        std::fprintf(stderr,
            "blurb: %lld descript.ion line(s) changed by another program were left alone; --force writes over "
            "them\n",
            static_cast<long long>(result.changedElsewhere.size()));
        return ChangedElsewhere;
    }
    return Done;
}

int importFromComments(Context& c)
{
    const QString folder = folderOfArgument(c.args.operands.front(), QStringLiteral("Cannot import the comments of"));
    const PreferText prefer = preferOf(c);
    c.session.openForWriting();
    std::optional<Transaction> dryRun;
    if (c.args.has("dry-run"))
        dryRun.emplace(*dbDescriptions);
    const CommentImportResult r = importFileComments(QFile::encodeName(folder), nullptr, nullptr, {}, prefer);
    printCounts(c,
        {{"found", r.found}, {"added", r.added}, {"unchanged", r.unchanged}, {"conflicts", r.conflicts},
            {"unreadable", r.unreadableComments + r.unreadableFolders}, {"skipped", r.skippedNames + r.skippedTexts},
            {"unsupported", r.withoutComments}});
    // Every conflict by name, with both texts, whatever the output's form.
    Output out;
    RecordWriter writer(out, c.format == Format::Json ? Format::Json : Format::Plain);
    for (const CommentConflict& conflict : r.conflictList)
        writeChanged(writer, "comment", conflict.path, conflict.stored, conflict.comment);
    out.commit();
    printCommentFailures(r.overwritten, c.args.has("verbose"));
    if (!r.conflictList.empty() && prefer == PreferText::Neither)
        std::fprintf(stderr,
            "blurb: %lld conflict(s) kept both texts; --prefer copy or --prefer store decides them, and "
            "'blurb conflicts' lists them\n",
            static_cast<long long>(r.conflictList.size()));
    return Done;
}

int importDescriptIon(Context& c)
{
    const QString folder
        = folderOfArgument(c.args.operands.front(), QStringLiteral("Cannot read the descript.ion files below"));
    const PreferText prefer = preferOf(c);
    c.session.openForWriting();
    std::optional<Transaction> dryRun;
    if (c.args.has("dry-run"))
        dryRun.emplace(*dbDescriptions);
    const DescriptIonImportResult r = bw::importDescriptIon(folder, prefer);
    // Skipped lines are counted when there were any, as the CSV import counts its skipped records.
    if (r.namingNoEntry.isEmpty() && c.format != Format::Json)
        printCounts(c,
            {{"files", r.files}, {"added", r.added}, {"changed", r.changed}, {"unchanged", r.unchanged},
                {"conflicts", qint64(r.differences.size())}});
    else
        printCounts(c,
            {{"files", r.files}, {"added", r.added}, {"changed", r.changed}, {"unchanged", r.unchanged},
                {"skipped", r.namingNoEntry.size()}, {"conflicts", qint64(r.differences.size())}});
    {
        // Every difference by name, with both texts, whatever the output's form.
        Output out;
        RecordWriter writer(out, c.format == Format::Json ? Format::Json : Format::Plain);
        for (const CommentConflict& d : r.differences)
            writeChanged(writer, "descript.ion", d.path, d.stored, d.comment);
        out.commit();
    }
    printCommentFailures(r.overwritten, c.args.has("verbose"));
    if (!r.differences.empty() && prefer == PreferText::Neither)
        std::fprintf(stderr,
            "blurb: %lld conflict(s) kept both texts; --prefer copy or --prefer store decides them, and "
            "'blurb conflicts' lists them\n",
            static_cast<long long>(r.differences.size()));
    printProblems(QStringLiteral("skipped, no entry of its folder has that name"), r.namingNoEntry);
    printProblems(QStringLiteral("described differently in two descript.ion files"), r.conflicts);
    printProblems(QStringLiteral("could not be read or imported"), r.failures);
    return r.failures.isEmpty() ? Done : Failed;
}

} // namespace bw::cli

namespace bw::cli {

int runConflicts(Context& c)
{
    const int choices = int(c.args.has("keep-ours")) + int(c.args.has("take-theirs")) + int(c.args.has("edit"));
    if (choices > 1)
        throw UsageError{
            QStringLiteral("--keep-ours, --take-theirs and --edit are three choices: give one"), c.command};
    if (choices == 0) {
        if (!c.args.operands.empty())
            throw UsageError{QStringLiteral("a PATH goes with --keep-ours, --take-theirs or --edit"), c.command};
        if (!c.session.openForReading())
            return NothingFound;
        Output out;
        RecordWriter writer(out, c.format);
        const std::vector<ChangedCopy> changed = changedElsewhere();
        for (const ChangedCopy& copy : changed)
            writeChanged(writer, copyName(copy.kind), copy.path, copy.stored, copy.found);
        out.commit();
        return changed.empty() ? NothingFound : Done;
    }
    if (c.args.operands.empty())
        throw UsageError{QStringLiteral("missing PATH"), c.command};
    std::optional<QString> edited;
    if (c.args.has("edit")) {
        if (c.args.operands.size() != 1)
            throw UsageError{QStringLiteral("--edit takes one PATH"), c.command};
        edited = textOfArgument(c.args.value("edit"), QStringLiteral("the text"), c.command);
        if (edited->isEmpty())
            throw UsageError{QStringLiteral("--edit needs a text"), c.command};
    }
    c.session.openForWriting();
    int status = Done;
    const std::vector<ChangedCopy> changed = changedElsewhere();
    for (const QByteArray& operand : c.args.operands) {
        const QString path = c.args.has("key") ? keyOfArgument(operand) : keyOfPathArgument(operand);
        const auto it
            = std::find_if(changed.begin(), changed.end(), [&](const ChangedCopy& copy) { return copy.path == path; });
        if (it == changed.end()) {
            std::fprintf(stderr, "blurb: %s: no copy of its description was changed elsewhere\n", operand.constData());
            status = NothingFound;
            continue;
        }
        const CopyText text = edited ? CopyText(*edited) : c.args.has("take-theirs") ? CopyText(it->found) : it->stored;
        const MirrorReport report = resolveChangedCopy(path, text);
        printCommentFailures(report, true);
        if (!report.failures.empty())
            status = Failed;
    }
    return status;
}

} // namespace bw::cli
