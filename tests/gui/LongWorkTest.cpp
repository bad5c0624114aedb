// Long store jobs started from the windows (deleting many descriptions, Missing Files' Apply and
// Delete, compacting) once froze every window until they ended. They now run beside the window
// thread: the windows paint and answer, a dialog says how far the job is, and the job stays all or
// nothing. To make a job last however fast the machine, the tests hold the store from a second
// connection (a write lock makes the job wait to begin, a read lock makes its commit wait) and let
// go from the window's own events once they have seen what they came for.
#include "browser/frmFind.h"
#include "comments/CommentMirror.h"
#include "missing/frmMissingFiles.h"
#include "qt/QtWaitCursor.h"
#include "search/DriveList.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "support/FileMoves.h"
#include "support/LongWorkWatch.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreFixture.h"
#include "widgets/ListView.h"
#include "widgets/frmLongWork.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

namespace {

const QString Day = "2024-03-05 00:00:00";

// What the second connection does to the store while a job runs.
enum class Hold {
    Nothing,
    Writing, // the job waits to begin its transaction
    Reading, // the job waits to commit
};

class StoreHolder {
public:
    StoreHolder(Hold hold)
        : m_db(DatabasePath, Database::Mode::OpenExisting)
    {
        if (hold == Hold::Writing)
            m_db.exec("BEGIN IMMEDIATE");
        if (hold == Hold::Reading) {
            m_db.exec("BEGIN");
            m_db.scalar("SELECT count(*) FROM Descriptions");
        }
        m_holding = hold != Hold::Nothing;
    }
    ~StoreHolder() { release(); }
    void release()
    {
        if (m_holding)
            m_db.exec("ROLLBACK");
        m_holding = false;
    }
    bool holding() const { return m_holding; }

private:
    Database m_db;
    bool m_holding = false;
};

class OneDrive final : public DriveSource {
public:
    DriveList list;
    DriveList driveList() override { return list; }
};

class LongWork : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // As the program runs: the mirror watches every write from the job's thread and hears it
        // afterwards on the window thread.
        installCommentMirror();
        WaitCursor::install(&m_cursor);
        m_root = QDir(folder()).filePath("drive");
        QDir().mkpath(m_root);
        m_drive.list.entries.push_back({m_root + " [test]", QFile::encodeName(m_root), true});
        DriveSource::install(&m_drive);
        form = std::make_unique<frmFind>();
        form->show();
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<frmMissingFiles*>(w))
                w->close();
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        flushCommentMirror(MirrorFlush::RecordAll);
        setDescriptionCommittedListener({});
        setDescriptionWriteWatch(nullptr);
        DriveSource::reset();
        WaitCursor::reset();
        StoreFixture::TearDown();
    }
    ListView* list() const { return form->lstFound; }
    // Count descriptions "/many/N" in one transaction, past the program's code, and one other.
    void insertMany(int count) const
    {
        Database db(DatabasePath, Database::Mode::OpenExisting);
        Transaction t(db);
        Statement s(db, R"(INSERT INTO Descriptions VALUES (?1, 'many', ?2))");
        for (int i = 0; i < count; ++i) {
            s.bind(1, QString("/many/%1").arg(i, 5, 10, QChar('0'))).bind(2, Day);
            s.step();
            s.reset();
        }
        t.commit();
        insert({"/kept", "other", Day});
    }
    void listAndSelectMany()
    {
        form->txtWords->setText("many");
        form->cmdSearch->click();
        list()->setSelectedItem(1);
        list()->selectAllRows();
    }

    QString at(const QString& relative) const { return m_root + '/' + relative; }
    QStringList keys() const
    {
        QStringList out;
        for (const Row& r : rows())
            out << r.key;
        return out;
    }
    frmMissingFiles* openMissingFiles() const
    {
        form->mnuOptionsMissing->trigger();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<frmMissingFiles*>(w); m && !m->isClosed())
                return m;
        return nullptr;
    }

    std::unique_ptr<frmFind> form;

