#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace bw {

class ListView;

// "Describe N items": one text set, appended or replaced in the notes of many files and folders at
// once (describeEach), for the file managers' entries with several items selected. The list shows
// each item with the note it has now; OK writes all of them in one transaction, or, when that
// fails, reports why and keeps the window open with everything typed. Works on dbDescriptions and
// rsDescriptions, which must be open while it lives; window thread only.
class frmDescribeItems : public QDialog {
    Q_OBJECT
public:
    // paths: clean absolute paths, as the describe mode keys them.
    explicit frmDescribeItems(const QStringList& paths, QWidget* parent = nullptr);
    ~frmDescribeItems() override;

    // How many descriptions the last OK wrote.
    int written() const { return m_written; }

    QRadioButton* optSet;
    QRadioButton* optAppend;
    QRadioButton* optReplace;
    QLabel* lblFind;
    QLineEdit* txtFind;
    QLabel* lblText;
    QLineEdit* txtText;
    QLabel* lblItems;
    ListView* lstItems;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

public slots:
    void cmdOK_Click();
    void opt_Click();

private:
    // The items and their notes as the store holds them now.
    void fillItems();

    QStringList m_paths;
    int m_written = 0;
};

} // namespace bw
