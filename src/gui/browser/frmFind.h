#pragma once

#include <QWidget>

namespace bw {

// The main window: searches and lists the descriptions. Closing it ends the program.
class frmFind : public QWidget {
    Q_OBJECT
public:
    explicit frmFind(QWidget* parent = nullptr);
};

} // namespace bw
