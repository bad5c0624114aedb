#include "StoreLockFile.h"

#include "platform/FileOps.h"
#include "platform/MonotonicClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

namespace {

constexpr qint64 MaxLockText = 4096;

QByteArray hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return QByteArrayLiteral("localhost");
    return QByteArray(name);
}

// Processes of one host are told alive or gone only where their numbers mean the same: the same
// boot of the same kernel, and the same PID namespace (containers that share a host name do not).
QByteArray processSpace()
{
    QByteArray space;
    if (std::optional<QByteArray> boot = readRegularFile("/proc/sys/kernel/random/boot_id", 64))
        space = boot->trimmed();
    char ns[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
    if (n > 0)
        space += '/' + QByteArray(ns, int(n));
    return space;
}

QByteArray field(const QByteArray& text, const QByteArray& name)
{
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith(name + '='))
            return line.mid(name.size() + 1);
    }
    return QByteArray();
}

std::optional<StoreLockHolder> holderOf(const QByteArray& text)
{
    StoreLockHolder holder;
    holder.host = QString::fromUtf8(field(text, "host"));
    holder.pid = field(text, "pid").toLongLong();
    holder.since = QDateTime::fromString(QString::fromLatin1(field(text, "since")), Qt::ISODate);
    return holder;
}

qint64 monotonicSeconds()
{
    return coarseMonotonicNanoseconds() / 1'000'000'000;
}

} // namespace

StoreLockFile::StoreLockFile(const QByteArray& path)
    : m_path(path)
{
}

StoreLockFile& StoreLockFile::of(const QByteArray& storePath)
{
    static std::mutex mutex;
    static std::map<QByteArray, std::unique_ptr<StoreLockFile>> locks;
    std::lock_guard<std::mutex> guard(mutex);
    auto& slot = locks[storePath];
    if (!slot)
        slot = std::make_unique<StoreLockFile>(storePath + ".lock");
    return *slot;
}

StoreLockFile::Take StoreLockFile::tryCreate()
{
    const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? Take::Held : Take::Failed;
    static const QByteArray host = hostName();
    static const QByteArray space = processSpace();
    QByteArray text = "Blurbwise store lock: the store beside it is being used by the process below.\n";
    text += "host=" + host + '\n';
    text += "pid=" + QByteArray::number(qint64(::getpid())) + '\n';
    text += "since=" + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1() + '\n';
    text += "space=" + space + '\n';
    text += "token=" + QByteArray::number(QRandomGenerator::system()->generate64(), 16) + '\n';
    bool written = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
    // Closing is what sends it to an NFS server, where the others read it.
    written = ::close(fd) == 0 && written;
    if (!written) {
        ::unlink(m_path.constData());
        return Take::Failed;
    }
    m_text = text;
    m_lastRefresh = monotonicSeconds();
    return Take::Taken;
}

bool StoreLockFile::setAsideIfStale()
{
    struct stat st;
    if (::stat(m_path.constData(), &st) != 0)
        return errno == ENOENT;
    const QByteArray text = readRegularFile(m_path, MaxLockText).value_or(QByteArray());
    static const QByteArray host = hostName();
    static const QByteArray space = processSpace();
    bool stale;
    const qint64 pid = field(text, "pid").toLongLong();
    if (field(text, "host") == host && field(text, "space") == space && pid > 0) {
        // A number that this very process has is a lock left by an earlier process that had it.
        stale = pid == qint64(::getpid()) || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
    } else {
        stale = QDateTime::currentSecsSinceEpoch() - qint64(st.st_mtim.tv_sec) > StaleAfterSeconds;
    }
    if (!stale)
        return false;
    const QByteArray stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
    QByteArray who = field(text, "host");
    who.replace('/', '_');
    const QByteArray aside = m_path + ".stale-" + (who.isEmpty() ? QByteArray("unknown") : who) + '-'
        + QByteArray::number(pid) + '-' + stamp;
    if (renameNoReplace(m_path, aside) != 0)
        return false;
    // Another waiter may have set the stale one aside and taken the store between the look and the
    // rename: a lock that is not the one judged goes back.
    if (readRegularFile(aside, MaxLockText).value_or(QByteArray()) != text) {
        renameNoReplace(aside, m_path);
        return false;
    }
    m_setAside = aside;
    return true;
}

bool StoreLockFile::acquire(bool& fresh)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    fresh = m_users == 0;
    if (m_users > 0) {
        ++m_users;
        return true;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (tryCreate()) {
        case Take::Taken:
            m_users = 1;
            return true;
        case Take::Failed:
            // Nothing to wait for: SQLite meets the same folder and says what is wrong with it.
            m_users = 1;
            m_text.clear();
            return true;
        case Take::Held:
            if (!setAsideIfStale())
                return false;
            break;
        }
    }
    return false;
}

void StoreLockFile::release()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_users == 0 || --m_users > 0)
        return;
    if (m_text.isEmpty())
        return;
    // Only while it is still ours: one set aside as stale may have been taken by another since.
    if (readRegularFile(m_path, MaxLockText).value_or(QByteArray()) == m_text) {
        ::unlink(m_path.constData());
    } else {
        // A waiter that read an earlier holder's text (a cached copy, through another mount) set
        // ours aside by mistake, and puts it back once it sees that: put back after this release,
        // it would be a lock that nobody holds, which this very process would later set aside as
        // its own leftover. Taken away here, it cannot come back; had it come back already, it is
        // ours at the lock's name again.
        removeSetAsideCopiesOfOurs();
        if (readRegularFile(m_path, MaxLockText).value_or(QByteArray()) == m_text)
            ::unlink(m_path.constData());
    }
    m_text.clear();
}

void StoreLockFile::removeSetAsideCopiesOfOurs()
{
    const QFileInfo lock(QFile::decodeName(m_path));
    const QDir folder = lock.absoluteDir();
    const QStringList asides
        = folder.entryList({lock.fileName() + QStringLiteral(".stale-*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : asides) {
        const QByteArray aside = QFile::encodeName(folder.filePath(name));
        if (readRegularFile(aside, MaxLockText).value_or(QByteArray()) == m_text)
            ::unlink(aside.constData());
    }
}

void StoreLockFile::refreshIfDue()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_users == 0 || m_text.isEmpty())
        return;
    const qint64 now = monotonicSeconds();
    if (now - m_lastRefresh < RefreshSeconds)
        return;
    m_lastRefresh = now;
    ::utimensat(AT_FDCWD, m_path.constData(), nullptr, 0);
}

bool StoreLockFile::heldHere() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_users > 0;
}

std::optional<StoreLockHolder> StoreLockFile::holder() const
{
    std::optional<QByteArray> text = readRegularFile(m_path, MaxLockText);
    if (!text)
        return std::nullopt;
    return holderOf(*text);
}

QByteArray StoreLockFile::lastSetAside() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_setAside;
}

QString describeLockHolder(const StoreLockHolder& holder)
{
    QString text = holder.pid > 0 ? QStringLiteral("process %1").arg(holder.pid) : QStringLiteral("a process");
    text += holder.host.isEmpty() ? QStringLiteral(" on an unknown host")
                                  : QStringLiteral(" on host %1").arg(holder.host);
    if (holder.since.isValid())
        text += QStringLiteral(", since %1")
                    .arg(holder.since.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return text;
}

} // namespace bw
