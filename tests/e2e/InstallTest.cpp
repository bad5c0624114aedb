// The program as `cmake --install build --prefix PREFIX` lays it out: exactly the files a Linux
// desktop expects, each passing the checker its readers trust, and a program that, started from
// the prefix, finds its readme there and keeps the store in the user's data folder.
#include "shell/DesktopFiles.h"
#include "store/Store.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

namespace {

struct Ran {
    int exitCode = -1;
    QString out;
    QString err;
};

Ran run(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    Ran ran;
    if (!p.waitForStarted(30000)) {
        ran.err = program + ": " + p.errorString();
        return ran;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        p.kill();
    ran.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    ran.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    ran.err = QString::fromLocal8Bit(p.readAllStandardError());
    return ran;
}

QStringList filesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isDir() || info.isSymLink())
            files << QDir(root).relativeFilePath(info.filePath());
    }
    files.sort();
    return files;
}

class Install : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_prefix = m_dir.path() + "/prefix";
        const Ran ran = run(BLURBWISE_CMAKE, {"--install", BLURBWISE_BUILD_DIR, "--prefix", m_prefix});
        ASSERT_EQ(ran.exitCode, 0) << ran.out.toStdString() << ran.err.toStdString();
    }

    // The environment of a user whose home, data and configuration lie in the test's folder, with
    // no BLURBWISE_HOME, so that the program chooses its store itself.
    QProcessEnvironment userEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("BLURBWISE_HOME");
        const std::pair<const char*, const char*> folders[] = {{"HOME", "home"}, {"XDG_DATA_HOME", "data"},
            {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_DIRS", "system-data"}, {"XDG_CONFIG_DIRS", "system-config"}};
        for (const auto& [variable, folder] : folders) {
            QDir().mkpath(m_dir.path() + "/" + folder);
            env.insert(variable, m_dir.path() + "/" + folder);
        }
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LC_ALL", "C.UTF-8");
        return env;
    }

    QTemporaryDir m_dir;
    QString m_prefix;
};

} // namespace

TEST_F(Install, HoldsExactlyTheExpectedFiles)
{
    QStringList expected{
        "bin/blurbwise",
        "share/applications/org.blurbwise.Blurbwise.desktop",
        "share/blurbwise/readme.txt",
        "share/icons/hicolor/128x128/apps/org.blurbwise.Blurbwise.png",
        "share/icons/hicolor/16x16/apps/org.blurbwise.Blurbwise.png",
        "share/icons/hicolor/32x32/apps/org.blurbwise.Blurbwise.png",
        "share/icons/hicolor/48x48/apps/org.blurbwise.Blurbwise.png",
        "share/icons/hicolor/64x64/apps/org.blurbwise.Blurbwise.png",
        "share/icons/hicolor/scalable/apps/org.blurbwise.Blurbwise.svg",
        "share/man/man1/blurbwise.1",
        "share/metainfo/org.blurbwise.Blurbwise.metainfo.xml",
    };
    if (BLURBWISE_WITH_BLURB)
        expected << "bin/blurb"
                 << "share/bash-completion/completions/blurb";
    expected.sort();
    EXPECT_EQ(filesBelow(m_prefix).join('\n').toStdString(), expected.join('\n').toStdString());

    for (const QString& file : expected) {
        SCOPED_TRACE(file.toStdString());
        const QFile::Permissions mode = QFile::permissions(m_prefix + "/" + file);
        EXPECT_EQ(bool(mode & QFile::ExeOther), file.startsWith("bin/"));
        EXPECT_TRUE(mode & QFile::ReadOther);
    }

    // The program's first start compares the entry with its own and rewrites it when they differ;
    // installed, they are the same, so the start changes nothing and the two never disagree.
    const QString entry = m_prefix + "/share/applications/" + DesktopId + ".desktop";
    const QString entryName = QString("/applications/") + DesktopId + ".desktop";
    bool compared = false;
    for (const DesktopFile& file : desktopFiles(m_prefix + "/bin/blurbwise"))
        if (file.path.endsWith(entryName)) {
            EXPECT_EQ(fileBytes(entry).toStdString(), file.content.toStdString());
            compared = true;
        }
    EXPECT_TRUE(compared);
}

