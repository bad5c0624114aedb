#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTime>

#include <array>
#include <vector>

namespace bw {

// A Qt date or time format string compiled once for one locale, so that the many date texts of a
// fill, an import or an export do not go through QLocale's format interpreter and parser each
// (QLocale takes about four times as long a date: 0.37 µs measured against 0.09 µs compiled).
//
// Only these forms are compiled: d dd M MM yy yyyy h hh H HH m mm s ss, AP A ap a, quoted and
// other literal text, and the short month name MMM (the C locale's short date, "5 Mar 2024", which
// blurb and the finder write under LANG=C.UTF-8), in a locale that writes ASCII digits. Anything
// else (long month names, day names, milliseconds, time zones, other digits) leaves the format
// uncompiled, and both operations then answer false so that the caller asks QLocale instead.
// Where they answer true, the result is the one QLocale gives. A format with a month name is not
// read here: QLocale reads names more leniently than an exact match would.
// The fields of a date and a time of day as written, for a writer that has them at hand and needs
// no calendar conversion; that they form a valid date and time is the writer's to ensure.
struct DateFields {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};

class DateFormat {
public:
    DateFormat(const QString& format, const QLocale& locale);

    // Appends the date and the time (either may be unused by the format) as QLocale::toString
    // would write them; false, appending nothing, when this format or these values are not
    // covered (a year outside 1000 to 9999).
    bool append(QString& out, QDate date, QTime time) const;
    bool append(QString& out, const DateFields& fields) const;
    // The same text as UTF-8.
    bool append(QByteArray& utf8, const DateFields& fields) const;
    // Reads a text exactly as append() writes it, or with one digit more or less in the fields
    // that drop their leading zero; false when the text does not fit (QLocale may still read it:
    // it is more lenient) or the format cannot be read this way. Fields the format lacks are
    // left as given.
    bool read(QStringView text, QDate& date, QTime& time) const;

private:
    enum class Kind { Literal, Day, Month, MonthName, Year, Hour12, Hour24, Minute, Second, AmPm };
    struct Field {
        Kind kind;
        int width = 0; // digits written: 1 means no leading zero
        QString text; // the literal
    };
    bool compile(const QString& format);
    // Writes the text into buffer (room for m_longest); its size, or -1 when not covered.
    qsizetype write(char16_t* buffer, const DateFields& fields) const;
    // Writes the text into a buffer of its own and hands it to `put`; false, calling nothing,
    // where write() fails.
    template <class Put> bool writeThen(const DateFields& fields, Put put) const;
    static bool readNumber(QStringView text, qsizetype& pos, int width, int& value);

    std::vector<Field> m_fields;
    bool m_compiled = false;
    bool m_readable = false;
    QString m_am;
    QString m_pm;
    std::array<QString, 12> m_monthNames;
    bool m_upperAmPm = true;
    qsizetype m_longest = 0; // the longest text append() can write
};

} // namespace bw
