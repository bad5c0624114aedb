#include "frmImportComments.h"

#include "platform/Prompter.h"
#include "platform/WaitCursor.h"
#include "qt/QtEventPump.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace bw {

namespace {
// The status line changes at most this often; more would only cost repaints.
constexpr qint64 ProgressMilliseconds = 100;
} // namespace

frmImportComments::frmImportComments(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmImportComments"));
    setWindowTitle(QStringLiteral("Import File Comments"));
    setWindowModality(Qt::WindowModal);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setMinimumWidth(360);
    lblProgress->setTextFormat(Qt::PlainText);
    lblFound = new QLabel(this);
    lblFound->setObjectName(QStringLiteral("lblFound"));
    cmdStop = new QPushButton(QStringLiteral("Stop"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->setToolTip(QStringLiteral("Stop searching and import the comments found so far"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdStop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblProgress);
    layout->addWidget(lblFound);
    layout->addLayout(buttons);
    connect(cmdStop, &QPushButton::clicked, this, &frmImportComments::cmdStop_Click);
}

void frmImportComments::cmdStop_Click()
{
    m_stopRequested = true;
    cmdStop->setEnabled(false);
}

void frmImportComments::closeEvent(QCloseEvent* event)
{
    cmdStop_Click();
    event->ignore();
}

void frmImportComments::reject()
{
    cmdStop_Click();
}

// A deep path is cut in its middle to the label's width, so that the window keeps its size; the
// tooltip has it whole.
void frmImportComments::showSearching(const QString& folder)
{
    const QString text = QStringLiteral("Searching ") + folder;
    lblProgress->setText(lblProgress->fontMetrics().elidedText(text, Qt::ElideMiddle, lblProgress->width()));
    lblProgress->setToolTip(text);
}

CommentImportResult frmImportComments::run(const QString& folder)
{
    auto found = [&](qsizetype count) { lblFound->setText(QStringLiteral("%1 comment(s) found").arg(count)); };
    found(0);
    show();
    showSearching(folder);
    QtEventPump pump;
    QElapsedTimer shown;
    shown.start();
    CommentImportResult result = importFileComments(
        QFile::encodeName(folder), &pump, &m_stopRequested, [&](const QByteArray& inFolder, qsizetype count) {
            if (shown.elapsed() < ProgressMilliseconds)
                return;
            shown.restart();
            showSearching(QFile::decodeName(inFolder));
            found(count);
        });
    found(result.found);
    hide();
    return result;
}

} // namespace bw
