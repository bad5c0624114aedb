#include "DescriptIonFolders.h"

#include "AppError.h"
#include "exchange/CsvImport.h"
#include "exchange/DescriptIon.h"
#include "exchange/DescriptIonCopies.h"
#include "platform/FileOps.h"
#include "platform/PathText.h"
#include "search/TreeWalk.h"
#include "store/Copies.h"
#include "store/Database.h"
#include "store/DescriptionsBelow.h"
#include "store/Store.h"
#include "store/StoredDate.h"
#include "store/TableCursor.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>

namespace bw {

namespace {

QString folderOf(const QString& key)
{
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    return slash == 0 ? QStringLiteral("/") : key.left(slash);
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The export writes through the path that keeps descript.ion lines current, so that an existing
// file keeps its encoding, line ends and other programs' lines, and each line is matched to its
// entry as the import reads it.
void writeFolder(
    const QString& folder, const std::vector<DescriptIonText>& ours, bool force, DescriptIonExportResult& result)
{
    std::vector<EntryWork> work;
    work.reserve(ours.size());
    for (const DescriptIonText& t : ours) {
        const std::optional<CopyRow> row = copyRow(*dbDescriptions, joined(folder, t.name), CopyKind::DescriptIonEntry);
        work.push_back({t.name, CopyText(t.text), row ? row->written : CopyText(t.text), force});
    }
    const DescriptIonUpdate update = updateDescriptIon(folder, work, true);
    QString lastFailure;
    for (size_t i = 0; i < ours.size(); ++i) {
        const EntryOutcome& o = update.outcomes[i];
        switch (o.result) {
        case EntryOutcome::Result::Holds:
            ++result.entries;
            break;
        case EntryOutcome::Result::ChangedElsewhere:
            result.changedElsewhere.push_back({joined(folder, ours[i].name), ours[i].text, o.found});
            break;
        case EntryOutcome::Result::Failed:
        case EntryOutcome::Result::NotThere:
            // A failure of the whole file is told once, not once for each of its lines.
            if (o.error != lastFailure)
                result.failures << o.error;
            lastFailure = o.error;
            break;
        }
    }
    if (update.written)
        ++result.files;
}

bool isDescriptionFile(QByteArrayView name)
{
    return name.compare(DescriptIonFileName, Qt::CaseInsensitive) == 0
        || name.compare(FilesBbsFileName, Qt::CaseInsensitive) == 0;
}

bool isFilesBbs(const QString& path)
{
    return FileNameOfPath(path).compare(QLatin1String(FilesBbsFileName), Qt::CaseInsensitive) == 0;
}

} // namespace

DescriptIonExportResult exportDescriptIon(const QString& folder, bool force)
{
    DescriptIonExportResult result;
    QString root = folder;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    std::map<QString, std::vector<DescriptIonText>> byFolder;
    for (KeyAndText& d : descriptionsBelow(*dbDescriptions, root)) {
        if (d.key == root)
            continue; // its line would belong to the folder above
        QString name = FileNameOfPath(d.key);
        if (!descriptIonCanHold(name, d.text)) {
            result.cannotHold << d.key;
            continue;
        }
        byFolder[folderOf(d.key)].push_back({std::move(name), std::move(d.text)});
    }
    for (const auto& [path, ours] : byFolder)
        writeFolder(path, ours, force, result);
    return result;
}

DescriptIonImportResult importDescriptIon(const QString& folder, PreferText prefer)
{
    DescriptIonImportResult result;
    // The files of each folder, files.bbs before descript.ion.
    std::map<QString, QStringList> files;
    TreeWalk walk(nullptr, nullptr);
    walk.walk(QFile::encodeName(folder), [&](const TreeWalk::Entry& e) {
        if (e.isFolder || e.isLink || !isDescriptionFile(e.name))
            return;
        try {
            const QString path = pathTextOfBytes(e.path, QStringLiteral("Cannot read"));
            files[folderOf(path)].append(path);
        } catch (const AppError& error) {
            result.failures << error.text;
        }
    });
    result.unreadableFolders = walk.unreadableFolders();

    const QString today = todayAsStoredDate();
    const QString fileName = QString::fromLatin1(TableCursor::FileName);
    const QString description = QString::fromLatin1(TableCursor::Description);
    const QString dateCreated = QString::fromLatin1(TableCursor::DateCreated);
    QHash<QString, QStringList> listings;
    const bool outermost = !dbDescriptions->inTransaction();
    std::vector<QString> overwrite;
    Transaction transaction(*dbDescriptions);
    TableCursor& rs = *rsDescriptions;
    // What each write leaves for the commit (its file's identity, the mirror's queue) is done every
    // batch of writes inside the one transaction, not held for a folder of 100,000 entries.
    constexpr qsizetype WritesPerBatch = 5000;
    qsizetype written = 0;
    for (auto& [inFolder, paths] : files) {
        // files.bbs first, so that descript.ion has the last word; the descript.ion files of one
        // folder (DESCRIPT.ION beside descript.ion) in the order of their names.
        std::sort(paths.begin(), paths.end(),
            [](const QString& a, const QString& b) { return isFilesBbs(a) != isFilesBbs(b) ? isFilesBbs(a) : a < b; });
        // The folder's entries by name, in the order first seen, each with the file it came from.
        std::vector<DescriptIonEntry> entries;
        std::vector<QString> sources;
        QHash<QString, size_t> byName;
        for (const QString& path : paths) {
            // The walk leaves out folders and links only: a named pipe must not stop the import.
            QByteArray bytes;
            try {
                bytes = readRegularFileOrThrow(
                    QFile::encodeName(path), MaxImportFileBytes, QStringLiteral("Cannot read"));
            } catch (const AppError& e) {
                result.failures << e.text;
                continue;
            }
            if (!descriptIonHoldsText(bytes)) {
                result.failures << QStringLiteral("Cannot import %1: it holds no text (control bytes such as NUL "
                                                  "throughout), so none of it was read.")
                                       .arg(path);
                continue;
            }
            ++result.files;
            for (DescriptIonEntry& entry : readDescriptIon(bytes)) {
                if (entry.text.isEmpty())
                    continue;
                const auto it = byName.constFind(entry.name);
                if (it == byName.constEnd()) {
                    byName.insert(entry.name, entries.size());
                    entries.push_back(std::move(entry));
                    sources.push_back(path);
                    continue;
                }
                DescriptIonEntry& earlier = entries[*it];
                QString& earlierSource = sources[*it];
                if (isFilesBbs(earlierSource) || earlier.text == entry.text) {
                    earlier = std::move(entry);
                } else if (!earlier.text.split(QLatin1Char('\n')).contains(entry.text)) {
                    // Two descript.ion files of one folder that disagree: neither is the one to
                    // believe, so both texts are kept, and the user hears of it.
                    result.conflicts << QStringLiteral("\"%1\" in %2 is described differently in %3 and %4; both "
                                                       "texts were kept, one under the other.")
                                            .arg(entry.name, inFolder, FileNameOfPath(earlierSource),
                                                FileNameOfPath(path));
                    earlier.text += QLatin1Char('\n') + entry.text;
                    if (entry.foreign)
                        earlier.foreign = std::move(entry.foreign);
                }
                earlierSource = path;
            }
        }
        for (const DescriptIonEntry& entry : entries) {
            // A line names an entry of its own folder. "../x" or "a/b" would reach a file elsewhere,
            // and write that file's comment, from a descript.ion that came with a download.
            if (entry.name.contains(QLatin1Char('/')) || entry.name == QLatin1String(".")
                || entry.name == QLatin1String("..")) {
                result.failures << QStringLiteral(
                    "Cannot import the line of \"%1\" in the descript.ion of %2: it names "
                    "no entry of that folder.")
                                       .arg(entry.name, inFolder);
                continue;
            }
            // A line for a file that is not there (deleted, or a name made of garbage) describes
            // nothing: stored, it would be a missing file from the start.
            const std::optional<QString> found = pathOfDescriptIonLine(inFolder, entry.name, listings);
            if (!found) {
                result.namingNoEntry << joined(inFolder, entry.name);
                continue;
            }
            const QString& key = *found;
            rs.seek(key);
            const bool adding = rs.noMatch();
            if (adding) {
                rs.addNew();
                rs.setField(fileName, key);
                rs.setField(dateCreated, today);
            } else {
                const QString stored = rs.field(description).toString();
                if (stored == entry.text) {
                    ++result.unchanged;
                    continue;
                }
                const std::optional<CopyRow> row = copyRow(*dbDescriptions, key, CopyKind::DescriptIonEntry);
                // Our own earlier line, which the mirror has yet to replace, is no other program's.
                if (row && row->written == entry.text) {
                    ++result.unchanged;
                    continue;
                }
                result.differences.push_back({key, stored, entry.text});
                if (prefer == PreferText::Store) {
                    overwrite.push_back(key);
                    continue;
                }
                if (prefer == PreferText::Neither) {
                    recordChangedElsewhere(*dbDescriptions, key, CopyKind::DescriptIonEntry,
                        row ? row->written : CopyText(stored), entry.text);
                    continue;
                }
                rs.edit();
            }
            rs.setField(description, entry.text);
            try {
                rs.update();
            } catch (const AppError& e) {
                rs.cancelUpdate();
                // Another tool's line that no description may hold (a NUL, a text too long) is
                // named and passed over; the other lines and folders are still imported.
                if (e.number != SQLITE_CONSTRAINT_CHECK && e.number != SQLITE_CONSTRAINT_NOTNULL)
                    throw;
                result.failures << e.text;
                continue;
            } catch (...) {
                rs.cancelUpdate();
                throw;
            }
            ++(adding ? result.added : result.changed);
            if (++written % WritesPerBatch == 0)
                transaction.runBeforeCommitActions();
        }
    }
    transaction.commit();
    if (outermost)
        for (const QString& key : overwrite)
            result.overwritten.add(overwriteCopies(key, storedCopyText(*dbDescriptions, key)));
    return result;
}

QString descriptIonImportSummary(const DescriptIonImportResult& r)
{
    QStringList lines;
    lines << QStringLiteral("descript.ion files read: %1").arg(r.files)
          << QStringLiteral("Added as descriptions: %1").arg(r.added) << QStringLiteral("Changed: %1").arg(r.changed)
          << QStringLiteral("Already the same: %1").arg(r.unchanged)
          << QStringLiteral("Conflicts (both texts kept): %1").arg(r.differences.size());
    // The box shows a few; all of them wait in Changed Elsewhere, with both texts and the choice.
    constexpr size_t Shown = 5;
    for (size_t i = 0; i < r.differences.size() && i < Shown; ++i) {
        const CommentConflict& c = r.differences[i];
        lines << QStringLiteral("    %1: descript.ion \"%2\", description \"%3\"").arg(c.path, c.comment, c.stored);
    }
    if (r.differences.size() > Shown)
        lines << QStringLiteral("    and %1 more").arg(r.differences.size() - Shown);
    if (!r.differences.empty())
        lines << QStringLiteral("Changed Elsewhere, in the options menu, lists every conflict and lets you choose "
                                "which text to keep.");
    if (!r.namingNoEntry.isEmpty())
        lines << QStringLiteral("Lines naming no file of their folder, skipped: %1").arg(r.namingNoEntry.size());
    for (const QString& text : r.conflicts + r.failures)
        lines << text;
    if (r.unreadableFolders)
        lines << QStringLiteral("Folders that could not be read: %1").arg(r.unreadableFolders);
    return lines.join(QLatin1Char('\r'));
}

DescriptIonNotesSeen lookAtDescriptIonNotes(
    const QString& root, qsizetype maxFolders, const std::function<bool(const QByteArray&)>& worthReading)
{
    DescriptIonNotesSeen seen;
    std::map<QString, QStringList> files;
    bool stop = false;
    qsizetype folders = 0;
    QCryptographicHash signature(QCryptographicHash::Sha256);
    TreeWalk walk(nullptr, &stop);
    walk.walk(QFile::encodeName(root), [&](const TreeWalk::Entry& e) {
        if (e.isFolder && !e.isLink && ++folders > maxFolders) {
            stop = true;
            seen.complete = false;
        }
        if (e.isFolder || e.isLink || !isDescriptionFile(e.name))
            return;
        struct stat st;
        if (::lstat(e.path.constData(), &st) != 0)
            return;
        signature.addData(e.path);
        signature.addData(QByteArray::number(qint64(st.st_size)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec))
            + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec)) + '\n');
        const QString path = QFile::decodeName(e.path);
        files[folderOf(path)].append(path);
    });
    seen.filesSignature = signature.result().toHex();
    if (worthReading && !worthReading(seen.filesSignature))
        return seen;

    QHash<QString, QStringList> listings;
    TableCursor& rs = *rsDescriptions;
    const QString description = QString::fromLatin1(TableCursor::Description);
    for (const auto& [inFolder, paths] : files) {
        QSet<QString> counted;
        for (const QString& path : paths) {
            const std::optional<QByteArray> bytes = readRegularFile(QFile::encodeName(path), MaxImportFileBytes);
            if (!bytes || !descriptIonHoldsText(*bytes))
                continue;
            ++seen.files;
            for (const DescriptIonEntry& entry : readDescriptIon(*bytes)) {
                if (entry.text.isEmpty() || entry.name.contains(QLatin1Char('/')) || entry.name == QLatin1String(".")
                    || entry.name == QLatin1String(".."))
                    continue;
                const std::optional<QString> key = pathOfDescriptIonLine(inFolder, entry.name, listings);
                if (!key || counted.contains(*key))
                    continue;
                rs.seek(*key);
                if (!rs.noMatch()) {
                    if (rs.field(description).toString() == entry.text)
                        continue;
                    const std::optional<CopyRow> row = copyRow(*dbDescriptions, *key, CopyKind::DescriptIonEntry);
                    if (row && row->written == entry.text)
                        continue;
                }
                counted.insert(*key);
                ++seen.unknown;
            }
        }
    }
    return seen;
}

} // namespace bw
