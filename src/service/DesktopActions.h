#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace bw {

// What the desktop's search does with a result, for the GNOME Shell provider and the KRunner
// runner alike.
namespace DesktopActions {

// Opens the file or folder through the opener layer (ShellOpener), as the browser opens a row.
// False when nothing could be started for it.
bool open(const QString& path);
// Starts the program's browser searching for the words ("//SEARCH words"). The program is the
// blurbwise beside the service, or BLURBWISE_PROGRAM when that is set.
bool showInBrowser(const QString& words);
// The icon a file manager would show for the path: its MIME type's, "folder" for a folder.
QString iconNameOf(const QString& path);

} // namespace DesktopActions

} // namespace bw