private:
    QtWaitCursor m_cursor;
    QString m_root;
    OneDrive m_drive;
};

} // namespace

TEST_F(LongWork, DeletingManyRowsKeepsTheWindowAnsweringAndIsAllOrNothing)
{
    constexpr int Count = 3000;
    struct Case {
        const char* name;
        Hold hold;
        bool cancel;
        bool refuse; // a trigger refuses one delete half-way
        QString waitFor; // the dialog's text at which the store is let go
        int left; // rows listed and stored afterwards, of Count
    } cases[] = {
        {"cancelled while it waits for the store: nothing goes", Hold::Writing, true, false,
            "Deleting descriptions\u2026", Count},
        {"refused half-way: nothing goes and the error is shown", Hold::Nothing, false, true, {}, Count},
        {"its commit waits for a reader, then everything goes", Hold::Reading, false, false, "Saving the changes\u2026",
            0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        insertMany(Count);
        listAndSelectMany();
        ASSERT_EQ(list()->count(), Count);
        if (c.refuse)
            dbDescriptions->exec(R"(CREATE TEMP TRIGGER refuse BEFORE DELETE ON main.Descriptions
                WHEN old."File Name" = '/many/01500' BEGIN SELECT RAISE(ABORT, 'refused here'); END)");
        StoreHolder holder(c.hold);
        LongWorkWatch watch(form.get());
        bool cancelEnabledAtCommit = true;
        watch.whileShown = [&](frmLongWork& dialog) {
            if (!holder.holding() || watch.turns < 3 || watch.paints == 0 || dialog.lblProgress->text() != c.waitFor)
                return;
            if (c.cancel)
                QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
            else
                cancelEnabledAtCommit = dialog.cmdCancel->isEnabled();
            holder.release();
        };
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Yes);
        if (c.refuse)
            prompter.answer(Prompter::Ok);
        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_Delete);

        EXPECT_EQ(list()->count(), c.left);
        EXPECT_EQ(rows().size(), size_t(c.left) + 1);
        EXPECT_EQ(form->windowTitle(), QString("Blurbwise - (%1)").arg(c.left));
        if (c.refuse) {
            ASSERT_EQ(prompter.calls().size(), 2u);
            EXPECT_EQ(prompter.calls()[1].title, "Error!");
            EXPECT_TRUE(prompter.calls()[1].text.contains("refused here")) << prompter.calls()[1].text.toStdString();
            continue;
        }
        EXPECT_FALSE(holder.holding()) << "the dialog never showed " << c.waitFor.toStdString();
        EXPECT_EQ(watch.title, "Delete Descriptions");
        EXPECT_TRUE(watch.hourglass);
        EXPECT_GT(watch.paints, 0) << "the window did not paint while the job ran";
        if (!c.cancel) {
            EXPECT_FALSE(cancelEnabledAtCommit) << "a cancel offered where it changes nothing";
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(form->findChild<frmLongWork*>(), nullptr) << "the dialog outlived its job";
    }
}

