#pragma once

#include "model/json.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>

// One keyboard shortcut: a key by its position and a set of modifier keys.
//
// Key codes are the virtual key codes of the US layout's positions (21 is the
// "4" key, 36 Return, 53 Escape), so stored settings carry over between
// keyboards; platform/keytable.h maps them to and from X key codes. The
// modifier bits keep their stored values: control 1 (Super), option 2 (Alt),
// shift 4 (Shift), command 8 (Ctrl).
struct KeyCombo
{
    struct Modifiers
    {
        enum Bit : qint64 { control = 1, option = 2, shift = 4, command = 8 };

        // Bits other than the four above are kept as read, so that a stored
        // value round-trips; equality sees them, nothing else reads them.
        qint64 rawValue = 0;

        constexpr Modifiers() = default;
        constexpr explicit Modifiers(qint64 raw) : rawValue(raw) {}
        constexpr Modifiers(Bit b) : rawValue(b) {} // NOLINT: a single bit is a set

        [[nodiscard]] constexpr bool contains(Bit b) const { return (rawValue & b) != 0; }
        [[nodiscard]] constexpr bool isEmpty() const { return rawValue == 0; }
        friend constexpr Modifiers operator|(Modifiers a, Modifiers b) { return Modifiers(a.rawValue | b.rawValue); }
        friend constexpr Modifiers operator|(Modifiers a, Bit b) { return Modifiers(a.rawValue | b); }
        friend constexpr Modifiers operator|(Bit a, Bit b) { return Modifiers(qint64(a) | qint64(b)); }
        friend constexpr bool operator==(const Modifiers &, const Modifiers &) = default;
    };

    quint32 keyCode = 0;
    Modifiers modifiers;

    friend bool operator==(const KeyCombo &, const KeyCombo &) = default;

    // Usable as a global shortcut: with Super, Alt or Ctrl any key; with no
    // modifier or Shift alone only the function keys F1 to F20.
    [[nodiscard]] bool isValid() const;
    // One text per key chip: "Ctrl", "Alt", "Shift", "Super" for the held
    // modifiers in that order (this desktop's), then the key's name.
    [[nodiscard]] QStringList symbols() const;
    // The chips joined with "+": "Ctrl+Alt+Shift+4".
    [[nodiscard]] QString displayString() const;
    // The display name of a key, "Key 10" for a code without a name.
    [[nodiscard]] static QString keyName(quint32 keyCode);
    [[nodiscard]] static bool isFunctionKey(quint32 keyCode);

    // {"keyCode": 21, "modifiers": 14}; both members required, others ignored.
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static json::R<KeyCombo> fromJson(const QJsonValue &v);
};

// Virtual key codes the system reads by position.
namespace KeyCode {
inline constexpr quint32 returnKey = 36;
inline constexpr quint32 tab = 48;
inline constexpr quint32 space = 49;
inline constexpr quint32 deleteKey = 51;
inline constexpr quint32 escape = 53;
inline constexpr quint32 keypadEnter = 76;
inline constexpr quint32 leftArrow = 123;
inline constexpr quint32 rightArrow = 124;
inline constexpr quint32 downArrow = 125;
inline constexpr quint32 upArrow = 126;
} // namespace KeyCode

inline size_t qHash(const KeyCombo &c, size_t seed = 0) noexcept
{
    return qHashMulti(seed, c.keyCode, c.modifiers.rawValue);
}

Q_DECLARE_METATYPE(KeyCombo)
