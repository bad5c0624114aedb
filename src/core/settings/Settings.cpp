#include "Settings.h"

#include "AppError.h"
#include "SettingsText.h"
#include "platform/FileOps.h"
#include "platform/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

namespace {

const QByteArray MirrorSection = QByteArrayLiteral("Comments");
const QByteArray MirrorKey = QByteArrayLiteral("Mirror");
const QByteArray DescriptIonSection = QByteArrayLiteral("DescriptIon");
const QByteArray KeepCurrentKey = QByteArrayLiteral("KeepCurrent");
// A settings file is a few lines; anything larger is not one.
constexpr qint64 MaxSettingsBytes = 1 << 20;
std::atomic<int> g_generation{0};

AppError cannotWrite(int err, const QString& path, const QString& why)
{
    return AppError(err, QStringLiteral("Cannot write the settings file %1: %2. Nothing was changed.").arg(path, why));
}

// The file that a change of the settings is written to, and what it holds now. The settings file
// itself when it is a regular file or missing; the file a symbolic link points to only when that
// is a regular file of the user running the program, as is the link, and it reads as settings
// (a dotfile kept elsewhere). Never a file reached through someone else's link, a named pipe, a
// device or a folder. Throws AppError, having changed nothing, when there is none.
struct WriteTarget {
    QString path;
    QByteArray content;
};

WriteTarget writeTarget(const QString& settings)
{
    const QByteArray name = QFile::encodeName(settings);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0) {
        if (errno != ENOENT)
            throw cannotWrite(errno, settings, QString::fromLocal8Bit(strerror(errno)));
        return {settings, {}};
    }
    if (!S_ISLNK(st.st_mode))
        return {
            settings, readRegularFileOrThrow(name, MaxSettingsBytes, QStringLiteral("Cannot write the settings file"))};

    const uid_t linkOwner = st.st_uid;
    char resolved[PATH_MAX];
    if (!::realpath(name.constData(), resolved)) {
        const int err = errno;
        throw cannotWrite(err, settings,
            err == ENOENT ? QStringLiteral("it is a symbolic link to %1, which does not exist")
                                .arg(QFile::symLinkTarget(settings))
                          : QString::fromLocal8Bit(strerror(err)));
    }
    const QString target = QFile::decodeName(resolved);
    if (::stat(resolved, &st) != 0)
        throw cannotWrite(errno, settings, QString::fromLocal8Bit(strerror(errno)));
    if (!S_ISREG(st.st_mode))
        throw cannotWrite(
            EINVAL, settings, QStringLiteral("it is a symbolic link to %1, which is not a regular file").arg(target));
    if (linkOwner != ::geteuid() || st.st_uid != ::geteuid())
        throw cannotWrite(EPERM, settings,
            QStringLiteral("it is a symbolic link to %1, and the link or that file belongs to another user")
                .arg(target));
    QByteArray content
        = readRegularFileOrThrow(resolved, MaxSettingsBytes, QStringLiteral("Cannot write the settings file"));
    if (!SettingsText(content).allLinesUnderstood())
        throw cannotWrite(EINVAL, settings,
            QStringLiteral("it is a symbolic link to %1, which does not read as a settings file").arg(target));
    return {target, std::move(content)};
}

} // namespace

QString settingsPath()
{
    return xdgConfigHome() + QLatin1String("/blurbwise/blurbwise.conf");
}

