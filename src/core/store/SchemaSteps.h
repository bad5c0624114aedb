#pragma once

#include <QtGlobal>

namespace bw {

class Database;

// The versions of the store's schema (PRAGMA user_version), and the step that makes each from the
// one before:
//   1: Descriptions alone, keys case-blind.
//   2: Identities beside it (Identities.h).
//   3: keys compare by the key rule (KeyRule.h), and the history: Origins and Revisions
//      (Revisions.h), every description given a first revision.
//   4: the copies of descriptions outside the store and the mirror's queue: Copies and
//      MirrorQueue (Copies.h).
//   5: what sync through a folder keeps: SyncLogs, SyncKeys, SyncSent, SyncResolved, SyncReaders
//      and SyncUnmapped (FolderSync.h). A first sync of version 4 made the first four itself.
//   6: Identities by record, not by key, and deleted with their descriptions.
//   7: StickRoot, where a store on a stick keeps the mount point of its drive's keys (StickRoot.h).
//   8: SyncUnflushed, the lines of this machine's sync log not yet forced to disk (FolderSync.h).
// Descriptions keeps its three columns and DescriptionIndex in every version.
inline constexpr qint64 StoreSchemaVersion = 8;

// Builds the tables of version 1 in an empty store, inside the caller's transaction.
void createFirstSchema(Database& db);
// Applies the steps after `version`, in order, inside the caller's transaction, and sets
// user_version. A step that fails throws, and the caller's transaction rolls back whole.
void upgradeSchema(Database& db, qint64 version);
// Whether the tables that this version keeps beside Descriptions are there: a store whose table
// was dropped in the sqlite3 shell gets it back, empty, from restoreMissingTables.
bool hasEveryTable(Database& db);
void restoreMissingTables(Database& db);
// For a store that cannot be written: empty tables of this connection's own stand in for the ones
// an earlier version lacks, so that readers see a store without identities or history.
void standInForMissingTables(Database& db);

} // namespace bw
