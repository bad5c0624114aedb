#include "shell/ShellVerbs.h"
#include "shell/DesktopFiles.h"
#include "shell/ThunarActions.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreFixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using namespace bw;
using namespace bw::test;

namespace {

const QString ConfirmText
    = "Are you sure you want to uninstall Blurbwise.\r\r"
      "To reinstall this program just run the application again.\r\r"
      "NOTE:  If you would like to REINSTALL this program, because you may have moved the program "
      "to a different directory, simply run the application from it's new directory, without "
      "uninstalling.";

// Relative to the temporary home's XDG folders.
struct Entry {
    const char* path;
    int mode;
};
const Entry Entries[] = {
    {"data/applications/org.blurbwise.Blurbwise.desktop", 0644},
    {"data/kio/servicemenus/blurbwise-description.desktop", 0755},
    {"data/nautilus/scripts/Description", 0755},
    {"config/caja/scripts/Description", 0755},
    {"data/nemo/actions/blurbwise-description.nemo_action", 0644},
    {"data/file-manager/actions/blurbwise-description.desktop", 0644},
    {"config/Thunar/uca.xml", 0644},
};
// The file managers' Python extensions, each at its file manager's per-user extension folder.
const char* const Extensions[] = {
    "data/nautilus-python/extensions/blurbwise-description.py",
    "data/nemo-python/extensions/blurbwise-description.py",
    "data/caja-python/extensions/blurbwise-description.py",
    "data/thunarx-python/extensions/blurbwise-description.py",
};
const char* const Icons[] = {
    "data/icons/hicolor/scalable/apps/org.blurbwise.Blurbwise.svg",
    "data/icons/hicolor/16x16/apps/org.blurbwise.Blurbwise.png",
    "data/icons/hicolor/32x32/apps/org.blurbwise.Blurbwise.png",
    "data/icons/hicolor/48x48/apps/org.blurbwise.Blurbwise.png",
    "data/icons/hicolor/64x64/apps/org.blurbwise.Blurbwise.png",
    "data/icons/hicolor/128x128/apps/org.blurbwise.Blurbwise.png",
};

int modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// A home of its own for each test: HOME and the XDG folders point into a temporary folder, and
// XDG_CONFIG_DIRS at a "system" folder that a test can fill.
class ShellVerbs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            m_saved[name] = qgetenv(name);
        setFolder("HOME", "home");
        setFolder("XDG_DATA_HOME", "data");
        setFolder("XDG_CONFIG_HOME", "config");
        setFolder("XDG_CONFIG_DIRS", "system");
        // Thunar is installed: its own uca.xml is there.
        writeFile(at("system/Thunar/uca.xml"), emptyThunarActions());
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved)
            qputenv(name.c_str(), value);
    }
    QString at(const QString& relative) const { return m_dir.filePath(relative); }
    QString entry(int number) const { return at(Entries[number - 1].path); }

    // Every file below the home, with its bytes, time and inode: what "nothing changed" compares.
    // The system's folder is not the user's.
    std::map<QString, std::tuple<QByteArray, qint64, ino_t, int>> snapshot() const
    {
        std::map<QString, std::tuple<QByteArray, qint64, ino_t, int>> files;
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.startsWith(at("system/")))
                continue;
            struct stat st;
            ::stat(QFile::encodeName(path).constData(), &st);
            files[path] = {fileBytes(path), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, st.st_ino,
                int(st.st_mode & 07777)};
        }
        return files;
    }

    QTemporaryDir m_dir;

private:
    void setFolder(const char* variable, const char* sub)
    {
        QDir().mkpath(at(sub));
        qputenv(variable, QFile::encodeName(at(sub)));
    }
    std::map<std::string, QByteArray> m_saved;
};

// How long a helper process may take before it is taken for stuck: generous, since a loaded
// machine with few cores runs the suite several tests at a time.
constexpr int StuckMs = 180000;

// What a launcher built on GLib (or, with "kde", KDE's KIO) would start for an entry:
// [program, arguments...].
QStringList launchedBy(
    const QString& keyFile, const QString& group, const QString& clicked, const QString& reader = "keyfile")
{
    QProcess helper;
    helper.start(QCoreApplication::applicationDirPath() + "/desktop_exec_argv", {reader, keyFile, group, clicked});
    helper.waitForFinished(StuckMs);
    if (helper.exitCode() != 0)
        return {"parse failed: " + QString::fromUtf8(helper.readAllStandardError())};
    QStringList args = QString::fromUtf8(helper.readAllStandardOutput()).split(QChar(0));
    args.removeLast(); // after the last NUL
    return args;
}

QString thunarExpansion(const QString& command, const QString& clicked)
{
    QProcess helper;
    helper.start(QCoreApplication::applicationDirPath() + "/desktop_exec_argv", {"expand", command, clicked});
    helper.waitForFinished(StuckMs);
    EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    return QString::fromUtf8(helper.readAllStandardOutput());
}

