#pragma once

#include <QString>

namespace bw {

// The user's home folder: $HOME when it is an absolute path, else the folder that the password
// database gives the user running the program. Qt would take "/" for an unset HOME, and put the
// store and the settings in the root folder. Throws AppError when neither gives one.
QString homeFolder();

// The per-user data and configuration folders of the XDG base directory rules:
// $XDG_DATA_HOME (else ~/.local/share) and $XDG_CONFIG_HOME (else ~/.config). A relative value
// is ignored, as the rules say; Qt 6.4 would take it relative to whatever folder the program was
// started in, so that the store, the settings and the file managers' entries would move with it.
QString xdgDataHome();
QString xdgConfigHome();
// $XDG_CACHE_HOME, else ~/.cache, by the same rules: for what can be lost and made again.
QString xdgCacheHome();
// A cache file that belongs to the store at storePath: $XDG_CACHE_HOME/blurbwise/<name>-<hash of the
// store's path>. Nothing is added beside the store, and a store on a stick gets one on each machine
// and at each mount point.
QString storeCacheFile(const QString& storePath, const QString& name);
// Replaces the cache file at path with text, whole or not at all (its folder made when missing);
// false when it could not be written, which a cache survives.
bool writeCacheFile(const QString& path, const QByteArray& text);

} // namespace bw
