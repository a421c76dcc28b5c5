/*
 * Translates keys and modifiers between X, Qt and keysym names, with virtual key codes and
 * KeyCombo modifiers as the common form. One list of positions feeds both directions of the X
 * lookup, which is built on first use. Qt keys and keysym names have their own tables, but share
 * the US character list and the function key row, so a code changed in one place has to be changed
 * in the others. The modifier functions keep no state and come in pairs that must hold the same
 * mapping.
 */
#include "platform/keytable.h"

#include <QHash>

#include <linux/input-event-codes.h>

#include <array>

namespace {

// X key codes are the kernel's input codes plus this offset.
constexpr quint32 xOffset = 8;

// Several rows may share a virtual key, but an input code belongs in one row: a later row would
// overwrite the earlier one in toVirtual.
struct Position
{
    quint32 input; // the kernel's code for the physical key
    quint32 virtualKey;
};

// Where one virtual key has several X keys, the first row is the main one.
constexpr Position positions[] = {
    // Letters
    {KEY_A, 0}, {KEY_S, 1}, {KEY_D, 2}, {KEY_F, 3}, {KEY_H, 4}, {KEY_G, 5}, {KEY_Z, 6},
    {KEY_X, 7}, {KEY_C, 8}, {KEY_V, 9}, {KEY_B, 11}, {KEY_Q, 12}, {KEY_W, 13}, {KEY_E, 14},
    {KEY_R, 15}, {KEY_Y, 16}, {KEY_T, 17}, {KEY_O, 31}, {KEY_U, 32}, {KEY_I, 34}, {KEY_P, 35},
    {KEY_L, 37}, {KEY_J, 38}, {KEY_K, 40}, {KEY_N, 45}, {KEY_M, 46},
    // Digit row
    {KEY_1, 18}, {KEY_2, 19}, {KEY_3, 20}, {KEY_4, 21}, {KEY_6, 22}, {KEY_5, 23},
    {KEY_EQUAL, 24}, {KEY_9, 25}, {KEY_7, 26}, {KEY_MINUS, 27}, {KEY_8, 28}, {KEY_0, 29},
    // Punctuation
    {KEY_RIGHTBRACE, 30}, {KEY_LEFTBRACE, 33}, {KEY_APOSTROPHE, 39}, {KEY_SEMICOLON, 41},
    {KEY_BACKSLASH, 42}, {KEY_COMMA, 43}, {KEY_SLASH, 44}, {KEY_DOT, 47}, {KEY_GRAVE, 50},
    {KEY_102ND, 10},
    // Editing and whitespace
    {KEY_ENTER, 36}, {KEY_TAB, 48}, {KEY_SPACE, 49}, {KEY_BACKSPACE, 51}, {KEY_ESC, 53},
    // Modifiers, by the project's mapping: Ctrl = command, Alt = option, Super = control.
    {KEY_RIGHTCTRL, 54}, {KEY_LEFTCTRL, 55}, {KEY_LEFTSHIFT, 56}, {KEY_CAPSLOCK, 57},
    {KEY_LEFTALT, 58}, {KEY_LEFTMETA, 59}, {KEY_RIGHTSHIFT, 60}, {KEY_RIGHTALT, 61},
    {KEY_RIGHTMETA, 62},
    // Keypad
    {KEY_KPDOT, 65}, {KEY_KPASTERISK, 67}, {KEY_KPPLUS, 69}, {KEY_NUMLOCK, 71},
    {KEY_KPSLASH, 75}, {KEY_KPENTER, 76}, {KEY_KPMINUS, 78}, {KEY_KPEQUAL, 81},
    {KEY_KP0, 82}, {KEY_KP1, 83}, {KEY_KP2, 84}, {KEY_KP3, 85}, {KEY_KP4, 86}, {KEY_KP5, 87},
    {KEY_KP6, 88}, {KEY_KP7, 89}, {KEY_KP8, 91}, {KEY_KP9, 92}, {KEY_KPJPCOMMA, 95},
    // Volume
    {KEY_VOLUMEUP, 72}, {KEY_VOLUMEDOWN, 73}, {KEY_MUTE, 74},
    // Japanese and Korean keyboards
    {KEY_YEN, 93}, {KEY_RO, 94}, {KEY_HANJA, 102}, {KEY_HANGEUL, 104},
    // Function keys; the PC's Print Screen, Scroll Lock and Pause sit where F13 to F15 are.
    {KEY_F1, 122}, {KEY_F2, 120}, {KEY_F3, 99}, {KEY_F4, 118}, {KEY_F5, 96}, {KEY_F6, 97},
    {KEY_F7, 98}, {KEY_F8, 100}, {KEY_F9, 101}, {KEY_F10, 109}, {KEY_F11, 103},
    {KEY_F12, 111}, {KEY_SYSRQ, 105}, {KEY_F13, 105}, {KEY_SCROLLLOCK, 107}, {KEY_F14, 107},
    {KEY_PAUSE, 113}, {KEY_F15, 113}, {KEY_F16, 106}, {KEY_F17, 64}, {KEY_F18, 79},
    {KEY_F19, 80}, {KEY_F20, 90},
    // Navigation; Insert sits where Help is.
    {KEY_INSERT, 114}, {KEY_HELP, 114}, {KEY_HOME, 115}, {KEY_PAGEUP, 116},
    {KEY_DELETE, 117}, {KEY_END, 119}, {KEY_PAGEDOWN, 121}, {KEY_COMPOSE, 110},
    {KEY_LEFT, 123}, {KEY_RIGHT, 124}, {KEY_DOWN, 125}, {KEY_UP, 126},
};

struct Tables
{
    // Indexed by X key code. -1 marks a code without a position, since 0 is a real virtual key,
    // the A key.
    std::array<qint16, 256> toVirtual{};
    // Each list follows the order of the rows, which is what puts the main key first.
    QHash<quint32, QList<quint32>> toX;
};

const Tables &tables()
{
    // Built once, on the first call; C++ makes this initialisation thread-safe, and callers get
    // only a const reference.
    static const Tables t = [] {
        Tables t;
        t.toVirtual.fill(-1);
        for (const Position &p : positions) {
            // KEY_A is 30, so X key code 38 leads to virtual key 0.
            const quint32 x = p.input + xOffset;
            // A code past the array is left out of both directions, so the two lookups stay in
            // step.
            if (x < t.toVirtual.size()) {
                t.toVirtual[x] = qint16(p.virtualKey);
                t.toX[p.virtualKey].append(x);
            }
        }
        return t;
    }();
    return t;
}

} // namespace

