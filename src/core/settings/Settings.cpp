#include "Settings.h"

#include "AppError.h"
#include "platform/XdgFolders.h"

#include <QSettings>

#include <atomic>
#include <cerrno>

namespace bw {

namespace {
const QString MirrorKey = QStringLiteral("Comments/Mirror");
std::atomic<int> g_generation{0};
} // namespace

QString settingsPath()
{
    return xdgConfigHome() + QLatin1String("/blurbwise/blurbwise.conf");
}

bool mirrorCommentsEnabled()
{
    const QSettings settings(settingsPath(), QSettings::IniFormat);
    return settings.value(MirrorKey, true).toBool();
}

void setMirrorCommentsEnabled(bool enabled)
{
    // QSettings writes the file through a temporary and a rename, so a failed write leaves the
    // old file whole.
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(MirrorKey, enabled);
    settings.sync();
    ++g_generation;
    if (settings.status() != QSettings::NoError)
        throw AppError(EACCES, QStringLiteral("Cannot write the settings file %1.").arg(settingsPath()));
}

} // namespace bw

namespace bw {

int settingsGeneration()
{
    return g_generation.load();
}

} // namespace bw

namespace bw {

namespace {

int positiveSetting(const QString& key, int fallback)
{
    const QSettings settings(settingsPath(), QSettings::IniFormat);
    bool ok = false;
    const int value = settings.value(key, fallback).toInt(&ok);
    return ok && value >= 1 ? value : fallback;
}

} // namespace

int revisionsKept()
{
    return positiveSetting(QStringLiteral("History/RevisionsKept"), DefaultRevisionsKept);
}

int deletedDaysKept()
{
    return positiveSetting(QStringLiteral("History/DeletedDaysKept"), DefaultDeletedDaysKept);
}

} // namespace bw
