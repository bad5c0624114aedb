#pragma once

namespace bw {

// The name of an SQLite VFS for a store on a network file system: the default one, except that
// the store file's connection holds the store's lock file (StoreLockFile) from the moment it takes
// any lock on it until it has let go of all of them, and answers SQLITE_BUSY while another process
// holds it, so that the busy handler waits as it waits for SQLite's own locks. Registered on the
// first call; never the default VFS, so a local store never meets it.
const char* sharedStoreVfsName();

} // namespace bw
