#pragma once

#include "model/keycombo.h"
#include "platform/hotkeys.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

// Who else holds a combination the user is about to assign.
struct ShortcutClash
{
    enum class Kind { none, ownShortcut, system };

    Kind kind = Kind::none;
    // ownShortcut: the slot key of our shortcut ("captureArea", "captureArea.2");
    // system: the desktop shortcut's name.
    QString text;

    [[nodiscard]] static ShortcutClash none() { return {}; }
    [[nodiscard]] static ShortcutClash ownShortcut(QString id) { return {Kind::ownShortcut, std::move(id)}; }
    [[nodiscard]] static ShortcutClash system(QString name) { return {Kind::system, std::move(name)}; }

    friend bool operator==(const ShortcutClash &, const ShortcutClash &) = default;
};

// The desktop's own shortcuts and clashes with them.
namespace SystemShortcuts {

// The desktop's shortcuts as the platform reads them now (never cached: a
// change in the desktop's settings shows at the next call).
[[nodiscard]] QList<SystemShortcut> enabled(const GlobalHotKeys &hotKeys);

// One of our other slots holding the combination wins over the desktop; the
// slot being edited (`ignoringKey`) does not count. `assigned` pairs slot keys
// with their combinations, in the order they are to be reported.
[[nodiscard]] ShortcutClash clash(const KeyCombo &combo, QStringView ignoringKey,
                                  const QList<std::pair<QString, KeyCombo>> &assigned,
                                  const QList<SystemShortcut> &system);

// "Not active yet: the desktop still uses Ctrl+Alt+Shift+4 for Take a screenshot."
[[nodiscard]] QString heldByDesktopText(const KeyCombo &combo, const QString &name);

} // namespace SystemShortcuts
