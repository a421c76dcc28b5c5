/*
 * Removes whole trees, creates chains of private folders and compares paths as text. Each function
 * first turns its path into a cleaned absolute one. Removal then works depth first through open
 * folder descriptors, emptying a folder before unlinking it from its parent.
 */
#include "export/safefiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFiles {

namespace {

// Removes the entry `name` inside the open folder `dirFd` without following links.
bool removeAt(int dirFd, const char *name)
{
    struct stat st{};
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
    // O_NOFOLLOW makes this fail if a link has taken the folder's place since the check above.
    const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // On success the stream owns `fd`, and closedir() closes it; only the failure path closes it
    // by hand.
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    bool ok = true;
    while (dirent *entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // The call stands before `ok` so that one failure doesn't stop the remaining entries from
        // being removed.
        ok = removeAt(fd, entry->d_name) && ok;
    }
    closedir(dir);
    return (unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
}

} // namespace

bool removeTree(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray local = QFile::encodeName(QDir::cleanPath(QDir(path).absolutePath()));
    return removeAt(AT_FDCWD, local.constData());
}

bool makePrivateFolders(const QString &path)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    const QByteArray local = QFile::encodeName(QDir::cleanPath(QDir(path).absolutePath()));
    // Each prefix ending before a slash, then the whole path: "/a/b" makes "/a" and "/a/b".
    for (qsizetype at = 1; at <= local.size(); ++at) {
        if (at < local.size() && local.at(at) != '/')
            continue;
        if (::mkdir(local.left(at).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST above may also mean a plain file, so the end result is checked here, following links.
    struct stat st{};
    if (::stat(local.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool isInside(const QString &path, const QString &folder)
{
    const QString p = QDir::cleanPath(QDir(path).absolutePath());
    const QString f = QDir::cleanPath(QDir(folder).absolutePath());
    // The added slash keeps "/a/bc" from counting as inside "/a/b".
    return p.startsWith(f + u'/') && p.size() > f.size() + 1;
}

QString cacheRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/tobrinel");
}

} // namespace SafeFiles
