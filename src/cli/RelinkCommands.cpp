// The commands on files that moved: missing, relink.
#include "Commands.h"
#include "Paths.h"
#include "Session.h"

#include "exchange/DriveNotes.h"
#include "platform/EventPump.h"
#include "platform/MountSource.h"
#include "platform/MountTable.h"
#include "relink/FileStatus.h"
#include "relink/RelinkSearch.h"
#include "shell/Quoting.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Store.h"

#include <QFile>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace bw::cli {

namespace {

// blurb has no windows: the walk's pump has nothing to run and reports one open window, so that
// the walk goes on to its end (or until the user interrupts the command).
class NoWindowPump final : public EventPump {
protected:
    int pumpNow() override { return 1; }
};

// The folder the walk is in, on one line of a terminal's standard error, overwritten as it goes.
class Progress {
public:
    Progress()
        : m_shown(::isatty(STDERR_FILENO) == 1)
    {
    }
    ~Progress()
    {
        if (m_shown && m_written)
            std::fputs("\r\033[K", stderr);
    }
    void folder(const QString& path)
    {
        if (!m_shown)
            return;
        std::fprintf(stderr, "\r\033[Kblurb relink: looking in %s", qUtf8Printable(path.left(100)));
        m_written = true;
    }

private:
    bool m_shown;
    bool m_written = false;
};

int relinkOne(Context& c)
{
    const QString from = keyOfPathArgument(c.args.operands[0]);
    const QString to = keyOfPathArgument(c.args.operands[1]);
    if (!c.session.openForReading())
        return NothingFound;
    Output out;
    int moved = 0;
    {
        // A dry run re-keys inside a transaction that is never committed: it counts, and fails on
        // a taken key, exactly as the re-key would.
        std::optional<Transaction> dryRun;
        if (c.args.has("dry-run"))
            dryRun.emplace(*dbDescriptions);
        moved = rekeyPath(*dbDescriptions, from, to);
    }
    // A dry run says what it would do, in the words of relink --auto --dry-run.
    const char* action = c.args.has("dry-run") ? "would relink" : "relinked";
    if (c.format == Format::Json) {
        RecordWriter writer(out, Format::Json);
        writer.begin();
        writer.number(c.args.has("dry-run") ? "would_relink" : "relinked", moved);
        writer.end();
    } else {
        out.buffer().append(action).append(' ').append(QByteArray::number(moved)).append('\n');
    }
    out.commit();
    return moved > 0 ? Done : NothingFound;
}

int relinkAuto(Context& c)
{
    if (!c.session.openForReading())
        return NothingFound;
    std::vector<DescribedFile> missing;
    for (DescribedFile& f : describedFileStatuses(*dbDescriptions))
        if (f.status == FileStatus::Missing)
            missing.push_back(std::move(f));
    if (missing.empty())
        return NothingFound;

    NoWindowPump pump;
    const bool stop = false;
    RelinkSearch search(missing, pump, stop);
    {
        Progress progress;
        search.setProgress([&](const QString& folder) { progress.folder(folder); });
        search.run();
    }
    const std::vector<RelinkProposal> proposals = search.proposals();

    // Only what the user asked for is re-keyed: certain proposals, and likely ones with --likely;
    // ambiguous ones are listed for the user to choose with relink OLD NEW.
    const bool dryRun = c.args.has("dry-run");
    const bool takeLikely = c.args.has("likely");
    std::vector<RelinkMove> moves;
    std::vector<size_t> moved;
    for (size_t i = 0; i < proposals.size(); ++i) {
        const RelinkProposal& p = proposals[i];
        if (p.confidence == Confidence::Certain || (takeLikely && p.confidence == Confidence::Likely)) {
            moves.push_back(relinkMoveOf(p, p.newKey));
            moved.push_back(i);
        }
    }
    std::vector<RelinkOutcome> outcomes(moves.size(), RelinkOutcome::Applied);
    if (!dryRun && !moves.empty())
        outcomes = applyRelinks(*dbDescriptions, moves);

    Output out;
    RecordWriter writer(out, c.format);
    for (size_t i = 0; i < proposals.size(); ++i) {
        const RelinkProposal& p = proposals[i];
        const char* action = "proposed";
        for (size_t m = 0; m < moved.size(); ++m) {
            if (moved[m] != i)
                continue;
            action = dryRun                              ? "would relink"
                : outcomes[m] == RelinkOutcome::Applied  ? "relinked"
                : outcomes[m] == RelinkOutcome::KeyTaken ? "key taken"
                : outcomes[m] == RelinkOutcome::Changed  ? "changed"
                                                         : "gone";
        }
        writer.begin();
        writer.field("confidence", confidenceName(p.confidence));
        writer.field("action", action);
        writer.field("old", pathBytes(p.oldKey));
        std::vector<QByteArray> candidates;
        for (const QString& candidate : p.candidates)
            candidates.push_back(pathBytes(candidate));
        writer.list("new", candidates);
        writer.end();
    }
    out.commit();
    if (search.unreadableFolders() > 0)
        std::fprintf(stderr, "blurb relink: %lld folders could not be read\n", qlonglong(search.unreadableFolders()));
    return proposals.empty() ? NothingFound : Done;
}

} // namespace

namespace {

// On standard error, so that the listing stays what a script reads.
void sayWhichDrivesBringNotes()
{
    std::shared_ptr<const MountTable> mounts = MountSource::current().table();
    if (!mounts)
        return;
    for (const DriveNotes& drive :
        drivesWithUnknownNotes(*mounts, driveNotesPathOf(DatabasePath), DriveNotesMaxFolders))
        std::fprintf(stderr, "blurb: %s; blurb import --format descript.ion --recursive %s takes them in\n",
            qUtf8Printable(driveNotesText(drive)),
            qUtf8Printable(shellSingleQuote(QFile::decodeName(drive.mountPoint))));
}

} // namespace

int runMissing(Context& c)
{
    if (!c.session.openForReading())
        return NothingFound;
    const bool all = c.args.has("all");
    const bool offline = all || c.args.has("offline");
    Output out;
    RecordWriter writer(out, c.format);
    bool any = false;
    for (const DescribedFile& f : describedFileStatuses(*dbDescriptions)) {
        if (!all && f.status != FileStatus::Missing && !(offline && f.status == FileStatus::Offline))
            continue;
        writer.begin();
        writer.field("status", fileStatusName(f.status));
        writer.field("key", pathBytes(f.key));
        writer.field("date", f.dateCreated.toUtf8());
        if (f.description.isNull())
            writer.nullField("description");
        else
            writer.field("description", f.description.toUtf8());
        writer.end();
        any = true;
    }
    out.commit();
    sayWhichDrivesBringNotes();
    return any ? Done : NothingFound;
}

int runRelink(Context& c)
{
    const bool automatic = c.args.has("auto");
    if (automatic && !c.args.operands.empty())
        throw UsageError{QStringLiteral("--auto takes no OLD and NEW"), c.command};
    if (!automatic && c.args.operands.size() != 2)
        throw UsageError{QStringLiteral("OLD and NEW are needed, or --auto"), c.command};
    if (!automatic && c.args.has("likely"))
        throw UsageError{QStringLiteral("--likely goes with --auto"), c.command};
    return automatic ? relinkAuto(c) : relinkOne(c);
}

} // namespace bw::cli
