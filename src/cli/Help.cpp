#include "Help.h"

#include "Commands.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>

namespace bw::cli {

namespace {

constexpr int Width = 79;

// Appends text wrapped at Width, every line indented by `indent` blanks and the first line
// starting at column `column` (a label may stand before it).
void appendWrapped(QByteArray& out, const QByteArray& text, int indent, int column)
{
    int at = column;
    if (at < indent) {
        out.append(QByteArray(indent - at, ' '));
        at = indent;
    } else if (at > indent) {
        out.append('\n').append(QByteArray(indent, ' '));
        at = indent;
    }
    bool lineStart = true;
    for (const QByteArray& word : text.split(' ')) {
        if (word.isEmpty())
            continue;
        if (!lineStart && at + 1 + word.size() > Width) {
            out.append('\n').append(QByteArray(indent, ' '));
            at = indent;
            lineStart = true;
        }
        if (!lineStart) {
            out.append(' ');
            ++at;
        }
        out.append(word);
        at += int(word.size());
        lineStart = false;
    }
    out.append('\n');
}

QByteArray optionLabel(const OptionSpec& o)
{
    QByteArray label = o.shortName ? QByteArray("-") + o.shortName + ", " : QByteArray("    ");
    label += QByteArray("--") + o.longName;
    if (o.valueName)
        label += QByteArray(" ") + o.valueName;
    return label;
}

void appendOptions(QByteArray& out, const std::vector<OptionSpec>& options)
{
    for (const OptionSpec& o : options) {
        const QByteArray label = "  " + optionLabel(o);
        out.append(label);
        appendWrapped(out, o.help, 24, int(label.size()) + 2);
    }
}

QByteArray synopsis(const Command& c)
{
    QByteArray s = QByteArray("blurb ") + c.name;
    if (!c.options.empty())
        s += " [OPTION...]";
    if (*c.operands)
        s += QByteArray(" ") + c.operands;
    return s;
}

void print(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
}

const char* const OutputText
    = "Records are printed one a line, their fields joined by a tab. In a description, and in a key, a "
      "line break is printed as \\n, a carriage return as \\r, a tab as \\t and a backslash as \\\\, so "
      "that every record stays on its line. With -0 (--null) the texts are printed as they are and each "
      "record ends with a NUL byte instead of a line break; the description is always the last field, "
      "so it may hold tabs. With --json every record is one JSON object on a line (JSON Lines), with the "
      "texts as they are: \"key\", \"date\" (as stored, YYYY-MM-DD HH:MM:SS, or null) and "
      "\"description\" (null when it holds no value); get adds \"path\" (the operand) and \"record\" "
      "(\"path\" or \"name\").";
const char* const BytesText
    = "Paths are passed and printed as bytes. A name that is not valid UTF-8 is refused with an error, as "
      "the describe mode refuses it: descriptions are kept under names of text, and two such names would "
      "otherwise share one. In JSON a byte of the store that is not UTF-8 (written there by another tool) "
      "is written as \\udcXX, XX its value in hex, as Python's surrogateescape reads it.";
const char* const StoreText
    = "blurb works on the store of the Blurbwise program, Blurbase.mdb, an SQLite file. It is, in this "
      "order: the file named by --store; in the folder named by BLURBWISE_HOME; beside the program, "
      "when a store already lies there (a portable install); else in $XDG_DATA_HOME/blurbwise "
      "(~/.local/share/blurbwise). Commands that write create the store when it does not exist; "
      "commands that read treat a missing store as an empty one, except a store named by --store, which "
      "must exist. Every write is one transaction, which waits for another copy of the program that "
      "writes at the same moment (up to five seconds), so blurb may be used while Blurbwise's windows "
      "are open or an import runs.";

} // namespace

void printMainHelp()
{
    QByteArray out;
    out.append("Usage: blurb [--store FILE] COMMAND [OPTION...] [OPERAND...]\n"
               "       blurb COMMAND --help\n"
               "       blurb --version\n\n");
    appendWrapped(out,
        "Reads and writes the descriptions that Blurbwise keeps for files and folders, from a terminal or "
        "a script: the same store, the same rules and the same error texts as the program's windows, "
        "and no display needed. Options and operands may come in any order after the command; an "
        "operand that begins with \"-\" (a text such as -5 degrees) goes after \"--\", which ends the "
        "options.",
        0, 0);
    out.append("\nCommands:\n");
    for (const Command& c : commands()) {
        QByteArray label = QByteArray("  ") + c.name;
        if (*c.operands)
            label += QByteArray(" ") + c.operands;
        out.append(label);
        appendWrapped(out, c.summary, 24, int(label.size()) + 2);
    }
    out.append("\nOptions of every command:\n");
    appendOptions(out, globalOptions());
    out.append("\nOutput:\n");
    appendWrapped(out, OutputText, 2, 0);
    appendWrapped(out, BytesText, 2, 0);
    appendWrapped(out,
        "blurb asks nothing. Where Blurbwise would ask a question, blurb prints it on standard error "
        "with the answer it takes, the question's default.",
        2, 0);
    out.append("\nExit status:\n"
               "  0   done, or found\n"
               "  1   nothing found (get, rm, ls and search)\n"
               "  2   a wrong command line, or an error; its message is on standard error: the\n"
               "      text that Blurbwise's error box shows, with the error's number\n");
    out.append("\nEnvironment:\n");
    out.append("  BLURBWISE_HOME");
    appendWrapped(out, "the folder of the store, instead of the program's own", 24, 16);
    out.append("  XDG_DATA_HOME");
    appendWrapped(out, "the per-user data folder (default ~/.local/share)", 24, 15);
    out.append("\nFiles:\n");
    appendWrapped(out, StoreText, 2, 0);
    out.append("\nRun 'blurb COMMAND --help' for the options of a command.\n");
    print(out);
}

void printCommandHelp(const Command& c)
{
    QByteArray out = "Usage: " + synopsis(c) + "\n\n";
    appendWrapped(out, c.details, 0, 0);
    out.append("\nOptions:\n");
    appendOptions(out, c.options);
    appendOptions(out, globalOptions());
    print(out);
}

} // namespace bw::cli
