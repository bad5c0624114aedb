#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

namespace bw {
class frmLongWork;
}

namespace bw::test {

// Watches a long store job of `window` the way a user sees it, from the window thread's events: a
// 0 ms timer runs whenever they run, and while the job's dialog (frmLongWork) is up it counts the
// turns, asks the window to repaint and counts the paints that reach it, notes the dialog's texts,
// the hourglass, and runs whileShown. Started when made, stopped when destroyed.
class LongWorkWatch : public QObject {
public:
    explicit LongWorkWatch(QWidget* window);
    ~LongWorkWatch() override;

    std::function<void(frmLongWork& dialog)> whileShown;
    int turns = 0; // while the dialog was up
    int paints = 0; // of the window, while the dialog was up
    bool hourglass = false;
    QString title;
    QStringList texts; // each text the dialog showed, once

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void turn();

    QWidget* m_window;
    QTimer m_timer;
    bool m_shown = false;
};

} // namespace bw::test
