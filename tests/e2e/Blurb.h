#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace bw::test {

// One run of the built blurb: its exit status and what it printed on each stream.
struct BlurbRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// How to run it: the store folder (BLURBWISE_HOME), the working folder, standard input.
struct BlurbSetup {
    QString storeFolder;
    QString workingFolder;
    QByteArray input;
};

// Runs blurb with these arguments, passed as bytes exactly (so names that are not UTF-8 reach it
// unchanged), under LANG=en_US.UTF-8.
BlurbRun runBlurb(const BlurbSetup& setup, const QByteArrayList& arguments);
// The same for any program, with extra "NAME=value" entries in its environment and the names in
// `unset` removed from it.
BlurbRun runProgram(const QByteArray& program, const QByteArrayList& arguments, const BlurbSetup& setup,
    const QByteArrayList& environment = {}, const QByteArrayList& unset = {});

QByteArray blurbProgram();

} // namespace bw::test
