// bench_service_lookup STORE SERVICE [packed|text]: times one lookup of 10,000 paths through the
// service, as a file manager's extension makes it for a large folder: LookupPacked, which the
// extensions ask (the default), or Lookup, its form of D-Bus strings. Run it on a bus of its own
// (dbus-run-session): it starts SERVICE there on a copy of STORE's folder (BLURBWISE_HOME), asks
// once to warm the caches, then BENCH_RUNS times (default 3), printing "seconds S" for each call,
// the answer's texts unpacked into strings included, and "count N", the paths that had a
// description.
//
// Half the paths are keys of the store; the other half are paths that are not stored and whose
// names are not either, so that each of them costs both lookups of the describe mode's rules.
#include "store/Database.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>

using namespace bw;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool packed = argc < 4 || std::strcmp(argv[3], "packed") == 0;
    if (argc < 3 || argc > 4 || (!packed && std::strcmp(argv[3], "text") != 0)) {
        std::fputs("usage: bench_service_lookup STORE SERVICE [packed|text]\n", stderr);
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

    QDBusMessage call = QDBusMessage::createMethodCall(name, QStringLiteral("/org/blurbwise/Notes"),
        QStringLiteral("org.blurbwise.Notes1"), packed ? QStringLiteral("LookupPacked") : QStringLiteral("Lookup"));
    if (packed) {
        QByteArray bytes;
        for (const QString& path : paths)
            bytes += QFile::encodeName(path) + '\0';
        call << bytes;
    } else {
        call << paths;
    }
    qsizetype found = 0;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QDBusMessage reply = bus.call(call);
        QStringList texts;
        if (reply.type() == QDBusMessage::ReplyMessage && packed) {
            const QByteArray bytes = reply.arguments().value(0).toByteArray();
            for (const char* at = bytes.constData(); at < bytes.constData() + bytes.size();) {
                const auto length = qsizetype(std::strlen(at));
                texts.append(QString::fromUtf8(at, length));
                at += length + 1;
            }
        } else if (reply.type() == QDBusMessage::ReplyMessage) {
            texts = reply.arguments().value(0).toStringList();
        }
        const qint64 ns = timer.nsecsElapsed();
        if (reply.type() != QDBusMessage::ReplyMessage || texts.size() != paths.size()) {
            std::fprintf(stderr, "bench_service_lookup: %s\n",
                qPrintable(reply.errorMessage().isEmpty() ? QStringLiteral("a wrong count of answers")
                                                          : reply.errorMessage()));
            return 1;
        }
        found = 0;
        for (const QString& text : texts)
            found += text.isEmpty() ? 0 : 1;
        if (run > 0)
            std::printf("seconds %.6f\n", double(ns) / 1e9);
    }
    std::printf("count %lld\n", static_cast<long long>(found));
    service.terminate();
    service.waitForFinished(5000);
    return 0;
}
