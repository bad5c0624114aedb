#include "settings/Settings.h"
#include "AppError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
