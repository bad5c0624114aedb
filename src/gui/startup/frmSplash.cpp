#include "frmSplash.h"

#include "Fonts.h"
#include "Twips.h"
#include "platform/Prompter.h"

#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace bw {

frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , shpBorder(new QFrame(this))
    , lblWait(new QLabel(this))
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(applicationTitle());
    setFixedSize(twipsToPixels(3735), twipsToPixels(390));

    shpBorder->setObjectName(QStringLiteral("shpBorder"));
    shpBorder->setFrameShape(QFrame::Box);
    shpBorder->setLineWidth(1);
    shpBorder->setGeometry(twipsRect(0, 0, 3735, 390));

    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->setFont(designFont(QStringLiteral("MS Sans Serif"), 9.75, true, true));
    lblWait->setGeometry(twipsRect(750, 75, 2325, 240));
    setWaitText(QStringLiteral("Loading Descriptions"));
}

void frmSplash::Form_Load()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    show();
    raise();
    // The store's work that follows holds the event loop, so the splash must be on screen first.
    // Under a window manager the window is exposed only after the manager has framed and mapped
    // it, later than one round of events; until then it stays blank (black) however long the
    // store takes. A manager that does not answer costs a moment, not the start.
    // The paint ends the wait at once: every moment here delays what the user started us for.
    constexpr int MaxWaitMs = 300;
    if (!m_painted) {
        QEventLoop loop;
        m_waiting = &loop;
        QTimer::singleShot(MaxWaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_waiting = nullptr;
    }
    // Hands what was painted to the display before the event loop is held.
    QGuiApplication::sync();
}

void frmSplash::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    m_painted = true;
    if (m_waiting)
        m_waiting->quit();
}

void frmSplash::setWaitText(const QString& text)
{
    lblWait->setText(text);
    // The label is sized to its text, from its designed top left corner.
    lblWait->adjustSize();
}

} // namespace bw
