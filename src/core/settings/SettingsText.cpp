/*
 * Splits an INI text into lines that keep their own line ends, then looks up and edits values in
 * those lines, so joining them gives back the input byte for byte wherever nothing was set. No
 * parse result is stored: lookups, edits and the check for unreadable lines each walk m_lines
 * afresh and classify with kindOf(), so an edit shows in the next lookup. An entry's section is
 * the last header passed in the walk; entries before the first header belong to the empty name.
 */
#include "SettingsText.h"

namespace bw {

namespace {

enum class LineKind { Blank, Comment, Section, Entry, Other };

QByteArray withoutLineEnd(const QByteArray& line)
{
    qsizetype end = line.size();
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r'))
        --end;
    return line.left(end);
}

// The tests run in order, so `;a=b` is a comment and `[a=b]` a section. `name` and `value` are
// left untouched for kinds that have none.
LineKind kindOf(const QByteArray& line, QByteArray* name = nullptr, QByteArray* value = nullptr)
{
    const QByteArray text = withoutLineEnd(line).trimmed();
    if (text.isEmpty())
        return LineKind::Blank;
    if (text.startsWith(';') || text.startsWith('#'))
        return LineKind::Comment;
    if (text.startsWith('[') && text.endsWith(']') && text.size() > 2) {
        if (name)
            *name = text.mid(1, text.size() - 2).trimmed();
        return LineKind::Section;
    }
    const qsizetype equals = text.indexOf('=');
    // A line with nothing before its `=`, or with a zero byte, falls through to Other.
    if (equals > 0 && text.indexOf('\0') < 0) {
        if (name)
            *name = text.left(equals).trimmed();
        if (value) {
            QByteArray v = text.mid(equals + 1).trimmed();
            // The size check keeps a lone `"`, which both starts and ends the text, from being
            // cut.
            if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
                v = v.mid(1, v.size() - 2);
            *value = v;
        }
        return LineKind::Entry;
    }
    return LineKind::Other;
}

} // namespace

SettingsText::SettingsText(const QByteArray& bytes)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        m_lines.append(bytes.mid(start, end - start));
        start = end;
    }
}

std::optional<QByteArray> SettingsText::value(const QByteArray& section, const QByteArray& key) const
{
    // Stays empty when nothing matches, whereas `key=` gives a present but empty value.
    std::optional<QByteArray> found;
    QByteArray current;
    for (const QByteArray& line : m_lines) {
        QByteArray name;
        QByteArray value;
        const LineKind kind = kindOf(line, &name, &value);
        if (kind == LineKind::Section)
            current = name;
        else if (kind == LineKind::Entry && current == section && name == key)
            found = value;
    }
    return found;
}

void SettingsText::setValue(const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    QByteArray current;
    bool set = false;
    // Where a missing key goes: after the last line of the section that is not blank, so blank
    // lines before the next header stay below it. -1 means the section was not met.
    qsizetype lastOfSection = -1;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        QByteArray name;
        const LineKind kind = kindOf(m_lines[i], &name);
        if (kind == LineKind::Section) {
            current = name;
            if (current == section)
                lastOfSection = i;
        } else if (current == section && kind != LineKind::Blank) {
            lastOfSection = i;
            if (kind == LineKind::Entry && name == key) {
                const QByteArray& line = m_lines[i];
                const QByteArray end = line.mid(withoutLineEnd(line).size());
                qsizetype valueAt = line.indexOf('=') + 1;
                while (valueAt < line.size() && (line[valueAt] == ' ' || line[valueAt] == '\t'))
                    ++valueAt;
                // Key, spacing and line end stay, old quotes go: `k = "a"` set to b becomes `k =
                // b`.
                m_lines[i] = line.left(valueAt) + value + end;
                set = true;
            }
        }
    }
    if (set)
        return;
    // Without this, adding `b=2` after an unfinished `a=1` would give `a=1b=2`.
    if (!m_lines.isEmpty() && !m_lines.last().endsWith('\n'))
        m_lines.last().append('\n');
    const QByteArray entry = key + '=' + value + '\n';
    if (lastOfSection >= 0) {
        m_lines.insert(lastOfSection + 1, entry);
        return;
    }
    if (!m_lines.isEmpty() && kindOf(m_lines.last()) != LineKind::Blank)
        m_lines.append(QByteArrayLiteral("\n"));
    m_lines.append('[' + section + "]\n");
    m_lines.append(entry);
}

bool SettingsText::allLinesUnderstood() const
{
    for (const QByteArray& line : m_lines)
        if (kindOf(line) == LineKind::Other)
            return false;
    return true;
}

QByteArray SettingsText::bytes() const
{
    return m_lines.join();
}

bool settingsBool(const QByteArray& value)
{
    const QByteArray v = value.trimmed().toLower();
    // Anything else is true, `no` and `off` included.
    return !(v.isEmpty() || v == "0" || v == "false");
}

} // namespace bw
