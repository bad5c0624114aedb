#pragma once

#include <QLabel>
#include <QPushButton>

namespace bw {

// Layouts designed in twips assumed a narrow face; the system's faces run wider. Shrinks a label's
// type, a quarter point at a time down to 6.5 points, until its text fits the room (a wrapping
// label: the height its width needs; any other: its width), then sizes the label to its text.
inline void fitLabelText(QLabel* label, QSize room)
{
    auto fits = [&] {
        if (label->wordWrap())
            return label->heightForWidth(room.width()) <= room.height();
        return label->sizeHint().width() <= room.width();
    };
    for (QFont font = label->font(); !fits() && font.pointSizeF() > 6.5;) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        label->setFont(font);
    }
    if (label->wordWrap())
        label->resize(room.width(), label->heightForWidth(room.width()));
    else
        label->adjustSize();
}

// The same for a button of fixed size: its type shrinks until the caption fits inside the button.
inline void fitButtonText(QPushButton* button)
{
    for (QFont font = button->font(); button->sizeHint().width() > button->width() && font.pointSizeF() > 6.5;) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        button->setFont(font);
    }
}

// A status line sized to its text. A long path would carry it past the window's edge: it is cut
// in the middle to end at the edge (both ends of the path stay in sight), and the whole text is its
// tooltip.
inline void showStatusText(QLabel* label, const QString& text)
{
    const QWidget* window = label->parentWidget();
    const int room = window ? window->width() - label->x() - label->fontMetrics().averageCharWidth() : 0;
    const bool cut = window && label->fontMetrics().horizontalAdvance(text) > room;
    label->setText(cut ? label->fontMetrics().elidedText(text, Qt::ElideMiddle, room) : text);
    label->adjustSize();
    label->setToolTip(cut ? text : QString());
}

} // namespace bw
