// The program as `cmake --install build --prefix PREFIX` lays it out: exactly the files a Linux
// desktop expects, each passing the checker its readers trust, and a program that, started from
// the prefix, finds its readme there and keeps the store in the user's data folder.
#include "shell/DesktopFiles.h"
#include "store/Store.h"
#include "support/StoreFixture.h"

#include "Harness.h"
#include "PrivateBus.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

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
        const Ran ran = run(BLURBWISE_CMAKE,
            {"-DBUILD_DIR=" BLURBWISE_BUILD_DIR, "-DCMAKE_INSTALL_PREFIX=" + m_prefix, "-P",
                BLURBWISE_SOURCE_DIR "/tests/e2e/install-tree.cmake"});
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
        "bin/blurbwise-service",
        "share/applications/org.blurbwise.Blurbwise.desktop",
        "share/blurbwise/readme.txt",
        "share/dbus-1/services/org.blurbwise.Notes.service",
        "share/gnome-shell/search-providers/org.blurbwise.Blurbwise.search-provider.ini",
        "share/icons/hicolor/128x128/apps/org.blurbwise.Blurbwise.png",
        "share/icons/hicolor/16x16/apps/org.blurbwise.Blurbwise.png",
        "share/icons/hicolor/32x32/apps/org.blurbwise.Blurbwise.png",
        "share/icons/hicolor/48x48/apps/org.blurbwise.Blurbwise.png",
        "share/icons/hicolor/64x64/apps/org.blurbwise.Blurbwise.png",
        "share/icons/hicolor/scalable/apps/org.blurbwise.Blurbwise.svg",
        "share/krunner/dbusplugins/org.blurbwise.Notes.desktop",
        "share/man/man1/blurbwise.1",
        "share/man/man1/blurbwise-service.1",
        "share/metainfo/org.blurbwise.Blurbwise.metainfo.xml",
    };
    if (BLURBWISE_WITH_BLURB)
        expected << "bin/blurb"
                 << "share/bash-completion/completions/blurb"
                 << "share/man/man1/blurb.1";
    expected.sort();
    EXPECT_EQ(filesBelow(m_prefix).join('\n').toStdString(), expected.join('\n').toStdString());

    for (const QString& file : expected) {
        SCOPED_TRACE(file.toStdString());
        const QFile::Permissions mode = QFile::permissions(m_prefix + "/" + file);
        EXPECT_EQ(bool(mode & QFile::ExeOther), file.startsWith("bin/"));
        EXPECT_TRUE(mode & QFile::ReadOther);
    }

    // What the AppStream data says the package provides is what it installs.
    QFile metainfo(m_prefix + "/share/metainfo/org.blurbwise.Blurbwise.metainfo.xml");
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    QStringList provided;
    for (QXmlStreamReader xml(&metainfo); !xml.atEnd();)
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("binary"))
            provided << "bin/" + xml.readElementText();
    EXPECT_FALSE(provided.isEmpty());
    for (const QString& binary : provided)
        EXPECT_TRUE(expected.contains(binary)) << binary.toStdString();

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

