#include "CommentMirror.h"

#include "settings/Settings.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <thread>

namespace bw {

namespace {

// Below this many changes a thread costs more than it saves.
constexpr size_t ParallelFrom = 512;
constexpr unsigned MaxThreads = 8;

bool isRekeyOrDelete(const DescriptionChange& c)
{
    return isMirroredKey(c.oldKey) && c.oldKey != c.newKey;
}

void writeComment(FileComments& comments, const QString& key, const QString& text, MirrorReport& report)
{
    const QByteArray path = QFile::encodeName(key);
    // Reading first is cheaper than a write, which journals the inode, and an import of
    // descriptions that came from the comments finds nearly all of them already there.
    if (comments.read(path) == text) {
        ++report.unchanged;
        return;
    }
    const CommentResult result = comments.write(path, text);
    if (result.ok())
        ++report.written;
    else
        report.failures.push_back({path, result});
}

void removeOurComment(FileComments& comments, const QString& key, const QString& ourText, MirrorReport& report)
{
    const QByteArray path = QFile::encodeName(key);
    CommentResult readResult;
    const std::optional<QString> current = comments.read(path, &readResult);
    if (!current) {
        if (!readResult.ok() && readResult.failure != CommentFailure::NoFile
            && readResult.failure != CommentFailure::NotSupported)
            report.failures.push_back({path, readResult});
        return;
    }
    if (*current != ourText) {
        ++report.kept;
        return;
    }
    const CommentResult result = comments.remove(path);
    if (result.ok())
        ++report.removed;
    else
        report.failures.push_back({path, result});
}

void mirrorOne(FileComments& comments, const DescriptionChange& c, MirrorReport& report)
{
    // The old comment goes first: on a file system that ignores letter case, a re-key in case
    // alone names the same file, which must end with the new text.
    if (isRekeyOrDelete(c))
        removeOurComment(comments, c.oldKey, c.oldText, report);
    if (isMirroredKey(c.newKey) && !c.newText.isEmpty())
        writeComment(comments, c.newKey, c.newText, report);
}

void mirrorSequentially(FileComments& comments, const std::vector<DescriptionChange>& changes, MirrorReport& report)
{
    for (const DescriptionChange& c : changes)
        mirrorOne(comments, c, report);
}

// Changes that only write are independent of each other but for the same path, so each path
// goes to one thread, which keeps the order of that path's changes.
void mirrorInParallel(FileComments& comments, const std::vector<DescriptionChange>& changes, MirrorReport& report)
{
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, MaxThreads);
    std::vector<std::vector<const DescriptionChange*>> shares(threads);
    for (const DescriptionChange& c : changes)
        shares[qHash(c.newKey) % threads].push_back(&c);
    std::vector<MirrorReport> reports(threads);
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (const DescriptionChange* c : shares[t])
                mirrorOne(comments, *c, reports[t]);
        });
    }
    for (std::thread& w : workers)
        w.join();
    for (const MirrorReport& r : reports)
        report.add(r);
}

} // namespace

void MirrorReport::add(const MirrorReport& other)
{
    written += other.written;
    unchanged += other.unchanged;
    removed += other.removed;
    kept += other.kept;
    failures.insert(failures.end(), other.failures.begin(), other.failures.end());
}

bool isMirroredKey(const QString& key)
{
    return key.startsWith(QLatin1Char('/'));
}

MirrorReport mirrorChangesAlways(const std::vector<DescriptionChange>& changes)
{
    MirrorReport report;
    FileComments& comments = activeFileComments();
    const bool onlyWrites = std::none_of(changes.begin(), changes.end(), isRekeyOrDelete);
    if (onlyWrites && changes.size() >= ParallelFrom)
        mirrorInParallel(comments, changes, report);
    else
        mirrorSequentially(comments, changes, report);
    return report;
}

MirrorReport mirrorChanges(const std::vector<DescriptionChange>& changes)
{
    if (changes.empty() || !mirrorCommentsEnabled())
        return {};
    return mirrorChangesAlways(changes);
}

} // namespace bw
