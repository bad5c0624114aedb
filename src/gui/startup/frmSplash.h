#pragma once

#include <QWidget>

class QEventLoop;
class QFrame;
class QLabel;

namespace bw {

// The small frameless window shown while the store is prepared.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);

    // Centres the window on the screen, keeps it above the others and shows it, returning once it
    // has been painted, or after a moment when no window manager maps it.
    void Form_Load();
    bool wasPainted() const { return m_painted; }
    // A plain assignment: the text shows at the next repaint.
    void setWaitText(const QString& text);

    QFrame* shpBorder;
    QLabel* lblWait;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_painted = false;
    QEventLoop* m_waiting = nullptr; // Form_Load's wait, which the first paint ends
};

} // namespace bw
