#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace bw {

// An open folder descriptor with one owner, or shared by the folders still to be opened below it.
class FolderFd {
public:
    explicit FolderFd(int fd)
        : m_fd(fd)
    {
    }
    ~FolderFd();
    FolderFd(const FolderFd&) = delete;
    FolderFd& operator=(const FolderFd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The one reading of folders that every walk shares (the finder's readers, the relink search, the
// comment import), and with it one rule for links, file systems and unreadable folders:
//   - a folder is opened below its parent's descriptor, or by its path, never through a symbolic
//     link (O_NOFOLLOW), so no walk can loop;
//   - a subfolder is entered only on the walk's own file system, and looking at a mount point never
//     mounts what it leads to (AT_NO_AUTOMOUNT);
//   - a folder that cannot be opened is unreadable; a read error part way ends the folder where it
//     is, and what was read stands.
class FolderScan {
public:
    // One scan per thread: it owns the buffer that the kernel reads into.
    FolderScan();
    ~FolderScan();
    FolderScan(const FolderScan&) = delete;
    FolderScan& operator=(const FolderScan&) = delete;

    struct Entry {
        const char* name; // NUL-terminated, valid during the call
        size_t length;
        ino_t inode;
        unsigned char type; // d_type: DT_DIR, DT_LNK, DT_REG, ... or DT_UNKNOWN
    };

    // Reads the next slice (one getdents64 call) of the folder open as fd and calls visit(entry)
    // for each entry but "." and "..", in the order the folder lists them; visit returns false to
    // end the folder there. False once the folder is done: its end, a read error, or a visit that
    // ended it.
    template <class Visit> bool readSlice(int fd, Visit&& visit)
    {
        const ssize_t got = ::getdents64(fd, m_buffer.get(), SliceBytes);
        if (got <= 0)
            return false;
        for (ssize_t at = 0; at < got;) {
            const auto* d = reinterpret_cast<const dirent64*>(m_buffer.get() + at);
            at += d->d_reclen;
            const char* name = d->d_name;
            if (isDotOrDotDot(name))
                continue;
            if (!visit(Entry{name, std::char_traits<char>::length(name), ino_t(d->d_ino), d->d_type}))
                return false;
        }
        return true;
    }

    // The entry `name` of the folder open as `fd` is a folder on the file system `device`, the
    // one a walk enters; `type` is its d_type, which spares the look for anything but a folder.
    static bool isFolderOn(int fd, const char* name, unsigned char type, dev_t device, struct stat* st = nullptr);
    // Opens the folder `name` below the folder open as `parentFd`, or the folder at `path` (with
    // parentFd AT_FDCWD); -1 when it cannot be opened, or is a link.
    static int openFolder(int parentFd, const char* name);

    static bool isDotOrDotDot(const char* name)
    {
        return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
    }

private:
    // As much as glibc's readdir asks for at once: one slice of a folder.
    static constexpr size_t SliceBytes = 32 * 1024;
    std::unique_ptr<char[]> m_buffer;
};

} // namespace bw
