// Closing the browser while the finder searched ended the program from inside the search's pump:
// the store was closed and the exit ran under the walk's frames, with its reader threads still
// walking the tree. Closing now hides every window at once, stops the search, and ends the program
// from the event loop once the search has returned.
#include "Harness.h"

#include "support/FixtureTree.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

TEST(CloseDuringSearch, TheProgramEndsCleanlyOnceTheSearchHasReturned)
{
    FixtureTree tree;
    for (int d = 0; d < 100; ++d) {
        tree.folder(QStringLiteral("folder %1").arg(d).toUtf8());
        tree.folder(QStringLiteral("folder %1/sub").arg(d).toUtf8());
        for (int f = 0; f < 40; ++f)
            tree.file(QStringLiteral("folder %1/sub/file %2.txt").arg(d).arg(f).toUtf8());
    }
    tree.seal();
    QTemporaryDir home;
    makeStore(home.path(), numberedRows(10));

    const DriverRun run = runDriver(home.path(), {"--close-during-search", QString::fromUtf8(tree.root())}, {});
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("closing\nhidden\n")) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("ended during a search")) << run.output.toStdString();
    // Under the sanitizers, a report is printed at the exit.
    EXPECT_FALSE(run.output.contains("Sanitizer")) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("runtime error")) << run.output.toStdString();
    EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.join('\n').toStdString();
    EXPECT_EQ(integrityCheck(QDir(home.path()).filePath("Blurbase.mdb")), "ok");
}
