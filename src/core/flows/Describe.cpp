#include "Describe.h"

#include "AppError.h"
#include "ReportError.h"
#include "comments/ChangedElsewhere.h"
#include "platform/FileComments.h"
#include "platform/PathText.h"
#include "platform/Prompter.h"
#include "store/Copies.h"
#include "store/Database.h"
#include "store/Store.h"
#include "store/StoredDate.h"
#include "store/TableCursor.h"

#include <QFile>

#include <functional>

namespace bw {

namespace {

// SQLITE_CONSTRAINT_CHECK: what the engine itself answers for a text past its field's width.
constexpr int TooWide = 275;

const QString RetryPrompt = QStringLiteral("The description was not saved. It is below: click OK to try again, or "
                                           "Cancel to give up.");

// What is known to stop a write, said before anything is typed.
void checkBeforeTyping(const QString& path)
{
    if (const std::optional<AppError>& problem = storeWriteProblem())
        throw *problem;
    if (const qsizetype width = storedWidth(path); width > MaxKeyWidth) {
        throw AppError(TooWide,
            QStringLiteral("Cannot describe %1…: its path is %2 characters long, and a "
                           "description can be kept for a path of at most %3.")
                .arg(path.left(80))
                .arg(width)
                .arg(MaxKeyWidth));
    }
}

void checkDescriptionWidth(const QString& text)
{
    if (const qsizetype width = storedWidth(text); width > MaxDescriptionWidth) {
        throw AppError(TooWide,
            QStringLiteral("The description is %1 characters long, and one can hold at most %2.")
                .arg(width)
                .arg(MaxDescriptionWidth));
    }
}

// Asks for the text until `store` keeps it or the user gives up: a failed write is reported and
// the typed text offered again, so nothing typed is lost without the user's say. Returns the text
// stored, or nothing.
std::optional<QString> askAndStore(const QString& prompt, const QString& title, const QString& defaultText,
    const std::function<void(const QString&)>& store)
{
    QString shownPrompt = prompt;
    QString shownText = defaultText;
    for (;;) {
        const QString text = Prompter::current().inputBox(shownPrompt, title, shownText);
        if (text.isEmpty())
            return std::nullopt;
        try {
            checkDescriptionWidth(text);
            store(text);
            return text;
        } catch (...) {
            ReportError();
        }
        shownPrompt = RetryPrompt;
        shownText = text;
    }
}

// A comment that another file manager wrote is kept with one Enter.
QString existingComment(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return QString();
    return FileComments::current().read(QFile::encodeName(path)).value_or(QString());
}

// Update, or leave the cursor as it was before the change began.
void updateOrCancel(TableCursor& rs)
{
    try {
        rs.update();
    } catch (...) {
        rs.cancelUpdate();
        throw;
    }
}

// A comment that another program changed since Blurbwise wrote it is shown beside the description,
// and the user keeps one of them; it becomes the description and goes to the comment. The text to
// go on with, or nothing when the user put the choice off (the difference then waits in the
// Changed Elsewhere list).
std::optional<QString> chooseChangedComment(const QString& path, const QString& name, const QString& stored)
{
    const std::optional<QString> theirs = commentChangedElsewhere(path);
    if (!theirs)
        return stored;
    const int answer = Prompter::current().msgBox(
        QStringLiteral("The file's comment was changed by another program:\r\r%1\r\rBlurbwise's description is:\r\r%2"
                       "\r\rClick 'Yes' to keep the comment's text, 'No' to keep Blurbwise's description, or "
                       "'Cancel' to decide later. You can change the one you keep next.")
            .arg(*theirs, stored),
        Prompter::YesNoCancel | Prompter::IconQuestion, name);
    try {
        if (answer == Prompter::Yes || answer == Prompter::No) {
            const QString kept = answer == Prompter::Yes ? *theirs : stored;
            const MirrorReport report = resolveChangedCopy(path, kept);
            if (!report.failures.empty())
                throw AppError(report.failures.front().result.errnum,
                    commentFailureText(report.failures.front().path, report.failures.front().result));
            return kept;
        }
        Transaction t(*dbDescriptions);
        recordChangedElsewhere(*dbDescriptions, path, CopyKind::Comment,
            copyRow(*dbDescriptions, path, CopyKind::Comment).value_or(CopyRow{stored, {}}).written, *theirs);
        t.commit();
    } catch (...) {
        ReportError();
    }
    return std::nullopt;
}

} // namespace

QString describedName(const QString& path)
{
    return path == QLatin1String("/") ? path : FileNameOfPath(path);
}

DescriptionFound seekDescription(TableCursor& rs, const QString& path, const QString& name)
{
    rs.seek(path);
    if (!rs.noMatch())
        return DescriptionFound::Path;
    rs.seek(name);
    return rs.noMatch() ? DescriptionFound::None : DescriptionFound::NameWide;
}

std::optional<QString> seekFormerDescription(TableCursor& rs, const QString& path)
{
    for (const QString& key : formerKeysOf(storeMovedVolumes(), path)) {
        rs.seek(key);
        if (!rs.noMatch())
            return key;
    }
    return std::nullopt;
}

void DescribePath(const QString& path)
{
    const QString name = describedName(path);
    TableCursor& rs = *rsDescriptions;
    rs.seek(path);
    if (rs.noMatch()) {
        if (const std::optional<QString> former = seekFormerDescription(rs, path)) {
            // Changed here, it would be one record under each name; the drive's notes follow it
            // once whatever holds them back is dealt with.
            const MovedVolume* move = nullptr;
            for (const MovedVolume& m : storeMovedVolumes())
                if (!m.problem.isEmpty() && former->startsWith(QFile::decodeName(m.from) + QLatin1Char('/')))
                    move = &m;
            Prompter::current().msgBox(rs.text(QLatin1String(TableCursor::Description))
                    + QStringLiteral("\r\rThis description is still stored under %1, where its drive was mounted "
                                     "before. %2.")
                          .arg(*former, move ? movedVolumeText(*move) : QString()),
                Prompter::OkOnly | Prompter::IconInformation, name);
            return;
        }
    }
    const DescriptionFound found = seekDescription(rs, path, name);
    if (found == DescriptionFound::None) {
        CreateDescription(path, name);
        return;
    }
    const bool isNameWide = found == DescriptionFound::NameWide;
    QString d = rs.text(QLatin1String(TableCursor::Description));
    // Offering a change that cannot be stored would only lose what the user types.
    if (const std::optional<AppError>& problem = storeWriteProblem()) {
        Prompter::current().msgBox(
            d + QLatin1String("\r\r") + problem->text, Prompter::OkOnly | Prompter::IconExclamation, name);
        return;
    }
    if (!isNameWide) {
        const std::optional<QString> kept = chooseChangedComment(path, name, d);
        if (!kept)
            return;
        d = *kept;
    }
    int answer = Prompter::current().msgBox(d + QLatin1String("\r\rDo you want to modify this description?"),
        Prompter::YesNo | Prompter::DefaultButton2, name);
    if (answer == Prompter::Yes)
        EditDescription(path, name, d, isNameWide);
}

void CreateDescription(const QString& path, const QString& name)
{
    try {
        checkBeforeTyping(path);
        askAndStore(QStringLiteral("Please type in a description for this file in the space below."),
            QStringLiteral("Create Description for ") + name, existingComment(path), [&](const QString& text) {
                const int answer = name != path ? AskApplyToAllCopies() : 0;
                TableCursor& rs = *rsDescriptions;
                rs.addNew();
                rs.setField(QLatin1String(TableCursor::FileName), answer == Prompter::Yes ? name : path);
                rs.setField(QLatin1String(TableCursor::Description), text);
                rs.setField(QLatin1String(TableCursor::DateCreated), todayAsStoredDate());
                updateOrCancel(rs);
            });
    } catch (...) {
        ReportError();
    }
}

std::optional<QString> EditDescription(
    const QString& path, const QString& name, const QString& currentText, bool isNameWide)
{
    try {
        checkBeforeTyping(path);
        return askAndStore(QStringLiteral("Use the space below to modify the description for this file."),
            QStringLiteral("Edit Description for ") + name, currentText, [&](const QString& text) {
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
                updateOrCancel(rs);
            });
    } catch (...) {
        ReportError();
        return std::nullopt;
    }
}

short AskApplyToAllCopies()
{
    try {
        return short(Prompter::current().msgBox(
            QStringLiteral("If this file is in more than one place, click 'Yes,' or otherwise click 'No.'\r\r"
                           "If you're not sure, you should probably click 'No.'"),
            Prompter::YesNoCancel | Prompter::IconInformation | Prompter::DefaultButton2, applicationTitle()));
    } catch (...) {
        ReportError();
        return 0;
    }
}

} // namespace bw
