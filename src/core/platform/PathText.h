#pragma once

#include <QByteArray>
#include <QString>

namespace bw {

// The last part of a path: the text after its last "/", the path itself when it holds none, and
// "/" for the root. A path ending in "/" gives the empty text.
QString FileNameOfPath(const QString& path);

// The text of a path that the system gave as bytes: a command-line argument, a found entry, an
// environment variable. Descriptions are keyed by text, and every byte that is not UTF-8 would
// decode to the same replacement character, so two different names would share one key (and a
// folder would name another one). Such a path is refused rather than guessed at: AppError EILSEQ,
// "<operation> <path>: ...", with each byte that is not UTF-8 shown as \xHH.
QString pathTextOfBytes(const QByteArray& path, const QString& operation);
// The path for a message: UTF-8 as it is, any other byte as \xHH.
QString printablePath(const QByteArray& path);

// `path` made absolute against `workingFolder` (itself absolute) and cleaned as text alone: ".",
// "..", repeated and trailing "/" go, and ".." at the root stays at the root. Nothing on disk is
// looked at, so a symbolic link keeps a key of its own.
QString absoluteCleanPath(const QString& path, const QString& workingFolder);

// The key under which a path given on the command line is described: its text (above), made
// absolute against `workingFolder`, or the process's working folder when that is empty, and
// cleaned. Throws AppError before anything is asked when the path is empty, is not UTF-8, or is
// relative while the working folder cannot be read or is not UTF-8.
QString describedPathOf(const QByteArray& argument, const QByteArray& workingFolder = {});

} // namespace bw
