#pragma once

#include "store/Copies.h"

#include <QString>

#include <vector>

namespace bw {

// The descript.ion lines that the mirror keeps current: the copies of the descriptions of a
// folder's entries in that folder's descript.ion (in whatever letter case its name is written).

// Whether the folder holds a descript.ion of its own (a link there does not count), named as
// commanders write it: descript.ion, DESCRIPT.ION or Descript.ion.
bool folderHoldsDescriptIon(const QString& folder);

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

// Reads the folder's descript.ion, applies the rule to each line of `work`, and writes the file
// once, atomically, in the encoding and with the line ends it had, when a line changed: the
// entries of other names and other programs' data after 0x04 stay as they were. A folder without
// a descript.ion gets one (UTF-8 with a byte-order mark, CR LF) only with `create`, for a file
// system that keeps no comments. One folder at a time in the whole process. The outcomes are in
// the order of `work`.
std::vector<EntryOutcome> updateDescriptIon(const QString& folder, const std::vector<EntryWork>& work, bool create);

} // namespace bw
