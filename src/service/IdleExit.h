#pragma once

#include <QObject>
#include <QTimer>

namespace bw {

// Ends the service once no call has come for a while, so that it costs nothing between uses; the
// bus starts it again at the next call. The bus name is given up first, so that a call that comes
// while the process is ending starts a new one instead of waiting for an answer that never comes.
class IdleExit : public QObject {
    Q_OBJECT
public:
    IdleExit(QString busName, int idleMs, QObject* parent = nullptr);
    // A call came: the idle time starts again.
    void touch();

private slots:
    void end();

private:
    QString m_busName;
    QTimer m_timer;
};

} // namespace bw
