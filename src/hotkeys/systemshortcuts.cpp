/*
 * Looks for a combination among the given assignments and desktop shortcuts, and words the notice
 * for one the desktop holds.
 */
#include "hotkeys/systemshortcuts.h"

namespace SystemShortcuts {

QList<SystemShortcut> enabled(const GlobalHotKeys &hotKeys)
{
    return hotKeys.desktopShortcuts();
}

ShortcutClash clash(const KeyCombo &combo, QStringView ignoringKey,
                    const QList<std::pair<QString, KeyCombo>> &assigned, const QList<SystemShortcut> &system)
{
    for (const auto &[key, held] : assigned) {
        // Skipping ignoringKey keeps a shortcut from clashing with its own current combination.
        if (key != ignoringKey && held == combo)
            return ShortcutClash::ownShortcut(key);
    }
    // Reached only without an own match, so a combination in both lists reports the own shortcut.
    for (const SystemShortcut &s : system) {
        if (s.combo == combo)
            return ShortcutClash::system(s.name);
    }
    return ShortcutClash::none();
}

QString heldByDesktopText(const KeyCombo &combo, const QString &name)
{
    return QStringLiteral("Not active yet: the desktop still uses ") + combo.displayString()
         + QStringLiteral(" for ") + name + QStringLiteral(".");
}

} // namespace SystemShortcuts
