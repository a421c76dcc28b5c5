#include "export/sharedthumbnails.h"

#include "export/imagereading.h"
#include "export/pngwriter.h"
#include "export/safefiles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SharedThumbnails {

namespace {

// A thumbnail no larger than 512 pixels is far below this, whatever its
// encoding; anything larger is not one.
constexpr qint64 kMaxThumbnailFileBytes = qint64(8) << 20;

const QByteArray kUriKey = QByteArrayLiteral("Thumb::URI");
const QByteArray kMTimeKey = QByteArrayLiteral("Thumb::MTime");
const QByteArray kSizeKey = QByteArrayLiteral("Thumb::Size");
const QByteArray kSoftwareKey = QByteArrayLiteral("Software");
const QByteArray kSoftware = QByteArrayLiteral("Tobrinel Zuroz");

// Every size folder the standard names: "normal" (128) and "xx-large" (1024)
// are made by file managers, never by us.
constexpr const char *kAllSizeFolders[] = {"normal", "large", "x-large", "xx-large"};
constexpr const char *kOurSizeFolders[] = {"large", "x-large"};

// Held shared by each write from its temporary file's making to its
// renaming, and alone by the removal of leftovers: a temporary file of a
// write under way in this process is never taken for one.
std::shared_mutex &writesUnderWay()
{
    static std::shared_mutex m;
    return m;
}

bool keptInPath(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("-._~!$&'()*+,=:@/").find(c) != std::string_view::npos;
}

QString folderOfSize(int size)
{
    return size <= kLarge ? QStringLiteral("large") : QStringLiteral("x-large");
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Whether the thumbnail's text (as `text` answers for a key) says it was
// made from the file and version `key` names.
template<typename Text>
bool saysKey(const Text &text, const Key &key)
{
    if (text(kUriKey) != QString::fromLatin1(key.uri))
        return false;
    bool ok = false;
    if (text(kMTimeKey).trimmed().toLongLong(&ok) != key.mtime || !ok)
        return false;
    if (const QString size = text(kSizeKey); !size.isEmpty() && key.fileSize >= 0) {
        if (size.trimmed().toLongLong(&ok) != key.fileSize || !ok)
            return false;
    }
    for (const auto &[name, value] : key.own) {
        if (text(name) != QString::fromLatin1(value))
            return false;
    }
    return true;
}

} // namespace

QString desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/thumbnails");
}

int sizeFor(int side)
{
    return side <= kLarge ? kLarge : kXLarge;
}

QByteArray fileUri(const QString &absolutePath)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray uri = QByteArrayLiteral("file://");
    for (const char c : QFile::encodeName(QDir::cleanPath(QFileInfo(absolutePath).absoluteFilePath()))) {
        if (keptInPath(c)) {
            uri.append(c);
        } else {
            const auto b = static_cast<unsigned char>(c);
            uri.append('%');
            uri.append(hex[b >> 4]);
            uri.append(hex[b & 15]);
        }
    }
    return uri;
}

QString pathFor(const QString &folder, const QByteArray &uri, int size)
{
    const QByteArray name = QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex();
    return folder + u'/' + folderOfSize(size) + u'/' + QString::fromLatin1(name) + QStringLiteral(".png");
}

