#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace bw::test {

bool pointHomeInto(const QTemporaryDir& home)
{
    if (!home.isValid())
        return false;
    const QString root = home.path();
    const char* folders[][2]
        = {{"HOME", "home"}, {"XDG_DATA_HOME", "home/.local/share"}, {"XDG_CONFIG_HOME", "home/.config"},
            {"XDG_CACHE_HOME", "home/.cache"}, {"XDG_STATE_HOME", "home/.local/state"}, {"BLURBWISE_HOME", "store"}};
    for (const auto& [variable, sub] : folders) {
        const QString path = root + QLatin1Char('/') + QLatin1String(sub);
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root + QLatin1String("/system-data")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QLatin1String("/system-config")));
    return true;
}

} // namespace bw::test
