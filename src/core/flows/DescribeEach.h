#pragma once

#include "flows/Describe.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace bw {

class Database;
class TableCursor;

// Describing many files and folders at once: one text set, appended or replaced in the notes of
// all of them, in one transaction. Each item's change goes into its own description (its path's
// record), as a description written for one path does; a name-wide description that an item
// shows now is read, never changed, so that the other files of that name keep theirs.
enum class EachChange {
    Set, // the text becomes each item's description
    Append, // the text follows each item's current note, after a blank (alone where there is none)
    Replace, // every occurrence of a text in each item's current note is replaced; other items stay
};

// An item and the note it shows now, by the describe mode's rules.
struct EachItem {
    QString path;
    QString current; // empty when it has none
    DescriptionFound found = DescriptionFound::None;
};

// The items in the order given, each path once, with their notes read through rs.
std::vector<EachItem> currentNotes(TableCursor& rs, const QStringList& paths);

// What an item's note becomes, or nothing when it stays as it is.
std::optional<QString> changedNote(const QString& current, EachChange change, const QString& text, const QString& find);

// Makes the change in every item in one transaction through rs (the store's one write path):
// all or nothing. Returns how many descriptions were written. Throws AppError, having written
// nothing, for an empty text (Set, Append), an empty text to find (Replace), a note that the change
// would leave empty, a path too long for a key, or any engine error (a text too wide, a store that
// cannot be written).
int describeEach(Database& db, TableCursor& rs, const QStringList& paths, EachChange change, const QString& text,
    const QString& find = {});

} // namespace bw
