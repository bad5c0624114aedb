#pragma once

#include "store/DescriptionWrites.h"
#include "widgets/ProgressDialog.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

class QEventLoop;
class QTimer;

namespace bw {

class Database;

// A long store job started from a window (deleting thousands of descriptions, applying relinks,
// compacting the store) runs on a thread of its own while the window thread goes on painting and
// answering events, under the hourglass. A job that ends within ShowAfterMilliseconds lets no
// event run and shows nothing, as if it had run in place. A longer one shows this dialog, modal to
// the whole program so that no window starts other work on the store meanwhile: the job's title,
// how far it is, and Cancel where the job can stop. Window thread only, except progress().
class frmLongWork : public ProgressDialog {
    Q_OBJECT
public:
    static constexpr int ShowAfterMilliseconds = 50;

    // The line for `done` of `total` items; total 0 is a job that tells nothing (a busy bar).
    using ProgressText = std::function<QString(qsizetype done, qsizetype total)>;
    // "<doing>: <done> of <total>", the numbers as the user's locale writes them; "<doing>…" before
    // the job has counted.
    static ProgressText counting(const QString& doing);
    enum class Stop { Never, OnCancel };
    frmLongWork(QWidget* owner, const QString& title, ProgressText text, Stop stop);
    ~frmLongWork() override;

    // Runs job to its end on another thread, with db, when given, lent to it (Database::lend), then
    // the after-commit actions of what it committed. Rethrows what the job threw.
    void run(Database* db, const std::function<void()>& job);

    // For the job, from its thread: how far it is. False once Cancel was pressed: the job stops.
    bool progress(qsizetype done, qsizetype total);
    WriteProgress writeProgress();
    // Whether the job was told to stop (progress() returned false).
    bool stopped() const { return m_stopped.load(); }

protected:
    bool canStop() const override { return m_stop == Stop::OnCancel; }

private:
    void showProgress();
    void runHeldActions(Database& db, bool shown);

    ProgressText m_text;
    Stop m_stop;
    QTimer* m_refresh;
    std::atomic<qsizetype> m_done = 0;
    std::atomic<qsizetype> m_total = 0;
    std::atomic<bool> m_stopped = false;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_jobEnded = false; // guarded by m_mutex
    QEventLoop* m_loop = nullptr;
    unsigned m_run = 0; // which call of run() the loop serves
    std::exception_ptr m_failure;
};

} // namespace bw
