#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>

// The folders of files handed to other programs: one per drag out of the
// application and one per copy. A program may read such a file long after it
// took it (a web page reads a dropped or pasted file only when it sends the
// form), so a folder stays for a day, however many came after it; the newest
// stays whatever its age (it is what the clipboard or the last drop names),
// and a root never holds more than a bounded number of bytes.
namespace HandedFiles {

// How long a folder stays, from its last change.
inline constexpr std::chrono::hours keptFor{24};
// At most this many bytes under one root; the oldest folders go first. No
// count: a busy day's hundreds of drags stay, each for its day.
inline constexpr std::int64_t maxBytes = std::int64_t(2) << 30;

struct Limits
{
    std::chrono::milliseconds keptFor = HandedFiles::keptFor;
    std::int64_t maxBytes = HandedFiles::maxBytes;
};

// Removes, under `root`, every entry older than the limits allow at `now`
// (by its modification time), then, newest first, each that would take the
// bytes kept beyond the limit. `keep`, when given, always stays and its bytes
// count first; the newest entry besides it always stays too. Nothing is
// followed through a symbolic link: a link goes as a link, `root` itself too
// when it is one. Answers how many entries went.
int prune(const QString &root, const QDateTime &now, const QString &keep = {}, const Limits &limits = {});

// The prune made once a handing's files are written into `folder` (or a
// folder inside it) under `root`: that folder stays and its bytes count, so
// that a large drag makes older ones go at once.
int pruneWritten(const QString &root, const QString &folder, const QDateTime &now, const Limits &limits = {});

} // namespace HandedFiles
