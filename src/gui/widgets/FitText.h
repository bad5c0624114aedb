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

// A status line sized to its text, which a long path may carry past the window's edge: then the
// whole text is its tooltip.
inline void showStatusText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
    const QWidget* window = label->parentWidget();
    label->setToolTip(window && label->geometry().right() >= window->width() ? text : QString());
}

} // namespace bw
