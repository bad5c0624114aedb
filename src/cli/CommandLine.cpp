#include "CommandLine.h"

#include <cstring>

namespace bw::cli {

QByteArray Arguments::value(const char* longName) const
{
    auto it = options.find(longName);
    return it == options.end() ? QByteArray() : it->second;
}

namespace {

QString shown(const char* text)
{
    return QString::fromLocal8Bit(text);
}

} // namespace

Arguments parseArguments(int argc, char** argv, int first, const std::vector<OptionSpec>& specs, const QString& command)
{
    Arguments result;
    auto fail = [&](const QString& text) { throw UsageError{text, command}; };
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const char* arg = argv[i];
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
            result.operands.emplace_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            const char* name = arg + 2;
            const char* equals = std::strchr(name, '=');
            const std::string longName = equals ? std::string(name, equals) : std::string(name);
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& s : specs)
                if (longName == s.longName)
                    spec = &s;
            if (!spec)
                fail(QStringLiteral("unknown option --%1").arg(QString::fromStdString(longName)));
            if (!spec->valueName) {
                if (equals)
                    fail(QStringLiteral("--%1 takes no value").arg(shown(spec->longName)));
                result.options[spec->longName];
            } else if (equals) {
                result.options[spec->longName] = QByteArray(equals + 1);
            } else {
                if (i + 1 >= argc)
                    fail(QStringLiteral("--%1 needs a value (%2)").arg(shown(spec->longName), shown(spec->valueName)));
                result.options[spec->longName] = QByteArray(argv[++i]);
            }
            continue;
        }
        for (const char* c = arg + 1; *c; ++c) {
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& s : specs)
                if (s.shortName == *c)
                    spec = &s;
            if (!spec)
                fail(QStringLiteral("unknown option -%1").arg(QString::fromLocal8Bit(c, 1)));
            if (!spec->valueName) {
                result.options[spec->longName];
                continue;
            }
            if (c[1] != '\0') {
                result.options[spec->longName] = QByteArray(c + 1);
            } else {
                if (i + 1 >= argc)
                    fail(QStringLiteral("-%1 needs a value (%2)").arg(QChar::fromLatin1(*c), shown(spec->valueName)));
                result.options[spec->longName] = QByteArray(argv[++i]);
            }
            break;
        }
    }
    return result;
}

} // namespace bw::cli