// The <command> of our action, read back through an XML reader.
QString thunarCommand(const QString& ucaPath)
{
    QFile file(ucaPath);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&file);
    QString command;
    bool ours = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement() && reader.name() == QLatin1String("action") && ours)
            return command;
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("action"))
            ours = false;
        else if (reader.name() == QLatin1String("unique-id"))
            ours = reader.readElementText() == "blurbwise-description";
        else if (reader.name() == QLatin1String("command"))
            command = reader.readElementText();
    }
    return "no action of ours";
}

void backdate(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    file.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime);
}

// Runs the command as a file manager would and returns the arguments the program received,
// $0 first. The program is a stand-in that writes them down.
QStringList startedBy(const QString& program, const QStringList& command, const QProcessEnvironment& extra = {},
    bool launcherEndsFirst = false)
{
    const QString record = QFileInfo(program).path() + "/argv";
    QFile::remove(record);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ARGV_RECORD", record);
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    process.setProcessEnvironment(env);
    process.start(command.first(), command.mid(1));
    process.waitForFinished(StuckMs);
    // GIO ends before the program it started has written its record.
    QDeadlineTimer deadline(launcherEndsFirst ? StuckMs : 0);
    while (process.exitCode() == 0 && !QFile::exists(record) && !deadline.hasExpired())
        QThread::msleep(10);
    if (process.exitCode() != 0 || !QFile::exists(record))
        return {"did not start: " + QString::fromUtf8(process.readAllStandardError())};
    QStringList args = QString::fromUtf8(fileBytes(record)).split(QChar(0));
    args.removeLast();
    return args;
}

// Loads the entry as GIO does for the desktop's menus, and starts it.
QStringList startedThroughGio(const QString& program, const QString& entry)
{
    return startedBy(program, {QCoreApplication::applicationDirPath() + "/desktop_exec_argv", "gio", entry}, {}, true);
}

// What desktop-file-validate finds wrong; empty when it accepts the file.
QString desktopFileValidate(const QString& path)
{
    QProcess validate;
    validate.start("desktop-file-validate", {path});
    if (!validate.waitForFinished(StuckMs))
        return "desktop-file-validate did not run";
    return validate.exitCode() == 0 ? QString() : QString::fromUtf8(validate.readAllStandardOutput());
}