// The session bus reads the installed service file from <prefix>/share/dbus-1/services (under
// ~/.local, that is a folder it searches by itself) and starts the installed service by it.
TEST_F(Install, TheBusStartsTheInstalledServiceByItsFile)
{
    EXPECT_EQ(fileBytes(m_prefix + "/share/dbus-1/services/org.blurbwise.Notes.service").toStdString(),
        "[D-BUS Service]\nName=org.blurbwise.Notes\nExec='" + m_prefix.toStdString() + "/bin/blurbwise-service'\n");
    const QString storeFolder = m_dir.path() + "/store";
    QDir().mkpath(storeFolder);
    makeStore(storeFolder, {{"/a/b.txt", "installed", "2024-01-02 00:00:00"}});
    qputenv("BLURBWISE_HOME", QFile::encodeName(storeFolder));
    QDir().mkpath(m_dir.path() + "/bus");
    PrivateBus bus(m_dir.path() + "/bus", {m_prefix + "/share/dbus-1/services"});
    const GdbusRun run
        = bus.call("org.blurbwise.Notes", "/org/blurbwise/Notes", "org.blurbwise.Notes1.Lookup", {"['/a/b.txt']"});
    EXPECT_EQ(run.out.toStdString(), "(['installed'],)") << run.err.toStdString();

    // GNOME Shell and KRunner find the service by what these files name.
    QSettings provider(m_prefix + "/share/gnome-shell/search-providers/org.blurbwise.Blurbwise.search-provider.ini",
        QSettings::IniFormat);
    provider.beginGroup("Shell Search Provider");
    EXPECT_EQ(provider.value("DesktopId").toString(), QString(DesktopId) + ".desktop");
    EXPECT_EQ(provider.value("Version").toString(), "2");
    const GdbusRun shell = bus.call(provider.value("BusName").toString(), provider.value("ObjectPath").toString(),
        "org.gnome.Shell.SearchProvider2.GetInitialResultSet", {"['installed']"});
    EXPECT_EQ(shell.out.toStdString(), "(['/a/b.txt'],)") << shell.err.toStdString();
    QSettings runner(m_prefix + "/share/krunner/dbusplugins/org.blurbwise.Notes.desktop", QSettings::IniFormat);
    runner.beginGroup("Desktop Entry");
    EXPECT_EQ(runner.value("X-Plasma-API").toString(), "DBus");
    const GdbusRun plasma = bus.call(runner.value("X-Plasma-DBusRunner-Service").toString(),
        runner.value("X-Plasma-DBusRunner-Path").toString(), "org.kde.krunner1.Match", {"b.txt"});
    EXPECT_NE(plasma.out.indexOf("'subtext': <'installed'>"), -1) << plasma.out.toStdString();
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
        {"blurbwise.1 through man", "man", {"--warnings=w", "-l", man + "blurbwise.1"}, false},
        {"blurb.1 through man", "man", {"--warnings=w", "-l", man + "blurb.1"}, false},
        {"blurbwise.1 through groff", "groff", {"-ww", "-man", "-Tutf8", "-z", man + "blurbwise.1"}, true},
        {"blurb.1 through groff", "groff", {"-ww", "-man", "-Tutf8", "-z", man + "blurb.1"}, true},
        {"blurbwise-service.1 through man", "man", {"--warnings=w", "-l", man + "blurbwise-service.1"}, false},
        {"blurbwise-service.1 through groff", "groff", {"-ww", "-man", "-Tutf8", "-z", man + "blurbwise-service.1"},
            true},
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

    // The AppStream data, strictly, by AppStream 0.16 (Debian 12) and 1.0 (Debian 13). The tree
    // form also checks that the launchable names an installed entry. Any issue fails but these.
    const QStringList tolerated{
        // There is no public home page yet, and an invented address would be worse than none.
        "url-homepage-missing",
        // AppStream before 1.0 does not know <developer>, which replaced <developer_name>, deprecated in 1.0.
        "unknown-tag developer",
    };
    SCOPED_TRACE("the AppStream data");
    const Ran ran = run("appstreamcli", {"validate-tree", "--no-net", "--strict", m_prefix}, env);
    EXPECT_EQ(ran.err.toStdString(), "");
    EXPECT_TRUE(ran.out.contains("Validation")) << ran.out.toStdString();
    static const QRegularExpression issueLine(QStringLiteral("^\\s+[EWI]: \\S+: (.+)$"));
    QStringList issues;
    for (const QString& line : ran.out.split('\n')) {
        const QRegularExpressionMatch issue = issueLine.match(line);
        if (issue.hasMatch() && !tolerated.contains(issue.captured(1).trimmed()))
            issues << line;
    }
    EXPECT_EQ(issues.join('\n').toStdString(), "") << ran.out.toStdString();
    EXPECT_TRUE(ran.exitCode == 0 || ran.exitCode == 3) << ran.out.toStdString();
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

    // blurb, installed beside it, finds the same store.
    if (BLURBWISE_WITH_BLURB) {
        const Ran where = run(m_prefix + "/bin/blurb", {"where"}, env);
        EXPECT_EQ(where.out.toStdString(),
            composeDatabasePath(env.value("XDG_DATA_HOME") + "/blurbwise").toStdString() + "\n");
        const Ran get = run(m_prefix + "/bin/blurb", {"get", described}, env);
        EXPECT_EQ(get.out.toStdString(), "written from the prefix\n") << get.err.toStdString();
    }
}

