#include "store/storefiles.h"

#include "platform/uniquefd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString &path) { return QFile::encodeName(path); }

StoreFailure failure(const QString &path, int error)
{
    return StoreFailure{StoreError::fileSystem, path, QString::fromLocal8Bit(std::strerror(error))};
}

// Retries a system call interrupted by a signal.
template<typename F>
auto retry(F f)
{
    decltype(f()) r;
    do {
        r = f();
    } while (r == -1 && errno == EINTR);
    return r;
}

// The words for a folder that could not be opened as one: a link in its
// place (O_NOFOLLOW gives ELOOP) says so rather than "too many levels".
StoreFailure folderFailure(const QString &dir, int error)
{
    // With O_DIRECTORY a link may give ENOTDIR rather than ELOOP.
    struct stat st;
    if (error == ENOTDIR && ::lstat(native(dir).constData(), &st) == 0 && S_ISLNK(st.st_mode))
        error = ELOOP;
    if (error == ELOOP)
        return StoreFailure{StoreError::fileSystem, dir,
                            QStringLiteral("A symbolic link stands in place of the folder; it is not followed.")};
    if (error == ENOTDIR)
        return StoreFailure{StoreError::fileSystem, dir, QStringLiteral("Not a folder.")};
    return failure(dir, error);
}

// Opens a folder to work in, refusing a link in its place.
int openFolder(const QString &dir)
{
    return retry([&] { return ::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
}

// A path as the folder that holds it and its own name.
struct Place
{
    QString folder;
    QByteArray name;
};

Place placeOf(const QString &path)
{
    const QFileInfo info(path);
    return Place{info.absolutePath(), native(info.fileName())};
}

using Fd = UniqueFd;

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = retry([&] { return ::write(fd, data, static_cast<size_t>(size)); });
        if (n < 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

Result<void, StoreFailure> removeAt(int dirFd, const char *name, const QString &shownPath);

// Removes the contents of an open folder, then nothing else. `fd` is consumed.
Result<void, StoreFailure> emptyFolder(int fd, const QString &shownPath)
{
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int e = errno;
        ::close(fd);
        return Failure{failure(shownPath, e)};
    }
    Result<void, StoreFailure> result;
    QList<QByteArray> names;
    errno = 0;
    while (dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
        errno = 0;
    }
    if (errno != 0)
        result = Failure{failure(shownPath, errno)};
    for (const QByteArray &name : std::as_const(names)) {
        auto r = removeAt(::dirfd(dir), name.constData(), shownPath + u'/' + QFile::decodeName(name));
        if (!r && result)
            result = r; // keep going: remove as much as possible
    }
    ::closedir(dir);
    return result;
}

Result<void, StoreFailure> removeAt(int dirFd, const char *name, const QString &shownPath)
{
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Result<void, StoreFailure>() : Failure{failure(shownPath, errno)};
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(dirFd, name, 0) != 0 && errno != ENOENT)
            return Failure{failure(shownPath, errno)};
        return {};
    }
    // O_NOFOLLOW: the folder cannot be swapped for a link between the check and the open.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Failure{failure(shownPath, errno)};
    auto emptied = emptyFolder(fd, shownPath);
    if (::unlinkat(dirFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
        return emptied ? Failure{failure(shownPath, errno)} : emptied;
    return emptied;
}

} // namespace

StoreFiles::Kind StoreFiles::kind(const QString &path) const
{
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0)
        return Kind::missing;
    if (S_ISLNK(st.st_mode))
        return Kind::symlink;
    if (S_ISDIR(st.st_mode))
        return Kind::directory;
    if (S_ISREG(st.st_mode))
        return Kind::file;
    return Kind::other;
}

Result<void, StoreFailure> StoreFiles::makePath(const QString &dir)
{
    Kind k = kind(dir);
    if (k == Kind::missing) {
        // Links among the parents are followed, as any path is; only `dir` itself is checked.
        if (auto made = makeFolders(dir); !made)
            return made;
        k = kind(dir);
    }
    switch (k) {
    case Kind::directory:
        return {};
    case Kind::symlink:
        return Failure{folderFailure(dir, ELOOP)};
    case Kind::file:
    case Kind::other:
        return Failure{folderFailure(dir, ENOTDIR)};
    case Kind::missing:
        break;
    }
    return Failure{StoreFailure{StoreError::fileSystem, dir, QStringLiteral("The folder could not be created.")}};
}

// Each missing folder from the top down, so that a refusal gives the
// system's reason and names the folder it concerns: the one that could not
// take a new folder (full, read-only, not writable, gone meanwhile), or one
// that is not there although something stands at its name, such as a link
// to a drive that is gone.
Result<void, StoreFailure> StoreFiles::makeFolders(const QString &dir)
{
    const QString clean = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    qsizetype from = 1;
    while (from <= clean.size()) {
        qsizetype slash = clean.indexOf(u'/', from);
        if (slash < 0)
            slash = clean.size();
        const QString part = clean.left(slash);
        from = slash + 1;
        if (::mkdir(native(part).constData(), 0777) == 0)
            continue;
        const int e = errno;
        if (e != EEXIST) {
            const bool aboutTheHolder = e == EACCES || e == EPERM || e == EROFS || e == ENOSPC || e == EDQUOT
                || e == EMLINK || e == ENOENT;
            return Failure{failure(aboutTheHolder ? QFileInfo(part).absolutePath() : part, e)};
        }
        // Something stands there already: it must lead on as a folder.
        struct stat st;
        if (::stat(native(part).constData(), &st) != 0)
            return Failure{failure(part, errno)};
        if (!S_ISDIR(st.st_mode))
            return Failure{folderFailure(part, ENOTDIR)};
    }
    return {};
}

