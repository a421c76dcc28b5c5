#include "menubar/clipboardfiles.h"

#include "export/filenamer.h"
#include "export/handedfiles.h"
#include "export/safefiles.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QMimeData>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static Q_LOGGING_CATEGORY(lc, "tobrinel.clipboard", QtInfoMsg)

namespace {

const QString kTiff = QStringLiteral("image/tiff");
const QString kPng = QStringLiteral("image/png");
const QString kGnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

// Empties the folder open at `dirFd` (which it closes), removing links as links.
bool emptyFolder(int dirFd)
{
    DIR *dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return false;
    }
    bool ok = true;
    while (dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st;
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW: the entry may have been swapped for a link since fstatat.
            const int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !emptyFolder(child)) {
                ok = false;
                continue;
            }
            if (unlinkat(dirfd(dir), name, AT_REMOVEDIR) != 0)
                ok = false;
        } else if (unlinkat(dirfd(dir), name, 0) != 0) {
            ok = false;
        }
    }
    closedir(dir);
    return ok;
}

// Puts files on a clipboard item the ways file managers and editors read
// them: text/uri-list, x-special/gnome-copied-files ("copy", then one URI a
// line; GTK file managers such as Thunar and Nautilus paste only this) and
// the URIs as text, one a line, percent-encoded.
void setClipboardFiles(QMimeData &item, const QList<QUrl> &files)
{
    item.setUrls(files);
    // URIs as the standard writes them: spaces and bytes beyond ASCII
    // percent-encoded, so that a paste as text names the files exactly.
    QByteArray lines;
    for (const QUrl &url : files) {
        if (!lines.isEmpty())
            lines += '\n';
        lines += url.toEncoded();
    }
    item.setText(QString::fromLatin1(lines));
    item.setData(kGnomeCopiedFiles, "copy\n" + lines);
}

class ClipboardItem final : public QMimeData
{
public:
    explicit ClipboardItem(double scale) : m_scale(scale) {}

    [[nodiscard]] QStringList formats() const override
    {
        QStringList list = QMimeData::formats();
        if (m_offersTiff && !list.contains(kTiff))
            list.append(kTiff);
        return list;
    }
    [[nodiscard]] bool hasFormat(const QString &mimeType) const override
    {
        return (m_offersTiff && mimeType == kTiff) || QMimeData::hasFormat(mimeType);
    }

    bool m_offersTiff = false;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (m_offersTiff && mimeType == kTiff)
            return tiff();
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    // Encoded the first time an application asks: most pastes take the PNG or
    // the file, and a 5K TIFF is tens of megabytes. Made from the PNG bytes:
    // the item keeps no picture of its own, which would stay for as long as
    // the clipboard is ours (up to some 60 MB for a 5K capture).
    QByteArray tiff() const
    {
        if (!m_tiff.isNull())
            return m_tiff;
        QImage picture = QImage::fromData(QMimeData::data(kPng), "PNG");
        if (picture.isNull()) {
            qCWarning(lc) << "TIFF for the clipboard failed: the PNG could not be read";
            m_tiff = QByteArray("");
            return m_tiff;
        }
        // Its size in points is the pixel size divided by the scale: 72 dpi per point.
        const int dotsPerMeter = int(std::lround(72.0 * (m_scale > 0 ? m_scale : 1) / 0.0254));
        picture.setDotsPerMeterX(dotsPerMeter);
        picture.setDotsPerMeterY(dotsPerMeter);
        QBuffer buffer(&m_tiff);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        if (!writer.write(picture)) {
            qCWarning(lc) << "TIFF for the clipboard failed:" << writer.errorString();
            m_tiff = QByteArray("");  // asked once, not again
        }
        return m_tiff;
    }

    double m_scale = 1;
    mutable QByteArray m_tiff;
};

} // namespace

QString clipboardFailureText(const ClipboardFailure &failure)
{
    QString text;
    switch (failure.reason) {
    case ClipboardError::noCacheFolder:
        text = QStringLiteral("There is no cache folder to copy into.");
        break;
    case ClipboardError::cannotCreateFolder:
        text = QStringLiteral("The folder “%1” could not be created.").arg(failure.path);
        break;
    case ClipboardError::cannotWriteFile:
        text = QStringLiteral("The file “%1” could not be written.").arg(QFileInfo(failure.path).fileName());
        break;
    case ClipboardError::notOwned:
        text = QStringLiteral("The clipboard could not be taken from the program that holds it.");
        break;
    }
    if (!failure.detail.isEmpty())
        text += u' ' + failure.detail + (failure.detail.endsWith(u'.') ? QString() : QStringLiteral("."));
    return text;
}

QString ClipboardFiles::root()
{
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (caches.isEmpty())
        return {};
    return caches + QStringLiteral("/tobrinel/clipboard");
}

QString ClipboardFiles::safeName(const QString &name)
{
    // The extension survives a cut of a long name.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && !name.sliced(dot).contains(u'/') && dot + 1 < name.size()
        && name.size() - dot <= 16) {
        return FileNamer::uniqueName(name.first(dot), name.sliced(dot + 1), {});
    }
    return FileNamer::fitComponent(name);
}