void makeStandInProgram(const QString& program)
{
    QDir().mkpath(QFileInfo(program).path());
    writeFile(program,
        "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > \"$ARGV_RECORD.new\" && mv \"$ARGV_RECORD.new\" \"$ARGV_RECORD\"\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

TEST_F(ShellVerbs, WritesEveryEntryWithItsContentAndMode)
{
    ScriptedPrompter prompter;
    RegisterShellVerbs("/opt/My App/blurbwise");

    const QByteArray marker = QByteArray(OwnMarker) + "\n";
    const QByteArray scriptGone = "# The program is gone (removed, or moved and not started since): so is this entry.\n"
                                  "[ -x \"$program\" ] || { rm -f -- \"$0\"; exit 0; }\n";
    const QByteArray expected[] = {
        "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Blurbwise\nComment=Descriptions for files and folders\n"
        "TryExec=/opt/My App/blurbwise\nExec=\"/opt/My App/blurbwise\"\nIcon=org.blurbwise.Blurbwise\n"
        "Categories=Utility;\nActions=Uninstall;\n\n"
        "[Desktop Action Uninstall]\nName=Uninstall\nExec=\"/opt/My App/blurbwise\" //UNINSTALL\n",

        marker
            + "[Desktop Entry]\nType=Service\nTryExec=/opt/My App/blurbwise\nMimeType=all/all;\n"
              "Actions=blurbwiseDescription;\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\nX-KDE-Protocols=file\n\n"
              "[Desktop Action blurbwiseDescription]\nName=Description\nIcon=document-edit\n"
              "Exec=\"/opt/My App/blurbwise\" %F\n",

        // The scripts' head: what they do is tested apart, by running them.
        "#!/bin/sh\n" + marker + "program='/opt/My App/blurbwise'\n" + scriptGone
            + "[ \"$#\" -ge 1 ] || exit 0\nlist=$NAUTILUS_SCRIPT_SELECTED_FILE_PATHS\n",

        "#!/bin/sh\n" + marker + "program='/opt/My App/blurbwise'\n" + scriptGone
            + "[ \"$#\" -ge 1 ] || exit 0\nlist=$CAJA_SCRIPT_SELECTED_FILE_PATHS\n",

        marker
            + "[Nemo Action]\nName=Description\nComment=Edit the description of %N\nExec=\"/opt/My App/blurbwise\" %F\n"
              "Icon-Name=document-edit\nSelection=notnone\nExtensions=any;\nDependencies=/opt/My App/blurbwise;\n",

        marker
            + "[Desktop Entry]\nType=Action\nName=Description\nTooltip=Edit the description of this item\n"
              "Icon=document-edit\nProfiles=main;\n\n[X-Action-Profile main]\nExec=\"/opt/My App/blurbwise\" %F\n"
              "MimeTypes=all/all;\nSelectionCount=>0\nTryExec=/opt/My App/blurbwise\n",

        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n\t<icon>document-edit</icon>\n"
        "\t<name>Description</name>\n\t<unique-id>blurbwise-description</unique-id>\n"
        "\t<command>'/opt/My App/blurbwise' %F</command>\n"
        "\t<description>Edit the description of this item</description>\n\t<patterns>*</patterns>\n"
        "\t<directories/><audio-files/><image-files/><other-files/><text-files/><video-files/>\n</action>\n"
        "</actions>\n",
    };
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(Entries[n - 1].path);
        if (n == 3 || n == 4)
            EXPECT_EQ(fileBytes(entry(n)).left(expected[n - 1].size()), expected[n - 1]);
        else
            EXPECT_EQ(fileBytes(entry(n)), expected[n - 1]);
        EXPECT_EQ(modeOf(entry(n)), Entries[n - 1].mode);
    }
    for (const char* icon : Icons) {
        SCOPED_TRACE(icon);
        const QString resource = ":/icons/" + QString(icon).section('/', 3).remove("/apps");
        EXPECT_FALSE(fileBytes(resource).isEmpty());
        EXPECT_EQ(fileBytes(at(icon)), fileBytes(resource));
        EXPECT_EQ(modeOf(at(icon)), 0644);
    }
    EXPECT_TRUE(prompter.calls().empty());

    EXPECT_EQ(desktopFileValidate(entry(1)), "") << "the application entry is valid";
}

// Each case names the program's folder and the clicked item. Every command we write must start
// exactly [program, clicked path], as the launcher that reads it parses it.
TEST_F(ShellVerbs, EveryCommandStartsTheProgramWithExactlyTheClickedPath)
{
    struct Case {
        const char* name;
        QString folder;
        QString clicked;
    } cases[] = {
        {"plain", "bin", "notes.txt"},
        {"space", "My App", "a b.txt"},
        {"single quote", "it's", "don't.txt"},
        {"double quote", "say \"hi\"", "\"quoted\".txt"},
        {"dollar", "$HOME", "$PATH ${x} $1.txt"},
        {"backtick", "`id`", "`ls` $(ls).txt"},
        {"backslash", "back\\slash", "a\\b\\\\c\\.txt"},
        {"percent", "100%", "50% %f %% %u.txt"},
        {"percent before a field code", "50%d %f%", "%d"},
        {"percent and equals", "50%=x", "a=b.txt"},
        {"shell specials", "~#;&|<>*?()", "~x #y ;&|<>*?()[].txt"},
        {"newline and tab", "new\nline\ttab", "two\nlines\n"},
        {"blank before a dash", " -x", " -n"},
        {"not ASCII", "Café ü", "naïve ✓.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program = at("programs/" + c.folder + "/blurb wise");
        const QString clicked = at("files/" + c.clicked);
        makeStandInProgram(program);
        ScriptedPrompter prompter;
        RegisterShellVerbs(program);

        // The application entry starts the program itself, or through env or sh where its folder
        // holds `%`, which GLib and KDE would otherwise look for as `%%`.
        EXPECT_EQ(startedBy(program, launchedBy(entry(1), "Desktop Entry", clicked)), QStringList{program});
        EXPECT_EQ(startedBy(program, launchedBy(entry(1), "Desktop Action Uninstall", clicked)),
            (QStringList{program, "//UNINSTALL"}));
        if (!c.folder.contains('=')) {
            EXPECT_EQ(startedBy(program, launchedBy(entry(1), "Desktop Entry", clicked, "kde")), QStringList{program});
        }
        // GIO loads it for the desktop's menus, and starts it.
        EXPECT_EQ(startedThroughGio(program, entry(1)), QStringList{program});
        // Only KDE reads the service menu. It checked for "…/100%%/…", a program that is not there.
        EXPECT_EQ(launchedBy(entry(2), "Desktop Action blurbwiseDescription", clicked, "kde"),
            (QStringList{program, clicked}));
        EXPECT_EQ(launchedBy(entry(5), "Nemo Action", clicked), (QStringList{program, clicked}));
        EXPECT_EQ(launchedBy(entry(6), "X-Action-Profile main", clicked), (QStringList{program, clicked}));

        // The file managers start a script with the item in argv and, whole, in the environment.
        for (auto [script, variable] :
            {std::pair{3, "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS"}, std::pair{4, "CAJA_SCRIPT_SELECTED_FILE_PATHS"}}) {
            QProcessEnvironment env;
            env.insert(variable, clicked + "\n");
            EXPECT_EQ(startedBy(program, {"sh", entry(script), clicked}, env), (QStringList{program, clicked}))
                << variable;
        }
        // Thunar expands the codes, then runs the command through /bin/sh -c.
        const QString command = thunarExpansion(thunarCommand(entry(7)), clicked);
        EXPECT_EQ(startedBy(program, {"/bin/sh", "-c", command}), (QStringList{program, clicked}));

        EXPECT_EQ(desktopFileValidate(entry(1)), "");
    }
}

// After the program was removed (apt remove, a deleted build tree), its entries stayed in every
// menu, naming a program that is not there. GIO leaves the application entry out, a script takes
// itself away when clicked, and the next start of any copy removes exactly those entries.
TEST_F(ShellVerbs, EntriesOfAProgramThatIsGoneVanish)
{
    ScriptedPrompter prompter;
    const QString gone = at("removed/blurbwise");
    const QString kept = at("installed/blurbwise");
    makeStandInProgram(gone);
    makeStandInProgram(kept);
    RegisterShellVerbs(gone);
    EXPECT_EQ(startedThroughGio(gone, entry(1)), QStringList{gone});
    // The entries of a program that is there stay as they are.
    const auto before = snapshot();
    RemoveEntriesOfMissingPrograms();
    EXPECT_EQ(snapshot(), before);

    ASSERT_TRUE(QFile::remove(gone));
    EXPECT_TRUE(startedThroughGio(kept, entry(1)).first().startsWith("did not start: GIO did not load the entry"));
    // Clicked, the script starts nothing and is gone from the Scripts menu.
    QProcessEnvironment env;
    env.insert("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", at("a.txt") + "\n");
    EXPECT_TRUE(startedBy(gone, {"sh", entry(3), at("a.txt")}, env).first().startsWith("did not start"));
    EXPECT_FALSE(QFile::exists(entry(3)));

    // A file of the user's at one of our paths is not ours to remove, nor one the user edited.
    writeFile(entry(6), "[Desktop Entry]\nType=Action\nName=Mine\nTryExec=" + QFile::encodeName(gone) + "\n");
    QByteArray edited = fileBytes(entry(5));
    edited.replace("Name=Description", "Name=My Description");
    writeFile(entry(5), edited);
    RemoveEntriesOfMissingPrograms();
    for (int n : {1, 2, 4})
        EXPECT_FALSE(QFile::exists(entry(n))) << Entries[n - 1].path;
    for (const char* icon : Icons)
        EXPECT_FALSE(QFile::exists(at(icon))) << icon;
    EXPECT_EQ(fileBytes(entry(5)), edited);
    EXPECT_TRUE(fileBytes(entry(6)).contains("Name=Mine"));
    EXPECT_TRUE(QFile::exists(entry(7))) << "uca.xml, shared with the user's own actions, stays";
    EXPECT_TRUE(prompter.calls().empty());

    // A start of the copy that is there writes its own entries again.
    RegisterShellVerbs(kept);
    EXPECT_EQ(startedThroughGio(kept, entry(1)), QStringList{kept});
}

// With several items selected, GNOME Files and Caja showed "Description" and then did nothing.
// All the items go to one start of the program (its window for several items), a name with a
// line break too; what cannot be told apart is left out, and the program says which first (or
// that none could be described).
TEST_F(ShellVerbs, ScriptsHandEveryLocalItemToOneStart)
{
    const QString program = at("programs/blurbwise");
    const QString record = at("programs/starts");
    QDir().mkpath(at("programs"));
    // Each start adds its arguments, then a line; it runs only when the one before has ended.
    writeFile(program,
        "#!/bin/sh\n[ ! -e \"$ARGV_RECORD.running\" ] || echo overlap >> \"$ARGV_RECORD\"\n"
        ": > \"$ARGV_RECORD.running\"\nprintf '%s\\0' \"$@\" >> \"$ARGV_RECORD\"\n"
        "echo >> \"$ARGV_RECORD\"\nrm \"$ARGV_RECORD.running\"\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ScriptedPrompter prompter;
    RegisterShellVerbs(program);
    struct Case {
        const char* name;
        QStringList args;
        QString selected;
        QByteArray started;
    } cases[] = {
        {"one item", {"a b"}, "/x/a b\n", QByteArray("/x/a b\0\n", 8)},
        {"one item with a newline in its name", {"a\nb"}, "/x/a\nb\n", QByteArray("/x/a\nb\0\n", 8)},
        {"three items", {"a", " b", "c\\"}, "/x/a\n/x/ b\n/y/c\\\n", QByteArray("/x/a\0/x/ b\0/y/c\\\0\n", 18)},
        {"items that look like options or hold quotes", {"-n", "'q\"", "$x"}, "/x/-n\n/x/'q\"\n/x/$x\n",
            QByteArray("/x/-n\0/x/'q\"\0/x/$x\0\n", 20)},
        {"a remote item (no local path)", {"a"}, "", ""},
        {"a remote item among local ones, which cannot be told apart", {"a", "b"}, "/x/a\n",
            QByteArray("//LEFTOUT\0\n", 11)},
        {"a line break in one of several names", {"a", "b\nc", "d"}, "/x/a\n/x/b\nc\n/x/d\n",
            QByteArray("/x/a\0/x/b\nc\0/x/d\0\n", 18)},
        {"a name passed changed, with a line break", {"a", "b\nc", "d"}, "/x/a\n/x/b%\nc\n/x/d\n",
            QByteArray("//LEFTOUT\0b\nc\0\n/x/a\0/x/d\0\n", 26)},
        {"a name passed changed, without one", {"50.txt", "d"}, "/x/50%.txt\n/x/d\n",
            QByteArray("/x/50%.txt\0/x/d\0\n", 17)},
        {"nothing", {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto [script, variable] :
            {std::pair{3, "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS"}, std::pair{4, "CAJA_SCRIPT_SELECTED_FILE_PATHS"}}) {
            QFile::remove(record);
            QProcess sh;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("ARGV_RECORD", record);
            env.insert(variable, c.selected);
            sh.setProcessEnvironment(env);
            sh.start("sh", QStringList{entry(script)} + c.args);
            sh.waitForFinished(StuckMs);
            EXPECT_EQ(sh.exitCode(), 0) << variable;
            EXPECT_EQ(fileBytes(record), c.started) << variable;
        }
    }
}

// "@OURS@" stands for our action as thunarAction() writes it.
TEST_F(ShellVerbs, ThunarActionsAreMergedAndRemovedLeavingTheUsersAsTheyWere)
{
    const QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const QByteArray mine
        = "<action>\n\t<icon>utilities-terminal</icon>\n\t<name>Open &amp; &apos;Terminal&apos;</name>\n"
          "\t<unique-id>1612104464586264-1</unique-id>\n\t<command>exo-open %f</command>\n"
          "\t<startup-notify/>\n\t<directories/>\n</action>";
    const QByteArray oldOurs = "<action>\n\t<name>Description</name>\n\t<unique-id>blurbwise-description</unique-id>\n"
                               "\t<command>'/old/place/blurbwise' %f</command>\n</action>";
    const QByteArray malformed = header + "<actions>\n" + mine + "\n<action><name>broken</actions>\n";
    struct Case {
        const char* name;
        std::optional<QByteArray> user;
        std::optional<QByteArray> system;
        std::optional<QByteArray> registered; // nothing: no uca.xml
        std::optional<QByteArray> uninstalled;
    } cases[] = {
        // Thunar is not installed: a file of ours would hide the actions that it brings once it is.
        {"absent, and no system's", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"absent, the system's seeds it", std::nullopt, header + "<actions>\n" + mine + "\n</actions>\n",
            header + "<actions>\n" + mine + "\n@OURS@\n</actions>\n", header + "<actions>\n" + mine + "\n</actions>\n"},
        {"absent, the system's malformed", std::nullopt, malformed, header + "<actions>\n@OURS@\n</actions>\n",
            header + "<actions>\n</actions>\n"},
        {"other actions", header + "<actions>\n" + mine + "\n<!-- keep -->\n" + mine + "\n</actions>\n", std::nullopt,
            header + "<actions>\n" + mine + "\n<!-- keep -->\n" + mine + "\n@OURS@\n</actions>\n",
            header + "<actions>\n" + mine + "\n<!-- keep -->\n" + mine + "\n</actions>\n"},
        {"ours among them, twice", header + "<actions>\n" + oldOurs + "\n" + mine + "\n\t" + oldOurs + "\n</actions>\n",
            std::nullopt, header + "<actions>\n" + mine + "\n@OURS@\n</actions>\n",
            header + "<actions>\n" + mine + "\n</actions>\n"},
        {"an empty root tag", "<actions/>", std::nullopt, "<actions>\n@OURS@\n</actions>", "<actions>\n</actions>"},
        {"byte-order mark and CRLF", "\xEF\xBB\xBF" + header + "<actions>\r\n" + mine + "\r\n</actions>\r\n",
            std::nullopt, "\xEF\xBB\xBF" + header + "<actions>\r\n" + mine + "\n@OURS@\r\n</actions>\r\n",
            "\xEF\xBB\xBF" + header + "<actions>\r\n" + mine + "\r\n</actions>\r\n"},
        {"malformed", malformed, std::nullopt, malformed, malformed},
        {"another root", header + "<menu>\n" + mine + "\n</menu>\n", std::nullopt,
            header + "<menu>\n" + mine + "\n</menu>\n", header + "<menu>\n" + mine + "\n</menu>\n"},
        {"a DTD, whose entities could hide elements", header + "<!DOCTYPE actions>\n<actions>\n</actions>\n",
            std::nullopt, header + "<!DOCTYPE actions>\n<actions>\n</actions>\n",
            header + "<!DOCTYPE actions>\n<actions>\n</actions>\n"},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<actions>\n</actions>\n", std::nullopt,
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<actions>\n</actions>\n",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<actions>\n</actions>\n"},
        {"not UTF-8", header + "<actions>\n<action><name>caf\xE9</name></action>\n</actions>\n", std::nullopt,
            header + "<actions>\n<action><name>caf\xE9</name></action>\n</actions>\n",
            header + "<actions>\n<action><name>caf\xE9</name></action>\n</actions>\n"},
    };
    const QString program = "/opt/My App/it's 100%/blurbwise";
    const QByteArray ours = thunarAction(program).toUtf8();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString uca = entry(7);
        const QString system = at("system/Thunar/uca.xml");
        QFile::remove(uca);
        QFile::remove(system);
        if (c.user)
            writeFile(uca, *c.user);
        if (c.system)
            writeFile(system, *c.system);
        if (c.user)
            backdate(uca);
        const auto before = snapshot();

        ScriptedPrompter prompter;
        RegisterShellVerbs(program);
        if (!c.registered) {
            EXPECT_FALSE(QFileInfo::exists(uca));
            continue;
        }
        const QByteArray registered = QByteArray(*c.registered).replace("@OURS@", ours);
        EXPECT_EQ(fileBytes(uca), registered);
        if (c.user && registered == *c.user) {
            EXPECT_EQ(std::get<1>(snapshot().at(uca)), std::get<1>(before.at(uca)))
                << "an unchanged file is not rewritten";
        }
        if (c.system) {
            EXPECT_EQ(fileBytes(system), *c.system);
        }

        prompter.answer(Prompter::Yes).answer(Prompter::Ok);
        UninstallShellVerbs();
        EXPECT_TRUE(QFile::exists(uca)) << "uca.xml itself is never deleted";
        EXPECT_EQ(fileBytes(uca), *c.uninstalled);
    }
}

// The extensions carry the program's path (to open the describe mode) and are Python that the
// file managers can load; they come and go with the other entries, and the user's own file of the
// same name stays.
TEST_F(ShellVerbs, ExtensionsComeAndGoWithTheEntries)
{
    struct Case {
        const char* name;
        QString folder;
    } cases[] = {
        {"plain", "opt/blurbwise"},
        {"quotes, backslash and a dollar", "it's \"my\" \\ $HOME/bin"},
        {"three double quotes", "a\"\"\"b"},
        {"not ASCII", "Café ✓"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program = at(c.folder + "/blurbwise");
        makeStandInProgram(program);
        ScriptedPrompter prompter;
        RegisterShellVerbs(program);
        for (const char* extension : Extensions) {
            SCOPED_TRACE(extension);
            const QByteArray text = fileBytes(at(extension));
            EXPECT_TRUE(text.startsWith(QByteArray(OwnMarker) + "\n"));
            EXPECT_EQ(modeOf(at(extension)), 0644);
            // The program's path as Python reads it, and the module compiles.
            QProcess python;
            python.start("python3",
                {"-c",
                    "import ast, sys\nsource = open(sys.argv[1], 'rb').read()\ncompile(source, sys.argv[1], 'exec')\n"
                    "tree = ast.parse(source)\n"
                    "value = next(n.value.value for n in tree.body if isinstance(n, ast.Assign) "
                    "and n.targets[0].id == 'PROGRAM_BYTES')\nsys.stdout.buffer.write(value)\n",
                    at(extension)});
            python.waitForFinished(StuckMs);
            EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
            EXPECT_EQ(python.readAllStandardOutput(), QFile::encodeName(program));
        }
        prompter.answer(Prompter::Yes).answer(Prompter::Ok);
        UninstallShellVerbs();
        for (const char* extension : Extensions)
            EXPECT_FALSE(QFile::exists(at(extension))) << extension;
    }

    // The user's own extension of the same name is neither rewritten nor removed.
    const QByteArray mine = "# my own extension\nimport gi\n";
    writeFile(at(Extensions[1]), mine);
    ScriptedPrompter prompter;
    RegisterShellVerbs(at("opt/blurbwise/blurbwise"));
    EXPECT_EQ(fileBytes(at(Extensions[1])), mine);
    prompter.answer(Prompter::Yes).answer(Prompter::Ok);
    UninstallShellVerbs();
    EXPECT_EQ(fileBytes(at(Extensions[1])), mine);
}

TEST_F(ShellVerbs, RegisteringAgainChangesNothingAndRepairsModes)
{
    ScriptedPrompter prompter;
    const QString program = at("opt/Blurb wise/blurbwise");
    RegisterShellVerbs(program);
    // Back-date everything, so that any rewrite shows in the times.
    for (const auto& [path, file] : snapshot())
        backdate(path);
    const auto registered = snapshot();
    EXPECT_EQ(registered.size(), std::size(Entries) + std::size(Icons) + std::size(Extensions));

    RegisterShellVerbs(program);
    EXPECT_EQ(snapshot(), registered);

    // A service menu that lost its execute bit is mended without being rewritten.
    ::chmod(QFile::encodeName(entry(2)).constData(), 0644);
    RegisterShellVerbs(program);
    EXPECT_EQ(snapshot(), registered);
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(ShellVerbs, RegisteringFromANewFolderRewritesEveryCommand)
{
    ScriptedPrompter prompter;
    RegisterShellVerbs(at("old/blurbwise"));
    const auto before = snapshot();
    RegisterShellVerbs(at("new place/blurbwise"));
    for (const Entry& e : Entries) {
        SCOPED_TRACE(e.path);
        const QByteArray bytes = fileBytes(at(e.path));
        EXPECT_TRUE(bytes.contains(QFile::encodeName(at("new place/blurbwise")))) << bytes.toStdString();
        EXPECT_FALSE(bytes.contains(QFile::encodeName(at("old/blurbwise"))));
    }
    EXPECT_EQ(fileBytes(entry(1)).count("new place/blurbwise"), 3) << "TryExec, the program and its Uninstall action";
    for (const char* icon : Icons)
        EXPECT_EQ(snapshot().at(at(icon)), before.at(at(icon))) << icon;
}

TEST_F(ShellVerbs, AFailedEntryIsSilentAndTheOthersAreStillWritten)
{
    // A file where the folder of the KDE service menu should be.
    writeFile(at("data/kio"), "not a folder");
    ScriptedPrompter prompter;
    RegisterShellVerbs("/opt/blurbwise");
    EXPECT_FALSE(QFileInfo(entry(2)).exists());
    EXPECT_EQ(fileBytes(at("data/kio")), "not a folder");
    for (int n : {1, 3, 4, 5, 6, 7})
        EXPECT_TRUE(QFileInfo(entry(n)).isFile()) << Entries[n - 1].path;
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(ShellVerbs, UninstallAnsweredNoChangesNothing)
{
    ScriptedPrompter prompter;
    RegisterShellVerbs("/opt/blurbwise");
    const auto registered = snapshot();
    prompter.answer(Prompter::No);
    UninstallShellVerbs();
    EXPECT_EQ(snapshot(), registered);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, ConfirmText);
    EXPECT_EQ(prompter.calls()[0].flags, 0x34);
    EXPECT_EQ(prompter.calls()[0].title, "CONFIRM UNINSTALL!");
}

TEST_F(ShellVerbs, UninstallRemovesExactlyOursAndReportsSuccess)
{
    ScriptedPrompter prompter;
    RegisterShellVerbs("/opt/blurbwise");
    // The user's own things beside ours.
    const QStringList others = {"data/nautilus/scripts/Mine", "config/caja/scripts/Description.bak",
        "data/applications/other.desktop", "data/icons/hicolor/48x48/apps/other.png"};
    for (const QString& other : others)
        writeFile(at(other), "mine");

    prompter.answer(Prompter::Yes).answer(Prompter::Ok);
    UninstallShellVerbs();
    for (int n = 1; n <= 6; ++n) {
        EXPECT_FALSE(QFileInfo::exists(entry(n))) << Entries[n - 1].path;
        EXPECT_TRUE(QFileInfo(entry(n)).dir().exists()) << "folders stay";
    }
    for (const char* icon : Icons)
        EXPECT_FALSE(QFileInfo::exists(at(icon))) << icon;
    for (const QString& other : others)
        EXPECT_EQ(fileBytes(at(other)), "mine") << other.toStdString();
    EXPECT_EQ(fileBytes(entry(7)), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n");

    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(prompter.calls()[1].text, "Uninstall successful!");
    EXPECT_EQ(prompter.calls()[1].flags, 0);
    EXPECT_EQ(prompter.calls()[1].title, "Blurbwise");
}

TEST_F(ShellVerbs, UninstallWithNothingRegisteredSucceedsAndCreatesNothing)
{
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Yes).answer(Prompter::Ok);
    UninstallShellVerbs();
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(prompter.calls()[0].text, ConfirmText);
    EXPECT_EQ(prompter.calls()[1].text, "Uninstall successful!");
    EXPECT_TRUE(snapshot().empty());
}

// A script named "Description" that the user wrote in the Nautilus or Caja scripts folder was
// replaced at every browse start and deleted by //UNINSTALL. Only files that carry our marker, or
// the exact form that earlier builds wrote, are ours.
TEST_F(ShellVerbs, FilesThatWeDidNotWriteAreLeftAlone)
{
    const QString program = "/opt/blurbwise";
    const QByteArray usersScript = "#!/bin/sh\nzenity --info --text=\"$NAUTILUS_SCRIPT_SELECTED_FILE_PATHS\"\n";
    const QByteArray earlierScript = "#!/bin/sh\n[ \"$#\" -eq 1 ] || exit 0\np=${CAJA_SCRIPT_SELECTED_FILE_PATHS%?}\n"
                                     "[ -n \"$p\" ] || exit 0\nexec '/old/it'\\''s/blurbwise' \"$p\"\n";
    const QByteArray earlierNemo
        = "[Nemo Action]\nName=Description\nComment=Edit the description of %N\n"
          "Exec=\"/old/blurb wise\" %F\nIcon-Name=document-edit\nSelection=s\nExtensions=any;\n";
    struct Case {
        const char* name;
        int entry;
        QByteArray found;
        bool ours;
    } cases[] = {
        {"the user's own Nautilus script", 3, usersScript, false},
        {"the user's own Caja script", 4, usersScript, false},
        {"our marker quoted inside a line", 6, "[Desktop Entry]\nName=x " + QByteArray(OwnMarker) + "\n", false},
        {"an empty file", 2, "", false},
        {"a script of an earlier build", 4, earlierScript, true},
        {"a Nemo action of an earlier build", 5, earlierNemo, true},
        {"ours, edited but still marked", 3, "#!/bin/sh\n" + QByteArray(OwnMarker) + "\necho changed\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = entry(c.entry);
        writeFile(path, c.found);
        ::chmod(QFile::encodeName(path).constData(), 0700);
        backdate(path);
        const auto before = snapshot().at(path);

        ScriptedPrompter prompter;
        RegisterShellVerbs(program);
        if (c.ours) {
            EXPECT_TRUE(fileBytes(path).contains(QFile::encodeName(program))) << "rewritten";
        } else {
            EXPECT_EQ(snapshot().at(path), before) << "left exactly as it was";
        }
        for (int n : {1, 2, 3, 4, 5, 6}) {
            if (n != c.entry) {
                EXPECT_TRUE(fileBytes(entry(n)).contains(QFile::encodeName(program))) << "entry " << n;
            }
        }

        prompter.answer(Prompter::Yes).answer(Prompter::Ok);
        UninstallShellVerbs();
        EXPECT_EQ(QFileInfo::exists(path), !c.ours);
        if (!c.ours) {
            EXPECT_EQ(snapshot().at(path), before);
        }
        QFile::remove(path);
    }
}

// A FIFO at a path that registration reads (uca.xml, the system's uca.xml, one of our entries)
// hung every browse start in open(). Such files are passed over and stay what they are.
TEST_F(ShellVerbs, AFifoAtAPathWeReadIsPassedOverWithoutWaiting)
{
    for (const QString& fifo : {entry(7), at("system/Thunar/uca.xml"), entry(3)}) {
        SCOPED_TRACE(fifo.toStdString());
        for (int n = 1; n <= 7; ++n)
            QFile::remove(entry(n));
        QFile::remove(at("system/Thunar/uca.xml"));
        QDir().mkpath(QFileInfo(fifo).path());
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);

        // Should an open wait for a writer after all, the watchdog writes nothing and closes, so
        // that the test fails instead of hanging.
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool hadToRelease = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!done.wait_for(lock, std::chrono::seconds(10), [&] { return finished; })) {
                hadToRelease = true;
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
                ::close(fd);
            }
        });
        ScriptedPrompter prompter;
        RegisterShellVerbs("/opt/blurbwise");
        prompter.answer(Prompter::Yes).answer(Prompter::Ok);
        UninstallShellVerbs();
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        done.notify_one();
        watchdog.join();
        EXPECT_FALSE(hadToRelease) << "an open waited for a writer";
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
        ::unlink(QFile::encodeName(fifo).constData());
    }
}

// uca.xml was created where Thunar is not installed, and would then hide the default actions
// that Thunar brings. It is made only from the system's, and a start after Thunar's installation
// adds ours.
TEST_F(ShellVerbs, ThunarActionsWaitForThunar)
{
    QFile::remove(at("system/Thunar/uca.xml"));
    ScriptedPrompter prompter;
    RegisterShellVerbs("/opt/blurbwise");
    EXPECT_FALSE(QFileInfo::exists(entry(7)));
    EXPECT_TRUE(QFileInfo::exists(entry(1)));

    const QByteArray system = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action><name>Open "
                              "Terminal Here</name><unique-id>1</unique-id><command>exo-open %f</command></action>\n"
                              "</actions>\n";
    writeFile(at("system/Thunar/uca.xml"), system);
    RegisterShellVerbs("/opt/blurbwise");
    EXPECT_EQ(fileBytes(entry(7)),
        QByteArray(system).replace("</actions>", thunarAction("/opt/blurbwise").toUtf8() + "\n</actions>"));
}
