#pragma once

#include "model/keycombo.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>

// A global hot key as the system knows it: the registry's four-character
// signature and the registry's own number for it.
struct HotKeyId
{
    std::uint32_t signature = 0;
    std::uint32_t number = 0;

    friend bool operator==(const HotKeyId &, const HotKeyId &) = default;
    friend auto operator<=>(const HotKeyId &, const HotKeyId &) = default;
};

// One of the desktop's own global shortcuts.
struct SystemShortcut
{
    KeyCombo combo;
    QString name; // the desktop's own label, or "a desktop shortcut"

    friend bool operator==(const SystemShortcut &, const SystemShortcut &) = default;
};

inline size_t qHash(const SystemShortcut &s, size_t seed = 0) noexcept
{
    return qHashMulti(seed, s.combo.keyCode, s.combo.modifiers.rawValue, s.name);
}

// Why the system did not take a hot key.
namespace HotKeyStatus {
inline constexpr std::int32_t ok = 0;
// Another X client holds a grab on the combination (X's BadAccess).
inline constexpr std::int32_t takenByAnotherClient = 10;
// This process already has the combination registered.
inline constexpr std::int32_t alreadyRegistered = -9878;
// The key has no X key code, or the combination cannot be grabbed.
inline constexpr std::int32_t invalid = -9879;
// No connection to the display.
inline constexpr std::int32_t noDisplay = -9880;
} // namespace HotKeyStatus

// System-wide hot keys: combinations that reach the application wherever the
// keyboard focus is. Presses are handed to the installed handlers in turn
// until one takes them, so several registries can share the one source.
// Main thread only.
class GlobalHotKeys : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Answers whether it took the press (the hot key is one of its own).
    using Handler = std::function<bool(HotKeyId)>;

    // Handlers stay for the life of this object unless removed.
    int installHandler(Handler handler);
    void removeHandler(int handle);

    // HotKeyStatus::ok, or the reason the system refused it. A refused
    // combination is never left half-registered.
    [[nodiscard]] virtual std::int32_t registerHotKey(const KeyCombo &combo, HotKeyId id) = 0;
    // Unknown ids are ignored.
    virtual void unregisterHotKey(HotKeyId id) = 0;

    // The desktop's own shortcuts, read afresh on each call; empty where the
    // desktop does not expose them.
    [[nodiscard]] virtual QList<SystemShortcut> desktopShortcuts() const = 0;

protected:
    // Backends call this for every press of a registered hot key: asks the
    // handlers in the order installed until one takes it. Answers whether one did.
    bool dispatch(HotKeyId id);

private:
    std::map<int, Handler> m_handlers;
    int m_nextHandler = 1;
};
