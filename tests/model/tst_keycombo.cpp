/*
 * Checks a key code with a modifier mask as it is shown, judged valid, hashed and stored as JSON.
 * Names come from a built-in table unless a namer set through KeyNames answers for a key that
 * types a character. That namer is state shared outside the combo, so the test that installs one
 * must clear it again. Validity goes by a table of cases, and the JSON tests cover both the round
 * trip and refused input.
 */
#include "model/keycombo.h"

#include "model/keynames.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using Mods = KeyCombo::Modifiers;

namespace {
// These three flags together are the mask 14 that the tests below expect in memory and in JSON. On
// screen command appears as Ctrl and option as Alt.
constexpr Mods altShiftCtrl = Mods::option | Mods::shift | Mods::command;
}

TEST(KeyCombo, DefaultAreaShortcutChipsAndText)
{
    const KeyCombo c{21, altShiftCtrl};
    EXPECT_EQ(c.modifiers.rawValue, 14);
    EXPECT_EQ(c.symbols(), (QStringList{"Ctrl", "Alt", "Shift", "4"}));
    EXPECT_EQ(c.displayString(), "Ctrl+Alt+Shift+4");
}

TEST(KeyCombo, ChipsFollowTheFixedModifierOrder)
{
    const KeyCombo all{0, Mods(15)};
    EXPECT_EQ(all.symbols(), (QStringList{"Ctrl", "Alt", "Shift", "Super", "A"}));
    // With no modifiers the text is the key name alone, without a leading plus sign.
    const KeyCombo none{36, Mods()};
    EXPECT_EQ(none.symbols(), QStringList{QString::fromUtf16(u"\u21A9")});
    EXPECT_EQ(none.displayString(), QString::fromUtf16(u"\u21A9"));
}

TEST(KeyCombo, UnknownKeyIsNamedByItsCode)
{
    EXPECT_EQ(KeyCombo::keyName(10), "Key 10");
    const KeyCombo c{10, Mods::command};
    EXPECT_EQ(c.symbols(), (QStringList{"Ctrl", "Key 10"}));
    EXPECT_EQ(c.displayString(), "Ctrl+Key 10");
}

TEST(KeyCombo, KeyNameTable)
{
    struct Row
    {
        quint32 code;
        const char16_t *name;
    };
    const Row rows[] = {{0, u"A"},       {6, u"Z"},        {29, u"0"},       {25, u"9"},
                        {42, u"\\"},     {50, u"`"},       {49, u"Space"},   {53, u"\u238B"},
                        {117, u"\u2326"}, {126, u"\u2191"}, {121, u"\u21DF"}, {122, u"F1"},
                        {90, u"F20"},    {64, u"F17"}};
    for (const Row &r : rows)
        EXPECT_EQ(KeyCombo::keyName(r.code), QString::fromUtf16(r.name)) << r.code;
    // Every code of the table has a name; codes outside it do not.
    int named = 0;
    // A code without a name yields text starting with "Key ", so the loop counts the codes that do
    // not. Adding or removing a named key changes the 81 expected below.
    for (quint32 code = 0; code < 256; ++code)
        named += KeyCombo::keyName(code).startsWith("Key ") ? 0 : 1;
    EXPECT_EQ(named, 81);
}

TEST(KeyCombo, ALayoutNamesTheKeysThatTypeCharactersAndNoOthers)
{
    // A French layout's names for the US "Q" and "A" keys and the ISO key;
    // it answers for every key it is asked about.
    QList<quint32> asked;
    // The lambda holds a reference to asked, so it must not outlive this test. The guard below is
    // declared after asked and is therefore destroyed first.
    KeyNames::setNamer([&asked](quint32 code) -> QString {
        asked << code;
        switch (code) {
        case 12: return QStringLiteral("A");
        case 0: return QStringLiteral("Q");
        case 10: return QStringLiteral("<");
        // Key 36 types no character, so this answer would show up only if the layout were asked
        // about it.
        case 36: return QStringLiteral("never");
        default: return {};
        }
    });
    struct Unset
    {
        // Runs also when the ASSERT_LT below leaves the test early, so that later tests get the US
        // names again.
        ~Unset() { KeyNames::setNamer({}); }
    } unset;

    EXPECT_EQ((KeyCombo{12, altShiftCtrl}.symbols()), (QStringList{"Ctrl", "Alt", "Shift", "A"}));
    EXPECT_EQ((KeyCombo{0, altShiftCtrl}.displayString()), "Ctrl+Alt+Shift+Q");
    EXPECT_EQ(KeyCombo::keyName(10), "<");
    // No name from the layout: the US one.
    EXPECT_EQ(KeyCombo::keyName(21), "4");
    // Keys that type no character keep their own names, unasked.
    asked.clear();
    EXPECT_EQ(KeyCombo::keyName(36), QString::fromUtf16(u"\u21A9"));
    EXPECT_EQ(KeyCombo::keyName(49), "Space");
    EXPECT_EQ(KeyCombo::keyName(122), "F1");
    EXPECT_TRUE(asked.isEmpty()) << asked.size();
    // Every key that types a character on a US keyboard is asked.
    for (const char16_t *name : {u"B", u"M", u"Z", u"0", u"9", u"-", u"=", u"[", u"]", u";", u"'", u",", u".",
                                 u"/", u"\\", u"`"}) {
        // The search itself calls keyName() and thereby fills asked. The layout above gives no
        // name for the keys in this list, so their US names still lead to their codes. A name that
        // is not found leaves code at 128.
        quint32 code = 0;
        while (code < 128 && KeyCombo::keyName(code) != QString::fromUtf16(name))
            ++code;
        ASSERT_LT(code, 128u) << QString::fromUtf16(name).toStdString();
        EXPECT_TRUE(asked.contains(code)) << QString::fromUtf16(name).toStdString();
    }
}

