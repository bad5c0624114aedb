#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

#include <optional>
#include <vector>

namespace bw {

// The desktop's id for the program: the application entry's file name and the icon's name.
inline constexpr char DesktopId[] = "org.blurbwise.Blurbwise";

// The line that every text file of ours carries. A file at one of our paths without it (a script
// named "Description" that the user wrote) is not ours: it is neither rewritten nor deleted.
inline constexpr char OwnMarker[]
    = "# Written by Blurbwise, which rewrites this file at its start and deletes it when uninstalled. "
      "Delete this line to make the file your own.";

// One file that a register writes whole, and an uninstall deletes.
struct DesktopFile {
    QString path;
    QByteArray content;
    mode_t mode;
    // Set for files whose name is the program's desktop id: whatever lies there is ours.
    bool namedOurs = false;
    // Earlier builds wrote their files unmarked: such a file is this text, the program's path
    // quoted, then legacyTail.
    QByteArrayView legacyHead;
    QByteArrayView legacyTail;
};

// Whether `found`, the content of a file at file.path, was written by Blurbwise.
bool isOurDesktopFile(const DesktopFile& file, const QByteArray& found);

// The program that an entry of ours names (its TryExec, Nemo's Dependencies, a script's
// program=), or nothing for a file that names none (an icon, an entry of an earlier version).
std::optional<QString> programNamedBy(const QByteArray& found);

// The program icon as the program carries it: a Qt resource, and its place below a hicolor theme
// folder ("48x48/apps/org.blurbwise.Blurbwise.png"). size is 0 for the scalable SVG.
struct IconFile {
    QString resource;
    QString themePath;
    int size;
};
const std::vector<IconFile>& programIconFiles();

// Every file that starts `program` from the desktop, under the current XDG folders, in the order
// they are written: the icons, the application entry and the context-menu entries of each file
// manager. Thunar's uca.xml is shared with the user's own actions and is not among them. Their
// paths do not depend on `program`.
std::vector<DesktopFile> desktopFiles(const QString& program);

// $XDG_CONFIG_HOME/Thunar/uca.xml.
QString thunarActionsPath();

} // namespace bw
