#include "export/newfiles.h"

#include "platform/uniquefd.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h> // renameat2

namespace {

constexpr mode_t kFileMode = 0666; // less the user's umask, as for any new file

using Fd = UniqueFd;

QByteArray temporaryName()
{
    return ".tobrinel-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
}

NewFileFailure fileFailure(const QString &folder, const QString &name, int code)
{
    return {NewFileFailure::Kind::file, QDir(folder).filePath(name), code};
}

} // namespace

QString nameInText(const QString &name, int maxCharacters)
{
    // Cut between graphemes, never inside an accented letter or an emoji.
    QList<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        bounds.append(at);
    const qsizetype count = bounds.size();
    if (count <= maxCharacters || maxCharacters < 3)
        return name;
    const qsizetype tail = (maxCharacters - 1) / 2;
    const qsizetype head = maxCharacters - 1 - tail;
    return name.left(bounds.at(head - 1)) + u'…' + name.mid(bounds.at(count - tail - 1));
}

QString newFileFailureText(const NewFileFailure &failure)
{
    // The text follows "12 not saved: " in a toast whose text column holds
    // some 20 characters a line, three lines at most, beside its "Choose…"
    // button: the reason must fit there whole. A name is given only where
    // it is the point (it exists, it is no folder, it needs the space);
    // elsewhere the system's reason stands alone. "Not saved" is the
    // caller's to say.
    const QString name = nameInText(QFileInfo(failure.path).fileName());
    const bool folder = failure.kind == NewFileFailure::Kind::folder;
    switch (failure.code) {
    case EEXIST:
        if (!folder)
            return QStringLiteral("“%1” already exists.").arg(name);
        break;
    case ENOTDIR:
        if (folder)
            return QStringLiteral("“%1” is not a folder.").arg(name);
        break;
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Not enough space for “%1”.").arg(name);
    default:
        break;
    }
    return QString::fromLocal8Bit(std::strerror(failure.code)) + u'.';
}

Result<void, NewFileFailure> NewFiles::makeFolder(const QString &path)
{
    if (path.isEmpty())
        return Failure{NewFileFailure{NewFileFailure::Kind::folder, path, ENOENT}};
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString at;
    for (const QString &part : parts) {
        at += u'/' + part;
        const QByteArray native = QFile::encodeName(at);
        if (::mkdir(native.constData(), 0777) == 0)
            continue;
        const int code = errno;
        struct stat st;
        // Something is there already: fine when it is a folder (or leads to one).
        if (code == EEXIST && ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        return Failure{NewFileFailure{NewFileFailure::Kind::folder, absolute, code == EEXIST ? ENOTDIR : code}};
    }
    return {};
}

Result<QString, NewFileFailure> NewFiles::write(const QString &folder, const QString &name, const QByteArray &data,
                                                Existing existing)
{
    const QByteArray target = QFile::encodeName(name);
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u".." || target.size() > 255)
        return Failure{fileFailure(folder, name, EINVAL)};
    const Fd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        return Failure{fileFailure(folder, name, errno)};

    QByteArray temp;
    int tempFd = -1;
    for (int attempt = 0; attempt < 16 && tempFd < 0; ++attempt) {
        temp = temporaryName();
        tempFd = ::openat(dir.fd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
        if (tempFd < 0 && errno != EEXIST)
            return Failure{fileFailure(folder, name, errno)};
    }
    if (tempFd < 0)
        return Failure{fileFailure(folder, name, EEXIST)};
    Fd file(tempFd);
    const auto dropTemp = [&] { ::unlinkat(dir.fd, temp.constData(), 0); };

    int code = writeAll(file.fd, data);
    if (code == 0 && ::fsync(file.fd) != 0)
        code = errno;
    if (code == 0)
        code = file.close();
    if (code != 0) {
        dropTemp();
        return Failure{fileFailure(folder, name, code)};
    }

    if (existing == Existing::replaced) {
        // rename(2) replaces the directory entry itself, never what a link names.
        code = renameReplacing(dir.fd, temp.constData(), target.constData());
        if (code != 0) {
            dropTemp();
            return Failure{fileFailure(folder, name, code)};
        }
        return QDir(folder).filePath(name);
    }

    code = renameNoReplace(dir.fd, temp.constData(), target.constData());
    if (code == 0)
        return QDir(folder).filePath(name);
    if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP) {
        dropTemp();
        return Failure{fileFailure(folder, name, code)};
    }
    // The file system cannot refuse a replacing rename: a hard link can
    // never replace either.
    code = hardLink(dir.fd, temp.constData(), target.constData());
    if (code == 0) {
        dropTemp();
        return QDir(folder).filePath(name);
    }
    if (code != EPERM && code != EOPNOTSUPP && code != ENOSYS) {
        dropTemp();
        return Failure{fileFailure(folder, name, code)};
    }
    // Nor hard links (FAT, say): create the name exclusively and write again.
    dropTemp();
    Fd placed(::openat(dir.fd, target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    if (placed.fd < 0)
        return Failure{fileFailure(folder, name, errno)};
    code = writeAll(placed.fd, data);
    if (code == 0 && ::fsync(placed.fd) != 0)
        code = errno;
    if (code == 0)
        code = placed.close();
    if (code != 0) {
        ::unlinkat(dir.fd, target.constData(), 0);
        return Failure{fileFailure(folder, name, code)};
    }
    return QDir(folder).filePath(name);
}

int NewFiles::writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += n;
        left -= n;
    }
    return 0;
}

int NewFiles::renameNoReplace(int folderFd, const char *from, const char *to)
{
    return ::renameat2(folderFd, from, folderFd, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int NewFiles::hardLink(int folderFd, const char *from, const char *to)
{
    // Flags 0: a link is linked as itself, never followed.
    return ::linkat(folderFd, from, folderFd, to, 0) == 0 ? 0 : errno;
}

int NewFiles::renameReplacing(int folderFd, const char *from, const char *to)
{
    return ::renameat(folderFd, from, folderFd, to) == 0 ? 0 : errno;
}
