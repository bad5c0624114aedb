#include "DesktopFiles.h"

#include "Quoting.h"

#include "AppError.h"
#include "platform/XdgFolders.h"

#include <QFile>

namespace bw {

namespace {

// An Exec value: the program quoted, then the arguments as given (field codes stay unquoted).
QString execLine(const QString& program, const QString& arguments)
{
    return QStringLiteral("Exec=") + escapeKeyFileValue(quoteExecArgument(program) + QLatin1Char(' ') + arguments);
}

// The application entry's command. GLib loads an entry only when the program of its Exec line,
// split but with its `%%` not yet turned back into `%`, is an executable file, and KDE checks the
// program the same way; so a program whose path holds `%` is started through env, which both
// find, and its path becomes an argument, whose `%%` every launcher reads as `%`. env would take
// a path that also holds `=` for a variable to set: such a path goes through sh instead.
QString applicationCommand(const QString& program)
{
    if (!program.contains(QLatin1Char('%')))
        return quoteExecArgument(program);
    if (!program.contains(QLatin1Char('=')))
        return QStringLiteral("/usr/bin/env ") + quoteExecArgument(program);
    return QStringLiteral("/bin/sh -c ") + quoteExecArgument(QStringLiteral("exec \"$0\" \"$@\"")) + QLatin1Char(' ')
        + quoteExecArgument(program);
}

// TryExec: a launcher leaves the entry out once the program is gone. It is the file that names
// the program, which a start of another copy reads to find entries whose program no longer exists.
QString tryExecLine(const QString& program)
{
    return QStringLiteral("TryExec=") + escapeKeyFileValue(program);
}

// The file's name is the desktop id, so it is ours whatever it holds: it carries no marker, and a
// package installs the same text.
QByteArray applicationEntry(const QString& program)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=Blurbwise\n"
                          "Comment=Descriptions for files and folders\n"
                          "%1\n"
                          "Exec=%2\n"
                          "Icon=%3\n"
                          "Categories=Utility;\n"
                          "Actions=Uninstall;\n"
                          "\n"
                          "[Desktop Action Uninstall]\n"
                          "Name=Uninstall\n"
                          "Exec=%4\n")
        .arg(tryExecLine(program), escapeKeyFileValue(applicationCommand(program)), QLatin1String(DesktopId),
            escapeKeyFileValue(applicationCommand(program) + QStringLiteral(" //UNINSTALL")))
        .toUtf8();
}

// `all/all` covers files and folders; X-KDE-Protocols=file keeps out remote items, which KDE would
// first download to a temporary copy.
QByteArray kdeServiceMenu(const QString& program)
{
    return (QLatin1String(OwnMarker)
        + QStringLiteral("\n"
                         "[Desktop Entry]\n"
                         "Type=Service\n"
                         "%1\n"
                         "MimeType=all/all;\n"
                         "Actions=blurbwiseDescription;\n"
                         "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                         "X-KDE-Protocols=file\n"
                         "\n"
                         "[Desktop Action blurbwiseDescription]\n"
                         "Name=Description\n"
                         "Icon=document-edit\n"
                         "Exec=%2\n"))
        .arg(tryExecLine(program), escapeKeyFileValue(quoteKdeExecProgram(program) + QLatin1String(" %F")))
        .toUtf8();
}

// The file managers' script folders label the entry with the script's file name. The paths come
// from the environment, not from argv, because the launcher drops `%` from the names it passes;
// the variable holds each local item's path followed by a newline. One item is taken whole, so a
// name may hold a newline. Several go to one start of the program, which describes them in one
// window. Each is one line of the list, or one more for each line break in its name, which its
// argument tells; only when the lines add up are they the items (a remote item has none). An item
// of several lines that do not end in its name is left out; the program first says which, or that
// none could be described.
QByteArray selectionScript(const QString& program, const char* variable)
{
    return (QStringLiteral("#!/bin/sh\n") + QLatin1String(OwnMarker)
        + QStringLiteral(
            "\n"
            "program=%2\n"
            "# The program is gone (removed, or moved and not started since): so is this entry.\n"
            "[ -x \"$program\" ] || { rm -f -- \"$0\"; exit 0; }\n"
            "[ \"$#\" -ge 1 ] || exit 0\n"
            "list=$%1\n"
            "if [ \"$#\" -eq 1 ]; then\n"
            "\tp=${list%?}\n"
            "\t[ -n \"$p\" ] || exit 0\n"
            "\texec \"$program\" \"$p\"\n"
            "fi\n"
            "nl='\n'\n"
            "lines=0\n"
            "for name; do\n"
            "\trest=$name\n"
            "\tlines=$((lines + 1))\n"
            "\twhile [ \"${rest#*\"$nl\"}\" != \"$rest\" ]; do rest=${rest#*\"$nl\"}; lines=$((lines + 1)); done\n"
            "done\n"
            "[ \"$(printf '%s' \"$list\" | wc -l)\" -eq \"$lines\" ] || exec \"$program\" //LEFTOUT\n"
            "# The paths are put after the names, which then go.\n"
            "count=$#\n"
            "left=\n"
            "for name; do\n"
            "\tp=${list%%\"$nl\"*}\n"
            "\tlist=${list#*\"$nl\"}\n"
            "\trest=$name\n"
            "\twhile [ \"${rest#*\"$nl\"}\" != \"$rest\" ]; do\n"
            "\t\trest=${rest#*\"$nl\"}\n"
            "\t\tp=$p$nl${list%%\"$nl\"*}\n"
            "\t\tlist=${list#*\"$nl\"}\n"
            "\tdone\n"
            "\tcase $p in *\"$nl\"*)\n"
            "\t\tcase $p in */\"$name\") ;; *) left=${left:+$left$nl}$name; continue ;; esac ;;\n"
            "\tesac\n"
            "\t[ -z \"$p\" ] || set -- \"$@\" \"$p\"\n"
            "done\n"
            "shift \"$count\"\n"
            "[ -z \"$left\" ] || \"$program\" //LEFTOUT \"$left\" </dev/null\n"
            "[ \"$#\" -eq 0 ] || exec \"$program\" \"$@\"\n"))
        .arg(QLatin1String(variable), shellSingleQuote(program))
        .toUtf8();
}

