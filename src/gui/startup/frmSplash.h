#pragma once

#include <QWidget>

class QFrame;
class QLabel;

namespace bw {

// The small frameless window shown while the store is prepared.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);

    // Centres the window on the screen, keeps it above the others and shows it.
    void Form_Load();
    // A plain assignment: the text shows at the next repaint.
    void setWaitText(const QString& text);

    QFrame* shpBorder;
    QLabel* lblWait;
};

} // namespace bw
