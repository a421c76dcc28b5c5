#pragma once

#include "platform/hotkeys.h"

#include <QHash>
#include <QSet>

#include <map>

// Hot keys for tests: registrations live in memory, presses are made by hand,
// and combinations can be marked as held by another program.
class VirtualHotKeys final : public GlobalHotKeys
{
    Q_OBJECT
public:
    using GlobalHotKeys::GlobalHotKeys;

    [[nodiscard]] std::int32_t registerHotKey(const KeyCombo &combo, HotKeyId id) override;
    void unregisterHotKey(HotKeyId id) override;
    [[nodiscard]] QList<SystemShortcut> desktopShortcuts() const override { return m_desktop; }

    // Presses a combination: answers whether a registered hot key took it.
    bool press(const KeyCombo &combo);
    // Delivers a press for an id directly, as the system would.
    bool deliver(HotKeyId id) { return dispatch(id); }

    // Registrations of these combinations are refused as taken by another client.
    void setHeldElsewhere(QSet<KeyCombo> combos) { m_heldElsewhere = std::move(combos); }
    void setDesktopShortcuts(QList<SystemShortcut> list) { m_desktop = std::move(list); }

    [[nodiscard]] const std::map<HotKeyId, KeyCombo> &registered() const { return m_registered; }
    [[nodiscard]] bool isRegistered(const KeyCombo &combo) const;
    [[nodiscard]] int registerCalls() const { return m_registerCalls; }

private:
    std::map<HotKeyId, KeyCombo> m_registered;
    QSet<KeyCombo> m_heldElsewhere;
    QList<SystemShortcut> m_desktop;
    int m_registerCalls = 0;
};
