#include "settings/Settings.h"
#include "AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace bw;

namespace {
// Points XDG_CONFIG_HOME into a folder of the test's own for its lifetime, then restores it as it
// was: an unset variable stays unset, since an empty one means something else to a reader.
class ConfigHome {
public:
    explicit ConfigHome(const QString& path)
        : m_wasSet(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
        , m_saved(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path));
    }
    ~ConfigHome()
    {
        if (m_wasSet)
            qputenv("XDG_CONFIG_HOME", m_saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

private:
    bool m_wasSet;
    QByteArray m_saved;
};
} // namespace

TEST(SettingsTest, MirrorIsOnUntilTurnedOffAndTheFileSaysSo)
{
    QTemporaryDir dir;
    ConfigHome home(dir.filePath("config"));
    EXPECT_EQ(settingsPath(), dir.filePath("config/blurbwise/blurbwise.conf"));
    EXPECT_TRUE(mirrorCommentsEnabled());
    setMirrorCommentsEnabled(false);
    EXPECT_FALSE(mirrorCommentsEnabled());
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Mirror=false"));
    setMirrorCommentsEnabled(true);
    EXPECT_TRUE(mirrorCommentsEnabled());
}

TEST(SettingsTest, AnUnwritableSettingsFileIsAnError)
{
    QTemporaryDir dir;
    // A file where the folder should be: no one, root included, can create the settings there.
    QFile(dir.filePath("config")).open(QIODevice::WriteOnly);
    ConfigHome home(dir.filePath("config"));
    try {
        setMirrorCommentsEnabled(false);
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.text.contains(settingsPath())) << e.text.toStdString();
    }
    EXPECT_TRUE(mirrorCommentsEnabled());
}

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Runs `body` in a child process under an alarm: a call that blocks for ever fails the test
// instead of stopping it. The child's exit status is returned, 128 + the signal when killed.
int inChildWithAlarm(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// blurb config mirror off wrote through a symbolic link (as root it replaced a system file), then
// reported "Cannot write the settings file (error 13)" although it had written; a line that did not
// parse was dropped with the same false error. Only the settings file is written, or the settings
// file that the user's own link points to; every line is kept; an error means nothing changed.
TEST(SettingsTest, WritesOnlyASettingsFileAndKeepsEveryLine)
{
    struct Case {
        const char* name;
        // What lies at the settings path: "file", "link" (to `elsewhere`), "dangling link".
        const char* at;
        QByteArray content;
        bool written;
        QByteArray after;
    } cases[] = {
        {"a line that does not parse is kept", "file", "[General]\nthis is not a setting\nfoo = bar\n", true,
            "[General]\nthis is not a setting\nfoo = bar\n\n[Comments]\nMirror=false\n"},
        {"only the value changes, line ends kept", "file", "; mine\r\n[Comments]\r\nMirror = true\r\nOther=1\r\n", true,
            "; mine\r\n[Comments]\r\nMirror = false\r\nOther=1\r\n"},
        {"a dotfile kept elsewhere is written through its link", "link", "[Comments]\nMirror=true\n", true,
            "[Comments]\nMirror=false\n"},
        {"a link to a file that is not a settings file", "link", "root:x:0:0:root:/root:/bin/bash\n", false,
            "root:x:0:0:root:/root:/bin/bash\n"},
        {"a link to nothing", "dangling link", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ConfigHome home(dir.filePath("config"));
        const QString settings = settingsPath();
        const QString elsewhere = dir.filePath("dotfiles/blurbwise.conf");
        QDir().mkpath(QFileInfo(settings).absolutePath());
        if (QByteArray(c.at) == "file") {
            writeBytes(settings, c.content);
        } else {
            if (QByteArray(c.at) == "link")
                writeBytes(elsewhere, c.content);
            ASSERT_TRUE(QFile::link(elsewhere, settings));
        }
        const int generation = settingsGeneration();
        bool threw = false;
        try {
            setMirrorCommentsEnabled(false);
        } catch (const AppError& e) {
            threw = true;
            EXPECT_TRUE(e.text.contains(settings)) << e.text.toStdString();
            EXPECT_TRUE(e.text.contains("Nothing was changed")) << e.text.toStdString();
        }
        EXPECT_EQ(threw, !c.written);
        EXPECT_EQ(settingsGeneration() != generation, c.written);
        if (QByteArray(c.at) == "file") {
            EXPECT_EQ(bytesOf(settings), c.after);
        } else {
            EXPECT_EQ(QFileInfo(settings).symLinkTarget(), elsewhere) << "the link itself was replaced";
            if (QByteArray(c.at) == "link")
                EXPECT_EQ(bytesOf(elsewhere), c.after);
            else
                EXPECT_FALSE(QFileInfo::exists(elsewhere));
        }
        EXPECT_EQ(mirrorCommentsEnabled(), !c.written);
    }
}

// Root running blurb with another user's HOME: that user's link to a file of root's must not be
// written through.
TEST(SettingsTest, AnotherUsersLinkIsNotWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs root";
    QTemporaryDir dir;
    ConfigHome home(dir.filePath("config"));
    const QString target = dir.filePath("system.conf");
    writeBytes(target, "[Comments]\nMirror=true\n");
    QDir().mkpath(QFileInfo(settingsPath()).absolutePath());
    ASSERT_TRUE(QFile::link(target, settingsPath()));
    ASSERT_EQ(::lchown(QFile::encodeName(settingsPath()).constData(), 65534, 65534), 0);
    EXPECT_THROW(setMirrorCommentsEnabled(false), AppError);
    EXPECT_EQ(bytesOf(target), "[Comments]\nMirror=true\n");
}

// A named pipe at the settings file blocked every write for ever, and a read as well.
TEST(SettingsTest, ANamedPipeNeverBlocks)
{
    QTemporaryDir dir;
    ConfigHome home(dir.filePath("config"));
    QDir().mkpath(QFileInfo(settingsPath()).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(settingsPath()).constData(), 0600), 0);
    EXPECT_EQ(inChildWithAlarm([] { return mirrorCommentsEnabled() ? 0 : 1; }), 0) << "128+14: the read blocked";
    EXPECT_EQ(inChildWithAlarm([] {
        try {
            setMirrorCommentsEnabled(false);
        } catch (const AppError& e) {
            return e.text.contains("named pipe") ? 0 : 2;
        }
        return 3;
    }),
        0)
        << "128+14: the write blocked; 2: another error; 3: no error";
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(settingsPath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
