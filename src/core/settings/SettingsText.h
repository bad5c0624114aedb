#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <optional>

namespace bw {

// The text of a settings file in the INI form that QSettings wrote for earlier versions:
// "[Section]" lines, "key=value" lines, comments after ';' or '#', blank lines. Every line is kept
// as it was, those that do not read as any of these included, so that a change of one value
// rewrites only that value.
class SettingsText {
public:
    explicit SettingsText(const QByteArray& bytes);

    // The value of the last `key` in `section`, without surrounding blanks or double quotes.
    std::optional<QByteArray> value(const QByteArray& section, const QByteArray& key) const;
    // Sets every `key` of `section` to `value`; adds the key at the end of the section's last
    // block, or the section at the end of the text, when it is missing.
    void setValue(const QByteArray& section, const QByteArray& key, const QByteArray& value);
    // Whether every line is a section, a key and value, a comment or blank.
    bool allLinesUnderstood() const;

    QByteArray bytes() const;

private:
    // Each line with its line end, as read.
    QByteArrayList m_lines;
};

// A value as QSettings read it as a truth value: false for "false", "0" and nothing.
bool settingsBool(const QByteArray& value);

} // namespace bw
