#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Desktop entries (the freedesktop.org ".desktop" files that name an
// application): the command that starts one. Opening such a file with the
// desktop's URL handler shows its text in an editor instead.
namespace DesktopEntry {

// The program and arguments of the entry's Exec key, in its [Desktop Entry]
// group, with the field codes for files and URLs dropped ("%%" is a percent
// sign). Absent when the file cannot be read, has no Exec key, or the entry
// is deleted (Hidden) or not an application.
[[nodiscard]] std::optional<QStringList> command(const QString &path);

// The same from the file's text.
[[nodiscard]] std::optional<QStringList> commandFromText(const QString &text);

} // namespace DesktopEntry
