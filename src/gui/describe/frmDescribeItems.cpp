#include "frmDescribeItems.h"

#include "ReportError.h"
#include "flows/DescribeEach.h"
#include "platform/PathText.h"
#include "store/Store.h"
#include "widgets/ListView.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace bw {

namespace {

template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

frmDescribeItems::frmDescribeItems(const QStringList& paths, QWidget* parent)
    : QDialog(parent)
    , m_paths(paths)
{
    setObjectName(QStringLiteral("frmDescribeItems"));
    setWindowTitle(QStringLiteral("Describe %1 items").arg(paths.size()));

    optSet = named(new QRadioButton(QStringLiteral("&Set the description of each item"), this), "optSet");
    optAppend = named(new QRadioButton(QStringLiteral("&Append to each description"), this), "optAppend");
    optReplace = named(new QRadioButton(QStringLiteral("&Replace a text in each description"), this), "optReplace");
    optSet->setChecked(true);
    lblFind = named(new QLabel(QStringLiteral("Text to re&place:"), this), "lblFind");
    txtFind = named(new QLineEdit(this), "txtFind");
    lblFind->setBuddy(txtFind);
    lblText = named(new QLabel(QStringLiteral("&Text:"), this), "lblText");
    txtText = named(new QLineEdit(this), "txtText");
    lblText->setBuddy(txtText);
    lblItems = named(new QLabel(QStringLiteral("&Items and their descriptions now:"), this), "lblItems");
    lstItems = named(new ListView(this), "lstItems");
    lstItems->addColumn(QStringLiteral("Name"), 160);
    lstItems->addColumn(QStringLiteral("Description"), 240);
    lstItems->addColumn(QStringLiteral("Path"), 240);
    lblItems->setBuddy(lstItems);

    auto* buttons = new QDialogButtonBox(this);
    cmdOK = named(buttons->addButton(QDialogButtonBox::Ok), "cmdOK");
    cmdCancel = named(buttons->addButton(QDialogButtonBox::Cancel), "cmdCancel");
    cmdOK->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(optSet);
    layout->addWidget(optAppend);
    layout->addWidget(optReplace);
    auto* fields = new QGridLayout;
    fields->addWidget(lblFind, 0, 0);
    fields->addWidget(txtFind, 0, 1);
    fields->addWidget(lblText, 1, 0);
    fields->addWidget(txtText, 1, 1);
    layout->addLayout(fields);
    layout->addWidget(lblItems);
    layout->addWidget(lstItems, 1);
    layout->addWidget(buttons);
    resize(680, 420);

    connect(optSet, &QRadioButton::toggled, this, &frmDescribeItems::opt_Click);
    connect(optAppend, &QRadioButton::toggled, this, &frmDescribeItems::opt_Click);
    connect(optReplace, &QRadioButton::toggled, this, &frmDescribeItems::opt_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmDescribeItems::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    opt_Click();
    fillItems();
    txtText->setFocus();
}

frmDescribeItems::~frmDescribeItems() = default;

void frmDescribeItems::opt_Click()
{
    const bool replacing = optReplace->isChecked();
    lblFind->setEnabled(replacing);
    txtFind->setEnabled(replacing);
    lblText->setText(replacing ? QStringLiteral("Replace &with:") : QStringLiteral("&Text:"));
}

void frmDescribeItems::fillItems()
{
    lstItems->clear();
    try {
        for (const EachItem& item : currentNotes(*rsDescriptions, m_paths))
            lstItems->add({FileNameOfPath(item.path), item.current, item.path});
    } catch (...) {
        ReportError();
    }
}

void frmDescribeItems::cmdOK_Click()
{
    const EachChange change = optReplace->isChecked() ? EachChange::Replace
        : optAppend->isChecked()                      ? EachChange::Append
                                                      : EachChange::Set;
    try {
        m_written = describeEach(*dbDescriptions, *rsDescriptions, m_paths, change, txtText->text(), txtFind->text());
    } catch (...) {
        // Nothing was written; what the user typed stays for another try.
        ReportError();
        fillItems();
        return;
    }
    accept();
}

} // namespace bw
