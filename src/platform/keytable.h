#pragma once

#include "model/keycombo.h"

#include <QList>
#include <QStringView>
#include <Qt>

#include <cstdint>
#include <optional>

class QKeyEvent;

// Keys by position. The system names a key by its virtual key code, the
// position it has on a US keyboard (21 is the "4" key, 12 the "Q" key), so a
// shortcut or an overlay key is the same physical key whatever character the
// active layout gives it. X names keys by X key code, which current servers
// (Xorg with evdev or libinput, Xvfb, Xwayland) take as the kernel's input
// code plus 8, itself a position; this table goes between the two.
//
// Modifier keys follow the project's mapping: Ctrl is "command", Alt
// "option", Super "control", Shift "shift". The physical Ctrl keys therefore
// carry the command key's codes (55 left, 54 right), Alt the option key's
// (58, 61) and Super the control key's (59, 62).
//
// Keys that only PC keyboards have take the code of the key at the same place
// on a full-size US keyboard: Print Screen, Scroll Lock and Pause are F13, F14
// and F15 (105, 107, 113), Insert is Help (114), the key left of Z on ISO
// keyboards is 10, Num Lock is the keypad's Clear (71).
namespace KeyTable {

// The virtual key code of an X key code; absent for keys without a position
// in the table (media keys, unused codes).
[[nodiscard]] std::optional<quint32> virtualKeyFromX(quint32 xKeyCode);

// Every X key code at that position, the main one first (Print Screen before
// F13 for 105). Empty when no X key has that code.
[[nodiscard]] QList<quint32> xKeysFromVirtual(quint32 virtualKey);

// X modifier mask bits. Shift, Lock and Control are fixed by the protocol;
// Alt, Num Lock and Super sit on whichever of Mod1..Mod5 the server's
// modifier map puts them (Mod1, Mod2 and Mod4 by default).
struct XModifierMasks
{
    std::uint16_t shift = 0x01;
    std::uint16_t capsLock = 0x02;
    std::uint16_t control = 0x04;
    std::uint16_t alt = 0x08;
    std::uint16_t numLock = 0x10;
    std::uint16_t super = 0x40;

    friend bool operator==(const XModifierMasks &, const XModifierMasks &) = default;
};

// The four modifiers of an X state mask; locks and buttons are dropped.
[[nodiscard]] KeyCombo::Modifiers modifiersFromX(std::uint16_t state, const XModifierMasks &masks = {});
// The X mask for the four modifiers; bits outside the four are ignored.
[[nodiscard]] std::uint16_t xModifiers(KeyCombo::Modifiers m, const XModifierMasks &masks = {});
// The lock-key variants of a grab: none, Caps Lock, Num Lock and both. A key
// grab matches the exact modifier state, so each needs its own grab. When
// Num Lock has no modifier bit, only two variants remain.
[[nodiscard]] QList<std::uint16_t> lockVariants(const XModifierMasks &masks = {});

// Qt's modifiers (Ctrl, Alt, Meta = Super, Shift) and back.
[[nodiscard]] KeyCombo::Modifiers modifiersFromQt(Qt::KeyboardModifiers m);
[[nodiscard]] Qt::KeyboardModifiers qtModifiers(KeyCombo::Modifiers m);

// The virtual key code of a Qt key, read as the US layout types it. Only for
// events that carry no X key code (the offscreen platform in tests, synthetic
// events): characters depend on the layout, key codes do not. Keypad digits
// and keypad Enter need Qt::KeypadModifier to be told from the main keys.
[[nodiscard]] std::optional<quint32> virtualKeyFromQtKey(int key, Qt::KeyboardModifiers m = {});

// The virtual key code of an X keysym name as the desktop's settings write
// them ("s", "Print", "Page_Up", "KP_Enter", "F11"), read on a US layout.
[[nodiscard]] std::optional<quint32> virtualKeyFromKeysymName(QStringView name);

// The key's position, not the character it types: the X key code where the
// event carries one (on the X11 platform), else the US-layout reading of
// Qt's key.
[[nodiscard]] std::optional<quint32> virtualKeyOf(const QKeyEvent &event);
// Whether a Qt key is a modifier or lock key (Shift, Ctrl, Alt, AltGr, Super,
// Meta, Hyper, Caps Lock, Num Lock), which alone makes no shortcut.
[[nodiscard]] bool isModifierKey(int qtKey);

} // namespace KeyTable
