/*
 * Makes the system calls that test and open a walk's subfolders relative to the parent's
 * descriptor.
 */
#include "FolderScan.h"

namespace bw {

FolderFd::~FolderFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FolderScan::FolderScan()
    : m_buffer(new char[SliceBytes])
{
}

FolderScan::~FolderScan() = default;

bool FolderScan::isFolderOn(int fd, const char* name, unsigned char type, dev_t device, struct stat* st)
{
    // DT_UNKNOWN leaves the decision to fstatat; other types return with st unwritten.
    if (type != DT_DIR && type != DT_UNKNOWN)
        return false;
    struct stat own;
    struct stat& s = st ? *st : own;
    return ::fstatat(fd, name, &s, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0 && S_ISDIR(s.st_mode)
        && s.st_dev == device;
}

int FolderScan::openFolder(int parentFd, const char* name)
{
    // O_DIRECTORY fails the open if a file has replaced the folder since isFolderOn looked.
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace bw
