#include "Describe.h"

#include "PathRoutines.h"
#include "ReportError.h"
#include "platform/Prompter.h"
#include "store/Store.h"
#include "store/StoredDate.h"
#include "store/TableCursor.h"

namespace bw {

void DescribePath(const QString& path)
{
    const QString name = path == QLatin1String("/") ? path : FileNameOfPath(path);
    TableCursor& rs = *rsDescriptions;
    bool isNameWide = false;
    rs.seek(path);
    if (rs.noMatch()) {
        rs.seek(name);
        if (rs.noMatch()) {
            CreateDescription(path, name);
            return;
        }
        isNameWide = true;
    }
    const QString d = rs.text(QLatin1String(TableCursor::Description));
    int answer = activePrompter().msgBox(d + QLatin1String("\r\rDo you want to modify this description?"),
        Prompter::YesNo | Prompter::DefaultButton2, name);
    if (answer == Prompter::Yes)
        EditDescription(path, name, d, isNameWide);
}

void CreateDescription(const QString& path, const QString& name)
{
    try {
        const QString text
            = activePrompter().inputBox(QStringLiteral("Please type in a description for this file in the space below."),
                QStringLiteral("Create Description for ") + name, QString());
        if (text.isEmpty())
            return;
        const int answer = name != path ? AskApplyToAllCopies() : 0;
        TableCursor& rs = *rsDescriptions;
        rs.addNew();
        rs.setField(QLatin1String(TableCursor::FileName), answer == Prompter::Yes ? name : path);
        rs.setField(QLatin1String(TableCursor::Description), text);
        rs.setField(QLatin1String(TableCursor::DateCreated), todayAsStoredDate());
        try {
            rs.update();
        } catch (...) {
            rs.cancelUpdate();
            throw;
        }
    } catch (...) {
        ReportError();
    }
}

std::optional<QString> EditDescription(const QString& path, const QString& name, const QString& currentText,
    bool isNameWide)
{
    try {
        const QString text
            = activePrompter().inputBox(QStringLiteral("Use the space below to modify the description for this file."),
                QStringLiteral("Edit Description for ") + name, currentText);
        if (text.isEmpty())
            return std::nullopt;
        const int answer = name != path ? AskApplyToAllCopies() : 0;
        TableCursor& rs = *rsDescriptions;
        if (isNameWide) {
            rs.seek(name);
            rs.edit();
            rs.setField(QLatin1String(TableCursor::Description), text);
            if (answer == Prompter::No)
                rs.setField(QLatin1String(TableCursor::FileName), path);
        } else {
            rs.seek(path);
            rs.edit();
            if (answer == Prompter::Yes)
                rs.setField(QLatin1String(TableCursor::FileName), name);
            rs.setField(QLatin1String(TableCursor::Description), text);
        }
        try {
            rs.update();
        } catch (...) {
            rs.cancelUpdate();
            throw;
        }
        return text;
    } catch (...) {
        ReportError();
        return std::nullopt;
    }
}

short AskApplyToAllCopies()
{
    try {
        return short(activePrompter().msgBox(
            QStringLiteral("If this file is in more than one place, click 'Yes,' or otherwise click 'No.'\r\r"
                           "If you're not sure, you should probably click 'No.'"),
            Prompter::YesNoCancel | Prompter::IconInformation | Prompter::DefaultButton2, applicationTitle()));
    } catch (...) {
        ReportError();
        return 0;
    }
}

} // namespace bw
