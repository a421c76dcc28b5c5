#pragma once

#include "store/storeerror.h"

#include <QByteArray>
#include <QString>
#include <QList>
#include <QStringList>

// Every file operation of the tray store. None follows a symbolic link in its
// last path component: a link is read as a link, moved as a link and removed
// as a link, and a write replaces the link rather than its target. Listing,
// moving and removing also refuse a link in place of the folder they work in
// (the folder is opened with O_NOFOLLOW and the entry reached relative to it),
// so a folder swapped for a link while the store works in it is not followed.
//
// The store calls these through one object so that tests can make a single
// operation fail (tests run as root, where permission bits stop nothing).
class StoreFiles
{
public:
    enum class Kind { missing, file, directory, symlink, other };

    virtual ~StoreFiles() = default;

    // What stands at `path` (lstat).
    [[nodiscard]] virtual Kind kind(const QString &path) const;
    // Creates the folder and any missing parents; an existing folder is no
    // error. A link or anything else standing at `dir` itself is an error: it
    // is neither followed nor replaced.
    [[nodiscard]] virtual Result<void, StoreFailure> makePath(const QString &dir);
    [[nodiscard]] virtual StoreResult<QByteArray> read(const QString &path);
    // Writes a temporary file beside `path`, flushes it to disk and renames it
    // over `path`: a reader sees the old file or the new one, never a part.
    [[nodiscard]] virtual Result<void, StoreFailure> writeAtomically(const QString &path,
                                                                     const QByteArray &bytes);
    struct Entry
    {
        QString name;
        Kind kind = Kind::missing; // what stands there, links not followed
    };
    // Every entry, hidden ones included, without "." and "..".
    [[nodiscard]] virtual StoreResult<QList<Entry>> list(const QString &dir);
    // Renames without ever replacing what stands at `to`.
    [[nodiscard]] virtual Result<void, StoreFailure> moveNoReplace(const QString &from, const QString &to);
    // Removes a file, a link (as a link) or a folder with everything in it.
    // A missing path is no error.
    [[nodiscard]] virtual Result<void, StoreFailure> remove(const QString &path);

private:
    // makePath's creation of every missing folder, with the system's reason
    // when one is refused.
    [[nodiscard]] static Result<void, StoreFailure> makeFolders(const QString &dir);
};
