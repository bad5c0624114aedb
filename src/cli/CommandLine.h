#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <string>
#include <vector>

namespace bw::cli {

// One option a command accepts. A null valueName makes it a flag.
struct OptionSpec {
    char shortName; // 0 when it has none
    const char* longName;
    const char* valueName;
    const char* help;
};

// A wrong command line: the message, and the command whose help to point at (empty for blurb).
struct UsageError {
    QString text;
    QString command;
};

// The operands and options of one command line, as bytes: paths and texts are passed as the
// system gave them.
struct Arguments {
    std::vector<QByteArray> operands;
    std::map<std::string, QByteArray> options; // by long name; a flag holds an empty value

    bool has(const char* longName) const { return options.count(longName) != 0; }
    QByteArray value(const char* longName) const;
};

// Reads argv[first..] against the options given. Options and operands may be mixed; "--" ends
// the options; short flags can be bundled (-l0); a value follows its option as the next argument,
// after "=" (--store=FILE), or, for a short option, directly (-sFILE). Throws UsageError.
Arguments parseArguments(
    int argc, char** argv, int first, const std::vector<OptionSpec>& specs, const QString& command);

} // namespace bw::cli