std::optional<Key> keyOf(const QString &absolutePath)
{
    const QByteArray local = QFile::encodeName(absolutePath);
    struct stat st {};
    if (::stat(local.constData(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(local.constData(), R_OK) != 0)
        return std::nullopt;
    Key key;
    key.uri = fileUri(absolutePath);
    key.mtime = qint64(st.st_mtim.tv_sec);
    key.fileSize = qint64(st.st_size);
    return key;
}

std::optional<QImage> read(const QString &folder, const Key &key, int size)
{
    // Only a plain file: a link, a pipe or a device standing in its place
    // is not read (a device would never end).
    const int fd = ::open(QFile::encodeName(pathFor(folder, key.uri, size)).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxThumbnailFileBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes = file.read(kMaxThumbnailFileBytes);
    file.close();
    if (ImageReading::formatOf(bytes.left(8)) != "png")
        return std::nullopt;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    if (!ImageReading::pngChunkProblem(buffer).isEmpty())
        return std::nullopt;
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QSize dims = reader.size();
    if (!dims.isValid() || dims.isEmpty() || std::max(dims.width(), dims.height()) > size)
        return std::nullopt;
    // The keys usually come before the pixels and are read with the header:
    // a thumbnail of another file or time is not decoded at all.
    const bool saidEarly = !reader.text(QString::fromLatin1(kUriKey)).isEmpty();
    if (saidEarly && !saysKey([&](const QByteArray &k) { return reader.text(QString::fromLatin1(k)); }, key))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull() || image.size() != dims)
        return std::nullopt;
    if (!saidEarly && !saysKey([&](const QByteArray &k) { return image.text(QString::fromLatin1(k)); }, key))
        return std::nullopt;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

bool write(const QString &folder, const Key &key, int size, const QImage &image)
{
    if (image.isNull() || std::max(image.width(), image.height()) > size || key.uri.isEmpty())
        return false;
    const QString path = pathFor(folder, key.uri, size);
    if (!SafeFiles::makePrivateFolders(QFileInfo(path).path()))
        return false;
    PngWriter::Options options;
    options.threads = 1; // a worker of its own already
    options.compressionLevel = 6;
    options.dotsPerInch = 0; // no resolution: a thumbnail is drawn at its pixel size
    options.text = {{kUriKey, key.uri}, {kMTimeKey, QByteArray::number(key.mtime)}};
    if (key.fileSize >= 0)
        options.text.append({kSizeKey, QByteArray::number(key.fileSize)});
    options.text.append({kSoftwareKey, kSoftware});
    options.text.append(key.own);
    const QByteArray png = PngWriter::encode(image, options);
    if (png.isEmpty())
        return false;
    QByteArray temporary = QFile::encodeName(path) + QByteArrayLiteral(".XXXXXX");
    const std::shared_lock writing(writesUnderWay());
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, png);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

void forget(const QString &folder, const QStringList &absolutePaths)
{
    for (const QString &path : absolutePaths) {
        const QByteArray uri = fileUri(path);
        const QByteArray name = QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
        for (const char *size : kAllSizeFolders)
            ::unlink(QFile::encodeName(folder + u'/' + QLatin1String(size) + u'/' + QLatin1String(name)).constData());
    }
}

namespace {

// "<32 lowercase hex digits>.png." and the six letters or digits mkostemp
// puts in place of "XXXXXX".
bool leftoverName(std::string_view name)
{
    constexpr std::string_view middle = ".png.";
    if (name.size() != 32 + middle.size() + 6 || name.substr(32, middle.size()) != middle)
        return false;
    for (const char c : name.substr(0, 32)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    for (const char c : name.substr(32 + middle.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

quint32 bigEndian32(const char *at)
{
    const auto *b = reinterpret_cast<const unsigned char *>(at);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// Whether the start of a PNG says that we wrote it: a "Software" text of ours
// among the chunks before its pixels (where our writer puts its texts).
bool saysOurs(const QByteArray &head)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!head.startsWith(signature))
        return false;
    const QByteArray wanted = kSoftwareKey + '\0' + kSoftware;
    qsizetype at = signature.size();
    while (at + 8 <= head.size()) {
        const quint32 length = bigEndian32(head.constData() + at);
        const QByteArrayView type(head.constData() + at + 4, 4);
        if (type == "IDAT" || length > quint32(head.size()))
            return false;
        if (type == "tEXt" && at + 8 + qsizetype(length) <= head.size()
            && QByteArrayView(head.constData() + at + 8, length) == wanted)
            return true;
        at += 12 + qsizetype(length); // length, type, data, CRC
    }
    return false;
}

// The leftover `name` in the folder open as `dir` removed when it is ours.
bool removeLeftover(int dir, const char *name)
{
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
        || st.st_size > kMaxThumbnailFileBytes)
        return false;
    const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat opened {};
    QByteArray head(64 * 1024, Qt::Uninitialized); // past the longest "Thumb::URI"
    ssize_t got = -1;
    if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
        do
            got = ::read(fd, head.data(), std::size_t(head.size()));
        while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    if (got <= 0)
        return false;
    head.truncate(got);
    if (!saysOurs(head))
        return false;
    // The file read is still the one under that name.
    struct stat now {};
    if (::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
        return false;
    return ::unlinkat(dir, name, 0) == 0;
}

} // namespace

int removeLeftovers(const QString &folder)
{
    int removed = 0;
    for (const char *size : kOurSizeFolders) {
        // The size folder itself not through a link either.
        const int dir = ::open(QFile::encodeName(folder + u'/' + QLatin1String(size)).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (dir < 0)
            continue;
        const int listed = ::dup(dir);
        DIR *entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (!entries) {
            if (listed >= 0)
                ::close(listed);
            ::close(dir);
            continue;
        }
        QList<QByteArray> names;
        while (const dirent *e = ::readdir(entries)) {
            if (leftoverName(e->d_name))
                names.append(QByteArray(e->d_name));
        }
        ::closedir(entries);
        if (!names.isEmpty()) {
            const std::unique_lock alone(writesUnderWay());
            for (const QByteArray &name : std::as_const(names))
                removed += removeLeftover(dir, name.constData()) ? 1 : 0;
        }
        ::close(dir);
    }
    return removed;
}

} // namespace SharedThumbnails
