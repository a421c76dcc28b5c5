#pragma once

#include <QString>

#include <optional>

namespace shell {
// The warning logged at start when XDG_SESSION_TYPE names a Wayland session
// ("wayland", in any case); none for any other value.
[[nodiscard]] std::optional<QString> sessionWarning(const QString &sessionType);
// Runs the application until it quits; returns the process's exit code.
int runApplication(int argc, char **argv);
}
