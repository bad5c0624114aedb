// blurbwise_scripted: the program as the fault tests run it. A test-only build, never installed:
// main() is the real program's, with the same Main(), store and dialogs' logic, except that
// the boxes are answered from a script file instead of by a person, because a child process of a
// test has nobody to click. The shipped executable has no such seam.
//
//   BLURBWISE_PROMPT_SCRIPT  a file of answers, one a line, used in order:
//                            "answer N" for a message box (Prompter::Answer), "type TEXT" for an
//                            input box (no text after "type ": Cancel)
//   BLURBWISE_PROMPT_LOG     every box shown is appended here as a line:
//                            "msgBox<TAB>title<TAB>text" or
//                            "inputBox<TAB>title<TAB>prompt<TAB>default text",
//                            with "\r" and "\n" written as the two characters \r and \n;
//                            a box the script has no answer for adds a line "unexpected"
//   BLURBWISE_DRIVE          a folder: the finder's drive list is that folder alone, as a hard
//                            drive, so that a search walks it instead of the machine's drives
//   BLURBWISE_FREEZE_AT_WRITE=N
//                            after the Nth write into the store file itself (not its journal),
//                            print "frozen" on stdout and stop for good, so that a test can
//                            kill -9 the process with the store half written, at a known point
//
//   blurbwise_scripted ARGUMENTS...     the program's own start (describe, browse, uninstall)
//   blurbwise_scripted --browse-once    the browse mode's start (store, browser, what it says), then
//                                       ends instead of waiting for the browser to be closed
//   blurbwise_scripted --compact        opens the store and compacts it, as the options menu does
//   blurbwise_scripted --import FILE    opens the store and imports the CSV file into it, printing
//                                       "committed N" on stdout as each batch is committed (N the
//                                       records so far)
//   blurbwise_scripted --relink OLD NEW opens the store and re-keys a moved file or folder with
//                                       everything below it, the write that applying a relink
//                                       makes (the paths need not exist)
//   blurbwise_scripted --readme         the browser's Readme entry, opened through the desktop
//   blurbwise_scripted --close-during-search FOLDER
//                                       opens the store and the browser, lets the finder search
//                                       FOLDER (its one drive) for every name, and closes the
//                                       browser from the walk's own events once the search runs;
//                                       prints "closing", then "hidden" when no window shows any
//                                       more, and at the exit "ended during a search" if the
//                                       finder's run was still on the stack
//
// Dates are read and written in US English, as in the test programs, whatever the machine's locale.
#include "DesktopShellOpener.h"
#include "ReportError.h"
#include "browser/frmFind.h"
#include "exchange/CsvImport.h"
#include "finder/frmFindFiles.h"
#include "flows/CompactStore.h"
#include "platform/Prompter.h"
#include "qt/Application.h"
#include "qt/QtWaitCursor.h"
#include "search/DriveList.h"
#include "startup/Main.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Store.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace {

