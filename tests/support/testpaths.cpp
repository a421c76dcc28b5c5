#include "support/testpaths.h"

// The only file built with this checkout's folders (tests/CMakeLists.txt).

namespace testsupport {

QString sourcePath(const QString &relative)
{
    return QStringLiteral(TOBRINEL_SOURCE_DIR "/") + relative;
}

QString binaryPath(const QString &relative)
{
    return QStringLiteral(TOBRINEL_BINARY_DIR "/") + relative;
}

QString appPath()
{
    return QStringLiteral(TOBRINEL_APP_PATH);
}

} // namespace testsupport
