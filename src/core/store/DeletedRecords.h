#pragma once

namespace bw {

// The descriptions that a delete of many (deleteDescriptions, DescriptionWrites.h) takes away in
// one statement: a temporary table of the connection, filled and used inside the delete's
// transaction, so that the descriptions and their revisions go a batch at a time rather than one
// statement a key. "Record" is the description's rowid, "Order" its place in the keys given;
// "Latest" and "Cut" are the history's (Revisions.cpp): the record's latest revision, and the
// newest of those that its deletion pushes beyond the number kept.
inline constexpr const char* DeletedRecordsSchema = R"(CREATE TEMP TABLE IF NOT EXISTS Deleting (
  "Order"  INTEGER PRIMARY KEY,
  "Record" INTEGER NOT NULL,
  "Latest" INTEGER,
  "Cut"    INTEGER
))";

} // namespace bw
