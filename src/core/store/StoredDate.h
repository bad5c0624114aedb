#pragma once

#include "text/DateFormat.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QLocale>
#include <QVariant>

#include <optional>

namespace bw {

// "Date Created" is stored as local time, 'YYYY-MM-DD HH:MM:SS'.
QString toStoredDate(const QDateTime& localTime);
QString toStoredDate(QDate date, QTime time);
// Today at 00:00:00, as the dialogs store a new description's date.
QString todayAsStoredDate();
// The stored text as a local date and time; a null value gives an invalid QDateTime, and a text
// that is not a stored date is error 13.
QDateTime fromStoredDate(const QVariant& stored);
// The stored text as a list shows it: generalDateText of the stored date and time of day, taken
// straight from the text with no time-zone work, since a fill shows 100,000 of them. So a time
// that a daylight-saving change skipped shows as stored. A null value gives an empty text; a text
// that is not a stored date is error 13.
QString storedDateText(const QVariant& stored, const QLocale& locale = QLocale());
// The same text appended to `out` for the stored UTF-8 bytes (none for a NULL value, which appends
// nothing): read straight from them when they hold the stored form, as a fill, an export or an
// import of 100,000 rows needs; any other bytes are judged by storedDateText, error 13 included.
void appendStoredDateText(QString& out, std::optional<QByteArrayView> stored, const QLocale& locale = QLocale());
// The fields of the stored form read straight from its UTF-8 bytes; false for any other bytes.
bool storedDateFields(QByteArrayView stored, DateFields& fields);

} // namespace bw
