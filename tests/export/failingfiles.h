#pragma once

#include "export/newfiles.h"

#include <atomic>
#include <cerrno>
#include <optional>

namespace testsupport {

// The writer's file system, made to fail on demand: a disk that fills
// during one write, a folder that cannot be made.
class FailingFiles : public NewFiles
{
public:
    std::optional<int> folderError; // makeFolder fails with it, creating nothing
    int diskFullAtWrite = 0;        // the n-th write (from 1) runs out of space; 0: none
    std::atomic<int> writes{0};     // the workers write at once

    Result<void, NewFileFailure> makeFolder(const QString &path) override
    {
        if (folderError)
            return Failure{NewFileFailure{NewFileFailure::Kind::folder, path, *folderError}};
        return NewFiles::makeFolder(path);
    }

protected:
    int writeAll(int fd, const QByteArray &data) override
    {
        if (++writes == diskFullAtWrite) {
            // Half the bytes made it before the disk filled.
            (void)NewFiles::writeAll(fd, data.left(data.size() / 2));
            return ENOSPC;
        }
        return NewFiles::writeAll(fd, data);
    }
};

} // namespace testsupport
