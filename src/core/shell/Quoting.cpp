#include "Quoting.h"

namespace bw {

namespace {

bool needsExecQuoting(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    if (argument.isEmpty())
        return true;
    // Control characters too: the key-file reader drops a form feed that starts a value, and
    // has no escape for it; inside the quotes it is safe.
    for (const QChar c : argument)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || reserved.contains(c))
            return true;
    return false;
}

QString doubleQuoted(QStringView text)
{
    QString quoted;
    quoted.reserve(text.size() + 8);
    quoted += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

} // namespace

QString quoteExecArgument(const QString& argument)
{
    if (!needsExecQuoting(argument))
        return doublePercentSigns(argument);
    return doublePercentSigns(doubleQuoted(argument));
}

QString quoteKdeExecProgram(const QString& program)
{
    QString quoted;
    const QList<QStringView> runs = QStringView(program).split(QLatin1Char('%'));
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (i > 0)
            quoted += QLatin1String("\\%");
        if (!runs[i].isEmpty())
            quoted += doubleQuoted(runs[i]);
    }
    return quoted;
}

QString escapeKeyFileValue(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            escaped += QLatin1String("\\r");
        else if (c == QLatin1Char(' ') && i == 0)
            escaped += QLatin1String("\\s");
        else
            escaped += c;
    }
    return escaped;
}

QString escapeKeyFileListItem(const QString& value)
{
    return escapeKeyFileValue(value).replace(QLatin1Char(';'), QLatin1String("\\;"));
}

QString unescapeKeyFileValue(QStringView value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            text += c;
            continue;
        }
        const QChar next = value.at(++i);
        if (next == QLatin1Char('s'))
            text += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
            text += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            text += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            text += QLatin1Char('\r');
        else
            text += next;
    }
    return text;
}

QString shellSingleQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

std::optional<QString> shellSingleUnquote(QStringView quoted)
{
    if (quoted.size() < 2 || !quoted.startsWith(QLatin1Char('\'')) || !quoted.endsWith(QLatin1Char('\'')))
        return std::nullopt;
    QString text = quoted.mid(1, quoted.size() - 2).toString();
    text.replace(QLatin1String("'\\''"), QLatin1String("'"));
    // Only what shellSingleQuote() writes: a lone quote inside would have ended the quoting.
    if (shellSingleQuote(text) != quoted)
        return std::nullopt;
    return text;
}

QString doublePercentSigns(QString text)
{
    return text.replace(QLatin1Char('%'), QLatin1String("%%"));
}

} // namespace bw
