#include "DescriptIonCopies.h"

#include "AppError.h"
#include "comments/CopyRule.h"
#include "exchange/CsvImport.h"
#include "exchange/DescriptIon.h"
#include "platform/FileOps.h"

#include <QDir>
#include <QFile>
#include <QHash>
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

// The lines of a folder's file by name, as they change while work is brought to them: a folder of
// 100,000 entries is looked up 100,000 times in one update. Removed lines stay, marked, until the
// file is written.
class LinesByName {
public:
    LinesByName(const QString& folder, std::vector<DescriptIonEntry>& entries)
        : m_folder(folder)
        , m_entries(entries)
    {
        for (size_t i = 0; i < entries.size(); ++i)
            index(i);
    }

    // The line of the entry `name`: the one of that exact name, else the first that the import
    // would take to name it. A line that names another entry, or none, is no copy of this one's
    // description.
    std::optional<size_t> lineOf(const QString& name, QHash<QString, QStringList>& listings) const
    {
        if (const auto exact = m_exact.constFind(name); exact != m_exact.constEnd()) {
            for (size_t i : *exact) {
                if (!m_removed[i])
                    return i;
            }
        }
        const auto alike = m_folded.constFind(name.toCaseFolded());
        if (alike == m_folded.constEnd())
            return std::nullopt;
        const QString path = joined(m_folder, name);
        for (size_t i : *alike) {
            if (!m_removed[i] && m_entries[i].name.compare(name, Qt::CaseInsensitive) == 0
                && pathOfDescriptIonLine(m_folder, m_entries[i].name, listings) == path)
                return i;
        }
        return std::nullopt;
    }

    void add(DescriptIonEntry entry)
    {
        m_entries.push_back(std::move(entry));
        index(m_entries.size() - 1);
    }
    void remove(size_t line) { m_removed[line] = true; }

    // The lines as the file is to hold them.
    std::vector<DescriptIonEntry> kept() const
    {
        std::vector<DescriptIonEntry> lines;
        lines.reserve(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (!m_removed[i])
                lines.push_back(m_entries[i]);
        }
        return lines;
    }

private:
    void index(size_t i)
    {
        m_removed.push_back(false);
        m_exact[m_entries[i].name].push_back(i);
        m_folded[m_entries[i].name.toCaseFolded()].push_back(i);
    }

    const QString& m_folder;
    std::vector<DescriptIonEntry>& m_entries;
    std::vector<bool> m_removed;
    QHash<QString, std::vector<size_t>> m_exact;
    QHash<QString, std::vector<size_t>> m_folded;
};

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
    LinesByName lines(folder, entries);
    bool changed = false;
    for (size_t i = 0; i < work.size(); ++i) {
        const EntryWork& w = work[i];
        const std::optional<size_t> line = lines.lineOf(w.name, listings);
        const CopyText current = line && !entries[*line].text.isEmpty() ? CopyText(entries[*line].text) : CopyText();
        switch (copyAction(w.target, w.written, current, w.force)) {
        case CopyAction::None:
            break;
        case CopyAction::Keep:
            outcomes[i] = {EntryOutcome::Result::ChangedElsewhere, *current, {}};
            break;
        case CopyAction::Remove:
            lines.remove(*line);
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
                lines.add({w.name, *w.target, std::nullopt});
            changed = true;
            break;
        }
    }
    if (!changed)
        return update;
    const std::optional<QByteArray> bytes = writeDescriptIon(lines.kept(), form);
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
