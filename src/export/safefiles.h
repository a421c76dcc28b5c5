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

// $XDG_CACHE_HOME/tobrinel (the folder is not created).
[[nodiscard]] QString cacheRoot();

} // namespace SafeFiles
