/*
 * Checks the small value types behind the settings: shortcut slots and their text keys, enums and
 * their raw values, the adjust key and its JSON form, and the defaults of the overlay options.
 * Most checks go both ways, turning a value into its stored form and reading it back, since stored
 * text must keep its meaning. Parsing tables hold accepted and rejected input side by side, with
 * an empty optional marking input that must be refused.
 */
#include "model/adjustkey.h"
#include "model/overlayoptions.h"
#include "model/settingsenums.h"
#include "model/shortcutslot.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
QJsonObject jsonObject(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}
} // namespace

struct SlotCase
{
    const char *key;
    std::optional<ShortcutSlot> expected;
};

void PrintTo(const SlotCase &c, std::ostream *os) { *os << '"' << c.key << '"'; }

class ShortcutSlotParse : public testing::TestWithParam<SlotCase>
{};

TEST_P(ShortcutSlotParse, ReadsTheKey)
{
    EXPECT_EQ(ShortcutSlot::fromKey(QString::fromUtf8(GetParam().key)), GetParam().expected);
}

// The part before the dot must match a shortcut name exactly, including case. What follows only
// matters by being there: "captureArea." has nothing after the dot and gives slot 0, while
// "captureArea.anything" gives slot 1 just as ".2" does.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortcutSlotParse,
    testing::Values(SlotCase{"captureScreen.2", ShortcutSlot{ShortcutID::captureScreen, 1}},
                    SlotCase{"showTray.2", ShortcutSlot{ShortcutID::showTray, 1}},
                    SlotCase{"showTray", ShortcutSlot{ShortcutID::showTray, 0}},
                    SlotCase{"captureArea.", ShortcutSlot{ShortcutID::captureArea, 0}},
                    SlotCase{"captureArea.anything", ShortcutSlot{ShortcutID::captureArea, 1}},
                    SlotCase{".2", std::nullopt}, SlotCase{"", std::nullopt}, SlotCase{".", std::nullopt},
                    SlotCase{"capturearea", std::nullopt}, SlotCase{"nothing.2", std::nullopt}),
    [](const testing::TestParamInfo<SlotCase> &i) { return "Case" + std::to_string(i.index); });

TEST(ShortcutSlot, Key)
{
    EXPECT_EQ((ShortcutSlot{ShortcutID::captureScreen, 0}).key(), "captureScreen");
    EXPECT_EQ((ShortcutSlot{ShortcutID::captureScreen, 1}).key(), "captureScreen.2");
    // Any slot other than 0 tried here is written as ".2", so 5 comes out like 1.
    EXPECT_EQ((ShortcutSlot{ShortcutID::captureScreen, 5}).key(), "captureScreen.2");
    // Only slots 0 and 1 survive the round trip; 5 would be written as ".2" and read back as 1.
    for (ShortcutID id : allCases<ShortcutID>())
        for (int slot : {0, 1})
            EXPECT_EQ(ShortcutSlot::fromKey(ShortcutSlot{id, slot}.key()), (ShortcutSlot{id, slot}));
}

TEST(ShortcutSlot, DefaultShortcuts)
{
    const KeyCombo::Modifiers mods(14);
    EXPECT_EQ(defaultShortcut(ShortcutID::captureArea), (KeyCombo{21, mods}));
    EXPECT_EQ(defaultShortcut(ShortcutID::captureWindow), (KeyCombo{23, mods}));
    EXPECT_EQ(defaultShortcut(ShortcutID::captureScreen), (KeyCombo{20, mods}));
    EXPECT_EQ(defaultShortcut(ShortcutID::showTray), (KeyCombo{17, mods}));
    // A shortcut may have no default, so callers must handle an empty result.
    EXPECT_EQ(defaultShortcut(ShortcutID::startBatch), std::nullopt);
}

TEST(SettingsEnums, RawValuesAreExact)
{
    // The raw value is the gap in seconds: 30 × 60 = 1800 and 2 × 3600 = 7200. 0 stands for never,
    // and a number without a case, such as 45, gives no value and is not rounded to a neighbour.
    EXPECT_EQ(idleGapFromRawValue(1800), IdleGap::thirtyMinutes);
    EXPECT_EQ(idleGapFromRawValue(0), IdleGap::never);
    EXPECT_EQ(idleGapFromRawValue(45), std::nullopt);
    EXPECT_EQ(rawValue(IdleGap::twoHours), 7200);
    EXPECT_EQ(allIdleGaps().last(), IdleGap::never);
    EXPECT_TRUE(isHorizontal(TrayEdge::top));
    EXPECT_TRUE(isHorizontal(TrayEdge::bottom));
    EXPECT_FALSE(isHorizontal(TrayEdge::left));
    EXPECT_EQ(fromRawValue<LoupeMode>(u"whileHoldingM"), LoupeMode::whileHoldingM);
    EXPECT_EQ(fromRawValue<ExportSize>(u"onex"), std::nullopt);
    EXPECT_EQ(fromRawValue<BatchDrop>(u"folder"), BatchDrop::folder);
    EXPECT_EQ(rawValue(TrayCorner::bottom), "bottom");
    // List equality depends on order, so reordering the enum's cases fails here.
    EXPECT_EQ(allCases<TrayEdge>(), (QList<TrayEdge>{TrayEdge::right, TrayEdge::left, TrayEdge::top, TrayEdge::bottom}));
}

