#include "QtFileDialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace bw {

namespace {

// "Comma Delimited Text File (*.csv)" already names its pattern; a bare description gets it added.
QStringList nameFilters(const OpenFileName& dialog)
{
    QStringList filters;
    for (const FileFilter& f : fileFilters(dialog)) {
        const QString suffix = QLatin1Char('(') + f.pattern + QLatin1Char(')');
        filters << (f.description.endsWith(suffix) ? f.description : f.description + QLatin1Char(' ') + suffix);
    }
    return filters;
}

} // namespace

bool QtFileDialogs::getSaveFileName(OpenFileName& dialog)
{
    return show(dialog, true);
}

bool QtFileDialogs::getOpenFileName(OpenFileName& dialog)
{
    return show(dialog, false);
}

bool QtFileDialogs::show(OpenFileName& dialog, bool save)
{
    QFileDialog box(qobject_cast<QWidget*>(dialog.owner), dialog.title);
    box.setObjectName(QStringLiteral("CsvDialog"));
    box.setNameFilters(nameFilters(dialog));
    box.setDefaultSuffix(dialog.defaultExtension);
    if (save) {
        box.setAcceptMode(QFileDialog::AcceptSave);
        box.setFileMode(QFileDialog::AnyFile);
        box.setOption(QFileDialog::DontConfirmOverwrite, !(dialog.flags & FileDialogFlag::OverwritePrompt));
    } else {
        box.setAcceptMode(QFileDialog::AcceptOpen);
        box.setFileMode(
            dialog.flags & FileDialogFlag::FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return false;
    dialog.file = box.selectedFiles().constFirst() + QChar(u'\0');
    return true;
}

QString QtFileDialogs::getExistingFolder(const QString& title, QObject* owner)
{
    QFileDialog box(qobject_cast<QWidget*>(owner), title);
    box.setObjectName(QStringLiteral("FolderDialog"));
    box.setFileMode(QFileDialog::Directory);
    box.setOption(QFileDialog::ShowDirsOnly);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return QString();
    return box.selectedFiles().constFirst();
}

} // namespace bw
