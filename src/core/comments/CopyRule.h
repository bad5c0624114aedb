#pragma once

#include "store/Copies.h"

namespace bw {

// What the mirror does to one copy of a description (a file's comment, a descript.ion line).
enum class CopyAction {
    None, // the copy holds the text already
    Write, // the copy gets the text
    Remove, // the copy is taken away: no description is stored
    Keep, // another program changed the copy: it stays, and the difference waits for the user
};

// The one rule for every copy: a copy is written or removed only while it holds the text that
// Blurbwise last wrote there (`written`), or nothing; `force` is the user's explicit choice to
// overwrite what another program put there. `target` is the description, or nothing when none is
// stored.
CopyAction copyAction(const CopyText& target, const CopyText& written, const CopyText& copy, bool force = false);

} // namespace bw
