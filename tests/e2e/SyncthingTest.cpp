// Two machines whose sync folders a real file-sync engine carries: two Syncthing instances, each
// with a home of its own, that know only each other at loopback addresses (no discovery, relays or
// reports), share one folder, and are stopped at the end.
#include "Blurb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace bw;
using namespace bw::test;

namespace {

std::string text(const BlurbRun& run)
{
    return "exit " + std::to_string(run.exitCode) + "\nstdout: " + run.out.toStdString()
        + "\nstderr: " + run.err.toStdString();
}

// A TCP port on 127.0.0.1 that nothing listens on now.
int freeLoopbackPort()
{
    // A zeroed address has port 0, which asks the kernel to pick a free port, and getsockname
    // reads back which one it picked. If any call fails, the result stays 0, which the test takes
    // as a failure.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// One machine's Syncthing. The fields fill in order: home and folder first, then the device id
// read from the keys made in home, then the port, and the process last, once both configurations
// are written.
struct Instance {
    QString home;
    QString folder;
    QString deviceId;
    int port = 0;
    std::unique_ptr<QProcess> process;
    ~Instance()
    {
        // This also runs when a skip or a failed assertion leaves the test early, so process may
        // still be null. The test declares its machines after the temporary folder, so they are
        // stopped before that folder is deleted. Stopping takes at most 15 seconds each: 10 to end
        // by itself, then 5 after the kill.
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(10'000)) {
                process->kill();
                process->waitForFinished(5'000);
            }
        }
    }
};

// Used for the one-off commands and the server alike, so both see the same home. The proxy
// variables go because the two instances must talk straight over loopback.
QProcessEnvironment environmentOf(const Instance& i)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", i.home);
    env.insert("STNOUPGRADE", "1");
    env.insert("STNODEFAULTFOLDER", "1");
    env.remove("all_proxy");
    env.remove("http_proxy");
    env.remove("https_proxy");
    return env;
}

// Runs syncthing to its end; its standard output, or nothing when it failed.
std::optional<QByteArray> syncthingOnce(const QString& program, const Instance& i, const QStringList& arguments)
{
    QProcess p;
    p.setProcessEnvironment(environmentOf(i));
    p.start(program, arguments);
    // A program that cannot start, runs past 60 seconds, crashes or returns nonzero ends here
    // alike. The wait after the kill keeps the QProcess from being destroyed while its child still
    // runs.
    if (!p.waitForFinished(60'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    // The channels stay separate, so messages on standard error cannot get into the device id.
    return p.readAllStandardOutput();
}

// Needs the id and port of both machines, since each configuration lists both devices, itself
// included.
QByteArray configOf(const Instance& self, const Instance& other)
{
    auto device = [](const Instance& i, const char* name) {
        return QStringLiteral(R"(<device id="%1" name="%2" compression="metadata" introducer="false">)"
                              R"(<address>tcp://127.0.0.1:%3</address></device>)")
            .arg(i.deviceId, QLatin1String(name))
            .arg(i.port);
    };
    // The first arg call fills %1 to %5 in one pass, so a percent sign in a path is not taken for
    // a later marker; the port then goes into %6, the one left. Rescan and watcher delay are one
    // second to keep the test short.
    return QStringLiteral(R"(<configuration version="35">
<folder id="blurbwise" label="blurbwise" path="%1" type="sendreceive" rescanIntervalS="1" fsWatcherEnabled="true" fsWatcherDelayS="1">
<device id="%2"></device><device id="%3"></device>
</folder>
%4
%5
<gui enabled="false" tls="false"><address>127.0.0.1:0</address></gui>
<options>
<listenAddress>tcp://127.0.0.1:%6</listenAddress>
<globalAnnounceEnabled>false</globalAnnounceEnabled>
<localAnnounceEnabled>false</localAnnounceEnabled>
<relaysEnabled>false</relaysEnabled>
<natEnabled>false</natEnabled>
<urAccepted>-1</urAccepted>
<crashReportingEnabled>false</crashReportingEnabled>
<autoUpgradeIntervalH>0</autoUpgradeIntervalH>
<startBrowser>false</startBrowser>
</options>
</configuration>
)")
        .arg(self.folder, self.deviceId, other.deviceId, device(self, "self"), device(other, "other"))
        .arg(self.port)
        .toUtf8();
}

} // namespace

TEST(Syncthing, ATextWrittenOnOneMachineReachesTheOther)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("syncthing"));
    if (program.isEmpty())
        GTEST_SKIP() << "syncthing is not installed (Debian's package syncthing)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Instance machines[2];
    for (int m = 0; m < 2; ++m) {
        Instance& i = machines[m];
        const QString base = dir.filePath(QStringLiteral("machine%1").arg(m));
        i.home = base + "/syncthing";
        i.folder = base + "/shared";
        for (const QString& f : {base + "/store", base + "/config", i.folder})
            ASSERT_TRUE(QDir().mkpath(f));
        // Syncthing refuses to sync a folder that lacks this marker, which it takes for an
        // unmounted disk.
        QFile marker(i.folder + "/.stfolder");
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        if (!syncthingOnce(program, i, {"generate", "--home=" + i.home, "--no-default-folder"}))
            GTEST_SKIP() << "syncthing cannot make its keys here";
        // The id is derived from the certificate, so this must come after generate.
        const std::optional<QByteArray> id = syncthingOnce(program, i, {"--home=" + i.home, "--device-id"});
        if (!id || id->trimmed().isEmpty())
            GTEST_SKIP() << "syncthing does not tell its device id";
        i.deviceId = QString::fromUtf8(id->trimmed());
        i.port = freeLoopbackPort();
        ASSERT_NE(i.port, 0);
    }
    // A second loop, because each configuration names the other machine: 1 - m gives 1 for 0 and 0
    // for 1. Truncating replaces the configuration that generate left.
    for (int m = 0; m < 2; ++m) {
        QFile config(machines[m].home + "/config.xml");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(configOf(machines[m], machines[1 - m]));
    }
    for (Instance& i : machines) {
        i.process = std::make_unique<QProcess>();
        i.process->setProcessEnvironment(environmentOf(i));
        i.process->setProcessChannelMode(QProcess::MergedChannels);
        i.process->start(program, {"serve", "--home=" + i.home, "--no-browser", "--no-restart", "--logflags=0"});
        if (!i.process->waitForStarted(10'000))
            GTEST_SKIP() << "syncthing does not start: " << i.process->errorString().toStdString();
    }

    // Each machine has its own store and configuration folder, so the shared folder is the one
    // link between them.
    auto blurb = [&](int m, const QByteArrayList& arguments) {
        const QString base = dir.filePath(QStringLiteral("machine%1").arg(m));
        return runProgram(blurbProgram(), arguments, {base + "/store", base, {}},
            {"XDG_CONFIG_HOME=" + QFile::encodeName(base + "/config")}, {"XDG_CONFIG_HOME"});
    };
    for (int m = 0; m < 2; ++m) {
        const BlurbRun run = blurb(m, {"sync", "--folder", QFile::encodeName(machines[m].folder)});
        ASSERT_EQ(run.exitCode, 0) << text(run);
    }
    // Machine 0 runs no sync after this, so set itself has to put the text into the shared folder.
    BlurbRun run = blurb(0, {"set", "--name", "/x/carried.txt", "written on machine 0"});
    ASSERT_EQ(run.exitCode, 0) << text(run);

    QByteArray got;
    const QDeadlineTimer deadline(120'000);
    while (!deadline.hasExpired()) {
        // An engine seen to have ended is a skip, not a failure: the missing text would then say
        // nothing about blurb.
        for (Instance& i : machines)
            if (i.process->state() == QProcess::NotRunning)
                GTEST_SKIP() << "syncthing stopped: " << i.process->readAll().right(2000).toStdString();
        // The exit code is not checked, as early rounds may run before anything has arrived; only
        // the text from get decides.
        blurb(1, {"sync"});
        got = blurb(1, {"get", "--key", "carried.txt"}).out;
        if (got == "written on machine 0\n")
            break;
        QThread::msleep(250);
    }
    EXPECT_EQ(got, "written on machine 0\n") << "syncthing's output:\n"
                                             << machines[0].process->readAll().right(3000).toStdString();
}
