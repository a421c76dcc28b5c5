#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The desktop's own thumbnail cache, laid out as the freedesktop Thumbnail
// Managing Standard says, so that thumbnails outlive a launch and are shared
// with the file manager: "<folder>/<size>/<MD5 of the file's URI>.png", each
// a PNG whose tEXt chunks name the file ("Thumb::URI") and its modification
// time ("Thumb::MTime", whole seconds) when it was made. A thumbnail that
// names another file or time is out of date and is never used. Safe on any
// thread; nothing here keeps state.
namespace SharedThumbnails {

// The largest side of the sizes we read and write: "large" and "x-large".
inline constexpr int kLarge = 256;
inline constexpr int kXLarge = 512;

// $XDG_CACHE_HOME/thumbnails ("~/.cache/thumbnails" without it).
[[nodiscard]] QString desktopFolder();
// The size whose thumbnails a picture drawn `side` device pixels long is
// taken from: the smallest that is not smaller (x-large beyond it).
[[nodiscard]] int sizeFor(int side);
// "file://" and the absolute path, its bytes percent-encoded but for
// letters, digits and -._~!$&'()*+,=:@/ (as the desktop's libraries write
// it, so that their thumbnails and ours share names).
[[nodiscard]] QByteArray fileUri(const QString &absolutePath);
// Where the thumbnail of `uri` at `size` lies under `folder`.
[[nodiscard]] QString pathFor(const QString &folder, const QByteArray &uri, int size);

// What a thumbnail says of the file it was made from.
struct Key
{
    QByteArray uri;
    qint64 mtime = 0; // seconds
    qint64 fileSize = -1; // "Thumb::Size", when known
    // Keys of our own ("X-…"), written with the thumbnail and required as
    // they are when it is read.
    QList<std::pair<QByteArray, QByteArray>> own;
};
// The modification time and size of the file at `path` (links followed, as
// for reading it), when it exists and we may read it.
[[nodiscard]] std::optional<Key> keyOf(const QString &absolutePath);

// The stored thumbnail of `key.uri` at `size`, when there is one that names
// the same file, modification time, size (when it says one) and own keys,
// and decodes to a picture no larger than `size`; none otherwise (missing,
// damaged, made from another file or version of it). Opaque pictures come
// as RGB32, others premultiplied.
[[nodiscard]] std::optional<QImage> read(const QString &folder, const Key &key, int size);
// Stores `image` (no larger than `size`) as the thumbnail of `key.uri`:
// written to a temporary file beside it (mode 0600) and renamed over it, so
// that a reader sees the old one or the new one whole; missing folders are
// made with mode 0700. False when it could not be (a read-only or full
// cache changes nothing else).
bool write(const QString &folder, const Key &key, int size, const QImage &image);
// Removes the thumbnails of the files at these paths, at every size the
// standard names (a file manager's as well as ours), as when the files
// themselves are deleted.
void forget(const QString &folder, const QStringList &absolutePaths);
// Removes what our writes left when the process ended between writing a
// thumbnail to its temporary file and renaming it: "<MD5>.png.XXXXXX" in the
// sizes we write, a plain file of this user whose PNG says we made it (its
// "Software" key). The same names from other programs, links and anything
// else stay. Writes under way in this process are waited for. How many it
// removed.
int removeLeftovers(const QString &folder);

} // namespace SharedThumbnails
