#pragma once

#include <sys/stat.h>

namespace testsupport {

// The process's file mode mask, set for the lifetime of the object. Under
// the 022 of most desktops a folder or file made without a mode of its own
// comes out readable by everyone, which a test of modes must see whatever
// mask it was started with.
class FileModeMask
{
public:
    explicit FileModeMask(mode_t mask) : m_saved(::umask(mask)) {}
    ~FileModeMask() { ::umask(m_saved); }
    FileModeMask(const FileModeMask &) = delete;
    FileModeMask &operator=(const FileModeMask &) = delete;

private:
    mode_t m_saved;
};

// The permission bits of `path` itself (a link is not followed); -1 when
// nothing is there.
inline int modeOf(const char *path)
{
    struct stat st{};
    return ::lstat(path, &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace testsupport
