#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>

// The folders of files handed to other programs: one per drag out of the
// application and one per copy. A program may read such a file long after it
// took it (a web page reads a dropped or pasted file only when it sends the
// form), so a folder stays for a day, whatever came after it; the newest
// stays whatever its age (it is what the clipboard or the last drop names),
// and a root never holds more than a bounded number of folders and bytes.
namespace HandedFiles {

// How long a folder stays, from its last change.
inline constexpr std::chrono::hours keptFor{24};
// At most this many folders under one root, and this many bytes in them; the
// oldest go first.
inline constexpr int maxFolders = 64;
inline constexpr std::int64_t maxBytes = std::int64_t(2) << 30;

struct Limits
{
    std::chrono::milliseconds keptFor = HandedFiles::keptFor;
    int maxFolders = HandedFiles::maxFolders;
    std::int64_t maxBytes = HandedFiles::maxBytes;
};

// Removes, under `root`, every entry older than the limits allow at `now`
// (by its modification time), then the oldest beyond the number and size
// allowed; the newest entry, and `keep` when given, always stay. Nothing is
// followed through a symbolic link: a link goes as a link, `root` itself
// too when it is one. Answers how many entries went.
int prune(const QString &root, const QDateTime &now, const QString &keep = {}, const Limits &limits = {});

// The prune made before a new folder is made under `root`: it leaves room
// for that folder, so that the root then holds at most maxFolders.
int pruneForNew(const QString &root, const QDateTime &now, const Limits &limits = {});

} // namespace HandedFiles
