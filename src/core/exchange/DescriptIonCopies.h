#pragma once

#include "store/Copies.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace bw {

// The descript.ion lines that the mirror keeps current: the copies of the descriptions of a
// folder's entries in that folder's descript.ion (in whatever letter case its name is written).

// Whether the folder holds a descript.ion of its own (a link there does not count), named as
// commanders write it: descript.ion, DESCRIPT.ION or Descript.ion.
bool folderHoldsDescriptIon(const QString& folder);

// The path of the entry of `folder` that its descript.ion line of `lineName` describes, as the
// import reads it: the entry of that exact name; when there is none, the one entry whose name
// differs only in letter case (a tool on FAT that wrote names in capitals); otherwise none.
// `listings` keeps the names of each folder once it had to be listed.
std::optional<QString> pathOfDescriptIonLine(
    const QString& folder, const QString& lineName, QHash<QString, QStringList>& listings);

// One entry's line to bring to its description, under the rule of copyAction.
struct EntryWork {
    QString name;
    CopyText target;
    CopyText written;
    bool force = false;
};

struct EntryOutcome {
    enum class Result {
        Holds, // the line holds the target now (or there is none, and none is wanted)
        ChangedElsewhere, // another program changed the line: kept, `found` holds it
        Failed, // `error` says why
        NotThere, // the folder holds no descript.ion, and none was to be made
    };
    Result result = Result::Holds;
    QString found;
    QString error;
};

struct DescriptIonUpdate {
    std::vector<EntryOutcome> outcomes; // in the order of the work
    bool written = false; // the file was rewritten (or made)
};

// Reads the folder's descript.ion, applies the rule to the line of each entry of `work` (the line
// that pathOfDescriptIonLine takes to name it, the one of its exact name first), and writes the
// file once, atomically, in the encoding and with the line ends it had, when a line changed: the
// entries of other names and other programs' data after 0x04 stay as they were. A folder without
// a descript.ion gets one (UTF-8 with a byte-order mark, CR LF) only with `create`. A link, a file
// that is not a regular one or holds no text is left as it is, and every entry fails. One folder
// at a time in the whole process.
DescriptIonUpdate updateDescriptIon(const QString& folder, const std::vector<EntryWork>& work, bool create);

} // namespace bw
