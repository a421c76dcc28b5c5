#pragma once

#include "platform/hotkeys.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The desktop's own global shortcuts, for telling the user which of ours the
// desktop takes first. Read where the desktop keeps them in a readable form:
// GNOME's keybinding settings (through gsettings) and KDE's
// kglobalshortcutsrc. Anything unreadable shortens the list; it never fails.
namespace DesktopShortcuts {

// The name given to a shortcut whose desktop offers no label.
[[nodiscard]] QString fallbackName();

// For the desktop named by $XDG_CURRENT_DESKTOP; empty for other desktops.
[[nodiscard]] QList<SystemShortcut> read();

// GNOME: accelerators such as "<Super><Shift>s", "<Primary>Print", "Print".
[[nodiscard]] std::optional<KeyCombo> parseGnomeAccelerator(QStringView text);
// The output of `gsettings list-recursively SCHEMA`: "schema key value" lines,
// the value a string or a list of strings in GVariant text form. `names`
// gives each key's label (the schema's summary).
[[nodiscard]] QList<SystemShortcut> parseGsettingsList(const QString &output,
                                                       const QHash<QString, QString> &names);
// A relocatable custom keybinding's "name" and "binding" keys from the same output.
[[nodiscard]] std::optional<SystemShortcut> parseGnomeCustomBinding(const QString &output);
// The key summaries of a .gschema.xml file: key name → summary.
[[nodiscard]] QHash<QString, QString> parseSchemaSummaries(const QByteArray &xml);
// The quoted strings of a GVariant text value ("['a', 'b']", "'a'", "@as []").
[[nodiscard]] QStringList parseGVariantStrings(QStringView value);

// KDE: a shortcut such as "Meta+Shift+Print".
[[nodiscard]] std::optional<KeyCombo> parseKdeShortcut(QStringView text);
// kglobalshortcutsrc: "action=current,default,Friendly name" per component.
[[nodiscard]] QList<SystemShortcut> parseKdeGlobalShortcuts(const QString &text);

} // namespace DesktopShortcuts