struct AdjustCase
{
    const char *json;
    std::optional<AdjustKey> expected; // none: fails
    // Set for cases that must fail because of how many known keys were found; other failures leave
    // the message unchecked.
    bool keyCountMessage = false;
};

void PrintTo(const AdjustCase &c, std::ostream *os) { *os << c.json; }

class AdjustKeyJson : public testing::TestWithParam<AdjustCase>
{};

TEST_P(AdjustKeyJson, Reads)
{
    const auto r = AdjustKey::fromJson(jsonObject(GetParam().json));
    // A failed result holds no value, so the test has to return before the dereference below.
    if (!GetParam().expected) {
        ASSERT_FALSE(r.ok());
        if (GetParam().keyCountMessage) {
            EXPECT_EQ(r.error().message, "Invalid number of keys found, expected one.");
        }
        return;
    }
    ASSERT_TRUE(r.ok()) << qPrintable(r.error().message);
    EXPECT_EQ(*r, *GetParam().expected);
    // Writing the value out and reading it again must give the same key, even where the input
    // carried extra members.
    EXPECT_EQ(AdjustKey::fromJson(r->toJson()).value(), *r);
}

// Only known keys are counted: "option" beside "other" and "more" is still one, while {} has none
// and "option" with "function" has two. The value must also fit: code 70000 exceeds the 65535 of a
// quint16, -1 lies below 0, a key needs its label, and "option" takes an object, not 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdjustKeyJson,
    testing::Values(AdjustCase{R"({"key":{"code":40,"label":"K","extra":1}})", AdjustKey::key(40, "K")},
                    AdjustCase{R"({"option":{},"other":5,"more":[]})", AdjustKey::option()},
                    AdjustCase{R"({"function":{}})", AdjustKey::function()},
                    AdjustCase{R"({"key":{"code":70000,"label":"K"}})", std::nullopt},
                    AdjustCase{R"({"key":{"code":-1,"label":"K"}})", std::nullopt},
                    AdjustCase{R"({"key":{"code":40}})", std::nullopt},
                    AdjustCase{R"({"option":5})", std::nullopt},
                    AdjustCase{"{}", std::nullopt, true},
                    AdjustCase{R"({"option":{},"function":{}})", std::nullopt, true},
                    AdjustCase{R"({"option":{},"key":{"code":1,"label":"S"}})", std::nullopt, true}),
    [](const testing::TestParamInfo<AdjustCase> &i) { return "Case" + std::to_string(i.index); });

TEST(AdjustKey, EqualityAndForms)
{
    EXPECT_EQ(AdjustKey::key(40, "K"), AdjustKey::key(40, "K"));
    // The label counts in equality, not just the code.
    EXPECT_NE(AdjustKey::key(40, "K"), AdjustKey::key(40, "k"));
    EXPECT_NE(AdjustKey::option(), AdjustKey::function());
    // A default-constructed key is the option key, which the OverlayOptions defaults below also
    // expect.
    EXPECT_EQ(AdjustKey(), AdjustKey::option());
    EXPECT_EQ(AdjustKey::key(40, "K").toJson(), jsonObject(R"({"key":{"code":40,"label":"K"}})"));
    EXPECT_EQ(AdjustKey::function().toJson(), jsonObject(R"({"function":{}})"));
    const auto &reserved = AdjustKey::reservedKeyCodes();
    EXPECT_EQ(reserved.size(), 22);
    // A sample of the 22 reserved codes. 40 must stay free, as the tests above use it for an
    // ordinary key.
    for (quint16 code : {53, 36, 76, 48, 49, 123, 126, 45, 46, 15, 29, 25})
        EXPECT_TRUE(reserved.contains(code)) << code;
    EXPECT_FALSE(reserved.contains(40));
}

TEST(OverlayOptions, Defaults)
{
    const OverlayOptions o;
    EXPECT_EQ(o.loupe, LoupeMode::always);
    EXPECT_TRUE(o.showPositionRow && o.showKeyHintRow && o.includeWindowShadow);
    EXPECT_EQ(o.adjustKey, AdjustKey::option());
    EXPECT_EQ(o.ratios, AspectRatio::defaults());
    EXPECT_FALSE(o.lastArea.has_value());
    EXPECT_FALSE(o.includePointer);
}
