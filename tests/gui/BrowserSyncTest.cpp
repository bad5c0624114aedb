// The browser's Sync window and the sync that runs while the program is open: a folder chosen,
// this machine's writes sent within a second or so, another machine's log taken in once it
// appears in the folder, and sync turned off.
#include "browser/frmFind.h"
#include "settings/Settings.h"
#include "store/Database.h"
#include "store/MachineId.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "support/CursorWrites.h"
#include "support/ScriptedFileDialogs.h"
#include "support/StoreFixture.h"
#include "sync/FolderSync.h"
#include "sync/SyncSchedule.h"
#include "sync/frmSync.h"
#include "widgets/ListView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace bw;
using namespace bw::test;

namespace {

void store(const QString& key, const QString& text)
{
    storeThroughCursor(key, text, "2024-03-05 00:00:00");
}

// Runs the event loop until `done`, for at most ten seconds.
bool waitFor(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(10'000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

QVariant textOf(const QString& key)
{
    Statement s(*dbDescriptions, R"(SELECT "Description" FROM Descriptions WHERE "File Name" = ?1)");
    s.bind(1, key);
    return s.step() ? s.value(0) : QVariant();
}

class BrowserSync : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        setMirrorCommentsEnabled(false);
    }
    void TearDown() override
    {
        QFile::remove(settingsPath());
        StoreFixture::TearDown();
    }
};

} // namespace

TEST_F(BrowserSync, AFolderChosenSendsWritesAndTakesInTheOthers)
{
    const QString key = folder() + "/files/a.txt";
    store(key, "before sync");
    const QString shared = folder() + "/shared";
    ASSERT_TRUE(QDir().mkpath(shared));

    SyncSchedule schedule;
    frmSync window(schedule);
    EXPECT_EQ(window.lblFolder->text(), "Sync is off.");
    EXPECT_FALSE(window.cmdNow->isEnabled());

    ScriptedFileDialogs dialogs;
    dialogs.choose(shared);
    window.cmdChoose->click();
    EXPECT_EQ(syncFolder(), shared);
    EXPECT_TRUE(window.lblFolder->text().contains(shared)) << window.lblFolder->text().toStdString();
    EXPECT_TRUE(window.lblLast->text().startsWith("Sent 1, took in 0")) << window.lblLast->text().toStdString();
    const QString log = syncLogPath(shared, machineIdOf(DatabasePath));
    EXPECT_TRUE(fileBytes(log).contains("before sync"));

    // A write goes out without anyone asking.
    store(key, "written later");
    EXPECT_TRUE(waitFor([&] { return fileBytes(log).contains("written later"); }));

    // Another machine's log appears in the folder.
    const QString other = shared + "/changes-0123456789abcdef0123456789abcdef.jsonl";
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"key":")" + QFile::encodeName(folder())
        + R"(/files/b.txt","description":"from elsewhere",)"
          R"("date":"2024-03-06 00:00:00","changed":1,"origin":"0123456789abcdef0123456789abcdef","replaces":null})"
          "\n");
    f.close();
    EXPECT_TRUE(waitFor([&] { return textOf(folder() + "/files/b.txt") == "from elsewhere"; }));

    window.cmdOff->click();
    EXPECT_TRUE(syncFolder().isEmpty());
    EXPECT_EQ(window.lblFolder->text(), "Sync is off.");
}

// The rows listed in the browser show what another machine changed once a sync takes it in, without
// a new search: a changed text in its row, a deleted description's row gone, the others as they were.
TEST_F(BrowserSync, TheListedRowsShowWhatASyncTookIn)
{
    const QString changed = folder() + "/files/changed.txt", deleted = folder() + "/files/deleted.txt",
                  kept = folder() + "/files/kept.txt";
    store(changed, "before the sync");
    store(deleted, "deleted elsewhere");
    store(kept, "as it was");
    const QString shared = folder() + "/shared";
    ASSERT_TRUE(QDir().mkpath(shared));
    setSyncFolder(shared);
    frmFind form;
    form.show();
    form.Form_Load();
    auto* list = form.findChild<ListView*>("lstFound");
    ASSERT_NE(list, nullptr);
    form.txtWords->clear();
    form.cmdSearch->click();
    ASSERT_EQ(list->count(), 3);
    const QString log = syncLogPath(shared, machineIdOf(DatabasePath));
    ASSERT_TRUE(waitFor([&] { return fileBytes(log).contains("deleted elsewhere"); }));

    const QByteArray origin = "0123456789abcdef0123456789abcdef";
    QFile f(shared + "/changes-" + origin + ".jsonl");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const qint64 later = 4'000'000'000'000'000'000;
    f.write(R"({"key":")" + QFile::encodeName(changed) + R"(","description":"from the other machine",)"
        + R"("date":"2024-03-07 00:00:00","changed":)" + QByteArray::number(later) + R"(,"origin":")" + origin
        + R"(","replaces":null})" + "\n" + R"({"key":")" + QFile::encodeName(deleted)
        + R"(","description":null,"deleted":true,"date":null,"changed":)" + QByteArray::number(later) + R"(,"origin":")"
        + origin + R"(","replaces":null})" + "\n");
    f.close();
    auto rowOf = [&](const QString& key) { return list->findItem(key); };
    EXPECT_TRUE(waitFor([&] { return rowOf(deleted) == 0; }));
    ASSERT_NE(rowOf(changed), 0);
    EXPECT_EQ(list->subItem(rowOf(changed), 1), "from the other machine");
    EXPECT_EQ(list->subItem(rowOf(kept), 1), "as it was");
    EXPECT_EQ(list->count(), 2);
    EXPECT_TRUE(form.windowTitle().endsWith("(2)")) << form.windowTitle().toStdString();
}
