// bench_service_lookup STORE SERVICE: times one Lookup call of 10,000 paths through the service,
// as a file manager's extension makes it for a large folder. Run it on a bus of its own
// (dbus-run-session): it starts SERVICE there on a copy of STORE's folder (BLURBWISE_HOME), asks
// once to warm the caches, then BENCH_RUNS times (default 3), printing "seconds S" for each call
// and "count N", the paths that had a description.
//
// Half the paths are keys of the store; the other half are paths that are not stored and whose
// names are not either, so that each of them costs both lookups of the describe mode's rules.
#include "store/Database.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace bw;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: bench_service_lookup STORE SERVICE\n", stderr);
        return 2;
    }
    const QString store = QString::fromLocal8Bit(argv[1]);
    const int runs = qEnvironmentVariableIsSet("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 3;

    QStringList paths;
    {
        auto db = openStoreToRead(store);
        Statement keys(*db, R"(SELECT "File Name" FROM Descriptions WHERE "File Name" LIKE '/%' LIMIT 5000)");
        while (keys.step())
            paths.append(keys.text(0));
    }
    for (int i = 0; paths.size() < 10000; ++i)
        paths.append(QStringLiteral("/home/nobody/Unlisted/folder %1/never described %1.bin").arg(i));

    QTemporaryDir home;
    if (!home.isValid() || !QFile::link(QFileInfo(store).absoluteFilePath(), home.path() + "/Blurbase.mdb")) {
        std::fputs("bench_service_lookup: cannot make the store's folder\n", stderr);
        return 1;
    }
    QProcess service;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BLURBWISE_HOME"), home.path());
    service.setProcessEnvironment(env);
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(QString::fromLocal8Bit(argv[2]), {});
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString name = QStringLiteral("org.blurbwise.Notes");
    for (int i = 0; i < 500 && !bus.interface()->isServiceRegistered(name); ++i)
        QThread::msleep(10);
    if (!bus.interface()->isServiceRegistered(name)) {
        std::fputs("bench_service_lookup: the service did not start\n", stderr);
        return 1;
    }

    const QDBusMessage call = QDBusMessage::createMethodCall(name, QStringLiteral("/org/blurbwise/Notes"),
                                  QStringLiteral("org.blurbwise.Notes1"), QStringLiteral("Lookup"))
        << paths;
    qsizetype found = 0;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QDBusReply<QStringList> reply = bus.call(call);
        const qint64 ns = timer.nsecsElapsed();
        if (!reply.isValid() || reply.value().size() != paths.size()) {
            std::fprintf(stderr, "bench_service_lookup: %s\n", qPrintable(reply.error().message()));
            return 1;
        }
        found = 0;
        for (const QString& text : reply.value())
            found += text.isEmpty() ? 0 : 1;
        if (run > 0)
            std::printf("seconds %.6f\n", double(ns) / 1e9);
    }
    std::printf("count %lld\n", static_cast<long long>(found));
    service.terminate();
    service.waitForFinished(5000);
    return 0;
}