// Nemo's %f is the display name; %F with a single selection is the one path.
QByteArray nemoAction(const QString& program)
{
    return (QLatin1String(OwnMarker)
        + QStringLiteral("\n"
                         "[Nemo Action]\n"
                         "Name=Description\n"
                         "Comment=Edit the description of %N\n"
                         "%1\n"
                         "Icon-Name=document-edit\n"
                         "Selection=notnone\n"
                         "Extensions=any;\n"
                         "Dependencies=%2;\n"))
        .arg(execLine(program, QStringLiteral("%F")), escapeKeyFileListItem(program))
        .toUtf8();
}

QByteArray fileManagerAction(const QString& program)
{
    return (QLatin1String(OwnMarker)
        + QStringLiteral("\n"
                         "[Desktop Entry]\n"
                         "Type=Action\n"
                         "Name=Description\n"
                         "Tooltip=Edit the description of this item\n"
                         "Icon=document-edit\n"
                         "Profiles=main;\n"
                         "\n"
                         "[X-Action-Profile main]\n"
                         "%1\n"
                         "MimeTypes=all/all;\n"
                         "SelectionCount=>0\n"
                         "%2\n"))
        .arg(execLine(program, QStringLiteral("%F")), tryExecLine(program))
        .toUtf8();
}

QByteArray resourceBytes(const QString& resource)
{
    QFile file(resource);
    // The icons are compiled into the program: a missing one is a broken build, not a failure to write.
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(ErrorNumber::Unexpected, QStringLiteral("The program's resources lack %1.").arg(resource));
    return file.readAll();
}

// The program's path as a Python bytes literal: every byte that is not plainly safe as \xNN, so
// that no name can end the literal or change its meaning.
QByteArray pythonBytesLiteral(const QString& program)
{
    QByteArray literal = "b'";
    for (const char c : QFile::encodeName(program)) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '/' || u == '.'
            || u == '_' || u == '-' || u == ' ')
            literal += c;
        else
            literal += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    return literal + "'";
}

// A file manager's Python extension: our marker, the program it starts (a program= line in the
// module's text, read back as the scripts' is), the shared code, then the file manager's own parts.
QByteArray pythonExtension(const QString& program, const char* fileManager, std::initializer_list<const char*> parts)
{
    QByteArray text = QByteArray(OwnMarker) + "\n";
    const QByteArray quoted = shellSingleQuote(program).toUtf8();
    text += QByteArray("\"\"\"Blurbwise's descriptions in ") + fileManager + ".\n\n";
    // The line is for reading the program back; a path that would end this text is left out of it.
    if (!quoted.contains("\"\"\"") && !quoted.contains('\\'))
        text += "program=" + quoted + "\n";
    text += "\"\"\"\n\nPROGRAM_BYTES = " + pythonBytesLiteral(program) + "\n\n";
    for (const char* part : {"common"})
        text += resourceBytes(QStringLiteral(":/extensions/%1.py").arg(QLatin1String(part)));
    for (const char* part : parts)
        text += "\n\n" + resourceBytes(QStringLiteral(":/extensions/%1.py").arg(QLatin1String(part)));
    return text;
}

} // namespace

const std::vector<IconFile>& programIconFiles()
{
    static const std::vector<IconFile> files = [] {
        const QString name = QLatin1String(DesktopId);
        std::vector<IconFile> list;
        list.push_back(
            {QStringLiteral(":/icons/scalable/%1.svg").arg(name), QStringLiteral("scalable/apps/%1.svg").arg(name), 0});
        for (int size : {16, 32, 48, 64, 128})
            list.push_back({QStringLiteral(":/icons/%1x%1/%2.png").arg(size).arg(name),
                QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(name), size});
        return list;
    }();
    return files;
}