struct ValidityCase
{
    const char *name;
    KeyCombo combo;
    bool valid;
};

void PrintTo(const ValidityCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeyComboValidity : public testing::TestWithParam<ValidityCase>
{};

TEST_P(KeyComboValidity, Decides)
{
    EXPECT_EQ(GetParam().combo.isValid(), GetParam().valid);
}

// Shift does not make a letter valid, function keys are valid with or without it, and a mask
// holding only the unknown bit 16 counts as no modifier.
INSTANTIATE_TEST_SUITE_P(
    All, KeyComboValidity,
    testing::Values(ValidityCase{"EscapeAlone", {53, Mods()}, false},
                    ValidityCase{"F1Alone", {122, Mods()}, true},
                    ValidityCase{"F20Alone", {90, Mods()}, true},
                    ValidityCase{"ShiftLetter", {0, Mods::shift}, false},
                    ValidityCase{"ShiftF5", {96, Mods::shift}, true},
                    ValidityCase{"SuperLetter", {0, Mods::control}, true},
                    ValidityCase{"AltLetter", {0, Mods::option}, true},
                    ValidityCase{"CtrlDigit", {21, Mods::command}, true},
                    ValidityCase{"UnknownBitOnly", {0, Mods(16)}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KeyCombo, JsonRoundTrip)
{
    const KeyCombo c{21, altShiftCtrl};
    const QJsonObject o = c.toJson();
    EXPECT_EQ(QJsonDocument(o).toJson(QJsonDocument::Compact), R"({"keyCode":21,"modifiers":14})");
    const auto back = KeyCombo::fromJson(o);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, c);
}

TEST(KeyCombo, UnknownModifierBitsSurviveStorage)
{
    // 14 | 256 is 270. The unknown bit is stored and compared but not shown, so reading and saving
    // a combo does not alter a bit that this code has no name for.
    const KeyCombo c{21, Mods(14 | 256)};
    const auto back = KeyCombo::fromJson(c.toJson());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->modifiers.rawValue, 14 | 256);
    EXPECT_NE(*back, (KeyCombo{21, altShiftCtrl}));
    EXPECT_EQ(back->displayString(), "Ctrl+Alt+Shift+4");
}

TEST(KeyCombo, JsonReadRefusesMissingOrMistypedMembers)
{
    const char *bad[] = {
        R"({"keyCode":21})",
        R"({"modifiers":14})",
        R"({"keyCode":"21","modifiers":14})",
        R"({"keyCode":21,"modifiers":1.5})",
        R"({"keyCode":-1,"modifiers":14})",
        R"({"keyCode":4294967296,"modifiers":14})",
        R"({"keyCode":21,"modifiers":null})",
        R"([21,14])",
    };
    for (const char *text : bad) {
        const auto doc = QJsonDocument::fromJson(text);
        // object() of a document that holds an array would be empty, so the array is passed on as
        // an array to test the wrong outer type.
        const QJsonValue v = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        EXPECT_FALSE(KeyCombo::fromJson(v).ok()) << text;
    }
    const auto extra = KeyCombo::fromJson(QJsonDocument::fromJson(R"({"keyCode":1,"modifiers":8,"x":true})").object());
    ASSERT_TRUE(extra.ok());
    EXPECT_EQ(*extra, (KeyCombo{1, Mods::command}));
}

TEST(KeyCombo, EqualCombosHashAlike)
{
    const KeyCombo a{21, altShiftCtrl}, b{21, Mods(14)};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, (KeyCombo{20, altShiftCtrl}));
}
