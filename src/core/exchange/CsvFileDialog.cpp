#include "CsvFileDialog.h"

#include "platform/Prompter.h"

namespace bw {

OpenFileName makeCsvDialog(QObject* owner)
{
    OpenFileName d;
    d.owner = owner;
    d.filter = QStringLiteral("Comma Delimited Text File (*.csv)") + QChar(u'\0') + QStringLiteral("*.csv")
        + QChar(u'\0') + QChar(u'\0');
    d.flags = FileDialogFlag::OverwritePrompt | FileDialogFlag::HideReadOnly | FileDialogFlag::PathMustExist
        | FileDialogFlag::FileMustExist;
    d.defaultExtension = QStringLiteral("csv");
    return d;
}

QString showCsvDialog(CsvDialogKind kind, const QString& title, OpenFileName& CsvDialog, int& MaxFileNameLength)
{
    FileDialogs& dialogs = FileDialogs::current();
    for (;;) {
        CsvDialog.file = QString(MaxFileNameLength, QLatin1Char(' '));
        CsvDialog.maxFile = MaxFileNameLength;
        CsvDialog.title = title;
        const bool chosen
            = kind == CsvDialogKind::Save ? dialogs.getSaveFileName(CsvDialog) : dialogs.getOpenFileName(CsvDialog);
        if (chosen)
            return pathInFileBuffer(CsvDialog);
        const int error = dialogs.commDlgExtendedError();
        if (error == DialogCancelled)
            return QString();
        if (error != FnErrBufferTooSmall) {
            Prompter::current().msgBox(QStringLiteral("Sorry, but an unexpected error occurred.  Please try again."),
                Prompter::OkOnly | Prompter::IconStop, QStringLiteral("Error!"));
            return QString();
        }
        const int tooSmall = MaxFileNameLength;
        MaxFileNameLength = requiredFileBufferSize(CsvDialog);
        Prompter::current().msgBox(
            QStringLiteral("The file name you entered is longer than the excepted maximum length (greater than %1 "
                           "characters!).  However, this has been corrected, so please try again.")
                .arg(tooSmall),
            Prompter::OkOnly | Prompter::IconStop, QStringLiteral("Maximum Length Exceeded"));
    }
}

} // namespace bw
