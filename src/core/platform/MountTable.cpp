#include "MountTable.h"

#include "FileIdentity.h"
#include "VolumeIdentity.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace bw {

namespace {

// A field of the mount table, whose paths write blanks, tabs, newlines and backslashes as octal
// escapes.
QByteArray unescapeMountField(QByteArrayView field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0'
            && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

MountTable MountTable::fromMountInfo(QByteArrayView text, const std::function<VolumeFacts(const Mount&)>& factsOf)
{
    MountTable table;
    for (QByteArrayView line : text.toByteArray().split('\n')) {
        // id parent major:minor root mount-point options [optional fields] - type source super-options
        const QList<QByteArray> fields = line.toByteArray().split(' ');
        const qsizetype dash = fields.indexOf(QByteArray("-"));
        if (fields.size() < 5 || dash < 5 || dash + 2 >= fields.size())
            continue;
        Mount m;
        bool ok = false;
        m.id = fields[0].toInt(&ok);
        if (!ok)
            continue;
        const QList<QByteArray> numbers = fields[2].split(':');
        if (numbers.size() != 2)
            continue;
        m.device = quint64(makedev(numbers[0].toUInt(), numbers[1].toUInt()));
        m.root = unescapeMountField(fields[3]);
        m.mountPoint = unescapeMountField(fields[4]);
        m.type = unescapeMountField(fields[dash + 1]);
        m.source = unescapeMountField(fields[dash + 2]);
        const VolumeFacts facts = factsOf ? factsOf(m) : VolumeFacts();
        m.volume = volumeIdentity(m.type, m.source, facts);
        m.removable = facts.removable;
        table.m_mounts.push_back(std::move(m));
    }
    return table;
}

std::vector<QByteArray> MountTable::mountPointsOf(QByteArrayView text)
{
    std::vector<QByteArray> points;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        // The fifth field, of a line that has the separator of the optional fields after it.
        qsizetype from = 0;
        for (int field = 0; field < 4 && from >= 0; ++field) {
            from = line.indexOf(' ', from);
            from = from < 0 ? -1 : from + 1;
        }
        if (from < 0)
            continue;
        const qsizetype to = line.indexOf(' ', from);
        if (to < 0 || line.indexOf(" - ", to) < 0)
            continue;
        points.push_back(unescapeMountField(line.sliced(from, to - from)));
    }
    return points;
}

std::shared_ptr<const MountTable> MountTable::current()
{
    static std::mutex mutex;
    static std::shared_ptr<const MountTable> table;
    static int watch = -1;
    std::lock_guard lock(mutex);
    bool changed = !table;
    if (watch >= 0) {
        // The kernel marks an open mountinfo with POLLPRI once the table has changed.
        struct pollfd p = {watch, POLLPRI, 0};
        if (::poll(&p, 1, 0) != 0)
            changed = true;
    }
    if (!changed)
        return table;
    if (watch >= 0)
        ::close(watch);
    watch = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    QByteArray text;
    if (watch >= 0) {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(watch, buffer, sizeof buffer)) > 0)
            text.append(buffer, n);
    }
    const SystemVolumeFacts system;
    table = std::make_shared<const MountTable>(
        fromMountInfo(text, [&system](const Mount& m) { return system.of(m.id, m.device, m.type, m.mountPoint); }));
    return table;
}

const MountTable::Mount* MountTable::byId(int id) const
{
    for (const Mount& m : m_mounts) {
        if (m.id == id)
            return &m;
    }
    return nullptr;
}

const MountTable::Mount* MountTable::at(const QByteArray& mountPoint) const
{
    const Mount* last = nullptr;
    for (const Mount& m : m_mounts) {
        if (m.mountPoint == mountPoint)
            last = &m;
    }
    return last;
}

const MountTable::Mount* MountTable::holding(const QByteArray& path) const
{
    if (!path.startsWith('/'))
        return nullptr;
    const Mount* best = nullptr;
    for (const Mount& m : m_mounts) {
        const QByteArray& point = m.mountPoint;
        const bool holds
            = point == "/" || (path.startsWith(point) && (path.size() == point.size() || path[point.size()] == '/'));
        if (holds && (!best || point.size() >= best->mountPoint.size()))
            best = &m;
    }
    return best;
}

bool keepsNoComments(const QByteArray& type)
{
    static const std::set<QByteArray> types = {"vfat", "msdos", "exfat", "ntfs", "ntfs3", "fuseblk", "fuse.fusefat",
        "fuse.exfat", "fuse.exfat-fuse", "fuse.ntfs-3g"};
    return types.count(type) > 0;
}

bool showsRemovableDrive(const MountTable::Mount& m)
{
    return m.root == "/" && !m.volume.startsWith("share:") && (m.removable || keepsNoComments(m.type));
}

bool MountTable::isMounted(const FileIdentity& identity) const
{
    return !mountPointOf(identity).isEmpty();
}

QByteArray MountTable::mountPointOf(const FileIdentity& identity) const
{
    if (!identity.volume.isEmpty()) {
        for (const Mount& m : m_mounts) {
            if (m.volume == identity.volume)
                return m.mountPoint;
        }
        return {};
    }
    if (identity.mountPoint.isEmpty())
        return {};
    const Mount* m = at(identity.mountPoint);
    return m ? m->mountPoint : QByteArray();
}

} // namespace bw
