#pragma once

#include <QString>

// File-system helpers for folders the application owns.
namespace SafeFiles {

// Removes a file, a folder with everything in it, or a symbolic link, never
// following a link: a link (at the top or inside) is removed as a link and
// whatever it points at is left alone. True when nothing is left at `path`.
bool removeTree(const QString &path);

// Whether `path` lies strictly inside `folder`, comparing cleaned absolute
// paths (no link is resolved).
[[nodiscard]] bool isInside(const QString &path, const QString &folder);

// Makes `path` and every missing folder above it with mode 0700, as the
// base-directory convention asks of the folders it has an application create
// (a missing cache folder among them); folders that stand keep their mode.
// True when `path` is then a folder; otherwise errno says why.
bool makePrivateFolders(const QString &path);

// $XDG_CACHE_HOME/tobrinel (the folder is not created).
[[nodiscard]] QString cacheRoot();

} // namespace SafeFiles
