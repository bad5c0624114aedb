#pragma once

#include <QLabel>

namespace bw {

// A picture stretched to its control that reports mouse presses, for pictures that act as buttons.
// Given the focus (setFocusPolicy), Space and Enter press it too, reported as a press of the first
// button at the picture's lower left corner, and it shows the focus as a button does.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

signals:
    // The button (1 left, 2 right, 4 middle), the shift state (1 Shift, 2 Ctrl, 4 Alt, added) and
    // the pointer's place inside the picture, in pixels.
    void MouseDown(int button, int shift, int x, int y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace bw
