#include "DescriptIonCopies.h"

#include "AppError.h"
#include "comments/CopyRule.h"
#include "exchange/CsvImport.h"
#include "exchange/DescriptIon.h"
#include "platform/FileOps.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <mutex>
#include <sys/stat.h>

namespace bw {

namespace {

// Two workers may bring lines of one folder up to date at once; each rewrites the whole file.
std::mutex g_folders;

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The folder's descript.ion in whatever letter case it was written, else none.
QString existingDescriptIon(const QString& folder)
{
    const QStringList found = QDir(folder).entryList({QString::fromLatin1(DescriptIonFileName)},
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : found) {
        if (name == QLatin1String(DescriptIonFileName))
            return joined(folder, name);
    }
    return found.isEmpty() ? QString() : joined(folder, found.first());
}

// The line of the entry `name`: the one of that exact name, else the first that the import would
// take to name it. A line that names another entry, or none, is no copy of this one's description.
std::optional<size_t> lineOf(const QString& folder, const std::vector<DescriptIonEntry>& entries, const QString& name,
    QHash<QString, QStringList>& listings)
{
    std::optional<size_t> alike;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == name)
            return i;
        if (!alike && entries[i].name.compare(name, Qt::CaseInsensitive) == 0
            && pathOfDescriptIonLine(folder, entries[i].name, listings) == joined(folder, name))
            alike = i;
    }
    return alike;
}

} // namespace

std::optional<QString> pathOfDescriptIonLine(
    const QString& folder, const QString& lineName, QHash<QString, QStringList>& listings)
{
    const QString exact = joined(folder, lineName);
    struct stat st;
    if (::lstat(QFile::encodeName(exact).constData(), &st) == 0)
        return exact;
    auto it = listings.find(folder);
    if (it == listings.end())
        it = listings.insert(
            folder, QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    QString match;
    for (const QString& candidate : *it) {
        if (candidate.compare(lineName, Qt::CaseInsensitive) == 0) {
            if (!match.isEmpty())
                return std::nullopt;
            match = candidate;
        }
    }
    if (match.isEmpty())
        return std::nullopt;
    return joined(folder, match);
}

bool folderHoldsDescriptIon(const QString& folder)
{
    // Asked for every folder that a change reaches: a look at the names that commanders write,
    // instead of a listing of the folder.
    for (const char* name : {"descript.ion", "DESCRIPT.ION", "Descript.ion"}) {
        struct stat st;
        if (::lstat(QFile::encodeName(joined(folder, QString::fromLatin1(name))).constData(), &st) == 0)
            return S_ISREG(st.st_mode);
    }
    return false;
}

DescriptIonUpdate updateDescriptIon(const QString& folder, const std::vector<EntryWork>& work, bool create)
{
    std::lock_guard lock(g_folders);
    DescriptIonUpdate update;
    std::vector<EntryOutcome>& outcomes = update.outcomes;
    outcomes.resize(work.size());
    auto failAll = [&](const QString& error) {
        for (EntryOutcome& o : outcomes) {
            o.result = EntryOutcome::Result::Failed;
            o.error = error;
        }
        return update;
    };
    QString path = existingDescriptIon(folder);
    const bool exists = !path.isEmpty();
    if (!exists)
        path = joined(folder, QString::fromLatin1(DescriptIonFileName));
    const QByteArray pathBytes = QFile::encodeName(path);
    struct stat st;
    // Written through, a link would have us rewrite, or create, whatever file it points to: for an
    // export run as root, any file of the system. Anything else that is not a regular file is
    // refused by the read below, before it is opened.
    if (::lstat(pathBytes.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return failAll(
            QStringLiteral("Cannot write %1: it is a symbolic link, and only a file of its own is written.").arg(path));

    std::vector<DescriptIonEntry> entries;
    DescriptIonForm form;
    if (exists) {
        try {
            const QByteArray bytes
                = readRegularFileOrThrow(pathBytes, MaxImportFileBytes, QStringLiteral("Cannot read"));
            // Random bytes read as lines would be rewritten as lines: the file would be lost.
            if (!descriptIonHoldsText(bytes))
                return failAll(QStringLiteral("Cannot write %1: the file there holds no text, and it is left as it is.")
                                   .arg(path));
            entries = readDescriptIon(bytes);
            form = descriptIonFormOf(bytes);
        } catch (const AppError& e) {
            return failAll(e.text);
        }
    }

    QHash<QString, QStringList> listings;
    bool changed = false;
    for (size_t i = 0; i < work.size(); ++i) {
        const EntryWork& w = work[i];
        const std::optional<size_t> line = lineOf(folder, entries, w.name, listings);
        const CopyText current = line && !entries[*line].text.isEmpty() ? CopyText(entries[*line].text) : CopyText();
        switch (copyAction(w.target, w.written, current, w.force)) {
        case CopyAction::None:
            break;
        case CopyAction::Keep:
            outcomes[i] = {EntryOutcome::Result::ChangedElsewhere, *current, {}};
            break;
        case CopyAction::Remove:
            entries.erase(entries.begin() + qsizetype(*line));
            changed = true;
            break;
        case CopyAction::Write:
            if (!exists && !create) {
                outcomes[i].result = EntryOutcome::Result::NotThere;
                break;
            }
            if (!descriptIonCanHold(w.name, *w.target)) {
                outcomes[i] = {EntryOutcome::Result::Failed, {},
                    QStringLiteral("%1: a descript.ion line cannot hold its name or text").arg(joined(folder, w.name))};
                break;
            }
            if (line)
                entries[*line].text = *w.target;
            else
                entries.push_back({w.name, *w.target, std::nullopt});
            changed = true;
            break;
        }
    }
    if (!changed)
        return update;
    const std::optional<QByteArray> bytes = writeDescriptIon(entries, form);
    if (!bytes)
        return failAll(
            QStringLiteral("Cannot keep %1 up to date: its encoding, Windows-1252, cannot hold a text.").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
        return failAll(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    update.written = true;
    return update;
}

} // namespace bw
