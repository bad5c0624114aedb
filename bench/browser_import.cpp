// bench_browser_import STORE CSV: the browser's Import of CSV, through its window.
//
// Makes a new store at STORE (which must not exist), shows frmFind (under whatever display
// QT_QPA_PLATFORM or DISPLAY gives), and imports CSV through the options popup's Import, the file
// dialog answered with CSV. A timer of the window fires whenever its events run; the longest time
// between two of its firings, from the press until the import has returned, is the longest moment
// in which the window answered nothing. Prints "seconds S" (the whole import), "longest S" and
// "count N", the rows listed.
#include "browser/frmFind.h"
#include "platform/FileDialogs.h"
#include "platform/LocalTimeZone.h"
#include "platform/Prompter.h"
#include "qt/Application.h"
#include "store/Store.h"
#include "widgets/ListView.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace bw;

namespace {

class ChooseFile final : public FileDialogs {
public:
    explicit ChooseFile(QString path)
        : m_path(std::move(path))
    {
    }
    bool getSaveFileName(OpenFileName&) override { return false; }
    bool getOpenFileName(OpenFileName& dialog) override
    {
        dialog.file = m_path + QChar(u'\0') + dialog.file.mid(m_path.size() + 1);
        return true;
    }
    int commDlgExtendedError() override { return 0; }
    QString getExistingFolder(const QString&, QObject*) override { return {}; }

private:
    QString m_path;
};

// Says every message on standard error; a question (how to read the file's dates) gets Yes.
class TellOnStandardError final : public Prompter {
public:
    int msgBox(const QString& text, int, const QString&) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return Yes;
    }
    QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
};

} // namespace

int main(int argc, char** argv)
{
    readLocalTimeZoneOnce();
    Application app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_browser_import STORE CSV\n");
        return 2;
    }
    DatabasePath = QString::fromLocal8Bit(argv[1]);
    CreateStore();
    OpenStore();
    ChooseFile dialogs(QString::fromLocal8Bit(argv[2]));
    FileDialogs::install(&dialogs);
    TellOnStandardError prompter;
    Prompter::install(&prompter);

    auto* window = new frmFind();
    window->Form_Load();
    window->show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer answered;
    answered.setInterval(0);
    QObject::connect(&answered, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    answered.start();
    window->mnuOptionsImport->trigger();
    const qint64 elapsed = clock.nsecsElapsed();
    longest = std::max(longest, elapsed - last);
    answered.stop();
    std::printf("seconds %.6f\nlongest %.6f\ncount %lld\n", double(elapsed) / 1e9, double(longest) / 1e9,
        static_cast<long long>(window->lstFound->count()));
    delete window;
    CloseStore();
    return 0;
}
