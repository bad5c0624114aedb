#include "ShowFinder.h"

#include "finder/frmFindFiles.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>

#include <QPointer>

namespace bw {

QString FinderFileName;

namespace {
QPointer<frmFindFiles> g_finder;
}

void showFinderWindow()
{
    // A closed window may still be there, hidden, while its run unwinds; the finder is then
    // loaded anew.
    if (g_finder && !g_finder->isClosed()) {
        g_finder->show();
        g_finder->raise();
        g_finder->activateWindow();
        return;
    }
    QWidget* origin = QApplication::activeWindow();
    g_finder = new frmFindFiles();
    placeWindow(g_finder, origin);
    g_finder->Form_Load();
}

} // namespace bw
