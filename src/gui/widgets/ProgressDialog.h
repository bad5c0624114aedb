#pragma once

#include <QDialog>

#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;

namespace bw {

// What a window of long work shows and how it stops: a line of text, a bar below it and Cancel at
// the bottom right, laid out and named as the tests and screen readers find them, modal to the
// whole program. Cancel, Escape and closing the window all ask the work to stop; none closes the
// window, which goes when the work has ended. The request may be read from any thread.
class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    QLabel* lblProgress;
    QProgressBar* barProgress;
    QPushButton* cmdCancel;

public slots:
    void cmdCancel_Click();

protected:
    ProgressDialog(QWidget* owner, const QString& cancelToolTip);

    bool cancelRequested() const { return m_cancelRequested.load(); }
    // For work run again in the same window.
    void clearCancelRequest() { m_cancelRequested = false; }
    // Whether the work can stop now: Cancel asks nothing of work that cannot.
    virtual bool canStop() const { return true; }
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    std::atomic<bool> m_cancelRequested = false;
};

} // namespace bw
