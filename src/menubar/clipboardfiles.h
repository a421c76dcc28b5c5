#pragma once

#include "model/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QMimeData;

// Copies go to the clipboard as files: each copy's images are written into a
// fresh folder under "tobrinel/clipboard" in the user's cache folder, and the
// clipboard receives their file URLs. Earlier copies' folders stay while the
// program that took them may still read them (HandedFiles: a day, bounded).

enum class ClipboardError {
    noCacheFolder,      // the desktop named no cache folder
    cannotCreateFolder, // the copy's folder could not be made
    cannotWriteFile,    // a file could not be written (or committed) in it
    notOwned,           // the clipboard did not become ours (the X server refused)
};

struct ClipboardFailure
{
    ClipboardError reason = ClipboardError::cannotCreateFolder;
    QString path;   // the folder or file concerned
    QString detail; // the system's words, when it gave any

    friend bool operator==(const ClipboardFailure &, const ClipboardFailure &) = default;
};

// The reason as a sentence, for "Not copied: " and the like.
[[nodiscard]] QString clipboardFailureText(const ClipboardFailure &failure);

// One file of a copy: its name in the copy's folder and its bytes.
struct ClipboardFile
{
    QString name;
    QByteArray data;
};

namespace ClipboardFiles {
// "<cache>/tobrinel/clipboard", the cache folder being $XDG_CACHE_HOME (else
// ~/.cache); empty when the desktop names none.
[[nodiscard]] QString root();
// `name` as one file-name component: "/" and NUL replaced, at most 255 bytes,
// never "", "." or "..". A name read from elsewhere can never leave the folder.
[[nodiscard]] QString safeName(const QString &name);
// Removes whatever stands at `path` without following a symbolic link: a link
// is removed as a link, a folder with everything in it (links inside removed as
// links). True when nothing stands there afterwards.
bool removeTree(const QString &path);
} // namespace ClipboardFiles

// Prunes `root` as of `now` (HandedFiles::prune; errors ignored) and creates
// `root`/<UUID> with the folders above it; answers the new folder's path.
[[nodiscard]] Result<QString, ClipboardFailure> makeClipboardFolder(const QString &root, const QDateTime &now);
// The same under ClipboardFiles::root().
[[nodiscard]] Result<QString, ClipboardFailure> makeClipboardFolder(const QDateTime &now);

// Writes `data` atomically into `folder` under the cleaned `name`; answers the
// file's URL. The caller prunes around the folder once all its files are
// written (HandedFiles::pruneWritten).
[[nodiscard]] Result<QUrl, ClipboardFailure> writeClipboardFile(const QString &folder,
                                                                const QString &name,
                                                                const QByteArray &data);

// Writes the files, in order, into one fresh clipboard folder under `root`
// and puts their file URLs on the clipboard. Names that clean to the same
// file are numbered so that no file replaces another. On the first failure
// nothing further is written and the clipboard keeps what it held.
[[nodiscard]] Result<QList<QUrl>, ClipboardFailure> copyFilesToPasteboard(const QList<ClipboardFile> &files,
                                                                          const QString &root, const QDateTime &now);
[[nodiscard]] Result<QList<QUrl>, ClipboardFailure> copyFilesToPasteboard(const QList<ClipboardFile> &files,
                                                                          const QDateTime &now);

// The clipboard item of one copied capture: its file URL, its PNG bytes and,
// when Qt can write TIFF here, a TIFF of the picture that records `scale` as
// its resolution (made from the PNG only when an application asks for it;
// `image`, the picture the PNG holds, is not kept). The caller owns it until
// it hands it to putOnClipboard.
[[nodiscard]] QMimeData *makeClipboardItem(const QUrl &file, const QByteArray &png, const QImage &image,
                                           double scale);
// Whether this machine's Qt has a TIFF writer (the image formats plugin).
[[nodiscard]] bool canWriteTiff();

// Replaces the clipboard's contents with an item `make` builds, and checks
// that the clipboard is ours afterwards; when it is not, tries once more with
// a new item. The application owns the X selection from then on and serves
// it while it runs; a clipboard manager keeps it after the application quits.
// Fails with notOwned when the clipboard stayed another program's.
using ClipboardItemMaker = std::function<QMimeData *()>;
[[nodiscard]] Result<void, ClipboardFailure> putOnClipboard(const ClipboardItemMaker &make);

namespace ClipboardFiles {
// Hands the item to the clipboard (which takes it over) and answers whether
// the clipboard now holds it. The default is the desktop's clipboard: on X11
// the server may refuse to make us the selection's owner (Qt then only logs
// "Cannot set X11 selection owner"), which asking the clipboard for its data
// finds out. Tests put a refusing one in place; none restores the default.
using Claim = std::function<bool(QMimeData *item)>;
void setClaim(Claim claim);
} // namespace ClipboardFiles

// The one-capture copy: a fresh clipboard folder under `root`, the PNG written
// there as `name`, and the clipboard item for it. Answers the file's URL.
[[nodiscard]] Result<QUrl, ClipboardFailure> copyImageToPasteboard(const QString &name, const QByteArray &png,
                                                                   const QImage &image, double scale,
                                                                   const QString &root, const QDateTime &now);
