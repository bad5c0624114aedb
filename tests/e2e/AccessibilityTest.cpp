#include "Harness.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

// Runs tests/e2e/atspi/read_windows.py with these arguments after the script, on its own X server
// and D-Bus session, with the home in dir and the store's three descriptions; what the script
// found wrong is the failure's message.
// wrapper: what runs the D-Bus session (its X server, by default; "env" for none).
void readWindows(const QTemporaryDir& dir, const QStringList& arguments, const QProcessEnvironment& extra = {},
    const QStringList& wrapper = {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"})
{
    const QString home = dir.path() + "/home";
    QDir().mkpath(home + "/store");
    makeStore(home + "/store",
        {{dir.path() + "/a.txt", "one", "2021-04-01 00:00:00"}, {dir.path() + "/b.txt", "two", "2019-08-01 00:00:00"},
            {dir.path() + "/c.txt", "three", "2020-04-01 00:00:00"}});

    QProcess reader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("BLURBWISE_HOME", home + "/store");
    // The bus launcher reads its settings schema from the system folders, which the tests' own
    // environment leaves out.
    env.insert("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.remove("AT_SPI_BUS_ADDRESS");
    for (const QString& name : extra.keys()) {
        if (extra.value(name).isEmpty())
            env.remove(name);
        else
            env.insert(name, extra.value(name));
    }
    reader.setProcessEnvironment(env);
    reader.setProcessChannelMode(QProcess::MergedChannels);
    reader.start(wrapper.value(0, "dbus-run-session"),
        wrapper.mid(1)
            + QStringList{"dbus-run-session", "--", "/usr/bin/python3",
                BLURBWISE_SOURCE_DIR "/tests/e2e/atspi/read_windows.py"}
            + arguments);
    ASSERT_TRUE(reader.waitForStarted(10'000)) << reader.errorString().toStdString();
    const bool ended = reader.waitForFinished(180'000);
    if (!ended)
        reader.kill();
    const QString output = QString::fromUtf8(reader.readAll());
    // The session's own chatter (the bus starting its services) is left out of the message.
    QStringList checks;
    for (const QString& line : output.split('\n'))
        if (!line.startsWith("dbus-daemon") && !line.contains("SpiRegistry") && !line.trimmed().isEmpty())
            checks << line;
    ASSERT_TRUE(ended) << checks.join('\n').toStdString();
    EXPECT_EQ(reader.exitCode(), 0) << checks.join('\n').toStdString();
    EXPECT_TRUE(checks.contains("every window read as expected")) << checks.join('\n').toStdString();
}

// What a screen reader was told was wrong: the main windows read as "filler", the drive list was
// named by its value, the options picture had no Press action and its popup no name, the column
// headers told nothing of their order and could not be reached, and a new count in the caption
// (after a search or an import) went unsaid. The program runs on its own X server and D-Bus session, as a user's
// desktop runs it, and a script reads its windows through AT-SPI the way Orca does (one line per failed check).
TEST(Accessibility, AScreenReaderFindsRolesNamesStatesAndAnnouncements)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.path() + "/home");
    QFile csv(dir.path() + "/home/import.csv");
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("\"" + QFile::encodeName(dir.path()) + "/d.txt\",\"four\",\"2024-03-25 10:00:00\"\r\n\""
        + QFile::encodeName(dir.path()) + "/e.txt\",\"five\",\"2024-03-26 10:00:00\"\r\n");
    csv.close();
    readWindows(dir, {QFile::decodeName(qgetenv("BLURBWISE_BIN"))});
}

// The end of a finder search was never heard in the suite: a search of the machine's drives takes
// too long for it. The test program's drive list is one small fixture folder; Find Now pressed
// through AT-SPI walks it, and the end of the search is told on the status line with its count,
// for a search that finds everything and for one that finds nothing.
TEST(Accessibility, AScreenReaderHearsAFinderSearchEnd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString drive = dir.path() + "/drive";
    for (int folder = 0; folder < 40; ++folder) {
        const QString at = QStringLiteral("%1/f%2").arg(drive).arg(folder);
        ASSERT_TRUE(QDir().mkpath(at));
        for (int file = 0; file < 50; ++file) {
            QFile f(QStringLiteral("%1/%2.txt").arg(at).arg(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    QProcessEnvironment extra;
    extra.insert("BLURBWISE_DRIVE", drive);
    extra.insert("BLURBWISE_PROMPT_LOG", dir.path() + "/boxes.log");
    readWindows(dir, {"--finder", "2040", BLURBWISE_SCRIPTED_BIN}, extra);
}

// The program had been seen under Wayland only by hand. A private weston (its headless output and
// its own runtime folder) runs it as a Wayland client, read through AT-SPI: the browser comes up,
// the options popup opens within the output and About opens as a dialog of a fixed size. (That
// weston's own frame still offers a maximise button for it is Qt's client-side decoration, which
// Qt 6.4 draws whatever the window asks.) Skipped where weston or Qt's Wayland platform is missing.
TEST(Accessibility, UnderWestonTheBrowserItsOptionsAndAboutComeUp)
{
    const QString platform = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/libqwayland-generic.so";
    if (QStandardPaths::findExecutable("weston").isEmpty() || !QFile::exists(platform))
        GTEST_SKIP() << "weston or Qt's Wayland platform (qt6-wayland) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString runtime = dir.path() + "/weston";
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess weston;
    QProcessEnvironment westonEnv = QProcessEnvironment::systemEnvironment();
    westonEnv.insert("XDG_RUNTIME_DIR", runtime);
    westonEnv.remove("DISPLAY");
    westonEnv.remove("WAYLAND_DISPLAY");
    weston.setProcessEnvironment(westonEnv);
    weston.setProcessChannelMode(QProcess::MergedChannels);
    weston.start("weston",
        {"--backend=headless-backend.so", "--socket=bw-test", "--width=1024", "--height=768", "--idle-time=0"});
    ASSERT_TRUE(weston.waitForStarted(10'000)) << weston.errorString().toStdString();
    for (int i = 0; i < 200 && !QFile::exists(runtime + "/bw-test") && weston.state() == QProcess::Running; ++i)
        weston.waitForFinished(50);
    if (QFile::exists(runtime + "/bw-test")) {
        QProcessEnvironment extra;
        extra.insert("XDG_RUNTIME_DIR", runtime);
        extra.insert("WAYLAND_DISPLAY", "bw-test");
        extra.insert("QT_QPA_PLATFORM", "wayland");
        extra.insert("DISPLAY", "");
        readWindows(dir, {"--wayland", "1024x768", QFile::decodeName(qgetenv("BLURBWISE_BIN"))}, extra, {"env"});
    } else {
        ADD_FAILURE() << "weston did not start: " << weston.readAll().toStdString();
    }
    weston.terminate();
    if (!weston.waitForFinished(10'000))
        weston.kill();
}

} // namespace
