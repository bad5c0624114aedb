/*
 * Runs a dbus-daemon with a configuration written for the test and talks to it by starting gdbus
 * for each call. The constructor writes the configuration, starts the daemon and reads the address
 * it prints; a failure is reported to gtest and leaves the address empty. Along the way call()
 * notes the process behind each name it has asked, and the destructor, once the daemon is down,
 * waits for those processes to end.
 */
#include "PrivateBus.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace bw::test {

namespace {

// Inside single quotes only the single quote itself is special, so each one closes the quotes,
// adds an escaped quote and opens them again: it's becomes 'it'\''s'.
QString quotedForBus(const QString& argument)
{
    QString quoted = argument;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool processRuns(qint64 pid)
{
    // Signal 0 delivers nothing and only checks that the process can be signalled.
    return ::kill(pid_t(pid), 0) == 0;
}

} // namespace

void writeServiceFile(const QString& folder, const QString& name, const QStringList& command)
{
    QDir().mkpath(folder);
    QStringList quoted;
    for (const QString& argument : command)
        quoted << quotedForBus(argument);
    // The command {"/bin/x", "--idle-ms", "300"} gives Exec='/bin/x' '--idle-ms' '300'.
    ASSERT_TRUE(writeFile(folder + "/" + name + ".service",
        ("[D-BUS Service]\nName=" + name + "\nExec=" + quoted.join(' ') + "\n").toUtf8()));
}

PrivateBus::PrivateBus(const QString& folder, const QStringList& serviceFolders)
    : m_daemon(std::make_unique<QProcess>())
{
    QByteArray config = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig>\n  <type>session</type>\n  <listen>unix:path="
        + QFile::encodeName(folder) + "/bus</listen>\n";
    for (const QString& services : serviceFolders)
        config += "  <servicedir>" + QFile::encodeName(services) + "</servicedir>\n";
    // dbus-daemon refuses what no rule allows: without these a service could not take its name,
    // nor gdbus call it.
    config += "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
              "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    const QString configPath = folder + "/bus.conf";
    if (!writeFile(configPath, config)) {
        ADD_FAILURE() << "cannot write " << configPath.toStdString();
        return;
    }
    m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
    // With --nofork the daemon stays this child process, so state() and terminate() act on it. The
    // address goes to descriptor 1, which the separate channels keep free of error messages.
    m_daemon->start("dbus-daemon", {"--config-file=" + configPath, "--nofork", "--print-address=1"});
    if (!m_daemon->waitForStarted(10000)) {
        ADD_FAILURE() << "dbus-daemon did not start: " << m_daemon->errorString().toStdString();
        return;
    }
    const QDeadlineTimer deadline(10000);
    // Waits in short steps for a whole line, and stops early when the daemon ends, as it does on a
    // configuration it cannot use.
    while (!m_daemon->canReadLine() && !deadline.hasExpired() && m_daemon->state() == QProcess::Running)
        m_daemon->waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
    if (m_address.isEmpty())
        ADD_FAILURE() << "dbus-daemon gave no address: " << m_daemon->readAllStandardError().toStdString();
}

PrivateBus::~PrivateBus()
{
    if (m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(5000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(5000);
        }
    }
    // The services end when their bus goes; one that does not is stopped here.
    for (const qint64 pid : m_started) {
        if (!QTest::qWaitFor([&] { return !processRuns(pid); }, 5000)) {
            ADD_FAILURE() << "a service (pid " << pid << ") outlived its bus";
            ::kill(pid_t(pid), SIGKILL);
        }
    }
}

GdbusRun PrivateBus::call(const QString& name, const QString& path, const QString& method, const QStringList& arguments)
{
    GdbusRun run;
    QProcess p;
    p.start("gdbus",
        QStringList{"call", "--address", m_address, "--timeout", "20", "--dest", name, "--object-path", path,
            "--method", method}
            + arguments);
    if (!p.waitForStarted(10000)) {
        run.err = "gdbus: " + p.errorString();
        return run;
    }
    // gdbus gives up on the reply after 20 seconds, so its own error normally arrives before this
    // longer wait runs out.
    if (!p.waitForFinished(30000))
        p.kill();
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    run.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    // ownerPid() itself comes through here with the bus's own name; without this check the two
    // would call each other endlessly. Asking after each call also catches a service that was
    // started again under a new pid.
    if (name != "org.freedesktop.DBus") {
        const qint64 pid = ownerPid(name);
        if (pid > 0 && !m_started.contains(pid))
            m_started << pid;
    }
    return run;
}

qint64 PrivateBus::ownerPid(const QString& name)
{
    const GdbusRun run = call(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID", {name});
    // gdbus prints the reply as (uint32 1234,), which gives 1234. A name without an owner is an
    // error with nothing in out, hence 0.
    const QRegularExpressionMatch m = QRegularExpression(R"(\(uint32 (\d+),\))").match(run.out);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

bool PrivateBus::hasOwner(const QString& name)
{
    // The question goes to the bus and not to the name, so it does not start the service as a call
    // to the name would.
    const GdbusRun run
        = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", {name});
    return run.out == "(true,)";
}

bool PrivateBus::waitUntilGone(const QString& name, int timeoutMs)
{
    // Each check runs gdbus once and sends the service nothing, so waiting does not put off its
    // idle end.
    return QTest::qWaitFor([&] { return !hasOwner(name); }, timeoutMs);
}

} // namespace bw::test
