/*
 * Converts shortcut slots to and from text keys, hashes them, and supplies each action's default
 * combination.
 */
#include "model/shortcutslot.h"

QString ShortcutSlot::key() const
{
    return slot == 0 ? rawValue(id) : rawValue(id) + QStringLiteral(".2");
}

std::optional<ShortcutSlot> ShortcutSlot::fromKey(QStringView key)
{
    // Empty parts are dropped: ".2" leaves only "2", which names no action, and "captureArea."
    // leaves one piece and so means the first slot.
    const QList<QStringView> pieces = key.split(u'.', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const auto id = fromRawValue<ShortcutID>(pieces.first());
    if (!id)
        return std::nullopt;
    return ShortcutSlot{*id, pieces.size() >= 2 ? 1 : 0};
}

size_t qHash(const ShortcutSlot &s, size_t seed) noexcept
{
    // Uses the same two fields as operator==, so equal slots hash alike.
    return qHashMulti(seed, static_cast<int>(s.id), s.slot);
}

std::optional<KeyCombo> defaultShortcut(ShortcutID id)
{
    const KeyCombo::Modifiers optionShiftCommand =
        KeyCombo::Modifiers::option | KeyCombo::Modifiers::shift | KeyCombo::Modifiers::command;
    switch (id) {
    case ShortcutID::captureArea: return KeyCombo{21, optionShiftCommand};
    case ShortcutID::captureWindow: return KeyCombo{23, optionShiftCommand};
    case ShortcutID::captureScreen: return KeyCombo{20, optionShiftCommand};
    case ShortcutID::showTray: return KeyCombo{17, optionShiftCommand};
    case ShortcutID::startBatch: break;
    }
    return std::nullopt;
}
