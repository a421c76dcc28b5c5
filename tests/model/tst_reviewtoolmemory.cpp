/*
 * Checks what a ReviewToolMemory hands back per slot, how its list of custom colours grows and
 * shrinks, and how the whole object travels to JSON and back. Entries are kept under string keys,
 * while entry() and setEntry() reach them through a Slot, so a key that no Slot names can still be
 * carried along. Expected JSON is written as literal text and parsed by one helper. Bad input runs
 * through a parameterised suite that expects an error for the whole read.
 */
#include "model/reviewtoolmemory.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

using Slot = ReviewToolMemory::Slot;
using Entry = ReviewToolMemory::Entry;

namespace {
// Text that does not parse comes back as an empty object without complaint, so the literals passed
// in must be valid JSON.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}
} // namespace

TEST(ReviewToolMemory, FreshMemoryGivesEachSlotItsDefault)
{
    // Nothing has been stored, so entry() has to answer from the slot's own defaults.
    const ReviewToolMemory m;
    EXPECT_EQ(m.entry(Slot::callout).lightHex, 0x5B6A8Fu);
    EXPECT_EQ(m.entry(Slot::callout).darkHex, 0x5B6A8Fu);
    EXPECT_EQ(m.entry(Slot::magnifier).lightHex, 0x5B6A8Fu);
    EXPECT_EQ(m.entry(Slot::highlight).light, MarkColor::yellow);
    EXPECT_EQ(m.entry(Slot::hide).variant, QStringLiteral("redact"));
    EXPECT_EQ(m.entry(Slot::hide).weight, MarkWeight::large);
    EXPECT_EQ(m.entry(Slot::scribble).weight, MarkWeight::small);
    EXPECT_EQ(m.entry(Slot::line).look, MarkLook::minimal);
    EXPECT_EQ(m.entry(Slot::ruler).dark, MarkColor::white);
    EXPECT_FALSE(m.entry(Slot::arrow).look.has_value());
    EXPECT_FALSE(m.customColors.has_value());
    EXPECT_EQ(allCases<Slot>().size(), 13);
    EXPECT_EQ(fromRawValue<Slot>(u"callout"), Slot::callout);
    EXPECT_EQ(fromRawValue<Slot>(u"crop"), std::nullopt);
}

TEST(ReviewToolMemory, StoredEntryIsUsedWhole)
{
    ReviewToolMemory m;
    Entry hide = Entry::defaults(Slot::hide);
    // A stored entry is not topped up from the defaults. Doing so would bring "redact" back and
    // make a cleared variant impossible to keep.
    hide.variant.reset();
    m.setEntry(Slot::hide, hide);
    EXPECT_FALSE(m.entry(Slot::hide).variant.has_value());
}

TEST(ReviewToolMemory, CustomColours)
{
    ReviewToolMemory m;
    // Removing from a list that was never created must not create one, because unset and empty are
    // different states.
    m.removeCustomColour(1);
    EXPECT_FALSE(m.customColors.has_value());
    m.addCustomColour(1);
    EXPECT_EQ(m.customColors, (QList<quint32>{1}));
    // 1 is already present, so adding it again changes nothing, not even its place at the front.
    for (quint32 c : {2u, 3u, 1u, 4u, 5u, 6u})
        m.addCustomColour(c);
    EXPECT_EQ(m.customColors, (QList<quint32>{1, 2, 3, 4, 5, 6}));
    // Six is the limit: the seventh colour pushes out the oldest, 1, and goes to the end.
    m.addCustomColour(7);
    EXPECT_EQ(m.customColors, (QList<quint32>{2, 3, 4, 5, 6, 7}));
    ReviewToolMemory one;
    one.addCustomColour(9);
    one.removeCustomColour(9);
    // Taking out the last colour leaves an empty list, not an unset one. ASSERT stops the test
    // before the next line dereferences the optional.
    ASSERT_TRUE(one.customColors.has_value());
    EXPECT_TRUE(one.customColors->isEmpty());
    EXPECT_EQ(one.toJson().value("customColors").toArray(), QJsonArray{});
}

TEST(ReviewToolMemory, SingleArrowEncodesOnlyItsThreeKeys)
{
    ReviewToolMemory m;
    Entry arrow;
    arrow.light = MarkColor::blue;
    arrow.dark = MarkColor::blue;
    arrow.weight = MarkWeight::large;
    m.setEntry(Slot::arrow, arrow);
    // Unset optional fields write no key, and neither does an unset customColors. Colours are
    // written by name, weight as a number.
    EXPECT_EQ(m.toJson(), obj(R"({"entries":{"arrow":{"light":"blue","dark":"blue","weight":2}}})"));
}

