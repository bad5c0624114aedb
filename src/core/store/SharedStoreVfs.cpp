#include "SharedStoreVfs.h"

#include "StoreLockFile.h"

#include <sqlite3.h>

#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

namespace {

constexpr const char* VfsName = "blurbwise-shared";

sqlite3_vfs* g_base = nullptr;

// Our part of an open file, followed in the same allocation by the default VFS's own.
struct SharedFile {
    sqlite3_file base;
    StoreLockFile* lock; // the store file's connection only; journals need none of their own
    int level;
};

sqlite3_file* realOf(sqlite3_file* f)
{
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(SharedFile));
}

SharedFile* sharedOf(sqlite3_file* f)
{
    return reinterpret_cast<SharedFile*>(f);
}

void refresh(sqlite3_file* f)
{
    if (SharedFile* s = sharedOf(f); s->lock && s->level != SQLITE_LOCK_NONE)
        s->lock->refreshIfDue();
}

int xClose(sqlite3_file* f)
{
    SharedFile* s = sharedOf(f);
    sqlite3_file* real = realOf(f);
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    if (s->lock && s->level != SQLITE_LOCK_NONE)
        s->lock->release();
    s->level = SQLITE_LOCK_NONE;
    return rc;
}

int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    refresh(f);
    return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}

int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    refresh(f);
    return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}

int xSync(sqlite3_file* f, int flags)
{
    refresh(f);
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}

int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}

// What this host has cached of the store may be what it was before another machine, or another
// mount of the same folder, last wrote it: with SQLite's locks, the client would drop it when it
// takes one, and here nothing does. So once the lock file is ours, and before SQLite reads a page
// or a size, the pages cached of the store and of its journal are dropped and their sizes asked
// of the server. Called only while no connection of this process holds a lock on the store:
// closing a descriptor of a file drops every POSIX lock the process holds on it.
void forgetCached(const QByteArray& path)
{
    // Opening is itself what makes NFS (close-to-open) and FUSE look again.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    struct statx st;
    ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE | STATX_MTIME, &st);
    ::close(fd);
}

void forgetCachedStore(const QByteArray& lockPath)
{
    const QByteArray store = lockPath.left(lockPath.size() - 5); // without ".lock"
    forgetCached(store);
    forgetCached(store + "-journal");
}

int xLock(sqlite3_file* f, int level)
{
    SharedFile* s = sharedOf(f);
    sqlite3_file* real = realOf(f);
    const bool first = s->lock && s->level == SQLITE_LOCK_NONE && level != SQLITE_LOCK_NONE;
    bool fresh = false;
    if (first) {
        if (!s->lock->acquire(fresh))
            return SQLITE_BUSY;
        if (fresh)
            forgetCachedStore(s->lock->path());
    }
    const int rc = real->pMethods->xLock(real, level);
    if (rc == SQLITE_OK)
        s->level = level;
    else if (first)
        s->lock->release();
    return rc;
}

int xUnlock(sqlite3_file* f, int level)
{
    SharedFile* s = sharedOf(f);
    sqlite3_file* real = realOf(f);
    const int rc = real->pMethods->xUnlock(real, level);
    // Let go of only once everything is on the server: the commit has synced by then.
    if (s->lock && level == SQLITE_LOCK_NONE && s->level != SQLITE_LOCK_NONE)
        s->lock->release();
    if (rc == SQLITE_OK || level == SQLITE_LOCK_NONE)
        s->level = level;
    return rc;
}

int xCheckReservedLock(sqlite3_file* f, int* out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}

int xFileControl(sqlite3_file* f, int op, void* arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}

int xSectorSize(sqlite3_file* f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}

int xDeviceCharacteristics(sqlite3_file* f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}

// The store keeps a rollback journal, never WAL, whose shared memory no network file system
// shares: these only pass the calls on.
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    const sqlite3_io_methods* m = realOf(f)->pMethods;
    return m->iVersion >= 2 && m->xShmMap ? m->xShmMap(realOf(f), page, size, extend, out) : SQLITE_IOERR_SHMMAP;
}

int xShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    const sqlite3_io_methods* m = realOf(f)->pMethods;
    return m->iVersion >= 2 && m->xShmLock ? m->xShmLock(realOf(f), offset, n, flags) : SQLITE_IOERR_SHMLOCK;
}

