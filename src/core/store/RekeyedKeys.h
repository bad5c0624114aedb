#pragma once

namespace bw {

// The keys of one folder's re-key while it is written (rekeyPath, DescriptionWrites.h): a
// temporary table of the connection, filled and used inside the re-key's transaction, so that the
// descriptions, their revisions, the copies and the identities follow the folder each in one
// statement rather than one statement a key. "Order" is the place of the old key in key order,
// the order in which the re-key key by key would write them; "Record" is the description's rowid,
// "Old" and "New" its key before and after; every key in it is a full path.
inline constexpr const char* RekeyedKeysSchema = R"(CREATE TEMP TABLE IF NOT EXISTS Rekeyed (
  "Order"  INTEGER PRIMARY KEY,
  "Record" INTEGER NOT NULL,
  "Old"    TEXT NOT NULL,
  "New"    TEXT NOT NULL
))";

} // namespace bw
