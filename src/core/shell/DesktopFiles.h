#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <vector>

namespace bw {

// The desktop's id for the program: the application entry's file name and the icon's name.
inline constexpr char DesktopId[] = "org.blurbwise.Blurbwise";

// One file that a register writes whole, and an uninstall deletes.
struct DesktopFile {
    QString path;
    QByteArray content;
    mode_t mode;
};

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