TEST(ReviewToolMemory, EveryFieldRoundTripsAndUnknownSlotsSurvive)
{
    Entry e = Entry::defaults(Slot::callout);
    e.variant = "spotlight";
    e.head = ArrowHead::triangle;
    e.bothEnds = false;
    e.startHead = ArrowHead::dot;
    e.lineWidth = 2.5;
    e.fill = 30;
    e.dotted = true;
    e.dashed = false;
    e.hairline = true;
    e.fillHex = 0xFFFFFF;
    e.text = MarkTextStyle{MarkTextStyle::Vertical::bottom, MarkTextStyle::Align::centre, MarkWeight::small,
                           MarkTextStyle::Ink::white, MarkTextStyle::Outside::bottomRight};
    e.zoom = 4;
    e.hidesConnector = true;
    e.leaderWidth = 1.5;
    e.rulerUnits = RulerUnits::pt;
    ReviewToolMemory m;
    m.entries.insert("callout", e);
    // This key goes straight into the map because no Slot stands for it. The comparison at the end
    // fails if reading drops it.
    m.entries.insert("someday", Entry::defaults(Slot::arrow));
    m.customColors = QList<quint32>{0x5B6A8F, 0};
    const QJsonObject written = m.toJson();
    // 0x5B6A8F is 91 × 65536 + 106 × 256 + 143 = 5991055, written as a plain JSON number.
    EXPECT_EQ(written["entries"]["callout"]["lightHex"].toInteger(), 5991055);
    EXPECT_EQ(written["entries"]["callout"]["text"].toObject(),
              obj(R"({"vertical":"bottom","align":"centre","size":0,"ink":"white","outside":"bottomRight"})"));
    const auto back = ReviewToolMemory::fromJson(written);
    ASSERT_TRUE(back.ok()) << qPrintable(back.error().message);
    EXPECT_EQ(*back, m);
}

struct BadMemoryCase
{
    const char *label;
    const char *json;
};

void PrintTo(const BadMemoryCase &c, std::ostream *os) { *os << c.label; }

class ReviewToolMemoryBad : public testing::TestWithParam<BadMemoryCase>
{};

TEST_P(ReviewToolMemoryBad, FailsAsAWhole)
{
    EXPECT_FALSE(ReviewToolMemory::fromJson(obj(GetParam().json)).ok());
}

// WeightThree puts a valid entry beside the bad one, and the read still fails. ColourTooBig is
// 2^32, one more than a quint32 holds. Labels become test names, so they must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReviewToolMemoryBad,
    testing::Values(BadMemoryCase{"NoEntries", R"({"customColors":[1]})"},
                    BadMemoryCase{"WeightThree", R"({"entries":{"a":{"light":"red","dark":"red","weight":1},
                                                    "b":{"light":"red","dark":"red","weight":3}}})"},
                    BadMemoryCase{"UnknownColour", R"({"entries":{"a":{"light":"teal","dark":"red","weight":1}}})"},
                    BadMemoryCase{"MissingDark", R"({"entries":{"a":{"light":"red","weight":1}}})"},
                    BadMemoryCase{"BadHead", R"({"entries":{"a":{"light":"red","dark":"red","weight":1,"head":"x"}}})"},
                    BadMemoryCase{"ColourTooBig", R"({"entries":{},"customColors":[4294967296]})"},
                    BadMemoryCase{"BadTextStyle",
                                  R"({"entries":{"a":{"light":"red","dark":"red","weight":1,"text":{"vertical":"top"}}}})"}),
    [](const testing::TestParamInfo<BadMemoryCase> &i) { return std::string(i.param.label); });

// A JSON null counts as a missing key, and a key the reader does not know is skipped instead of
// failing the read.
TEST(ReviewToolMemory, NullAndUnknownKeysReadAsAbsent)
{
    const auto r = ReviewToolMemory::fromJson(
        obj(R"({"entries":{"rect":{"light":"red","dark":"ink","weight":0,"look":null,"future":1}},"customColors":null})"));
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->customColors.has_value());
    EXPECT_FALSE(r->entry(Slot::rect).look.has_value());
    EXPECT_EQ(r->entry(Slot::rect).dark, MarkColor::ink);
}

TEST(MarkPaint, Equality)
{
    EXPECT_EQ((MarkPaint{MarkColor::red, std::nullopt}), (MarkPaint{MarkColor::red, std::nullopt}));
    // The hex takes part in equality: red with an explicit 0xFF0000 is not red with none. Equal
    // values must also hash alike, or hashed containers would miss them.
    EXPECT_NE((MarkPaint{MarkColor::red, 0xFF0000u}), (MarkPaint{MarkColor::red, std::nullopt}));
    EXPECT_EQ(qHash(MarkPaint{MarkColor::red, 5u}), qHash(MarkPaint{MarkColor::red, 5u}));
}
