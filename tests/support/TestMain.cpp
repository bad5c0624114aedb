// The main() of every test program: no test may touch the real home folder, so HOME, the XDG
// folders and BLURBWISE_HOME point into a temporary folder before anything else runs.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    const QString root = home.path();
    const char* folders[][2] = {{"HOME", "home"}, {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_CONFIG_HOME", "home/.config"}, {"XDG_CACHE_HOME", "home/.cache"}, {"XDG_STATE_HOME", "home/.local/state"},
        {"BLURBWISE_HOME", "store"}};
    for (const auto& [variable, sub] : folders) {
        const QString path = root + QLatin1Char('/') + QLatin1String(sub);
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root + QLatin1String("/system-data")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QLatin1String("/system-config")));

    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
