#pragma once

#include "DateFormat.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace bw {

// Dates as the user reads them, in the given locale (the default locale unless told otherwise).
// The short date always has a four-digit year, so that no text we write loses its century, and
// the time has seconds and no time zone. Under en_US: 1/17/2000 3:04:05 PM.
QString shortDateFormat(const QLocale& locale = QLocale());
QString timeFormat(const QLocale& locale = QLocale());
// Date and time, always both.
QString dateTimeText(const QDateTime& t, const QLocale& locale = QLocale());
void appendDateTimeText(QString& out, const DateFields& fields, const QLocale& locale = QLocale());
void appendDateTimeText(QByteArray& utf8, const DateFields& fields, const QLocale& locale = QLocale());
// The general form: the time is left out at exactly midnight.
QString generalDateText(const QDateTime& t, const QLocale& locale = QLocale());
QString generalDateText(QDate date, QTime time, const QLocale& locale = QLocale());
// The same text appended to `out`, for a writer that builds one buffer of several texts.
void appendGeneralDateText(QString& out, QDate date, QTime time, const QLocale& locale = QLocale());
void appendGeneralDateText(QString& out, const DateFields& fields, const QLocale& locale = QLocale());
// A date and a time of day as written. No time zone applies: the store keeps wall-clock texts, and
// a local time that a daylight-saving change skips must still read back as it was written.
struct DateAndTime {
    QDate date;
    QTime time;
    bool operator==(const DateAndTime&) const = default;
};

// Reads a date text: the forms above first, then without seconds, then the date alone (at
// 00:00:00, with the locale's own two-digit year read as 1930 to 2029), then the same forms of the
// C locale ("17 Jan 2000 15:04:05"), then ISO 8601 (a time with an offset is taken to local time).
// Nothing when none fits.
std::optional<DateAndTime> parseDateText(const QString& text, const QLocale& locale = QLocale());

// ISO 8601 alone: YYYY-MM-DD, with a time of day after "T" or a blank (an offset is taken to local
// time). Every reading of a date text accepts it.
std::optional<DateAndTime> parseIsoDateText(const QString& text);

// The order of day, month and year in a date text.
enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };
// The order of the locale's short date form.
DateOrder dateOrderOf(const QLocale& locale = QLocale());
// The order as a message names it: "day/month/year".
QString dateOrderName(DateOrder order);
// Reads a date text written under other regional settings, whose order is known: ISO 8601, or
// the three numbers in that order parted by "/", "." or "-" (a four-digit year, or two digits read
// as 1930 to 2029), then optionally a time of day: hours and minutes, seconds if given, in 24
// hours or with AM or PM. Nothing when the text is none of those or no real date.
std::optional<DateAndTime> parseDateTextInOrder(const QString& text, DateOrder order);

} // namespace bw
