#pragma once

#include "model/result.h"

#include <QString>

// Starting the application at login: an XDG autostart entry,
// "$XDG_CONFIG_HOME/autostart/tobrinel-zuroz.desktop", that runs our own
// program. The entry counts as on while the file exists and is not marked
// Hidden=true (a desktop's way of switching an entry off).
namespace LoginItem {

[[nodiscard]] QString entryPath();

// One argument of an Exec key: in double quotes, with '"', '`', '$' and '\'
// escaped by a backslash, and then every backslash doubled as the string
// value rule asks; '%' becomes "%%", and line breaks and tabs their string
// escapes. Nothing of it reaches a shell.
[[nodiscard]] QString quotedExecArgument(const QString &argument);
// The whole entry for a program.
[[nodiscard]] QString entryText(const QString &executable);

[[nodiscard]] bool isEnabled(const QString &path);
// Writes the entry atomically, making its folder as needed. The failure's
// reason is the system's text.
[[nodiscard]] Result<void, QString> enable(const QString &path, const QString &executable);
// Removes the entry (a link is removed as a link); a missing entry is fine.
[[nodiscard]] Result<void, QString> disable(const QString &path);

} // namespace LoginItem
