#include "store/storefiles.h"

#include <QDir>
#include <QFile>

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
    if (QDir().mkpath(dir) && QFileInfo(dir).isDir())
        return {};
    return Failure{StoreFailure{StoreError::fileSystem, dir, QStringLiteral("The folder could not be created.")}};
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
    DIR *d = ::opendir(native(dir).constData());
    if (!d)
        return Failure{failure(dir, errno)};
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
        case DT_UNKNOWN: e.kind = kind(dir + u'/' + e.name); break; // file systems without d_type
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
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return Failure{failure(from, errno)};
    // The file system cannot refuse to replace by itself: check first (a race
    // with another writer is ruled out by the tray folder's lock).
    if (kind(to) != Kind::missing)
        return Failure{failure(to, EEXIST)};
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return Failure{failure(from, errno)};
    return {};
}

Result<void, StoreFailure> StoreFiles::remove(const QString &path)
{
    return removeAt(AT_FDCWD, native(path).constData(), path);
}