std::vector<DesktopFile> desktopFiles(const QString& program)
{
    const QString data = xdgDataHome();
    const QString config = xdgConfigHome();
    std::vector<DesktopFile> files;
    for (const IconFile& icon : programIconFiles())
        files.push_back({data + QStringLiteral("/icons/hicolor/") + icon.themePath, resourceBytes(icon.resource), 0644,
            true, {}, {}});
    files.push_back({data + QStringLiteral("/applications/%1.desktop").arg(QLatin1String(DesktopId)),
        applicationEntry(program), 0644, true, {}, {}});
    // KF6 asks whether to trust a service menu that is not executable.
    files.push_back(
        {data + QStringLiteral("/kio/servicemenus/blurbwise-description.desktop"), kdeServiceMenu(program), 0755, false,
            "[Desktop Entry]\nType=Service\nMimeType=all/all;\nActions=blurbwiseDescription;\n"
            "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\nX-KDE-Protocols=file\nX-KDE-MaxNumberOfUrls=1\n\n"
            "[Desktop Action blurbwiseDescription]\nName=Description\nIcon=document-edit\nExec=",
            " %f\n"});
    files.push_back({data + QStringLiteral("/nautilus/scripts/Description"),
        selectionScript(program, "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS"), 0755, false,
        "#!/bin/sh\n[ \"$#\" -eq 1 ] || exit 0\np=${NAUTILUS_SCRIPT_SELECTED_FILE_PATHS%?}\n"
        "[ -n \"$p\" ] || exit 0\nexec ",
        " \"$p\"\n"});
    files.push_back({config + QStringLiteral("/caja/scripts/Description"),
        selectionScript(program, "CAJA_SCRIPT_SELECTED_FILE_PATHS"), 0755, false,
        "#!/bin/sh\n[ \"$#\" -eq 1 ] || exit 0\np=${CAJA_SCRIPT_SELECTED_FILE_PATHS%?}\n"
        "[ -n \"$p\" ] || exit 0\nexec ",
        " \"$p\"\n"});
    files.push_back({data + QStringLiteral("/nemo/actions/blurbwise-description.nemo_action"), nemoAction(program),
        0644, false, "[Nemo Action]\nName=Description\nComment=Edit the description of %N\nExec=",
        " %F\nIcon-Name=document-edit\nSelection=s\nExtensions=any;\n"});
    // The Description column and properties, through each file manager's Python extensions.
    files.push_back({data + QStringLiteral("/nautilus-python/extensions/blurbwise-description.py"),
        pythonExtension(program, "GNOME Files", {"nautilus"}), 0644, false, {}, {}});
    files.push_back({data + QStringLiteral("/nemo-python/extensions/blurbwise-description.py"),
        pythonExtension(program, "Nemo", {"gtk3page", "nemo"}), 0644, false, {}, {}});
    files.push_back({data + QStringLiteral("/caja-python/extensions/blurbwise-description.py"),
        pythonExtension(program, "Caja", {"gtk3page", "caja"}), 0644, false, {}, {}});
    files.push_back({data + QStringLiteral("/thunarx-python/extensions/blurbwise-description.py"),
        pythonExtension(program, "Thunar", {"gtk3page", "thunar"}), 0644, false, {}, {}});
    files.push_back({data + QStringLiteral("/file-manager/actions/blurbwise-description.desktop"),
        fileManagerAction(program), 0644, false,
        "[Desktop Entry]\nType=Action\nName=Description\nTooltip=Edit the description of this item\n"
        "Icon=document-edit\nProfiles=main;\n\n[X-Action-Profile main]\nExec=",
        " %f\nMimeTypes=all/all;\nSelectionCount==1\n"});
    return files;
}

bool isOurDesktopFile(const DesktopFile& file, const QByteArray& found)
{
    if (file.namedOurs)
        return true;
    for (qsizetype at = found.indexOf(OwnMarker); at >= 0; at = found.indexOf(OwnMarker, at + 1)) {
        const qsizetype end = at + qsizetype(sizeof OwnMarker) - 1;
        if ((at == 0 || found[at - 1] == '\n') && (end == found.size() || found[end] == '\n'))
            return true;
    }
    return !file.legacyHead.isEmpty() && found.size() > file.legacyHead.size() + file.legacyTail.size()
        && found.startsWith(file.legacyHead) && found.endsWith(file.legacyTail);
}

std::optional<QString> programNamedBy(const QByteArray& found)
{
    for (const QByteArray& line : found.split('\n')) {
        if (line.startsWith("TryExec="))
            return unescapeKeyFileValue(QString::fromUtf8(line.mid(8)));
        if (line.startsWith("Dependencies=")) {
            const QString value = QString::fromUtf8(line.mid(13));
            // The one item, up to the first `;` that is not escaped.
            for (qsizetype i = 0; i < value.size(); ++i) {
                if (value[i] == QLatin1Char('\\'))
                    ++i;
                else if (value[i] == QLatin1Char(';'))
                    return unescapeKeyFileValue(QStringView(value).left(i));
            }
            return std::nullopt;
        }
        if (line.startsWith("program="))
            return shellSingleUnquote(QString::fromUtf8(line.mid(8)));
    }
    return std::nullopt;
}

QString thunarActionsPath()
{
    return xdgConfigHome() + QStringLiteral("/Thunar/uca.xml");
}

} // namespace bw
