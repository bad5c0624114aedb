#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

namespace bw::test {

// What one gdbus run printed.
struct GdbusRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// A session bus of the test's own: a dbus-daemon on a socket in `folder`, which starts the
// services described in the folders given (D-Bus service files), with the test's environment.
// Nothing of the user's session is seen or touched. The destructor stops the daemon and waits,
// within a few seconds, for every service it started to end (killing one that does not).
class PrivateBus {
public:
    PrivateBus(const QString& folder, const QStringList& serviceFolders);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon did not start.
    const QString& address() const { return m_address; }
    // gdbus call on this bus; `arguments` are the method's, in GVariant text.
    GdbusRun call(const QString& name, const QString& path, const QString& method, const QStringList& arguments = {});
    bool hasOwner(const QString& name);
    // Waits until nobody owns the name (a service that ended itself); false after timeoutMs.
    bool waitUntilGone(const QString& name, int timeoutMs);

private:
    qint64 ownerPid(const QString& name);

    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QList<qint64> m_started; // the services' processes seen on this bus
};

// A D-Bus service file in folder for `name`, started as `command` (quoted for the bus).
void writeServiceFile(const QString& folder, const QString& name, const QStringList& command);

} // namespace bw::test
