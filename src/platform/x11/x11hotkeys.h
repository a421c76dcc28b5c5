#pragma once

#include "platform/hotkeys.h"
#include "platform/keytable.h"

#include <QByteArray>

#include <map>
#include <memory>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

class QSocketNotifier;

// Global hot keys as passive key grabs on the root window, on a connection of
// their own so that a refused grab can be checked at once without touching
// Qt's event stream. A grab matches the exact modifier state, so every hot key
// is grabbed once per lock-key variant (none, Caps Lock, Num Lock, both).
class X11HotKeys final : public GlobalHotKeys
{
    Q_OBJECT
public:
    // An empty name means $DISPLAY.
    explicit X11HotKeys(const QByteArray &displayName = {}, QObject *parent = nullptr);
    ~X11HotKeys() override;

    [[nodiscard]] bool isConnected() const { return m_connection != nullptr; }

    [[nodiscard]] std::int32_t registerHotKey(const KeyCombo &combo, HotKeyId id) override;
    void unregisterHotKey(HotKeyId id) override;
    [[nodiscard]] QList<SystemShortcut> desktopShortcuts() const override;

    [[nodiscard]] const KeyTable::XModifierMasks &masks() const { return m_masks; }
    // The name of a key on the layout in use (LayoutNames::nameOnLayout); the
    // latest instance names the process's keys (KeyNames::setNamer).
    [[nodiscard]] QString keyNameOnLayout(quint32 virtualKey) const;
    // Combinations the X server keeps for itself (console switching).
    [[nodiscard]] QList<SystemShortcut> serverShortcuts() const;

private:
    struct Grab
    {
        KeyCombo combo;
        std::uint16_t modifiers = 0; // without the lock keys
        QList<std::uint8_t> keys; // grabbed X keys, the main one first
        QList<std::uint16_t> variants;
    };

    void readModifierMap();
    // False when the server refused any variant; the refusal's X error code in `error`.
    bool grab(std::uint8_t key, std::uint16_t modifiers, const QList<std::uint16_t> &variants,
              std::int32_t *error);
    void ungrab(std::uint8_t key, std::uint16_t modifiers, const QList<std::uint16_t> &variants);
    void readEvents();
    void drainLater();
    void handleEvent(const xcb_generic_event_t *event);

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint8_t m_minKey = 8;
    std::uint8_t m_maxKey = 255;
    xcb_key_symbols_t *m_symbols = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    KeyTable::XModifierMasks m_masks;
    std::map<HotKeyId, Grab> m_grabs;
    // X auto-repeat sends a release and a press with one timestamp; such a
    // press is not a new press of the hot key.
    std::uint8_t m_lastReleaseKey = 0;
    std::uint32_t m_lastReleaseTime = 0;
};
