#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

namespace bw {

// Search: "//SEARCH words" (the desktop's search hands its words on): the browser, searching for the
// words at once.
// DescribeMany: two or more absolute paths, as file managers pass several selected items: the
// window "Describe N items".
// LeftOut: "//LEFTOUT names" (the file managers' scripts, before handing on the other selected
// items): says which items were left out and why, touching no store; without names, that none was.
enum class StartupMode { Uninstall, Browse, Search, Describe, DescribeMany, LeftOut };

// The command line: the program's arguments after its own name, joined by single blanks, so that
// a path with blanks that a shell split apart is whole again.
QString commandLineOf(const QStringList& arguments);
StartupMode startupModeOf(const QString& commandLine);
// Whether the arguments are several items: two or more, each an absolute path, and not together
// the pieces of one existing path that a shell split at its blanks.
bool isManyItems(const QByteArrayList& arguments);
// The words of "//SEARCH words": everything after the switch and the one blank that follows it.
QString searchWordsOf(const QString& commandLine);
// Drops one leading double quote, then one trailing double quote; quotes inside stay.
QByteArray stripSurroundingQuotes(QByteArray commandLine);
QString stripSurroundingQuotes(const QString& commandLine);

struct MainOutcome {
    bool runEventLoop; // browse mode: the program lives until the browser closes
    int exitCode;
};

// The program's start: picks the mode from the arguments, prepares the store and hands over to
// the browser or to the describe dialogs. Uses the active Prompter for every box. The describe
// mode's path is made absolute and clean first (describedPathOf), or refused before anything is
// asked.
MainOutcome Main(const QStringList& arguments);
// The same from the program's own argv (after the toolkit took its options), whose bytes are kept
// as the system passed them.
MainOutcome Main(int argc, char** argv);

} // namespace bw
