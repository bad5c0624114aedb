#pragma once

#include <QByteArray>

namespace bw {

// Renames `from` to `to` without ever replacing an existing `to`. Uses renameat2(RENAME_NOREPLACE)
// and falls back to link + unlink on file systems that lack it. Returns 0 or an errno value
// (EEXIST when `to` exists).
int renameNoReplace(const QByteArray& from, const QByteArray& to);

} // namespace bw
