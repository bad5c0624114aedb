#pragma once

#include "CommandLine.h"
#include "RecordWriter.h"

#include <vector>

namespace bw {
struct MirrorReport;
}

namespace bw::cli {

class Session;

// Exit statuses of every command.
// ChangedElsewhere: a copy that another program changed was left alone.
enum ExitStatus : int { Done = 0, NothingFound = 1, ChangedElsewhere = 1, Failed = 2 };

// What a command runs with: the store, its own command line, and the output format asked for.
struct Context {
    Session& session;
    const Arguments& args;
    Format format;
    QString command;
};

// One subcommand of blurb. The table of them (commands()) is the one place that dispatch, option
// parsing, --help and the completion list read, so a new command is one more entry.
struct Command {
    const char* name;
    const char* operands; // the synopsis after the name and the options, e.g. "PATH..."
    const char* summary; // one line for blurb --help
    const char* details; // the paragraphs of blurb COMMAND --help
    std::vector<OptionSpec> options;
    int minOperands;
    int maxOperands; // -1: no limit
    int (*run)(Context&);
};

const std::vector<Command>& commands();
const Command* findCommand(const QByteArray& name);

// Options that every command accepts.
const std::vector<OptionSpec>& globalOptions();

// The file comments that the mirror could not write: their number on standard error, and with
// `verbose` (-v) each of them with its reason.
void printCommentFailures(const MirrorReport& report, bool verbose);
// The comments that the mirror kept because another program changed them: their number on
// standard error, and where to see them.
void printChangedElsewhere(const MirrorReport& report);

// The commands, in the files named after their group.
int runGet(Context&);
int runSet(Context&);
int runRm(Context&);
int runLs(Context&);
int runSearch(Context&);
int runWhere(Context&);
int runExport(Context&);
int runImport(Context&);
int runMissing(Context&);
int runRelink(Context&);
int runConfig(Context&);
int runConflicts(Context&);
int runSync(Context&);
int runLog(Context&);
int runRestore(Context&);
int runDeleted(Context&);
// The forms of export and import that runExport and runImport hand over to.
int exportToComments(Context&);
int exportDescriptIon(Context&);
int importFromComments(Context&);
int importDescriptIon(Context&);

} // namespace bw::cli
