#include "ProgressParts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace bw {

ProgressParts addProgressParts(QDialog* dialog, const QString& cancelToolTip)
{
    auto* label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("lblProgress"));
    label->setMinimumWidth(360);
    label->setTextFormat(Qt::PlainText);
    auto* bar = new QProgressBar(dialog);
    bar->setObjectName(QStringLiteral("barProgress"));
    bar->setTextVisible(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setToolTip(cancelToolTip);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addLayout(buttons);
    return {label, bar, cancel};
}

} // namespace bw
