#pragma once

#include <QSet>
#include <QString>

// The names of every entry of a folder: files, folders, links and hidden
// entries alike, not recursive, without "." and "..". Empty when the folder
// cannot be listed.
[[nodiscard]] QSet<QString> existingNames(const QString &folder);
