#pragma once

#include <QDateTime>
#include <QVariant>

namespace bw {

// "Date Created" is stored as local time, 'YYYY-MM-DD HH:MM:SS'.
QString toStoredDate(const QDateTime& localTime);
// Today at 00:00:00, as the dialogs store a new description's date.
QString todayAsStoredDate();
// The stored text as a local date and time; a null value gives an invalid QDateTime, and a text
// that is not a stored date is error 13.
QDateTime fromStoredDate(const QVariant& stored);

} // namespace bw