bool ClipboardFiles::removeTree(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (lstat(native.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return unlink(native.constData()) == 0;
    const int fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Swapped for a link or a file since lstat: remove that as it is.
        return errno == ELOOP || errno == ENOTDIR ? unlink(native.constData()) == 0 : false;
    }
    const bool emptied = emptyFolder(fd);
    return rmdir(native.constData()) == 0 && emptied;
}

Result<QString, ClipboardFailure> makeClipboardFolder(const QString &root, const QDateTime &now)
{
    if (root.isEmpty())
        return Failure{ClipboardFailure{ClipboardError::noCacheFolder, {}, {}}};
    HandedFiles::prune(root, now);
    const QString folder = root + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // What other programs are handed stays for a day: its folders keep other
    // users out meanwhile.
    if (!SafeFiles::makePrivateFolders(folder)) {
        const int err = errno;
        return Failure{ClipboardFailure{ClipboardError::cannotCreateFolder, folder,
                                        err ? QString::fromLocal8Bit(std::strerror(err)) : QString()}};
    }
    return folder;
}

Result<QString, ClipboardFailure> makeClipboardFolder(const QDateTime &now)
{
    return makeClipboardFolder(ClipboardFiles::root(), now);
}

Result<QUrl, ClipboardFailure> writeClipboardFile(const QString &folder, const QString &name,
                                                  const QByteArray &data)
{
    const QString path = folder + u'/' + ClipboardFiles::safeName(name);
    QSaveFile file(path);
    // Unbuffered, and the count checked: Qt 6.4's QSaveFile commits a file
    // whose last buffered bytes failed to reach the disk (a full disk, a size
    // limit), leaving a short image under the final name.
    // The file takes the mode the user's umask gives, as a saved capture
    // does: a program that pastes it keeps that mode for its copy.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (written)
        written = file.write(data) == data.size() && file.flush();
    if (!written || !file.commit()) {
        const int err = errno;
        QString detail = file.errorString();
        if ((detail.isEmpty() || detail == u"Unknown error") && err)
            detail = QString::fromLocal8Bit(std::strerror(err));
        file.cancelWriting();
        return Failure{ClipboardFailure{ClipboardError::cannotWriteFile, path, detail}};
    }
    return QUrl::fromLocalFile(path);
}

Result<QList<QUrl>, ClipboardFailure> copyFilesToPasteboard(const QList<ClipboardFile> &files,
                                                            const QString &root, const QDateTime &now)
{
    auto folder = makeClipboardFolder(root, now);
    if (!folder)
        return Failure{folder.error()};
    QList<QUrl> urls;
    QSet<QString> taken;
    for (const ClipboardFile &f : files) {
        QString name = ClipboardFiles::safeName(f.name);
        if (taken.contains(name)) {
            const qsizetype dot = name.lastIndexOf(u'.');
            name = dot > 0 ? FileNamer::uniqueName(name.first(dot), name.sliced(dot + 1), taken)
                           : FileNamer::uniqueName(name, {}, taken);
        }
        taken.insert(name);
        auto url = writeClipboardFile(*folder, name, f.data);
        if (!url)
            return Failure{url.error()};
        urls.append(*url);
    }
    HandedFiles::pruneWritten(root, *folder, now);
    auto put = putOnClipboard([&urls] {
        auto *item = new QMimeData;
        setClipboardFiles(*item, urls);
        return item;
    });
    if (!put)
        return Failure{put.error()};
    return urls;
}

Result<QList<QUrl>, ClipboardFailure> copyFilesToPasteboard(const QList<ClipboardFile> &files, const QDateTime &now)
{
    return copyFilesToPasteboard(files, ClipboardFiles::root(), now);
}

bool canWriteTiff()
{
    static const bool can = QImageWriter::supportedImageFormats().contains("tiff");
    return can;
}

QMimeData *makeClipboardItem(const QUrl &file, const QByteArray &png, const QImage &image, double scale)
{
    auto *item = new ClipboardItem(scale);
    setClipboardFiles(*item, {file});
    item->setData(kPng, png);
    item->m_offersTiff = !image.isNull() && !png.isEmpty() && canWriteTiff();
    return item;
}

namespace {

ClipboardFiles::Claim &claimSlot()
{
    static ClipboardFiles::Claim claim;
    return claim;
}

bool claimDesktopClipboard(QMimeData *item)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(item, QClipboard::Clipboard);
    // Not ownsClipboard(): Qt 6.4's X11 clipboard answers from what it was
    // given, not from the server. Its data is ours only while the server
    // names our window the owner, which mimeData() asks.
    return clipboard->mimeData(QClipboard::Clipboard) == item;
}

} // namespace

void ClipboardFiles::setClaim(Claim claim)
{
    claimSlot() = std::move(claim);
}

Result<void, ClipboardFailure> putOnClipboard(const ClipboardItemMaker &make)
{
    const ClipboardFiles::Claim &claim = claimSlot();
    for (int attempt = 0; attempt < 2; ++attempt) {
        QMimeData *item = make();
        if (claim ? claim(item) : claimDesktopClipboard(item))
            return {};
        qCWarning(lc) << "the clipboard did not become ours" << (attempt == 0 ? "; trying again" : "");
    }
    return Failure{ClipboardFailure{ClipboardError::notOwned, {}, {}}};
}

Result<QUrl, ClipboardFailure> copyImageToPasteboard(const QString &name, const QByteArray &png,
                                                     const QImage &image, double scale, const QString &root,
                                                     const QDateTime &now)
{
    auto folder = makeClipboardFolder(root, now);
    if (!folder)
        return Failure{folder.error()};
    auto url = writeClipboardFile(*folder, name, png);
    if (!url)
        return Failure{url.error()};
    HandedFiles::pruneWritten(root, *folder, now);
    auto put = putOnClipboard([&] { return makeClipboardItem(*url, png, image, scale); });
    if (!put)
        return Failure{put.error()};
    return *url;
}

