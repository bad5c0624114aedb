#include "ProgressDialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace bw {

ProgressDialog::ProgressDialog(QWidget* owner, const QString& cancelToolTip)
    : QDialog(owner)
{
    setWindowModality(Qt::ApplicationModal);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setMinimumWidth(360);
    lblProgress->setTextFormat(Qt::PlainText);
    barProgress = new QProgressBar(this);
    barProgress->setObjectName(QStringLiteral("barProgress"));
    barProgress->setTextVisible(false);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(cancelToolTip);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblProgress);
    layout->addWidget(barProgress);
    layout->addLayout(buttons);
    connect(cmdCancel, &QPushButton::clicked, this, &ProgressDialog::cmdCancel_Click);
}

void ProgressDialog::cmdCancel_Click()
{
    if (!canStop())
        return;
    m_cancelRequested = true;
    cmdCancel->setEnabled(false);
}

void ProgressDialog::closeEvent(QCloseEvent* event)
{
    cmdCancel_Click();
    event->ignore();
}

void ProgressDialog::reject()
{
    cmdCancel_Click();
}

} // namespace bw
