#pragma once

#include <QString>

namespace testsupport {

// Paths in this checkout (`relative` below its top folder), in its build
// folder, and the application binary.
[[nodiscard]] QString sourcePath(const QString &relative);
[[nodiscard]] QString binaryPath(const QString &relative);
[[nodiscard]] QString appPath();

} // namespace testsupport