// scripts/install takes a store that runs from the build tree left in build/bin to the data
// folder. A store must arrive whole with its journal, and never land where a store or a stray
// journal already lies.
TEST(MoveStore, TakesTheStoreAndItsJournalOnlyWhereNoStoreIs)
{
    enum Holds { Nothing = 0, Store = 1, Journal = 2 };
    struct Case {
        const char* name;
        int from;
        int to;
        bool holdOpen;
        int exitCode;
        const char* said;
        bool moved;
    } cases[] = {
        {"the store moves with its journal", Store | Journal, Nothing, false, 0, "Moved your descriptions", true},
        {"a store without a journal moves alone", Store, Nothing, false, 0, "Moved your descriptions", true},
        {"a store there already is kept, and so is the old one", Store | Journal, Store, false, 0, "Left ", false},
        {"a stray journal there is set aside before the store arrives", Store, Journal, false, 0, "Set aside ", true},
        {"nothing to move says nothing", Nothing, Nothing, false, 0, "", false},
        {"a store that a program holds open stays", Store | Journal, Nothing, true, 1, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString from = dir.path() + "/build/bin";
        const QString to = dir.path() + "/data/blurbwise";
        QDir().mkpath(from);
        auto write = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        const QString fromStore = composeDatabasePath(from);
        const QString toStore = composeDatabasePath(to);
        if (c.from & Store)
            write(fromStore, "the store of the build tree");
        if (c.from & Journal)
            write(fromStore + "-journal", "its journal");
        if (c.to) {
            QDir().mkpath(to);
        }
        if (c.to & Store)
            write(toStore, "the store of the data folder");
        if (c.to & Journal)
            write(toStore + "-journal", "a journal whose store is gone");

        QProcess holder;
        if (c.holdOpen) {
            holder.start("sh", {"-c", "exec 3<\"$0\"; echo open; exec sleep 60", fromStore});
            ASSERT_TRUE(holder.waitForReadyRead(30000));
        }
        const Ran ran = run(QString(BLURBWISE_SOURCE_DIR) + "/scripts/move-store", {from, to});
        holder.kill();
        holder.waitForFinished();

        EXPECT_EQ(ran.exitCode, c.exitCode) << ran.err.toStdString();
        EXPECT_EQ(ran.out.toStdString().rfind(c.said, 0), 0u) << ran.out.toStdString();
        if (c.moved) {
            EXPECT_EQ(fileBytes(toStore), "the store of the build tree");
            EXPECT_EQ(fileBytes(toStore + "-journal"), c.from & Journal ? "its journal" : "");
            EXPECT_EQ(QFile::exists(toStore + "-journal"), bool(c.from & Journal));
            EXPECT_EQ(QDir(from).entryList(QDir::Files | QDir::Hidden), QStringList()) << "the old copies are gone";
        } else {
            EXPECT_EQ(fileBytes(fromStore), c.from & Store ? "the store of the build tree" : "");
            EXPECT_EQ(fileBytes(fromStore + "-journal"), c.from & Journal ? "its journal" : "");
            EXPECT_EQ(fileBytes(toStore), c.to & Store ? "the store of the data folder" : "");
        }
        const QStringList aside = QDir(to).entryList({"Blurbase.mdb-journal.orphaned-*"}, QDir::Files);
        EXPECT_EQ(aside.size(), c.to & Journal ? 1 : 0);
        if (!aside.isEmpty()) {
            EXPECT_EQ(fileBytes(to + "/" + aside.first()), "a journal whose store is gone");
        }
        EXPECT_EQ(QDir(to).entryList({".*moving"}, QDir::Files | QDir::Hidden), QStringList()) << "no half copy";
    }
}
