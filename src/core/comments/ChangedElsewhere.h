#pragma once

#include "comments/CommentMirror.h"
#include "store/Copies.h"

#include <QString>

#include <optional>
#include <vector>

namespace bw {

// The copies of descriptions that another program changed, and the user's choice for each. All
// work on the open store (dbDescriptions), from the window thread.

// The comment of path when another program changed it: it differs from the path's description and
// from what Blurbwise last wrote there. Nothing for a key that is not a path, or a comment that
// cannot be read.
std::optional<QString> commentChangedElsewhere(const QString& path);

// Every known difference, by path.
std::vector<ChangedCopy> changedElsewhere();

// The user's choice for a copy that another program changed: `text` becomes the description of
// path (nothing: the description is deleted) and goes to the copy whatever it holds now. Keep Ours
// passes the description, Take Theirs the text found, Edit the text typed. The comment is written
// first, so that the mirror of the description's write finds it holding the text. Throws
// AppError when the description cannot be stored; a comment that cannot be written is in the
// report, and the difference stays listed.
MirrorReport resolveChangedCopy(const QString& path, const CopyText& text);

} // namespace bw