TEST_F(Install, EveryFilePassesItsChecker)
{
    const QString entry = m_prefix + "/share/applications/org.blurbwise.Blurbwise.desktop";
    // The pages as written: blurb's is installed only with blurb.
    const QString man = QString(BLURBWISE_SOURCE_DIR) + "/resources/man/";
    struct Case {
        const char* name;
        QString program;
        QStringList arguments;
        bool quiet; // nothing on standard output either
    } cases[] = {
        {"the application entry", "desktop-file-validate", {entry}, true},
        // The tree form also checks that the launchable names an installed entry.
        {"the AppStream data", "appstreamcli", {"validate-tree", "--no-net", "--strict", m_prefix}, false},
        {"blurbwise.1 through man", "man", {"--warnings=w", "-l", man + "blurbwise.1"}, false},
        {"blurb.1 through man", "man", {"--warnings=w", "-l", man + "blurb.1"}, false},
        {"blurbwise.1 through groff", "groff", {"-ww", "-man", "-Tutf8", "-z", man + "blurbwise.1"}, true},
        {"blurb.1 through groff", "groff", {"-ww", "-man", "-Tutf8", "-z", man + "blurb.1"}, true},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("MANWIDTH", "80");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = run(c.program, c.arguments, env);
        EXPECT_EQ(ran.exitCode, 0) << ran.out.toStdString();
        EXPECT_EQ(ran.err.toStdString(), "");
        if (c.quiet) {
            EXPECT_EQ(ran.out.toStdString(), "");
        }
    }
}

// The installed program looks for its readme in <prefix>/share/blurbwise, since no readme lies
// beside it there. It is started from the prefix in the form that can click its own menu entry.
TEST_F(Install, TheProgramStartedFromThePrefixFindsItsReadme)
{
    const QString program = m_prefix + "/bin/blurbwise_scripted";
    ASSERT_TRUE(QFile::copy(BLURBWISE_SCRIPTED_BIN, program));
    const QProcessEnvironment env = [&] {
        QProcessEnvironment e = userEnvironment();
        e.insert("BLURBWISE_PROMPT_LOG", m_dir.path() + "/boxes");
        return e;
    }();

    // A text editor of the user's own, which writes down the file it was asked to open.
    const QString opened = m_dir.path() + "/opened";
    const QString editor = m_dir.path() + "/editor";
    {
        QFile script(editor);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"" + QFile::encodeName(opened) + "\"\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(env.value("XDG_DATA_HOME") + "/applications");
        QFile desktop(env.value("XDG_DATA_HOME") + "/applications/bw-test-editor.desktop");
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        desktop.write("[Desktop Entry]\nType=Application\nName=Test editor\nExec=" + QFile::encodeName(editor)
            + " %f\nMimeType=text/plain;\n");
        QFile defaults(env.value("XDG_CONFIG_HOME") + "/mimeapps.list");
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Default Applications]\ntext/plain=bw-test-editor.desktop\n");
    }

    Ran ran = run(program, {"--readme"}, env);
    EXPECT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(opened); }, 30000));
    EXPECT_EQ(fileBytes(opened).toStdString(), (m_prefix + "/share/blurbwise/readme.txt").toStdString());
    EXPECT_EQ(fileBytes(m_dir.path() + "/boxes").toStdString(), "") << "no box";

    // Without it the program says so, as it does for a readme missing beside the program.
    ASSERT_TRUE(QFile::remove(m_prefix + "/share/blurbwise/readme.txt"));
    QFile::remove(opened);
    ran = run(program, {"--readme"}, env);
    EXPECT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    EXPECT_TRUE(fileBytes(m_dir.path() + "/boxes").startsWith("msgBox\tReadme File Not Found\t"));
    EXPECT_FALSE(QFile::exists(opened));
}

// A prefix the user can write (~/.local) is no place for the store either: it goes to the data
// folder, where removing the install leaves it.
TEST_F(Install, TheProgramInAWritablePrefixKeepsItsStoreInTheDataFolder)
{
    const QString program = m_prefix + "/bin/blurbwise_scripted";
    ASSERT_TRUE(QFile::copy(BLURBWISE_SCRIPTED_BIN, program));
    QProcessEnvironment env = userEnvironment();
    const QString script = m_dir.path() + "/script";
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("type written from the prefix\nanswer 7\n");
    }
    env.insert("BLURBWISE_PROMPT_SCRIPT", script);
    const QString described = m_dir.path() + "/notes.txt";
    const Ran ran = run(program, {described}, env);
    ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();

    const std::vector<Row> rows = readRows(composeDatabasePath(env.value("XDG_DATA_HOME") + "/blurbwise"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key, described);
    EXPECT_EQ(rows[0].description, "written from the prefix");
    EXPECT_FALSE(QFile::exists(composeDatabasePath(m_prefix + "/bin")));
}
