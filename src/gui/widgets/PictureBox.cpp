#include "PictureBox.h"

#include "ShiftState.h"

#include <QMouseEvent>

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

} // namespace bw
