// blurbwise-service: answers the file managers' extensions and the desktop's search over the
// session bus, from the store that the program uses, which it only reads. The bus starts it at
// the first call (through its D-Bus service file) and it ends itself when idle.
#include "IdleExit.h"
#include "NotesService.h"
#include "Runner.h"
#include "SearchProvider.h"

#include "AppError.h"
#include "DesktopShellOpener.h"
#include "lookup/DescriptionLookup.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* BusName = "org.blurbwise.Notes";
constexpr int DefaultIdleMs = 60 * 1000;

// --idle-ms N shortens the idle time, for the tests; nothing else is taken.
bool parseArguments(int argc, char** argv, int* idleMs)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--idle-ms") == 0 && i + 1 < argc) {
            bool ok = false;
            *idleMs = QByteArray(argv[++i]).toInt(&ok);
            if (!ok || *idleMs <= 0)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int idleMs = DefaultIdleMs;
    if (!parseArguments(argc, argv, &idleMs)) {
        std::fputs("usage: blurbwise-service [--idle-ms MILLISECONDS]\n", stderr);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "blurbwise-service: no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    QString storePath;
    try {
        storePath = bw::composeDatabasePath(bw::storeFolder(QCoreApplication::applicationDirPath()));
    } catch (const bw::AppError& e) {
        std::fprintf(stderr, "blurbwise-service: %s\n", e.what());
        return 1;
    }
    bw::DescriptionLookup lookup(storePath);
    bw::IdleExit idle(QLatin1String(BusName), idleMs);
    bw::DesktopShellOpener opener;
    bw::ShellOpener::install(&opener);
    bw::NotesService notes(lookup, idle);
    bw::SearchProvider searchProvider(lookup, idle);
    bw::Runner runner(lookup, idle);
    // The objects first: a call may come the moment the name is ours.
    const auto exported = QDBusConnection::ExportAllSlots;
    if (!bus.registerObject(QStringLiteral("/org/blurbwise/Notes"), &notes, exported)
        || !bus.registerObject(QStringLiteral("/org/blurbwise/Notes/SearchProvider"), &searchProvider, exported)
        || !bus.registerObject(QStringLiteral("/org/blurbwise/Notes/Runner"), &runner, exported)) {
        std::fprintf(
            stderr, "blurbwise-service: cannot register its objects: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    if (!bus.registerService(QLatin1String(BusName))) {
        std::fprintf(
            stderr, "blurbwise-service: the name %s is taken: %s\n", BusName, qPrintable(bus.lastError().message()));
        return 1;
    }
    return app.exec();
}
