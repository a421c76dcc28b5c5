/*
 * Checks the table that ties X key codes to virtual key numbers, in both directions, together with
 * the conversions of modifiers, Qt keys and keysym names that end in the same numbers. Several X
 * keys may share one virtual key, so the way back yields a list, while the way forth yields one
 * optional number. Modifiers pass between KeyCombo's bits and X state bits by a set of masks,
 * either the default one or one the caller supplies.
 */
#include "platform/keytable.h"

#include <gtest/gtest.h>

using Mods = KeyCombo::Modifiers;

// One row of the table. The name also becomes the suffix of the generated test, so googletest
// needs it unique and made of letters, digits and underscores.
struct XKeyCase
{
    const char *name;
    quint32 xKey;
    quint32 virtualKey;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the struct's namespace;
// otherwise a failure prints the row as raw bytes.
void PrintTo(const XKeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeyTableFromX : public testing::TestWithParam<XKeyCase>
{};

// The way back is tested with contains, not equality: Print (107) and F13 (191) both give 105, so
// its list holds two X keys.
TEST_P(KeyTableFromX, MapsByPosition)
{
    const auto v = KeyTable::virtualKeyFromX(GetParam().xKey);
    // Stops this case here, since reading an empty optional below would be undefined.
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, GetParam().virtualKey);
    EXPECT_TRUE(KeyTable::xKeysFromVirtual(GetParam().virtualKey).contains(GetParam().xKey));
}

// X key codes as an evdev server (Xorg, Xvfb) numbers the keys of a US keyboard.
INSTANTIATE_TEST_SUITE_P(
    All, KeyTableFromX,
    testing::Values(XKeyCase{"Digit4", 13, 21}, XKeyCase{"Digit2", 11, 19},
                    XKeyCase{"Digit1", 10, 18}, XKeyCase{"Digit0", 19, 29},
                    XKeyCase{"A", 38, 0}, XKeyCase{"Q", 24, 12}, XKeyCase{"Z", 52, 6},
                    XKeyCase{"P", 33, 35}, XKeyCase{"N", 57, 45}, XKeyCase{"R", 27, 15},
                    XKeyCase{"M", 58, 46}, XKeyCase{"Return", 36, 36},
                    XKeyCase{"KeypadEnter", 104, 76}, XKeyCase{"Tab", 23, 48},
                    XKeyCase{"Space", 65, 49}, XKeyCase{"BackSpace", 22, 51},
                    XKeyCase{"Escape", 9, 53}, XKeyCase{"Left", 113, 123},
                    XKeyCase{"Right", 114, 124}, XKeyCase{"Down", 116, 125},
                    XKeyCase{"Up", 111, 126}, XKeyCase{"F1", 67, 122}, XKeyCase{"F5", 71, 96},
                    XKeyCase{"F12", 96, 111}, XKeyCase{"Print", 107, 105},
                    XKeyCase{"F13", 191, 105}, XKeyCase{"ControlLeft", 37, 55},
                    XKeyCase{"AltLeft", 64, 58}, XKeyCase{"SuperLeft", 133, 59},
                    XKeyCase{"ShiftLeft", 50, 56}, XKeyCase{"Grave", 49, 50},
                    XKeyCase{"IsoBackslash", 94, 10}, XKeyCase{"Delete", 119, 117},
                    XKeyCase{"Insert", 118, 114}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KeyTable, UnknownXKeysHaveNoPosition)
{
    // 256 and 100000 lie beyond the one byte an X key code has, so large input must give none as
    // well.
    for (quint32 x : {0u, 1u, 8u, 255u, 256u, 100000u})
        EXPECT_FALSE(KeyTable::virtualKeyFromX(x).has_value()) << x;
}

TEST(KeyTable, EveryNamedKeyHasAnXKeyThatMapsBack)
{
    for (quint32 v = 0; v < 128; ++v) {
        // A name starting with "Key " marks a number exempt from needing an X key.
        if (KeyCombo::keyName(v).startsWith("Key "))
            continue;
        const QList<quint32> xs = KeyTable::xKeysFromVirtual(v);
        // With an empty list the loop below would check nothing and pass.
        ASSERT_FALSE(xs.isEmpty()) << "virtual key " << v;
        for (quint32 x : xs)
            EXPECT_EQ(KeyTable::virtualKeyFromX(x), v) << "X key " << x;
    }
}

TEST(KeyTable, MainXKeyComesFirst)
{
    // Lists compare in order, so 107 has to stand before 191.
    EXPECT_EQ(KeyTable::xKeysFromVirtual(105), (QList<quint32>{107, 191}));
    EXPECT_TRUE(KeyTable::xKeysFromVirtual(10000).isEmpty());
}

TEST(KeyTable, XModifiersFollowTheProjectMapping)
{
    const KeyTable::XModifierMasks def;
    EXPECT_EQ(KeyTable::xModifiers(Mods::command), 0x04); // Ctrl
    EXPECT_EQ(KeyTable::xModifiers(Mods::option), 0x08);  // Mod1
    EXPECT_EQ(KeyTable::xModifiers(Mods::control), 0x40); // Mod4
    EXPECT_EQ(KeyTable::xModifiers(Mods::shift), 0x01);
    // 14 is 2 + 4 + 8: shift, option and command without control, hence 0x01, 0x08 and 0x04. The
    // further bit 256 in the next line adds nothing to the X state.
    EXPECT_EQ(KeyTable::xModifiers(Mods(14)), 0x01 | 0x04 | 0x08);
    EXPECT_EQ(KeyTable::xModifiers(Mods(14 | 256)), 0x01 | 0x04 | 0x08);
    // Locks and mouse buttons in the state do not count.
    EXPECT_EQ(KeyTable::modifiersFromX(0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x100), Mods(14));
    EXPECT_EQ(KeyTable::modifiersFromX(0x40), Mods(Mods::control));

    // With other masks both directions must follow them: 0x80 | 0x20 is 0xA0, and 0x08, the
    // default place of option, then means no modifier.
    KeyTable::XModifierMasks moved;
    moved.alt = 0x80; // Alt on Mod5
    moved.super = 0x20; // Super on Mod3
    EXPECT_EQ(KeyTable::xModifiers(Mods(Mods::option | Mods::control), moved), 0xA0);
    EXPECT_EQ(KeyTable::modifiersFromX(0xA0, moved), Mods(Mods::option | Mods::control));
    EXPECT_EQ(KeyTable::modifiersFromX(0x08, moved), Mods());
    // The 16 combinations of the four low bits must survive the trip to X and back, so no two
    // modifiers may share a mask.
    for (qint64 raw = 0; raw < 16; ++raw)
        EXPECT_EQ(KeyTable::modifiersFromX(KeyTable::xModifiers(Mods(raw), def), def), Mods(raw));
}

TEST(KeyTable, LockVariants)
{
    // Every combination of the two lock bits: none, 0x02, 0x10 and both (0x12).
    EXPECT_EQ(KeyTable::lockVariants(), (QList<std::uint16_t>{0, 0x02, 0x10, 0x12}));
    KeyTable::XModifierMasks noNumLock;
    // A mask of 0 means there is no such lock. The combinations with it must drop out, or 0 and
    // 0x02 would be listed twice.
    noNumLock.numLock = 0;
    EXPECT_EQ(KeyTable::lockVariants(noNumLock), (QList<std::uint16_t>{0, 0x02}));
}

TEST(KeyTable, QtModifiers)
{
    EXPECT_EQ(KeyTable::modifiersFromQt(Qt::ControlModifier), Mods(Mods::command));
    EXPECT_EQ(KeyTable::modifiersFromQt(Qt::MetaModifier), Mods(Mods::control));
    // The keypad flag says where a key sits and must not leak into the modifiers.
    EXPECT_EQ(KeyTable::modifiersFromQt(Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier
                                        | Qt::KeypadModifier),
              Mods(14));
    for (qint64 raw = 0; raw < 16; ++raw)
        EXPECT_EQ(KeyTable::modifiersFromQt(KeyTable::qtModifiers(Mods(raw))), Mods(raw));
}

TEST(KeyTable, QtKeysReadOnAUsLayout)
{
    // A shifted character leads to the key that types it: "$" is Shift+4 on a US keyboard, so both
    // give 21.
    EXPECT_EQ(KeyTable::virtualKeyFromQtKey(Qt::Key_4), 21u);
    EXPECT_EQ(KeyTable::virtualKeyFromQtKey(Qt::Key_Dollar), 21u);
    // 0 is a real key here, so only the empty optional can stand for "no key".
    EXPECT_EQ(KeyTable::virtualKeyFromQtKey(Qt::Key_A), 0u);
    EXPECT_EQ(KeyTable::virtualKeyFromQtKey(Qt::Key_Return), 36u);
    // The keypad flag chooses between keys with the same Qt code: 2 gives 84 with it and 19
    // without.
    EXPECT_EQ(KeyTable::virtualKeyFromQtKey(Qt::Key_Enter, Qt::KeypadModifier), 76u);
    EXPECT_EQ(KeyTable::virtualKeyFromQtKey(Qt::Key_2, Qt::KeypadModifier), 84u);
    EXPECT_EQ(KeyTable::virtualKeyFromQtKey(Qt::Key_2), 19u);
    EXPECT_EQ(KeyTable::virtualKeyFromQtKey(Qt::Key_F20), 90u);
    EXPECT_EQ(KeyTable::virtualKeyFromQtKey(Qt::Key_Escape), 53u);
    // Qt reports Shift+Tab as Backtab, which is still the Tab key, 48.
    EXPECT_EQ(KeyTable::virtualKeyFromQtKey(Qt::Key_Backtab), 48u);
    EXPECT_FALSE(KeyTable::virtualKeyFromQtKey(Qt::Key_VolumeUp + 1000).has_value());
    EXPECT_FALSE(KeyTable::virtualKeyFromQtKey(Qt::Key_Eacute).has_value());
}

TEST(KeyTable, KeysymNames)
{
    struct Row
    {
        const char *name;
        // Empty where the name must give no key.
        std::optional<quint32> code;
    };
    // Letter case makes no difference, and an F followed by anything but a known number gives
    // none, as "F21" and "Fx" show.
    const Row rows[] = {{"s", 1},        {"S", 1},           {"4", 21},        {"Print", 105},
                        {"Page_Up", 116}, {"KP_Enter", 76},   {"F11", 103},     {"F1", 122},
                        {"space", 49},    {"grave", 50},      {"F21", {}},      {"Fx", {}},
                        {"eacute", {}},   {"XF86Mail", {}},   {"", {}}};
    for (const Row &r : rows)
        EXPECT_EQ(KeyTable::virtualKeyFromKeysymName(QString::fromLatin1(r.name)), r.code) << r.name;
}
