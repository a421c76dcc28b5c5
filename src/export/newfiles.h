#pragma once

#include "model/result.h"

#include <QByteArray>
#include <QString>

// Why a file could not be placed in a folder of the user's.
struct NewFileFailure
{
    enum class Kind { folder, file };
    Kind kind = Kind::file; // the folder could not be made, or the file not written
    QString path;
    int code = 0; // the system's error number

    friend bool operator==(const NewFileFailure &, const NewFileFailure &) = default;
};

// The reason as a sentence, for "2 not saved: " and the like, short enough
// to show whole in the tray's small toast: the system's reason, or, where
// the name is the point, the name (cut in its middle by nameInText) and why.
[[nodiscard]] QString newFileFailureText(const NewFileFailure &failure);

// A name as a sentence quotes it: at most `maxCharacters` characters (user-
// perceived ones), a long name keeping its start and its end (where the
// number and the extension are) around "…". Sixteen leave the rest of a
// failure ("“…” already exists.") room in the tray's three-line toast.
[[nodiscard]] QString nameInText(const QString &name, int maxCharacters = 16);

// Writes files into folders of the user's (saves, exports) without ever
// replacing what is there. Each file is written whole to a temporary file in
// the target folder, flushed to disk, and only then given its name, by a
// rename that refuses to replace (else a hard link, else an exclusive create
// of the name): a full disk or a crash never leaves a cut image under the
// final name, and a name that exists, a symbolic link included, fails with
// EEXIST and keeps what it names. Safe on any thread; the virtual steps are
// there for tests to make the file system fail.
class NewFiles
{
public:
    virtual ~NewFiles() = default;

    // Creates the folder and the folders above it (an existing folder, or a
    // link to one, is fine).
    virtual Result<void, NewFileFailure> makeFolder(const QString &path);
    // What becomes of an entry that already has the name: kept (the write
    // fails), or replaced by the new file (a symbolic link is replaced as
    // itself; its target is left alone).
    enum class Existing { kept, replaced };

    // Writes `data` as `name` (one path component) in `folder`; answers the
    // new file's path. On failure nothing is left under `name` nor under a
    // temporary name, and what the name held is untouched.
    [[nodiscard]] Result<QString, NewFileFailure> write(const QString &folder, const QString &name,
                                                        const QByteArray &data,
                                                        Existing existing = Existing::kept);

protected:
    // Each answers 0, or the error number.
    virtual int writeAll(int fd, const QByteArray &data);
    virtual int renameNoReplace(int folderFd, const char *from, const char *to);
    virtual int hardLink(int folderFd, const char *from, const char *to);
    virtual int renameReplacing(int folderFd, const char *from, const char *to);
};
