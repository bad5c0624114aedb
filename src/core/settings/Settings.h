#pragma once

#include <QString>

namespace bw {

// The user's settings: a small file, $XDG_CONFIG_HOME/blurbwise/blurbwise.conf (~/.config when
// the variable is unset), read with QSettings. A missing or unreadable file gives the defaults.
// Every call reads the file anew, so that a change made by another copy of the program, or by
// `blurb config`, is seen at the next operation.
QString settingsPath();

// Whether descriptions keyed by a full path are mirrored to the files' comments. On by default.
bool mirrorCommentsEnabled();
// Throws AppError naming the file when it cannot be written.
void setMirrorCommentsEnabled(bool enabled);

// Whether the mirror also keeps the descript.ion line of a described file up to date, where its
// folder holds a descript.ion or its file system keeps no comments. On by default.
bool keepDescriptIonCurrent();
void setKeepDescriptIonCurrent(bool enabled);

// Counts the changes this process made to the settings, so that a reader that keeps a setting
// for a moment knows when to read it again.
int settingsGeneration();

} // namespace bw

namespace bw {

// How much history the store keeps: the latest revisions of each description (at least 1), and
// for how many days a deleted description can still be brought back (at least 1).
inline constexpr int DefaultRevisionsKept = 50;
inline constexpr int DefaultDeletedDaysKept = 90;
int revisionsKept();
int deletedDaysKept();
// Throw as setMirrorCommentsEnabled does; the caller passes a value of at least 1.
void setRevisionsKept(int revisions);
void setDeletedDaysKept(int days);

} // namespace bw

namespace bw {

// The folder that carries this machine's changes to the others and theirs here (FolderSync.h):
// empty while sync is off, as it is until one is set.
QString syncFolder();
// An empty folder turns sync off. Throws as setMirrorCommentsEnabled does, and AppError (EINVAL)
// for a folder whose name holds a line break, which the settings file cannot keep.
void setSyncFolder(const QString& folder);

} // namespace bw
