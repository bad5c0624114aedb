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

// The line of `name`: the same name, else the one line whose name differs in letter case alone.
std::optional<size_t> lineOf(const std::vector<DescriptIonEntry>& entries, const QString& name)
{
    std::optional<size_t> alike;
    int alikeCount = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == name)
            return i;
        if (entries[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            alike = i;
            ++alikeCount;
        }
    }
    return alikeCount == 1 ? alike : std::nullopt;
}

} // namespace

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

std::vector<EntryOutcome> updateDescriptIon(const QString& folder, const std::vector<EntryWork>& work, bool create)
{
    std::lock_guard lock(g_folders);
    std::vector<EntryOutcome> outcomes(work.size());
    auto failAll = [&](const QString& error) {
        for (EntryOutcome& o : outcomes) {
            o.result = EntryOutcome::Result::Failed;
            o.error = error;
        }
        return outcomes;
    };
    QString path = existingDescriptIon(folder);
    const bool exists = !path.isEmpty();
    if (!exists)
        path = joined(folder, QString::fromLatin1(DescriptIonFileName));
    const QByteArray pathBytes = QFile::encodeName(path);
    struct stat st;
    // Written through, a link would have the mirror rewrite whatever file it points to.
    if (::lstat(pathBytes.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return failAll(QStringLiteral("Cannot keep %1 up to date: it is not a file of its own.").arg(path));

    std::vector<DescriptIonEntry> entries;
    DescriptIonForm form;
    if (exists) {
        try {
            const QByteArray bytes
                = readRegularFileOrThrow(pathBytes, MaxImportFileBytes, QStringLiteral("Cannot read"));
            entries = readDescriptIon(bytes);
            form = descriptIonFormOf(bytes);
        } catch (const AppError& e) {
            return failAll(e.text);
        }
    }

    bool changed = false;
    for (size_t i = 0; i < work.size(); ++i) {
        const EntryWork& w = work[i];
        const std::optional<size_t> line = lineOf(entries, w.name);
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
        return outcomes;
    const std::optional<QByteArray> bytes = writeDescriptIon(entries, form);
    if (!bytes)
        return failAll(
            QStringLiteral("Cannot keep %1 up to date: its encoding, Windows-1252, cannot hold a text.").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
        return failAll(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return outcomes;
}

} // namespace bw
