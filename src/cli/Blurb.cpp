#include "Blurb.h"

#include "Commands.h"
#include "Help.h"
#include "Paths.h"
#include "QuietPrompter.h"
#include "Session.h"

#include "AppError.h"
#include "ReportError.h"
#include "comments/CommentMirror.h"
#include "platform/LocalTimeZone.h"

#include <QFile>

#include <cstdio>
#include <cstring>

namespace bw::cli {

namespace {

void printUsageError(const UsageError& e)
{
    const QByteArray command = e.command.isEmpty() ? QByteArray() : " " + e.command.toUtf8();
    std::fprintf(stderr, "blurb%s: %s\nTry 'blurb%s --help' for more information.\n", command.constData(),
        qUtf8Printable(e.text), command.constData());
}

QString storeOfArgument(const QByteArray& argument)
{
    return fileOfArgument(argument, QStringLiteral("Cannot use the store"));
}

int dispatch(int argc, char** argv)
{
    // Options before the command: only the global ones.
    int i = 1;
    std::optional<QString> store;
    bool help = false;
    bool verbose = false;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            std::printf("blurb %s\n", BLURBWISE_VERSION);
            return Done;
        } else if (std::strcmp(arg, "-v") == 0 || std::strcmp(arg, "--verbose") == 0) {
            verbose = true;
        } else if (std::strcmp(arg, "--store") == 0) {
            if (++i >= argc)
                throw UsageError{QStringLiteral("--store needs a value (FILE)"), {}};
            store = storeOfArgument(argv[i]);
        } else if (std::strncmp(arg, "--store=", 8) == 0) {
            store = storeOfArgument(arg + 8);
        } else {
            throw UsageError{QStringLiteral("unknown option %1").arg(QString::fromLocal8Bit(arg)), {}};
        }
    }
    if (i >= argc) {
        if (help) {
            printMainHelp();
            return Done;
        }
        throw UsageError{QStringLiteral("no command given"), {}};
    }
    QByteArray name(argv[i]);
    if (name == "help") {
        if (i + 1 >= argc) {
            printMainHelp();
            return Done;
        }
        name = argv[i + 1];
        help = true;
    }
    const Command* command = findCommand(name);
    if (!command)
        throw UsageError{QStringLiteral("unknown command \"%1\"").arg(QString::fromLocal8Bit(name)), {}};
    const QString commandName = QString::fromLatin1(command->name);
    if (help) {
        printCommandHelp(*command);
        return Done;
    }

    std::vector<OptionSpec> specs = command->options;
    specs.insert(specs.end(), globalOptions().begin(), globalOptions().end());
    const Arguments args = parseArguments(argc, argv, i + 1, specs, commandName);
    if (args.has("help")) {
        printCommandHelp(*command);
        return Done;
    }
    const int operands = int(args.operands.size());
    if (operands < command->minOperands)
        throw UsageError{QStringLiteral("missing operand"), commandName};
    if (command->maxOperands >= 0 && operands > command->maxOperands)
        throw UsageError{QStringLiteral("too many operands"), commandName};
    if (args.has("store"))
        store = storeOfArgument(args.value("store"));
    if (store && store->isEmpty())
        throw UsageError{QStringLiteral("--store needs a file name"), commandName};

    Format format = Format::Plain;
    if (args.has("json") && args.has("null"))
        throw UsageError{QStringLiteral("--json and -0 cannot be used together"), commandName};
    if (args.has("json"))
        format = Format::Json;
    else if (args.has("null"))
        format = Format::Nul;

    Session session(store);
    Context context{session, args, format, commandName};
    verbose = verbose || args.has("verbose");
    // The comments of what a command wrote are reported also when the command fails after its
    // first writes: those writes stand.
    try {
        const int status = command->run(context);
        session.finishWriting();
        flushCommentMirror();
        const MirrorReport report = takeMirrorReport();
        printCommentFailures(report, verbose);
        printChangedElsewhere(report);
        return status;
    } catch (...) {
        session.finishWriting();
        flushCommentMirror();
        const MirrorReport report = takeMirrorReport();
        printCommentFailures(report, verbose);
        printChangedElsewhere(report);
        throw;
    }
}

} // namespace

int run(int argc, char** argv)
{
    readLocalTimeZoneOnce();
    QuietPrompter prompter;
    Prompter::install(&prompter);
    installCommentMirror();
    int status = Failed;
    try {
        status = dispatch(argc, argv);
    } catch (const UsageError& e) {
        printUsageError(e);
    } catch (...) {
        const AppError e = currentError();
        std::fprintf(stderr, "blurb: %s (error %d)\n", qUtf8Printable(e.text), e.number);
    }
    std::fflush(stdout);
    Prompter::reset();
    return status;
}

} // namespace bw::cli
