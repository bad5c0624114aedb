#include "frmLongWork.h"

#include "platform/WaitCursor.h"
#include "qt/Accessibility.h"
#include "store/Database.h"
#include "widgets/WindowPlacement.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <thread>

namespace bw {

namespace {
// The texts change at most this often; more would only cost repaints.
constexpr int RefreshMilliseconds = 100;
// The after-commit actions run this long between two turns of the events.
constexpr auto HeldActionsSlice = std::chrono::milliseconds(20);
// The bar counts in thousandths of the job.
constexpr int BarSteps = 1000;
} // namespace

frmLongWork::frmLongWork(QWidget* owner, const QString& title, ProgressText text, Stop stop)
    : ProgressDialog(owner, QStringLiteral("Stop: nothing is changed"))
    , m_text(std::move(text))
    , m_stop(stop)
    , m_refresh(new QTimer(this))
{
    setObjectName(QStringLiteral("frmLongWork"));
    setWindowTitle(title);
    cmdCancel->setVisible(stop == Stop::OnCancel);
    m_refresh->setInterval(RefreshMilliseconds);
    connect(m_refresh, &QTimer::timeout, this, &frmLongWork::showProgress);
}

frmLongWork::~frmLongWork() = default;

frmLongWork::ProgressText frmLongWork::counting(const QString& doing)
{
    return [doing](qsizetype done, qsizetype total) {
        // Before the job has counted its items.
        if (total == 0)
            return doing + QStringLiteral("\u2026");
        const QLocale locale;
        return QStringLiteral("%1: %2 of %3")
            .arg(doing, locale.toString(qlonglong(done)), locale.toString(qlonglong(total)));
    };
}

bool frmLongWork::progress(qsizetype done, qsizetype total)
{
    m_total = total;
    m_done = done;
    if (!cancelRequested())
        return true;
    m_stopped = true;
    return false;
}

WriteProgress frmLongWork::writeProgress()
{
    return [this](qsizetype done, qsizetype total) { return progress(done, total); };
}

void frmLongWork::showProgress()
{
    const qsizetype total = m_total.load();
    const qsizetype done = std::min(m_done.load(), total);
    if (total == 0) {
        // A job that tells nothing of its progress: the bar only shows that it goes on.
        barProgress->setRange(0, 0);
        lblProgress->setText(m_text(0, 0));
        return;
    }
    barProgress->setRange(0, BarSteps);
    barProgress->setValue(int(done * BarSteps / total));
    if (done < total && !cancelRequested()) {
        lblProgress->setText(m_text(done, total));
        return;
    }
    if (cancelRequested())
        lblProgress->setText(QStringLiteral("Stopping\u2026"));
    else
        lblProgress->setText(QStringLiteral("Saving the changes\u2026"));
    // The commit has begun or the job stops: a cancel would change nothing now.
    cmdCancel->setEnabled(false);
}

void frmLongWork::run(Database* db, const std::function<void()>& job)
{
    Hourglass hourglass;
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    setWindowBusy(owner, true);
    m_done = 0;
    m_total = 0;
    clearCancelRequest();
    m_stopped = false;
    m_failure = nullptr;
    m_jobEnded = false;
    cmdCancel->setEnabled(true);
    const unsigned thisRun = ++m_run;
    if (db)
        db->lend();
    std::thread worker([this, &job, thisRun] {
        try {
            job();
        } catch (...) {
            m_failure = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            m_jobEnded = true;
        }
        m_ended.notify_all();
        // Wakes the window thread's loop, if it still runs this job's by the time this arrives.
        QMetaObject::invokeMethod(
            this,
            [this, thisRun] {
                if (m_loop && m_run == thisRun)
                    m_loop->quit();
            },
            Qt::QueuedConnection);
    });
    bool ended = false;
    {
        // No event runs meanwhile: a short job looks as if it ran in place, and what the user
        // typed in the meantime reaches the windows only once the dialog blocks them.
        std::unique_lock lock(m_mutex);
        ended = m_ended.wait_for(lock, std::chrono::milliseconds(ShowAfterMilliseconds), [this] { return m_jobEnded; });
    }
    const bool shown = !ended;
    if (shown) {
        placeWindow(this, owner);
        showProgress();
        show();
        m_refresh->start();
        QEventLoop loop;
        m_loop = &loop;
        bool endedNow = false;
        {
            std::lock_guard lock(m_mutex);
            endedNow = m_jobEnded;
        }
        // Returns early only when the program is told to quit: the join below then waits.
        if (!endedNow)
            loop.exec();
        m_loop = nullptr;
        m_refresh->stop();
        showProgress();
    }
    worker.join();
    if (db) {
        db->takeBack();
        runHeldActions(*db, shown);
    }
    if (shown)
        hide();
    setWindowBusy(owner, false);
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void frmLongWork::runHeldActions(Database& db, bool shown)
{
    if (!shown) {
        while (db.runHeldActions(std::chrono::hours(1))) { }
        return;
    }
    while (db.runHeldActions(HeldActionsSlice))
        QCoreApplication::processEvents();
}

} // namespace bw
