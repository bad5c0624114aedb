#include "ShellVerbs.h"

#include "DesktopFiles.h"
#include "ReportError.h"
#include "ThunarActions.h"
#include "platform/FileOps.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace bw {

namespace {

std::optional<mode_t> modeOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_mode & 07777;
}

// Far beyond any file of ours or any uca.xml; a larger file at one of our paths is not read.
constexpr qint64 MaxReadSize = 16 * 1024 * 1024;

// Nothing: the file is missing, cannot be read, or is not a regular file (a FIFO there would hang
// every start, a device could be endless).
std::optional<QByteArray> readFile(const QString& path)
{
    return readRegularFile(QFile::encodeName(path), MaxReadSize);
}

// Writes silently, as the menu entries always were: a file that cannot be written stays as it
// was. An unchanged file is not touched, so that its time stays and watchers see no change. A file
// that is there but cannot be read, or that `isOurs` does not own, is left alone.
void writeIfChanged(const QString& path, const QByteArray& content, mode_t mode,
    const std::function<bool(const QByteArray&)>& isOurs = {})
{
    if (const std::optional<mode_t> current = modeOf(path)) {
        const std::optional<QByteArray> found = readFile(path);
        if (!found || (isOurs && !isOurs(*found)))
            return;
        if (*found == content) {
            if (*current != mode)
                ::chmod(QFile::encodeName(path).constData(), mode);
            return;
        }
    }
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return;
    }
    // On the temporary file, so that the file never appears with other rights.
    ::fchmod(file.handle(), mode);
    file.commit();
}

void registerThunarAction(const QString& program)
{
    const QString path = thunarActionsPath();
    const std::optional<mode_t> mode = modeOf(path);
    std::optional<QByteArray> merged;
    if (mode) {
        const std::optional<QByteArray> current = readFile(path);
        if (!current)
            return;
        merged = withThunarAction(*current, thunarAction(program));
    } else {
        // A new user file starts from the system's, as Thunar itself would. Without the system's,
        // Thunar is not installed, and a file of ours would hide the default actions that it
        // brings once it is; a later start after its installation adds ours.
        const QString system
            = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("Thunar/uca.xml"));
        if (system.isEmpty())
            return;
        if (const std::optional<QByteArray> seed = readFile(system))
            merged = withThunarAction(*seed, thunarAction(program));
        if (!merged)
            merged = withThunarAction(emptyThunarActions(), thunarAction(program));
    }
    // A malformed file of the user's is left as it is.
    if (merged)
        writeIfChanged(path, *merged, mode.value_or(0644));
}

void removeThunarAction()
{
    const QString path = thunarActionsPath();
    const std::optional<mode_t> mode = modeOf(path);
    const std::optional<QByteArray> current = mode ? readFile(path) : std::nullopt;
    if (!current)
        return;
    if (const std::optional<QByteArray> kept = withoutThunarAction(*current))
        writeIfChanged(path, *kept, *mode);
}

// /proc/self/exe, not argv[0]: the file managers start the program from any folder.
QString runningProgram()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

// As a launcher checks TryExec: an executable file.
bool isProgram(const QString& path)
{
    struct stat st;
    const QByteArray name = QFile::encodeName(path);
    return ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(name.constData(), X_OK) == 0;
}

} // namespace

void RemoveEntriesOfMissingPrograms()
{
    try {
        const std::vector<DesktopFile> files = desktopFiles(QString());
        const QString applicationEntry = QStringLiteral("/applications/%1.desktop").arg(QLatin1String(DesktopId));
        bool entryRemoved = false;
        for (size_t i = 0; i < files.size(); ++i) {
            const std::optional<QByteArray> found = readFile(files[i].path);
            if (!found || !isOurDesktopFile(files[i], *found))
                continue;
            const std::optional<QString> program = programNamedBy(*found);
            if (!program || program->isEmpty() || isProgram(*program))
                continue;
            // Only the file as a register for that program writes it: an edited one is the user's.
            if (desktopFiles(*program)[i].content != *found)
                continue;
            if (QFile::remove(files[i].path) && files[i].path.endsWith(applicationEntry))
                entryRemoved = true;
        }
        // The icons belong to the application entry; they go with it, when they are ours as written.
        if (entryRemoved) {
            for (const DesktopFile& file : files) {
                if (file.path.contains(QLatin1String("/icons/hicolor/")) && readFile(file.path) == file.content)
                    QFile::remove(file.path);
            }
        }
    } catch (...) {
        ReportError();
    }
}

void RegisterShellVerbs()
{
    try {
        const QString program = runningProgram();
        if (!program.isEmpty())
            RegisterShellVerbs(program);
    } catch (...) {
        ReportError();
    }
}

void RegisterShellVerbs(const QString& program)
{
    try {
        for (const DesktopFile& file : desktopFiles(program)) {
            writeIfChanged(file.path, file.content, file.mode,
                [&file](const QByteArray& found) { return isOurDesktopFile(file, found); });
        }
        registerThunarAction(program);
    } catch (...) {
        ReportError();
    }
}

void UninstallShellVerbs()
{
    try {
        const QString title = applicationTitle();
        const int answer = Prompter::current().msgBox(
            QStringLiteral("Are you sure you want to uninstall %1.\r\r"
                           "To reinstall this program just run the application again.\r\r"
                           "NOTE:  If you would like to REINSTALL this program, because you may have moved the "
                           "program to a different directory, simply run the application from it's new directory, "
                           "without uninstalling.")
                .arg(title),
            Prompter::YesNo | Prompter::IconExclamation, QStringLiteral("CONFIRM UNINSTALL!"));
        if (answer != Prompter::Yes)
            return;
        // Results are not examined: what is not there, or cannot be removed, is passed over.
        for (const DesktopFile& file : desktopFiles(QString())) {
            if (const std::optional<QByteArray> found = readFile(file.path); found && isOurDesktopFile(file, *found))
                QFile::remove(file.path);
        }
        removeThunarAction();
        Prompter::current().msgBox(QStringLiteral("Uninstall successful!"), Prompter::OkOnly, title);
    } catch (...) {
        ReportError();
    }
}

} // namespace bw