namespace {

// The settings file's text, read again only when the file at its path is another or has changed
// since: a short command asks for several settings, a window for some at every write.
std::optional<QByteArray> settingsContent()
{
    const QByteArray name = QFile::encodeName(settingsPath());
    struct stat st;
    // A named pipe, a folder or a device there gives the defaults, and is never waited on.
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    static std::mutex mutex;
    static struct {
        QByteArray name;
        struct stat st;
        std::optional<QByteArray> content;
    } last;
    const auto same = [&] {
        return last.name == name && last.st.st_dev == st.st_dev && last.st.st_ino == st.st_ino
            && last.st.st_size == st.st_size && last.st.st_mtim.tv_sec == st.st_mtim.tv_sec
            && last.st.st_mtim.tv_nsec == st.st_mtim.tv_nsec && last.st.st_ctim.tv_sec == st.st_ctim.tv_sec
            && last.st.st_ctim.tv_nsec == st.st_ctim.tv_nsec;
    };
    {
        const std::lock_guard lock(mutex);
        if (last.content && same())
            return last.content;
    }
    // What was read is kept with the look taken before it: a change in between is read at the next.
    std::optional<QByteArray> content = readRegularFile(name, MaxSettingsBytes);
    const std::lock_guard lock(mutex);
    last = {name, st, content};
    return content;
}

bool boolSetting(const QByteArray& section, const QByteArray& key)
{
    std::optional<QByteArray> content;
    try {
        content = settingsContent();
    } catch (const AppError&) {
        // No home folder: nothing to read.
    }
    if (!content)
        return true;
    const std::optional<QByteArray> value = SettingsText(*content).value(section, key);
    return !value || settingsBool(*value);
}

// Writes one value into the settings file, keeping every other line as it was.
void writeSetting(const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    const QString settings = settingsPath();
    WriteTarget target = writeTarget(settings);
    SettingsText text(target.content);
    text.setValue(section, key, value);
    if (text.bytes() == target.content)
        return;

    const QString folder = QFileInfo(target.path).absolutePath();
    if (!QDir().mkpath(folder))
        throw cannotWrite(errno ? errno : EACCES, settings, QStringLiteral("its folder cannot be created"));
    // A temporary beside it and a rename: a failure leaves the old file whole, and the file's
    // permissions are kept.
    QSaveFile file(target.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.bytes()) != text.bytes().size())
        throw cannotWrite(errno ? errno : EIO, settings, file.errorString());
    if (!file.commit())
        throw cannotWrite(errno ? errno : EIO, settings, file.errorString());
    // From here the file is changed, and nothing may report otherwise.
    ++g_generation;
}

void setBoolSetting(const QByteArray& section, const QByteArray& key, bool enabled)
{
    writeSetting(section, key, enabled ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

} // namespace

bool mirrorCommentsEnabled()
{
    return boolSetting(MirrorSection, MirrorKey);
}

void setMirrorCommentsEnabled(bool enabled)
{
    setBoolSetting(MirrorSection, MirrorKey, enabled);
}

bool keepDescriptIonCurrent()
{
    return boolSetting(DescriptIonSection, KeepCurrentKey);
}

void setKeepDescriptIonCurrent(bool enabled)
{
    setBoolSetting(DescriptIonSection, KeepCurrentKey, enabled);
}

int settingsGeneration()
{
    return g_generation.load();
}

} // namespace bw

namespace bw {

namespace {

int positiveSetting(const QByteArray& key, int fallback)
{
    std::optional<QByteArray> content;
    try {
        content = settingsContent();
    } catch (const AppError&) {
        // No home folder: nothing to read.
    }
    if (!content)
        return fallback;
    const std::optional<QByteArray> value = SettingsText(*content).value(QByteArrayLiteral("History"), key);
    bool ok = false;
    const int number = value ? value->toInt(&ok) : 0;
    return ok && number >= 1 ? number : fallback;
}

} // namespace

int revisionsKept()
{
    return positiveSetting(QByteArrayLiteral("RevisionsKept"), DefaultRevisionsKept);
}

int deletedDaysKept()
{
    return positiveSetting(QByteArrayLiteral("DeletedDaysKept"), DefaultDeletedDaysKept);
}

void setRevisionsKept(int revisions)
{
    writeSetting(QByteArrayLiteral("History"), QByteArrayLiteral("RevisionsKept"), QByteArray::number(revisions));
}

void setDeletedDaysKept(int days)
{
    writeSetting(QByteArrayLiteral("History"), QByteArrayLiteral("DeletedDaysKept"), QByteArray::number(days));
}

} // namespace bw

namespace bw {

QString syncFolder()
{
    std::optional<QByteArray> content;
    try {
        content = settingsContent();
    } catch (const AppError&) {
        // No home folder: nothing to read.
    }
    if (!content)
        return {};
    const std::optional<QByteArray> value
        = SettingsText(*content).value(QByteArrayLiteral("Sync"), QByteArrayLiteral("Folder"));
    return value ? QFile::decodeName(*value) : QString();
}

void setSyncFolder(const QString& folder)
{
    if (folder.contains(QLatin1Char('\n')) || folder.contains(QLatin1Char('\r')))
        throw cannotWrite(EINVAL, settingsPath(), QStringLiteral("the folder's name holds a line break"));
    writeSetting(QByteArrayLiteral("Sync"), QByteArrayLiteral("Folder"), QFile::encodeName(folder));
}

} // namespace bw
