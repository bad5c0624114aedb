#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <ctime>

namespace bw {

// The Size cell of a file: bytes / 1000 as a single-precision number in the locale's form (at
// most 7 significant digits, no grouping, no trailing zeros), cut (not rounded) after two
// decimals, then " KB". From 2 GiB up, where single precision no longer holds the kilobytes, the
// exact quotient is shown the same way: 3 GiB gives "3221225.47 KB". Any thread.
QString sizeText(std::int64_t bytes, const QLocale& locale = QLocale());
// The same text appended as UTF-8, for the finder's rows.
void appendSizeText(QByteArray& utf8, std::int64_t bytes, const QLocale& locale);
// The same text as QLocale's own number formatting writes it. sizeText writes the digits itself,
// since every QLocale question about the system locale takes a process-wide lock and the finder's
// readers make cells on several threads at once; it falls back to this where its digits or its
// decimal point could differ.
QString sizeTextByLocale(std::int64_t bytes, const QLocale& locale);

// The Modified cell: the local date and time of a last change, to the second. Any thread.
QString modifiedText(std::time_t seconds, const QLocale& locale = QLocale());
void appendModifiedText(QByteArray& utf8, std::time_t seconds, const QLocale& locale);

} // namespace bw