StoreResult<QByteArray> StoreFiles::read(const QString &path)
{
    const int fd = retry([&] { return ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0)
        return Failure{failure(path, errno)};
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return Failure{failure(path, e)};
    }
    // One byte more than the size: a short read of a regular file is its end,
    // so a file that did not grow meanwhile takes a single read.
    const bool regular = S_ISREG(st.st_mode);
    qsizetype chunk = regular ? static_cast<qsizetype>(st.st_size) + 1 : 65536;
    QByteArray bytes;
    for (;;) {
        const qsizetype used = bytes.size();
        bytes.resize(used + chunk);
        const ssize_t n = retry([&] { return ::read(fd, bytes.data() + used, static_cast<size_t>(chunk)); });
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return Failure{failure(path, e)};
        }
        bytes.resize(used + n);
        if (n == 0 || (regular && n < chunk))
            break;
        chunk = 65536;
    }
    ::close(fd);
    return bytes;
}

Result<void, StoreFailure> StoreFiles::writeAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    // A hidden name: the orphan sweep removes such leftovers and never adopts them.
    QByteArray temp = native(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp-XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return Failure{failure(path, errno)};
    auto fail = [&](int e) -> Result<void, StoreFailure> {
        ::close(fd);
        ::unlink(temp.constData());
        return Failure{failure(path, e)};
    };
    if (::fchmod(fd, 0644) != 0)
        return fail(errno);
    if (!writeAll(fd, bytes.constData(), bytes.size()))
        return fail(errno);
    // Durable before it takes the final name, so a crash never leaves an empty file there.
    if (::fdatasync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp.constData());
        return Failure{failure(path, e)};
    }
    // rename() replaces a link at `path` itself, never the file it points to.
    if (::rename(temp.constData(), native(path).constData()) != 0) {
        const int e = errno;
        ::unlink(temp.constData());
        return Failure{failure(path, e)};
    }
    return {};
}

StoreResult<QList<StoreFiles::Entry>> StoreFiles::list(const QString &dir)
{
    const int fd = openFolder(dir);
    if (fd < 0)
        return Failure{folderFailure(dir, errno)};
    DIR *d = ::fdopendir(fd);
    if (!d) {
        const int e = errno;
        ::close(fd);
        return Failure{failure(dir, e)};
    }
    QList<Entry> entries;
    errno = 0;
    while (dirent *entry = ::readdir(d)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            errno = 0;
            continue;
        }
        Entry e{QFile::decodeName(entry->d_name), Kind::other};
        switch (entry->d_type) {
        case DT_DIR: e.kind = Kind::directory; break;
        case DT_REG: e.kind = Kind::file; break;
        case DT_LNK: e.kind = Kind::symlink; break;
        case DT_UNKNOWN: { // file systems without d_type
            struct stat st;
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                e.kind = S_ISLNK(st.st_mode) ? Kind::symlink
                         : S_ISDIR(st.st_mode) ? Kind::directory
                         : S_ISREG(st.st_mode) ? Kind::file
                                               : Kind::other;
            else
                e.kind = Kind::missing;
            break;
        }
        default: break;
        }
        entries.append(std::move(e));
        errno = 0;
    }
    const int e = errno;
    ::closedir(d);
    if (e != 0)
        return Failure{failure(dir, e)};
    return entries;
}

Result<void, StoreFailure> StoreFiles::moveNoReplace(const QString &from, const QString &to)
{
    const Place source = placeOf(from), target = placeOf(to);
    const Fd sourceFd(openFolder(source.folder));
    if (sourceFd.fd < 0)
        return Failure{folderFailure(source.folder, errno)};
    const Fd targetFd(openFolder(target.folder));
    if (targetFd.fd < 0)
        return Failure{folderFailure(target.folder, errno)};
    const char *fromName = source.name.constData(), *toName = target.name.constData();
    if (::renameat2(sourceFd.fd, fromName, targetFd.fd, toName, RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return Failure{failure(from, errno)};
    // The file system cannot refuse to replace by itself: check first (a race
    // with another writer is ruled out by the tray folder's lock).
    struct stat st;
    if (::fstatat(targetFd.fd, toName, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return Failure{failure(to, EEXIST)};
    if (errno != ENOENT)
        return Failure{failure(to, errno)};
    if (::renameat(sourceFd.fd, fromName, targetFd.fd, toName) != 0)
        return Failure{failure(from, errno)};
    return {};
}

Result<void, StoreFailure> StoreFiles::remove(const QString &path)
{
    const Place place = placeOf(path);
    const Fd folder(openFolder(place.folder));
    if (folder.fd < 0)
        return errno == ENOENT ? Result<void, StoreFailure>() : Failure{folderFailure(place.folder, errno)};
    return removeAt(folder.fd, place.name.constData(), path);
}
