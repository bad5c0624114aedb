#pragma once

#include <QString>

#include <optional>

namespace bw {

class TableCursor;

// The name that a path's name-wide description is keyed by: its last part, and "/" for the root.
QString describedName(const QString& path);

// Which record describes a path: its own record first, else the name-wide one of its name.
enum class DescriptionFound { None, Path, NameWide };
// Looks the path up as the describe mode does and leaves the record found current on rs.
DescriptionFound seekDescription(TableCursor& rs, const QString& path, const QString& name);

// Leaves current on rs the record of `path` still keyed under the mount point its drive had
// before, while that drive's keys could not follow it (storeMovedVolumes() with a problem: a
// store that cannot be written, a key in the way); returns its key, or nothing.
std::optional<QString> seekFormerDescription(TableCursor& rs, const QString& path);

// The describe-one-path flow, through the active Prompter and rsDescriptions (the store must be
// open). DescribePath has no error trap: an engine error reaches the caller. The others report
// their own errors.
void DescribePath(const QString& path);
void CreateDescription(const QString& path, const QString& name);
// Both say before the input box what is known to stop the write (a store that cannot be written,
// a path too long for a key). A write that fails is reported and the typed text offered again,
// to try again or give up.
// Returns the new text when one was stored; nothing when the input was empty or cancelled, or
// the user gave up after a failed write.
std::optional<QString> EditDescription(
    const QString& path, const QString& name, const QString& currentText, bool isNameWide);
// Whether the file lies in more than one place: Yes 6, No 7, Cancel 2, or 0 after an error.
short AskApplyToAllCopies();

} // namespace bw