void xShmBarrier(sqlite3_file* f)
{
    const sqlite3_io_methods* m = realOf(f)->pMethods;
    if (m->iVersion >= 2 && m->xShmBarrier)
        m->xShmBarrier(realOf(f));
}

int xShmUnmap(sqlite3_file* f, int deleteFlag)
{
    const sqlite3_io_methods* m = realOf(f)->pMethods;
    return m->iVersion >= 2 && m->xShmUnmap ? m->xShmUnmap(realOf(f), deleteFlag) : SQLITE_OK;
}

int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    const sqlite3_io_methods* m = realOf(f)->pMethods;
    if (m->iVersion >= 3 && m->xFetch)
        return m->xFetch(realOf(f), offset, amount, out);
    *out = nullptr;
    return SQLITE_OK;
}

int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p)
{
    const sqlite3_io_methods* m = realOf(f)->pMethods;
    return m->iVersion >= 3 && m->xUnfetch ? m->xUnfetch(realOf(f), offset, p) : SQLITE_OK;
}

const sqlite3_io_methods Methods
    = {3, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl,
        xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    SharedFile* s = new (f) SharedFile{};
    sqlite3_file* real = realOf(f);
    std::memset(real, 0, size_t(g_base->szOsFile));
    const int rc = g_base->xOpen(g_base, name, real, flags, outFlags);
    if (rc != SQLITE_OK || !real->pMethods) {
        // SQLite calls no xClose on a file whose methods are null.
        if (real->pMethods)
            real->pMethods->xClose(real);
        s->base.pMethods = nullptr;
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    if ((flags & SQLITE_OPEN_MAIN_DB) && name)
        s->lock = &StoreLockFile::of(QByteArray(name));
    s->base.pMethods = &Methods;
    return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    return g_base->xDelete(g_base, name, syncDir);
}

int xAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_base->xAccess(g_base, name, flags, out);
}

int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_base->xFullPathname(g_base, name, size, out);
}

void* xDlOpen(sqlite3_vfs*, const char* name)
{
    return g_base->xDlOpen(g_base, name);
}

void xDlError(sqlite3_vfs*, int size, char* out)
{
    g_base->xDlError(g_base, size, out);
}

void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return g_base->xDlSym(g_base, handle, symbol);
}

void xDlClose(sqlite3_vfs*, void* handle)
{
    g_base->xDlClose(g_base, handle);
}

int xRandomness(sqlite3_vfs*, int size, char* out)
{
    return g_base->xRandomness(g_base, size, out);
}

int xSleep(sqlite3_vfs*, int microseconds)
{
    return g_base->xSleep(g_base, microseconds);
}

int xCurrentTime(sqlite3_vfs*, double* out)
{
    return g_base->xCurrentTime(g_base, out);
}

int xGetLastError(sqlite3_vfs*, int size, char* out)
{
    return g_base->xGetLastError ? g_base->xGetLastError(g_base, size, out) : 0;
}

int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    if (g_base->iVersion >= 2 && g_base->xCurrentTimeInt64)
        return g_base->xCurrentTimeInt64(g_base, out);
    double days = 0;
    const int rc = g_base->xCurrentTime(g_base, &days);
    *out = sqlite3_int64(days * 86'400'000.0);
    return rc;
}

sqlite3_vfs* registerVfs()
{
    g_base = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs vfs{};
    vfs.iVersion = 2;
    vfs.szOsFile = int(sizeof(SharedFile)) + g_base->szOsFile;
    vfs.mxPathname = g_base->mxPathname;
    vfs.zName = VfsName;
    vfs.xOpen = xOpen;
    vfs.xDelete = xDelete;
    vfs.xAccess = xAccess;
    vfs.xFullPathname = xFullPathname;
    vfs.xDlOpen = xDlOpen;
    vfs.xDlError = xDlError;
    vfs.xDlSym = xDlSym;
    vfs.xDlClose = xDlClose;
    vfs.xRandomness = xRandomness;
    vfs.xSleep = xSleep;
    vfs.xCurrentTime = xCurrentTime;
    vfs.xGetLastError = xGetLastError;
    vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    sqlite3_vfs_register(&vfs, 0);
    return &vfs;
}

} // namespace

const char* sharedStoreVfsName()
{
    static const sqlite3_vfs* vfs = registerVfs();
    return vfs->zName;
}

} // namespace bw
