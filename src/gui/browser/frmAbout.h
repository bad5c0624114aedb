#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace bw {

// The About window: the program's title and version, what it does, and its credits. Shown modal,
// fixed in size, centred on the screen; it keeps nothing between showings.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    QLabel* lblTitle;
    QLabel* Image1;
    QLabel* Label2;
    QLabel* Label3;
    QWidget* Line1;
    QLabel* Label1;
    QPushButton* cmdOK;

public slots:
    void Form_Load();
    void cmdOK_Click();
};

// The About window's own picture: a white question mark on a green disc.
QIcon aboutIcon();

} // namespace bw
