#include "platform/layoutnames.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

// What three layouts type on a few keys without a modifier and with Shift,
// by X key code: the first two columns of the server's map after
// `setxkbmap us`, `fr` and `de`.
using Keys = QHash<quint32, std::pair<std::uint32_t, std::uint32_t>>;
const Keys kUsKeys{{24, {'q', 'Q'}}, {38, {'a', 'A'}}, {52, {'z', 'Z'}}, {29, {'y', 'Y'}}, {10, {'1', '!'}},
                   {47, {';', ':'}}, {34, {'[', '{'}}, {94, {'<', '>'}}, {65, {' ', ' '}}};
const Keys kFrKeys{{24, {'a', 'A'}}, {38, {'q', 'Q'}}, {52, {'w', 'W'}}, {29, {'y', 'Y'}}, {10, {'&', '1'}},
                   {47, {'m', 'M'}}, {34, {0xfe52 /* dead_circumflex */, 0xfe57 /* dead_diaeresis */}},
                   {11, {0xe9 /* eacute */, '2'}}, {13, {'\'', '4'}}, {20, {')', 0xb0 /* degree */}},
                   {94, {'<', '>'}}, {65, {' ', ' '}}};
const Keys kDeKeys{{24, {'q', 'Q'}}, {38, {'a', 'A'}}, {52, {'y', 'Y'}}, {29, {'z', 'Z'}}, {10, {'1', '!'}},
                   {47, {0xf6 /* odiaeresis */, 0xd6}}, {34, {0xfc /* udiaeresis */, 0xdc}},
                   {20, {0xdf /* ssharp */, '?'}}, {94, {'<', '>'}}, {65, {' ', ' '}}};

struct LayoutNameCase
{
    const char *layout;
    const Keys *keys;
    quint32 virtualKey;
    const char16_t *name;
};

void PrintTo(const LayoutNameCase &c, std::ostream *os)
{
    *os << c.layout << " key " << c.virtualKey;
}

class KeyNamesOnLayouts : public testing::TestWithParam<LayoutNameCase>
{};

} // namespace

TEST_P(KeyNamesOnLayouts, AKeyIsNamedByWhatTheLayoutTypesOnIt)
{
    const LayoutNameCase &c = GetParam();
    const auto keysymOf = [&c](quint32 x, int level) {
        const auto syms = c.keys->value(x, {0, 0});
        return level == 0 ? syms.first : syms.second;
    };
    EXPECT_EQ(LayoutNames::nameOnLayout(c.virtualKey, keysymOf), QString::fromUtf16(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyNamesOnLayouts,
    testing::Values(
        // The US "Q", "A", "Z", "Y" keys, "1", ";", "[", the ISO key.
        LayoutNameCase{"us", &kUsKeys, 12, u"Q"}, LayoutNameCase{"us", &kUsKeys, 0, u"A"},
        LayoutNameCase{"us", &kUsKeys, 6, u"Z"}, LayoutNameCase{"us", &kUsKeys, 16, u"Y"},
        LayoutNameCase{"us", &kUsKeys, 18, u"1"}, LayoutNameCase{"us", &kUsKeys, 41, u";"},
        LayoutNameCase{"us", &kUsKeys, 33, u"["}, LayoutNameCase{"us", &kUsKeys, 10, u"<"},
        LayoutNameCase{"fr", &kFrKeys, 12, u"A"}, LayoutNameCase{"fr", &kFrKeys, 0, u"Q"},
        LayoutNameCase{"fr", &kFrKeys, 6, u"W"}, LayoutNameCase{"fr", &kFrKeys, 16, u"Y"},
        LayoutNameCase{"fr", &kFrKeys, 41, u"M"}, LayoutNameCase{"fr", &kFrKeys, 33, u"^"},
        // The top row types signs and letters and, shifted, the digits printed
        // beside them; a key whose shifted character is no digit keeps its own.
        LayoutNameCase{"fr", &kFrKeys, 18, u"1"}, LayoutNameCase{"fr", &kFrKeys, 19, u"2"},
        LayoutNameCase{"fr", &kFrKeys, 21, u"4"}, LayoutNameCase{"fr", &kFrKeys, 27, u")"},
        LayoutNameCase{"de", &kDeKeys, 12, u"Q"}, LayoutNameCase{"de", &kDeKeys, 6, u"Y"},
        LayoutNameCase{"de", &kDeKeys, 16, u"Z"}, LayoutNameCase{"de", &kDeKeys, 41, u"\u00D6"},
        LayoutNameCase{"de", &kDeKeys, 33, u"\u00DC"}, LayoutNameCase{"de", &kDeKeys, 27, u"\u00DF"},
        // Space keeps its own name on every layout; a key the layout leaves
        // empty has none from it.
        LayoutNameCase{"fr", &kFrKeys, 49, u""}, LayoutNameCase{"de", &kDeKeys, 37, u""}));

TEST(LayoutNames, KeysymsNameKeysAsTheyArePrinted)
{
    struct Case
    {
        std::uint32_t keysym;
        const char16_t *name;
    };
    const Case cases[] = {
        {'a', u"A"},          {'&', u"&"},           {0xe7 /* ccedilla */, u"\u00C7"},
        {0x6c6 /* Cyrillic_ef */, u"\u0424"}, {0x7e1 /* Greek_alpha */, u"\u0391"},
        {0x1000259 /* schwa */, u"\u018F"},   {0xfe57 /* dead_diaeresis */, u"\u00A8"},
        {0xdf /* ssharp */, u"\u00DF"},       {' ', u""},
        {0xff0d /* Return */, u""},            {0, u""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LayoutNames::keysymName(c.keysym), QString::fromUtf16(c.name)) << std::hex << c.keysym;
}
