#include "qt/QtFileDialogs.h"
#include "exchange/CsvFileDialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

using namespace bw;

namespace {

// Runs `answer` on the file dialog once it is up, while show() waits in its own loop.
bool showWith(bool save, OpenFileName& record, std::function<void(QFileDialog*)> answer)
{
    QTimer::singleShot(0, [answer] {
        auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        answer(box);
    });
    QtFileDialogs dialogs;
    return save ? dialogs.getSaveFileName(record) : dialogs.getOpenFileName(record);
}

void typeAndAccept(QFileDialog* box, const QString& name)
{
    auto* edit = box->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    QMetaObject::invokeMethod(box, "accept");
}

} // namespace

TEST(QtFileDialogs, SaveDialogFromTheRecord)
{
    QTemporaryDir dir;
    QWidget owner;
    OpenFileName record = makeCsvDialog(&owner);
    record.title = "Export All Descriptions";
    record.maxFile = 300;
    record.file = QString(300, ' ');
    const bool chosen = showWith(true, record, [&](QFileDialog* box) {
        EXPECT_EQ(box->windowTitle(), "Export All Descriptions");
        EXPECT_EQ(box->parentWidget(), &owner);
        EXPECT_EQ(box->nameFilters(), QStringList{"Comma Delimited Text File (*.csv)"});
        EXPECT_EQ(box->defaultSuffix(), "csv");
        EXPECT_EQ(box->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(box->testOption(QFileDialog::DontConfirmOverwrite));
        box->setDirectory(dir.path());
        typeAndAccept(box, "out");
    });
    EXPECT_TRUE(chosen);
    // A name without an extension gets ".csv"; the path ends at its NUL, as the buffer's text does.
    EXPECT_EQ(pathInFileBuffer(record), dir.filePath("out.csv"));
}

TEST(QtFileDialogs, SaveAsksBeforeReplacingAFile)
{
    QTemporaryDir dir;
    QFile(dir.filePath("old.csv")).open(QIODevice::WriteOnly);
    OpenFileName record = makeCsvDialog(nullptr);
    QString question;
    const bool chosen = showWith(true, record, [&](QFileDialog* box) {
        box->setDirectory(dir.path());
        QTimer::singleShot(0, [&] {
            auto* ask = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(ask, nullptr);
            question = ask->text();
            ask->button(QMessageBox::Yes)->click();
        });
        typeAndAccept(box, "old.csv");
    });
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(question.contains("old.csv")) << question.toStdString();
    EXPECT_EQ(pathInFileBuffer(record), dir.filePath("old.csv"));
}

TEST(QtFileDialogs, OpenDialogTakesOnlyAnExistingFileAndCancelIsNoError)
{
    QTemporaryDir dir;
    QFile(dir.filePath("in.csv")).open(QIODevice::WriteOnly);
    OpenFileName record = makeCsvDialog(nullptr);
    record.title = "Import Descriptions";
    const bool chosen = showWith(false, record, [&](QFileDialog* box) {
        EXPECT_EQ(box->windowTitle(), "Import Descriptions");
        EXPECT_EQ(box->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(box->fileMode(), QFileDialog::ExistingFile);
        box->setDirectory(dir.path());
        typeAndAccept(box, "in.csv");
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(pathInFileBuffer(record), dir.filePath("in.csv"));

    QtFileDialogs dialogs;
    EXPECT_FALSE(showWith(false, record, [](QFileDialog* box) { box->reject(); }));
    EXPECT_EQ(dialogs.commDlgExtendedError(), DialogCancelled);
}
