#include "export/handedfiles.h"

#include "export/safefiles.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <utility>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static Q_LOGGING_CATEGORY(lc, "tobrinel.export", QtInfoMsg)

namespace HandedFiles {

namespace {

struct Entry
{
    QString path;
    std::int64_t changedMs = 0; // modification time, ms since 1970
    std::int64_t bytes = 0;
};

// The bytes of the regular files at and below `name` in the open folder
// `dirFd`, links not followed (they count nothing).
std::int64_t bytesAt(int dirFd, const char *name, int depth = 0)
{
    struct stat st{};
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (S_ISREG(st.st_mode))
        return std::int64_t(st.st_size);
    // Our own folders are two levels deep (a drag's batch folder); a deeper
    // tree is not ours to measure.
    if (!S_ISDIR(st.st_mode) || depth > 8)
        return 0;
    const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return 0;
    }
    std::int64_t total = 0;
    while (dirent *entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        total += bytesAt(fd, entry->d_name, depth + 1);
    }
    closedir(dir);
    return total;
}

std::vector<Entry> entriesOf(const QString &root)
{
    std::vector<Entry> entries;
    const QByteArray local = QFile::encodeName(root);
    const int fd = open(local.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return entries;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return entries;
    }
    while (dirent *e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st{};
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        Entry entry;
        entry.path = root + u'/' + QFile::decodeName(e->d_name);
        entry.changedMs = std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        entry.bytes = bytesAt(fd, e->d_name);
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return entries;
}

} // namespace

int prune(const QString &root, const QDateTime &now, const QString &keep, const Limits &limits)
{
    if (root.isEmpty())
        return 0;
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    // A root that is not a folder of its own (a link to one of the user's,
    // say) goes as it is, so that nothing is written through it.
    struct stat st{};
    if (lstat(QFile::encodeName(cleanRoot).constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        SafeFiles::removeTree(cleanRoot);
        return 1;
    }
    const QString cleanKeep = keep.isEmpty() ? QString() : QDir::cleanPath(QDir(keep).absolutePath());
    std::vector<Entry> entries = entriesOf(cleanRoot);
    // Newest first; the same time in name order, so that a prune repeats.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.changedMs != b.changedMs ? a.changedMs > b.changedMs : a.path < b.path;
    });
    const std::int64_t nowMs = now.toMSecsSinceEpoch();
    int removed = 0;
    // `keep` counts first, whatever its time: it is the handing just made.
    std::int64_t keptBytes = 0;
    for (const Entry &e : entries)
        if (e.path == cleanKeep)
            keptBytes += e.bytes;
    bool newestKept = false;
    for (const Entry &e : entries) {
        if (e.path == cleanKeep)
            continue;
        // The newest besides `keep` is what the clipboard, or a clipboard
        // manager, may still name.
        const bool always = !std::exchange(newestKept, true);
        const bool old = nowMs - e.changedMs > limits.keptFor.count();
        const bool beyond = keptBytes + e.bytes > limits.maxBytes;
        if (always || (!old && !beyond)) {
            keptBytes += e.bytes;
            continue;
        }
        if (SafeFiles::removeTree(e.path))
            ++removed;
        else
            qCInfo(lc) << "could not remove the handed files" << e.path;
    }
    return removed;
}

int pruneWritten(const QString &root, const QString &folder, const QDateTime &now, const Limits &limits)
{
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString relative = QDir(cleanRoot).relativeFilePath(QDir::cleanPath(QDir(folder).absolutePath()));
    // Only a folder of this root's own is kept and counted.
    if (relative.isEmpty() || relative == u"." || relative.startsWith(u"../") || relative == u"..")
        return prune(cleanRoot, now, {}, limits);
    return prune(cleanRoot, now, cleanRoot + u'/' + relative.section(u'/', 0, 0), limits);
}

} // namespace HandedFiles
