#include "PictureBox.h"

#include "ShiftState.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace bw {

PictureBox::PictureBox(QWidget* parent)
    : QLabel(parent)
{
    setScaledContents(true);
}

void PictureBox::mousePressEvent(QMouseEvent* event)
{
    int button = 0;
    if (event->button() == Qt::LeftButton)
        button = 1;
    else if (event->button() == Qt::RightButton)
        button = 2;
    else if (event->button() == Qt::MiddleButton)
        button = 4;
    const QPoint at = event->position().toPoint();
    event->accept();
    emit MouseDown(button, shiftStateOf(event->modifiers()), at.x(), at.y());
}

void PictureBox::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        emit MouseDown(1, shiftStateOf(event->modifiers()), 0, height());
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

} // namespace bw
