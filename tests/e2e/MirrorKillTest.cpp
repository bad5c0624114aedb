// kill -9 of blurb at random moments while the mirror to the files' comments is on, during an
// import and during a mass delete; then one start of blurb. Whatever the moment, every comment
// then equals its description, and no description that is gone has a comment.
#include "Blurb.h"

#include "exchange/CsvWriter.h"
#include "support/CommentSupport.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <signal.h>
#include <sys/xattr.h>
#include <thread>

using namespace bw;
using namespace bw::test;

namespace {

constexpr int Files = 3000;

// The attribute read straight from the file system: getfattr would start a process a file.
QByteArray commentOf(const QString& path)
{
    char buffer[4096];
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), "user.xdg.comment", buffer, sizeof buffer);
    return n < 0 ? QByteArray() : QByteArray(buffer, int(n));
}
constexpr int Rounds = 6;

class MirrorKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"store", "config", "files"})
            QDir(m_dir.path()).mkpath(folder);
    }
    QString store() const { return m_dir.filePath("store/Blurbase.mdb"); }
    QString path(int i) const
    {
        return m_dir.filePath(QStringLiteral("files/folder %1/file %2.txt").arg(i / 500).arg(i));
    }

    // A new tree without comments and an empty store.
    void freshTree()
    {
        QDir(m_dir.filePath("files")).removeRecursively();
        QFile::remove(store());
        for (int i = 0; i < Files; ++i) {
            QDir().mkpath(QFileInfo(path(i)).path());
            QFile(path(i)).open(QIODevice::WriteOnly);
        }
    }

    QProcess* start(const QStringList& arguments)
    {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BLURBWISE_HOME", m_dir.filePath("store"));
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        env.insert("LANG", "en_US.UTF-8");
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(m_dir.path());
        p->start(QString::fromUtf8(blurbProgram()), arguments);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    // Runs blurb to its end; its duration in microseconds.
    qint64 runWhole(const QStringList& arguments)
    {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QProcess> p(start(arguments));
        EXPECT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        return timer.nsecsElapsed() / 1000;
    }

    // Runs blurb and kills it after `micros`; true when it was still running.
    bool runKilled(const QStringList& arguments, qint64 micros)
    {
        std::unique_ptr<QProcess> p(start(arguments));
        // The moment is the point of the test: any moment must leave the files right.
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
        const bool running = p->state() == QProcess::Running;
        ::kill(pid_t(p->processId()), SIGKILL);
        p->waitForFinished(10000);
        return running;
    }

    // The one start after the kill, then the files against the store.
    void expectEveryCommentRight(const char* what)
    {
        BlurbRun run = runProgram(blurbProgram(), {"ls", "-r", QFile::encodeName(m_dir.filePath("files"))},
            {m_dir.filePath("store"), m_dir.path(), {}},
            {"XDG_CONFIG_HOME=" + QFile::encodeName(m_dir.filePath("config"))}, {"XDG_CONFIG_HOME"});
        EXPECT_NE(run.exitCode, 2) << run.err.toStdString();
        std::map<QString, QString> stored;
        // Killed before its store was made, blurb left no descriptions.
        if (QFile::exists(store()))
            for (const Row& r : readRows(store()))
                stored[r.key] = r.description.toString();
        int wrong = 0;
        for (int i = 0; i < Files; ++i) {
            const auto it = stored.find(path(i));
            const QByteArray expected = it == stored.end() ? QByteArray() : it->second.toUtf8();
            const QByteArray comment = commentOf(path(i));
            if (comment != expected && ++wrong <= 3)
                ADD_FAILURE() << what << ": " << path(i).toStdString() << " has the comment \"" << comment.toStdString()
                              << "\" and the description \"" << expected.toStdString() << "\"";
        }
        EXPECT_EQ(wrong, 0) << what;
        std::cout << what << ": " << stored.size() << " descriptions, every comment right" << std::endl;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(MirrorKill, AnImportAndAMassDeleteKilledAtRandomLeaveEveryCommentRight)
{
    BW_SKIP_WITHOUT_COMMENTS(m_dir.path());
    std::vector<CsvRecord> records;
    QStringList removeArguments{"rm", "--"};
    for (int i = 0; i < Files; ++i) {
        records.push_back({path(i), QStringLiteral("notes on file %1").arg(i), "1/2/2020"});
        removeArguments << path(i);
    }
    const QString csv = m_dir.filePath("import.csv");
    writeCsvFile(csv, records);
    const QStringList importArguments{"import", csv};

    std::random_device seed;
    const unsigned s = seed();
    std::mt19937 random(s);
    std::cout << "seed " << s << std::endl;

    freshTree();
    const qint64 importTime = runWhole(importArguments);
    const qint64 removeTime = runWhole(removeArguments);
    std::cout << "whole runs: import " << importTime << " us, rm " << removeTime << " us" << std::endl;

    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        freshTree();
        const qint64 at = std::uniform_int_distribution<qint64>(0, importTime)(random);
        const bool killed = runKilled(importArguments, at);
        std::cout << "import " << (killed ? "killed" : "ended") << " at " << at << " us" << std::endl;
        expectEveryCommentRight("after the import");

        // Every file described and its comment written, then the delete of all of them.
        runWhole(importArguments);
        const qint64 rmAt = std::uniform_int_distribution<qint64>(0, removeTime)(random);
        const bool rmKilled = runKilled(removeArguments, rmAt);
        std::cout << "rm " << (rmKilled ? "killed" : "ended") << " at " << rmAt << " us" << std::endl;
        expectEveryCommentRight("after the delete");
    }
}