namespace KeyTable {

std::optional<quint32> virtualKeyFromX(quint32 xKeyCode)
{
    const auto &t = tables().toVirtual;
    // The bound is tested first, so an oversized code never indexes the array.
    if (xKeyCode >= t.size() || t[xKeyCode] < 0)
        return std::nullopt;
    return quint32(t[xKeyCode]);
}

QList<quint32> xKeysFromVirtual(quint32 virtualKey)
{
    // An unknown code gives an empty list, so callers need no separate lookup.
    return tables().toX.value(virtualKey);
}

// Each mask is tested by itself: with the default masks, 0x41 gives control and shift. A mask of 0
// never matches, so a modifier without a bit on the server is not reported.
KeyCombo::Modifiers modifiersFromX(std::uint16_t state, const XModifierMasks &masks)
{
    using M = KeyCombo::Modifiers;
    M m;
    if (state & masks.super)
        m = m | M::control;
    if (state & masks.alt)
        m = m | M::option;
    if (state & masks.shift)
        m = m | M::shift;
    if (state & masks.control)
        m = m | M::command;
    return m;
}

// The inverse of modifiersFromX for the same masks: by default command and shift give 0x04 | 0x01
// = 0x05. A modifier whose mask is 0 adds nothing.
std::uint16_t xModifiers(KeyCombo::Modifiers m, const XModifierMasks &masks)
{
    using M = KeyCombo::Modifiers;
    std::uint16_t x = 0;
    if (m.contains(M::control))
        x |= masks.super;
    if (m.contains(M::option))
        x |= masks.alt;
    if (m.contains(M::shift))
        x |= masks.shift;
    if (m.contains(M::command))
        x |= masks.control;
    return x;
}

QList<std::uint16_t> lockVariants(const XModifierMasks &masks)
{
    // With no Num Lock bit the last two variants would equal the first two, and the same grab
    // would be listed twice.
    if (masks.numLock == 0)
        return {0, masks.capsLock};
    // 0, 0x02, 0x10 and 0x12 with the default masks.
    return {0, masks.capsLock, masks.numLock, std::uint16_t(masks.capsLock | masks.numLock)};
}

// Other bits, such as Qt::KeypadModifier, have no counterpart and are dropped.
KeyCombo::Modifiers modifiersFromQt(Qt::KeyboardModifiers q)
{
    using M = KeyCombo::Modifiers;
    M m;
    if (q & Qt::MetaModifier)
        m = m | M::control;
    if (q & Qt::AltModifier)
        m = m | M::option;
    if (q & Qt::ShiftModifier)
        m = m | M::shift;
    if (q & Qt::ControlModifier)
        m = m | M::command;
    return m;
}

// Uses the same four pairs as modifiersFromQt, so a set of these four survives the round trip.
Qt::KeyboardModifiers qtModifiers(KeyCombo::Modifiers m)
{
    using M = KeyCombo::Modifiers;
    Qt::KeyboardModifiers q;
    if (m.contains(M::control))
        q |= Qt::MetaModifier;
    if (m.contains(M::option))
        q |= Qt::AltModifier;
    if (m.contains(M::shift))
        q |= Qt::ShiftModifier;
    if (m.contains(M::command))
        q |= Qt::ControlModifier;
    return q;
}

namespace {

// The US layout's characters, unshifted and shifted, by virtual key code.
struct CharKey
{
    char16_t plain;
    char16_t shifted;
    quint32 virtualKey;
};

// No character appears twice, so the order of the rows does not affect a lookup. Space is absent:
// the callers know it by its Qt key or its keysym name.
constexpr CharKey usCharacters[] = {
    {u'a', u'A', 0},  {u's', u'S', 1},  {u'd', u'D', 2},  {u'f', u'F', 3},  {u'h', u'H', 4},
    {u'g', u'G', 5},  {u'z', u'Z', 6},  {u'x', u'X', 7},  {u'c', u'C', 8},  {u'v', u'V', 9},
    {u'b', u'B', 11}, {u'q', u'Q', 12}, {u'w', u'W', 13}, {u'e', u'E', 14}, {u'r', u'R', 15},
    {u'y', u'Y', 16}, {u't', u'T', 17}, {u'1', u'!', 18}, {u'2', u'@', 19}, {u'3', u'#', 20},
    {u'4', u'$', 21}, {u'6', u'^', 22}, {u'5', u'%', 23}, {u'=', u'+', 24}, {u'9', u'(', 25},
    {u'7', u'&', 26}, {u'-', u'_', 27}, {u'8', u'*', 28}, {u'0', u')', 29}, {u']', u'}', 30},
    {u'o', u'O', 31}, {u'u', u'U', 32}, {u'[', u'{', 33}, {u'i', u'I', 34}, {u'p', u'P', 35},
    {u'l', u'L', 37}, {u'j', u'J', 38}, {u'\'', u'"', 39}, {u'k', u'K', 40}, {u';', u':', 41},
    {u'\\', u'|', 42}, {u',', u'<', 43}, {u'/', u'?', 44}, {u'n', u'N', 45}, {u'm', u'M', 46},
    {u'.', u'>', 47}, {u'`', u'~', 50},
};

// Either character finds the key, so "4" and "$" both give 21; whether Shift was needed is not
// reported.
std::optional<quint32> virtualKeyFromCharacter(char16_t c)
{
    for (const CharKey &k : usCharacters) {
        if (k.plain == c || k.shifted == c)
            return k.virtualKey;
    }
    return std::nullopt;
}

std::optional<quint32> functionKey(int n)
{
    // Indexed by n - 1 and in step with the F rows of the positions: F13 is codes[12], 105, the
    // code Print Screen has too.
    static constexpr quint32 codes[] = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                        103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
    // The number may come from parsed text, so "F0" or "F21" is stopped here before it can index
    // the array.
    if (n < 1 || n > 20)
        return std::nullopt;
    return codes[n - 1];
}

} // namespace

// Goes from the narrowest reading to the widest: keypad digits, function keys, named keys, keypad
// operators, then US characters. The keypad tests must precede the characters, or the keypad's 5
// (87) would come out as the digit row's (23).
std::optional<quint32> virtualKeyFromQtKey(int key, Qt::KeyboardModifiers m)
{
    const bool keypad = m & Qt::KeypadModifier;
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) {
        // The codes skip 90, which is F20: 7 is 89 and 8 is 91.
        static constexpr quint32 pad[] = {82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
        return pad[key - Qt::Key_0];
    }
    // Relies on Qt numbering F1 to F20 without gaps.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20)
        return functionKey(key - Qt::Key_F1 + 1);
    switch (key) {
    case Qt::Key_Return: return 36;
    // Qt calls the main key Return and the keypad's Enter, so this gives 76 with or without the
    // keypad flag.
    case Qt::Key_Enter: return 76;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; it is the same physical key.
    case Qt::Key_Backtab: return 48;
    case Qt::Key_Space: return 49;
    case Qt::Key_Backspace: return 51;
    case Qt::Key_Escape: return 53;
    case Qt::Key_Delete: return 117;
    case Qt::Key_Insert:
    case Qt::Key_Help: return 114;
    case Qt::Key_Home: return 115;
    case Qt::Key_End: return 119;
    case Qt::Key_PageUp: return 116;
    case Qt::Key_PageDown: return 121;
    case Qt::Key_Left: return 123;
    case Qt::Key_Right: return 124;
    case Qt::Key_Down: return 125;
    case Qt::Key_Up: return 126;
    case Qt::Key_Print:
    case Qt::Key_SysReq: return 105;
    case Qt::Key_ScrollLock: return 107;
    case Qt::Key_Pause: return 113;
    case Qt::Key_Menu: return 110;
    case Qt::Key_CapsLock: return 57;
    case Qt::Key_NumLock: return 71;
    // Qt's codes for Ctrl, Alt and Shift do not tell left from right, so the left key's code
    // stands for both.
    case Qt::Key_Control: return 55;
    case Qt::Key_Alt: return 58;
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return 59;
    case Qt::Key_Super_R: return 62;
    case Qt::Key_Shift: return 56;
    default: break;
    }
    // Without the flag these keys go on to the characters below: minus is 78 here but 27 in the
    // main row.
    if (keypad) {
        switch (key) {
        case Qt::Key_Period:
        // Some layouts type a comma with the keypad's decimal key.
        case Qt::Key_Comma: return 65;
        case Qt::Key_Asterisk: return 67;
        case Qt::Key_Plus: return 69;
        case Qt::Key_Slash: return 75;
        case Qt::Key_Minus: return 78;
        case Qt::Key_Equal: return 81;
        default: break;
        }
    }
    // Qt's codes for ASCII keys are the characters themselves, so "?" gives 44, the slash key. The
    // limit also keeps Qt's special keys, numbered from 0x01000000, out of the 16-bit QChar.
    if (key > 0 && key < 0x80)
        return virtualKeyFromCharacter(QChar(key).toLower().unicode());
    return std::nullopt;
}

std::optional<quint32> virtualKeyFromKeysymName(QStringView name)
{
    // Takes a lone "F" as the letter, so the function key test below has something after the F to
    // parse.
    if (name.size() == 1)
        return virtualKeyFromCharacter(name.at(0).toLower().unicode());
    // "F5" parses as 5 and gives 96. Text that is no number goes on to the names below, while a
    // number out of range ends the search with no key.
    if (name.size() >= 2 && name.size() <= 3 && (name.at(0) == u'F')) {
        bool ok = false;
        const int n = name.mid(1).toInt(&ok);
        if (ok)
            return functionKey(n);
    }
    // Matched exactly, case included. Alternative names of one key share its code, as "Prior" and
    // "Page_Up" do with 116.
    static const QHash<QString, quint32> named = {
        {"space", 49}, {"Return", 36}, {"Tab", 48}, {"ISO_Left_Tab", 48}, {"Escape", 53},
        {"BackSpace", 51}, {"Delete", 117}, {"Insert", 114}, {"Help", 114}, {"Home", 115},
        {"End", 119}, {"Page_Up", 116}, {"Prior", 116}, {"Page_Down", 121}, {"Next", 121},
        {"Left", 123}, {"Right", 124}, {"Up", 126}, {"Down", 125}, {"Print", 105},
        {"Sys_Req", 105}, {"Scroll_Lock", 107}, {"Pause", 113}, {"Break", 113}, {"Menu", 110},
        {"minus", 27}, {"equal", 24}, {"bracketleft", 33}, {"bracketright", 30},
        {"semicolon", 41}, {"apostrophe", 39}, {"comma", 43}, {"period", 47}, {"slash", 44},
        {"backslash", 42}, {"grave", 50}, {"KP_Enter", 76}, {"KP_Decimal", 65},
        {"KP_Multiply", 67}, {"KP_Add", 69}, {"KP_Divide", 75}, {"KP_Subtract", 78},
        {"KP_Equal", 81}, {"KP_0", 82}, {"KP_1", 83}, {"KP_2", 84}, {"KP_3", 85}, {"KP_4", 86},
        {"KP_5", 87}, {"KP_6", 88}, {"KP_7", 89}, {"KP_8", 91}, {"KP_9", 92},
        {"XF86AudioRaiseVolume", 72}, {"XF86AudioLowerVolume", 73}, {"XF86AudioMute", 74},
    };
    const auto it = named.constFind(name.toString());
    if (it != named.constEnd())
        return *it;
    return std::nullopt;
}

} // namespace KeyTable
