#pragma once

#include "model/keycombo.h"
#include "model/settingsenums.h"

#include <QString>
#include <QStringView>

#include <optional>

// One shortcut of one action: slot 0 is the first, any other the second.
struct ShortcutSlot
{
    ShortcutID id = ShortcutID::captureArea;
    int slot = 0;

    // "captureArea" for the first slot, "captureArea.2" for the second: the
    // identifier of the slot's global hot key and of a shortcut clash.
    [[nodiscard]] QString key() const;
    // The slot a text key names: the part before the first dot names the
    // action; anything after a dot makes it the second slot. ".2", "" and
    // unknown actions name none.
    [[nodiscard]] static std::optional<ShortcutSlot> fromKey(QStringView key);

    [[nodiscard]] bool isSecond() const { return slot != 0; }

    friend bool operator==(const ShortcutSlot &, const ShortcutSlot &) = default;
};

[[nodiscard]] size_t qHash(const ShortcutSlot &s, size_t seed = 0) noexcept;

// The first shortcut an action has until the user sets one: Ctrl+Alt+Shift
// with 4, 5, 3 and T for the capture and tray actions; start batch has none.
// No action has a default second shortcut.
[[nodiscard]] std::optional<KeyCombo> defaultShortcut(ShortcutID id);