TEST_F(LongWork, CompactingKeepsTheWindowAnsweringAndSaysHowItWent)
{
    insertMany(500);
    form->cmdSearch->click();
    const std::vector<Row> before = rows();
    {
        StoreHolder holder(Hold::Reading);
        LongWorkWatch watch(form.get());
        watch.whileShown = [&](frmLongWork& dialog) {
            if (holder.holding() && watch.turns >= 3 && watch.paints > 0 && !dialog.cmdCancel->isVisible())
                holder.release();
        };
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Ok);
        form->mnuOptionsCompact->trigger();
        EXPECT_FALSE(holder.holding()) << "the window answered nothing while it compacted";
        EXPECT_EQ(watch.title, "Compact Database");
        EXPECT_EQ(watch.texts, QStringList{"Compacting the description database\u2026"});
        EXPECT_TRUE(watch.hourglass);
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].text, "Description database compacted successfully!");
        ASSERT_NE(rsDescriptions, nullptr);
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(list()->count(), 501);
    }
    // A store that fails its check is left as it was, the error box says why, and the program goes
    // on with it open.
    {
        Database other(DatabasePath, Database::Mode::OpenExisting);
        other.exec("PRAGMA ignore_check_constraints = 1");
        other.exec(R"(INSERT INTO Descriptions VALUES ('', 'no name', NULL))");
    }
    const QByteArray damaged = fileBytes(DatabasePath);
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    form->mnuOptionsCompact->trigger();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error!");
    EXPECT_TRUE(prompter.calls()[0].text.contains("it was not compacted")) << prompter.calls()[0].text.toStdString();
    EXPECT_EQ(fileBytes(DatabasePath), damaged);
    ASSERT_NE(rsDescriptions, nullptr);
    EXPECT_EQ(rsDescriptions->recordCount(), 502);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(LongWork, MissingFilesApplyAndDeleteKeepTheWindowAnswering)
{
    const QStringList names = {"a.txt", "b.txt", "c.txt"};
    for (const QString& name : names) {
        writeFile(at("old/" + name), name.toUtf8());
        // Through the program, which records the file's identity: the move is then certain.
        rsDescriptions->addNew();
        rsDescriptions->setField("File Name", at("old/" + name));
        rsDescriptions->setField("Description", name);
        rsDescriptions->update();
        moveFile(at("old/" + name), at("new/" + name));
    }
    constexpr int Gone = 2000;
    {
        Database db(DatabasePath, Database::Mode::OpenExisting);
        Transaction t(db);
        Statement s(db, R"(INSERT INTO Descriptions VALUES (?1, 'gone', ?2))");
        for (int i = 0; i < Gone; ++i) {
            s.bind(1, at(QString("gone/%1.txt").arg(i))).bind(2, Day);
            s.step();
            s.reset();
        }
        t.commit();
    }
    frmMissingFiles* w = openMissingFiles();
    ASSERT_NE(w, nullptr);
    w->cmdSearch->click();
    ASSERT_FALSE(w->isSearching());

    // Each job once cancelled while it waits to begin (nothing changes), once let go while its
    // commit waits for a reader.
    struct Case {
        const char* name;
        bool apply; // else Delete of every row
        bool cancel;
    } cases[] = {
        {"Apply cancelled", true, true},
        {"Apply", true, false},
        {"Delete cancelled", false, true},
        {"Delete", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = keys();
        const int listed = w->lstMissing->model()->rowCount();
        StoreHolder holder(c.cancel ? Hold::Writing : Hold::Reading);
        LongWorkWatch watch(w);
        watch.whileShown = [&](frmLongWork& dialog) {
            if (!holder.holding() || watch.turns < 3 || watch.paints == 0)
                return;
            if (c.cancel)
                QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
            else if (dialog.lblProgress->text() != "Saving the changes\u2026")
                return;
            holder.release();
        };
        ScriptedPrompter prompter;
        if (c.apply) {
            w->cmdApplyCertain->click();
        } else {
            w->lstMissing->selectAll();
            prompter.answer(Prompter::Yes);
            w->cmdDelete->click();
        }
        EXPECT_FALSE(holder.holding()) << "the window answered nothing while the job ran";
        EXPECT_TRUE(watch.hourglass);
        EXPECT_EQ(watch.title, c.apply ? "Apply" : "Delete Descriptions");
        if (c.cancel) {
            EXPECT_EQ(keys(), before);
            EXPECT_EQ(w->lstMissing->model()->rowCount(), listed);
        } else if (c.apply) {
            for (const QString& name : names)
                EXPECT_TRUE(keys().contains(at("new/" + name))) << name.toStdString();
            EXPECT_EQ(w->lblProgress->text(), "3 of 3 applied");
            EXPECT_EQ(w->lstMissing->model()->rowCount(), Gone);
        } else {
            EXPECT_EQ(keys().size(), names.size());
            EXPECT_EQ(w->lstMissing->model()->rowCount(), 0);
        }
    }
}
