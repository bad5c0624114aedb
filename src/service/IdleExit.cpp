#include "IdleExit.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace bw {

IdleExit::IdleExit(QString busName, int idleMs, QObject* parent)
    : QObject(parent)
    , m_busName(std::move(busName))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(idleMs);
    connect(&m_timer, &QTimer::timeout, this, &IdleExit::end);
    m_timer.start();
    // libdbus says that the connection was lost with this signal of its own.
    QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
        QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this, SLOT(end()));
}

void IdleExit::touch()
{
    m_timer.start();
}

void IdleExit::end()
{
    QDBusConnection::sessionBus().unregisterService(m_busName);
    QCoreApplication::quit();
}

} // namespace bw
