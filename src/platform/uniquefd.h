#pragma once

#include <cerrno>
#include <unistd.h>

// Closes a file descriptor when it goes out of scope.
struct UniqueFd
{
    int fd = -1;
    explicit UniqueFd(int f) : fd(f) {}
    ~UniqueFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    // Closes it now: 0, or the error number (a network file system may only
    // report a failed write here).
    int close()
    {
        const int r = ::close(fd);
        fd = -1;
        return r == 0 ? 0 : errno;
    }
};