class FilePrompter final : public bw::Prompter {
public:
    FilePrompter()
    {
        QFile script(qEnvironmentVariable("BLURBWISE_PROMPT_SCRIPT"));
        if (script.open(QIODevice::ReadOnly))
            m_script = QString::fromUtf8(script.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        m_log.setFileName(qEnvironmentVariable("BLURBWISE_PROMPT_LOG"));
        if (!m_log.fileName().isEmpty())
            m_log.open(QIODevice::Append);
    }

    int msgBox(const QString& text, int flags, const QString& title) override
    {
        log(QStringLiteral("msgBox"), title, text);
        const QString line = next(QStringLiteral("answer "));
        if (!line.isNull())
            return line.toInt();
        // What closing the box would give.
        const int buttons = flags & ButtonMask;
        return buttons == OkCancel || buttons == YesNoCancel ? Cancel : buttons == YesNo ? No : Ok;
    }

    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override
    {
        log(QStringLiteral("inputBox"), title, prompt + QLatin1Char('\t') + defaultText);
        const QString line = next(QStringLiteral("type "));
        return line.isNull() ? QString() : line;
    }

private:
    QString next(const QString& kind)
    {
        if (m_next < m_script.size() && m_script[m_next].startsWith(kind))
            return m_script[m_next++].mid(kind.size());
        m_log.write("unexpected\n");
        m_log.flush();
        return QString();
    }

    void log(const QString& kind, const QString& title, const QString& text)
    {
        auto flat = [](QString s) {
            return s.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
        };
        m_log.write(
            (kind + QLatin1Char('\t') + flat(title) + QLatin1Char('\t') + flat(text) + QLatin1Char('\n')).toUtf8());
        m_log.flush();
    }

    QStringList m_script;
    qsizetype m_next = 0;
    QFile m_log;
};

class OneFolderDrive final : public bw::DriveSource {
public:
    explicit OneFolderDrive(const QString& folder)
    {
        m_list.entries.push_back({folder + QStringLiteral(" [test]"), QFile::encodeName(folder), true});
        m_list.homeIndex = 0;
    }
    bw::DriveList driveList() override { return m_list; }

private:
    bw::DriveList m_list;
};

// The write counting of BLURBWISE_FREEZE_AT_WRITE, through the unix VFS's replaceable system
// calls, so that SQLite itself is unchanged.
long freezeAt = 0;
long storeWrites = 0;
sqlite3_syscall_ptr realPwrite = nullptr;
sqlite3_syscall_ptr realPwrite64 = nullptr;
sqlite3_syscall_ptr realWrite = nullptr;

bool isStoreFile(int fd)
{
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = 0;
    const std::string path(target);
    const std::string name = std::string("/") + bw::StoreFileName;
    return path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0;
}

void afterWrite(int fd)
{
    if (freezeAt <= 0 || !isStoreFile(fd) || ++storeWrites < freezeAt)
        return;
    std::fputs("frozen\n", stdout);
    std::fflush(stdout);
    for (;;)
        ::pause();
}

ssize_t countedPwrite(int fd, const void* buf, size_t n, off_t at)
{
    const ssize_t r = reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(realPwrite)(fd, buf, n, at);
    afterWrite(fd);
    return r;
}

ssize_t countedPwrite64(int fd, const void* buf, size_t n, off64_t at)
{
    const ssize_t r = reinterpret_cast<ssize_t (*)(int, const void*, size_t, off64_t)>(realPwrite64)(fd, buf, n, at);
    afterWrite(fd);
    return r;
}

ssize_t countedWrite(int fd, const void* buf, size_t n)
{
    const ssize_t r = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(realWrite)(fd, buf, n);
    afterWrite(fd);
    return r;
}

void installWriteCounter()
{
    freezeAt = qEnvironmentVariableIntValue("BLURBWISE_FREEZE_AT_WRITE");
    if (freezeAt <= 0)
        return;
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    realPwrite = vfs->xGetSystemCall(vfs, "pwrite");
    realPwrite64 = vfs->xGetSystemCall(vfs, "pwrite64");
    realWrite = vfs->xGetSystemCall(vfs, "write");
    vfs->xSetSystemCall(vfs, "pwrite", reinterpret_cast<sqlite3_syscall_ptr>(countedPwrite));
    vfs->xSetSystemCall(vfs, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(countedPwrite64));
    vfs->xSetSystemCall(vfs, "write", reinterpret_cast<sqlite3_syscall_ptr>(countedWrite));
}

// The finder's one drive, for --close-during-search.
class FolderAsDrive final : public bw::DriveSource {
public:
    explicit FolderAsDrive(const QString& folder)
    {
        m_list.entries.push_back({folder, QFile::encodeName(folder), true});
        m_list.homeIndex = 0;
    }
    bw::DriveList driveList() override { return m_list; }

private:
    bw::DriveList m_list;
};

void sayIfEndedDuringASearch()
{
    if (bw::finderRunState().running)
        std::fputs("ended during a search\n", stdout);
}

int closeDuringSearch(QApplication& app, const QString& folder)
{
    FolderAsDrive drive(folder);
    bw::DriveSource::install(&drive);
    bw::DatabasePath = bw::composeDatabasePath(bw::storeFolder(QCoreApplication::applicationDirPath()));
    bw::OpenStore();
    auto* browser = new bw::frmFind;
    browser->Form_Load();
    browser->mnuOptionsFind->trigger();
    bw::frmFindFiles* finder = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<bw::frmFindFiles*>(w))
            finder = f;
    if (!finder) {
        std::fputs("no finder\n", stdout);
        return 1;
    }
    std::atexit(sayIfEndedDuringASearch);
    finder->txtName->setText(QStringLiteral("*"));
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!bw::finderRunState().running)
            return;
        closer.stop();
        std::fputs("closing\n", stdout);
        std::fflush(stdout);
        browser->close();
        bool shown = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            shown = shown || (w->isWindow() && w->isVisible());
        std::fputs(shown ? "still shown\n" : "hidden\n", stdout);
        std::fflush(stdout);
    });
    closer.start();
    QTimer::singleShot(0, finder->cmdFind, &QPushButton::click);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    installWriteCounter();
    bw::Application app(argc, argv);
    FilePrompter prompter;
    bw::Prompter::install(&prompter);
    bw::QtWaitCursor waitCursor;
    bw::WaitCursor::install(&waitCursor);

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    std::optional<OneFolderDrive> drive;
    if (const QString folder = qEnvironmentVariable("BLURBWISE_DRIVE"); !folder.isEmpty()) {
        drive.emplace(folder);
        bw::DriveSource::install(&*drive);
    }

    const QStringList arguments = QCoreApplication::arguments();
    const QString command = arguments.value(1);
    if (command == QLatin1String("--readme")) {
        bw::DesktopShellOpener opener;
        bw::ShellOpener::install(&opener);
        bw::frmFind browser;
        browser.mnuOptionsReadme_Click();
        bw::ShellOpener::reset();
        return 0;
    }
    if (command == QLatin1String("--compact") || command == QLatin1String("--import")
        || command == QLatin1String("--relink")) {
        try {
            bw::DatabasePath = bw::composeDatabasePath(bw::storeFolder(QCoreApplication::applicationDirPath()));
            bw::OpenStore();
            if (command == QLatin1String("--compact")) {
                bw::CompactStore();
            } else if (command == QLatin1String("--relink")) {
                bw::rekeyPath(*bw::dbDescriptions, arguments.value(2), arguments.value(3));
            } else {
                qsizetype total = 0;
                bw::importDescriptions(arguments.value(2), [&](const std::vector<bw::ImportedDescription>& batch) {
                    total += qsizetype(batch.size());
                    std::printf("committed %lld\n", static_cast<long long>(total));
                    std::fflush(stdout);
                });
            }
            bw::CloseStore();
            return 0;
        } catch (...) {
            bw::ReportError();
            return 1;
        }
    }
    if (command == QLatin1String("--close-during-search"))
        return closeDuringSearch(app, arguments.value(2));
    if (command == QLatin1String("--browse-once"))
        return bw::Main(1, argv).exitCode;
    const bw::MainOutcome outcome = bw::Main(argc, argv);
    if (!outcome.runEventLoop)
        return outcome.exitCode;
    return app.exec();
}
