/*
 * Checks the values that give marks their look: colour texts, hex parsing, palette tables, raw
 * values, titles and style equality. Two parameterised suites push a table of rows through one
 * assertion each, so a new case there is just a new row; the other tests call the enum-like types
 * directly. No state is shared between tests, so their order does not matter. Several expectations
 * depend on position, such as a list slot, an index or the winner of a tie, so reordering a
 * palette can break them even when no colour value changes.
 */
#include "model/marklook.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

struct FormatCase
{
    quint32 rgb;
    ColorFormat format;
    const char *text;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the same namespace
// as FormatCase. A failing row then shows its colour and format instead of a dump of bytes.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << MarkColor::hexString(c.rgb).toStdString() << ' ' << c.format.rawValue().toStdString();
}

class ColorText : public testing::TestWithParam<FormatCase>
{};

TEST_P(ColorText, FormatsByFormat)
{
    EXPECT_EQ(GetParam().format.text(GetParam().rgb), QString::fromUtf8(GetParam().text));
}

// E5484D is 229, 72, 77. HSL lightness is (229 + 72) / 510 = 59%, while HSB brightness is 229 /
// 255 = 90%. The hue, 60 * (72 - 77) / 157 = -1.9, wraps round to 358. White and black have equal
// channels and so no real hue: 0 is expected for both hue and saturation.
INSTANTIATE_TEST_SUITE_P(
    Formats, ColorText,
    testing::Values(FormatCase{0xE5484D, ColorFormat::hex, "#E5484D"},
                    FormatCase{0xE5484D, ColorFormat::rgb, "rgb(229, 72, 77)"},
                    FormatCase{0xE5484D, ColorFormat::hsl, "hsl(358, 75%, 59%)"},
                    FormatCase{0xE5484D, ColorFormat::hsb, "hsb(358, 69%, 90%)"},
                    FormatCase{0x3F7FE3, ColorFormat::hsl, "hsl(217, 75%, 57%)"},
                    FormatCase{0x3F7FE3, ColorFormat::hsb, "hsb(217, 72%, 89%)"},
                    FormatCase{0xFFFFFF, ColorFormat::hsl, "hsl(0, 0%, 100%)"},
                    FormatCase{0xFFFFFF, ColorFormat::hsb, "hsb(0, 0%, 100%)"},
                    FormatCase{0x000000, ColorFormat::hsb, "hsb(0, 0%, 0%)"},
                    FormatCase{0x000000, ColorFormat::hsl, "hsl(0, 0%, 0%)"},
                    // Hue 359.76 rounds to 360 and shows as 0.
                    FormatCase{0xFF0001, ColorFormat::hsl, "hsl(0, 100%, 50%)"},
                    // Green and blue maxima take the other two hue branches.
                    FormatCase{0x00FF00, ColorFormat::hsb, "hsb(120, 100%, 100%)"},
                    FormatCase{0x0000FF, ColorFormat::hsl, "hsl(240, 100%, 50%)"},
                    // The top byte is ignored.
                    FormatCase{0xFF123456, ColorFormat::rgb, "rgb(18, 52, 86)"}),
    [](const testing::TestParamInfo<FormatCase> &info) {
        // GoogleTest allows only letters, digits and underscores in these names, so mid(1) drops
        // the '#'. Names must also be unique: FF123456 already gives "123456_rgb", and a second
        // row with the same low 24 bits and format would clash.
        return MarkColor::hexString(info.param.rgb).mid(1).toStdString() + "_"
            + info.param.format.rawValue().toStdString();
    });

struct ParseCase
{
    const char *name;
    const char *text;
    // Empty when the text must be rejected.
    std::optional<quint32> value;
};

void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.name; }

class ParseHex : public testing::TestWithParam<ParseCase>
{};

TEST_P(ParseHex, AcceptsOnlyThreeOrSixDigits)
{
    EXPECT_EQ(MarkColor::parseHex(QString::fromUtf8(GetParam().text)), GetParam().value);
}

// Spaces and tabs around the text are dropped, but a line break is not. Three digits are doubled
// one by one, so abc becomes AABBCC. "+12345" has the right length and a number conversion that
// takes a sign would accept it, hence its own row.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseHex,
    testing::Values(ParseCase{"LeadingSpaceShort", " #abc", 0xAABBCC},
                    ParseCase{"TabsAround", "\t#E5484D\t ", 0xE5484D},
                    ParseCase{"NoHash", "E5484D", 0xE5484D},
                    ParseCase{"LowerCase", "#e5484d", 0xE5484D},
                    ParseCase{"TrailingLineBreak", "#abc\n", std::nullopt},
                    ParseCase{"TwoHashes", "##E5484D", std::nullopt},
                    ParseCase{"FiveDigits", "#E5484", std::nullopt},
                    ParseCase{"NotHex", "#E5484G", std::nullopt},
                    ParseCase{"LoneHash", "#", std::nullopt},
                    ParseCase{"Empty", "", std::nullopt},
                    ParseCase{"SignedDigits", "+12345", std::nullopt},
                    ParseCase{"SpaceInside", "#E5 484D", std::nullopt}),
    [](const testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

TEST(MarkColor, PaletteRowsAndLightSet)
{
    EXPECT_EQ(MarkColor::allCases().size(), 12u);
    EXPECT_EQ(MarkColor(MarkColor::red).rgb(), 0xE5484Du);
    EXPECT_EQ(MarkColor(MarkColor::lavender).rgb(), 0xC7B5F4u);
    // The lists are checked by slot: ink must stay fifth among the strong colours and yellow first
    // among the pastels.
    EXPECT_EQ(MarkColor::strong()[4], MarkColor::ink);
    EXPECT_EQ(MarkColor::pastel()[0], MarkColor::yellow);
    // Each palette colour must be light except the four named here, so a dark colour added to the
    // palette has to be added to strongDark as well.
    for (const MarkColor c : MarkColor::allCases()) {
        const bool strongDark = c == MarkColor::red || c == MarkColor::blue
            || c == MarkColor::violet || c == MarkColor::ink;
        EXPECT_EQ(c.isLight(), !strongDark) << c.rawValue().toStdString();
    }
    // Orange is light by the fixed set, not by its luminance.
    EXPECT_LT(MarkColor::luminance(MarkColor(MarkColor::orange).rgb()), 0.45);
}

TEST(MarkColor, NearestStrongColour)
{
    EXPECT_EQ(MarkColor::nearest(0x000000), MarkColor::ink);
    EXPECT_EQ(MarkColor::nearest(0xFFFFFF), MarkColor::white);
    EXPECT_EQ(MarkColor::nearest(0xF7DC6F), MarkColor::orange); // a pastel is never returned
    // 3603CC lies at the same squared distance from blue and violet: the earlier wins.
    EXPECT_EQ(MarkColor::nearest(0x3603CC), MarkColor::blue);
    // The top byte is ignored.
    EXPECT_EQ(MarkColor::nearest(0xFF000000), MarkColor::ink);
}

TEST(MarkColor, HexStringKeepsLow24Bits)
{
    EXPECT_EQ(MarkColor::hexString(0xFF123456), "#123456");
    // Small values are padded with zeros to six digits.
    EXPECT_EQ(MarkColor::hexString(0x00000A), "#00000A");
}

TEST(MarkColor, Luminance)
{
    EXPECT_DOUBLE_EQ(MarkColor::luminance(0xFFFFFF), 1.0);
    EXPECT_DOUBLE_EQ(MarkColor::luminance(0x000000), 0.0);
    // 10/255 lies under the 0.04045 threshold and is divided by 12.92.
    EXPECT_DOUBLE_EQ(MarkColor::luminance(0x0A0A0A), 10.0 / 255 / 12.92);
}

TEST(MarkLookEnums, RawValuesAreCaseSensitive)
{
    EXPECT_EQ(MarkColor::fromRawValue(u"red"), MarkColor::red);
    EXPECT_FALSE(MarkColor::fromRawValue(u"Red"));
    EXPECT_FALSE(MarkColor::fromRawValue(u""));
    EXPECT_FALSE(HideStyle::fromRawValue(u"smudge"));
    EXPECT_EQ(HideStyle::fromRawValue(u"lineRedact"), HideStyle::lineRedact);
    EXPECT_EQ(MarkTextStyle::Align::fromRawValue(u"centre"), MarkTextStyle::Align::centre);
    EXPECT_FALSE(MarkTextStyle::Align::fromRawValue(u"center"));
    EXPECT_EQ(MarkTextStyle::Outside::fromRawValue(u"bottomRight"), MarkTextStyle::Outside::bottomRight);
    // Weights use whole numbers as raw values; the neighbours just outside the range, 3 and -1,
    // give nothing.
    EXPECT_EQ(MarkWeight::fromRawValue(2), MarkWeight::large);
    EXPECT_FALSE(MarkWeight::fromRawValue(3));
    EXPECT_FALSE(MarkWeight::fromRawValue(-1));
    for (const ArrowHead h : ArrowHead::allCases())
        EXPECT_EQ(ArrowHead::fromRawValue(h.rawValue()), h);
    for (const RulerUnits u : RulerUnits::allCases())
        EXPECT_EQ(RulerUnits::fromRawValue(u.rawValue()), u);
}

TEST(MarkLookEnums, TitlesAndFlags)
{
    EXPECT_EQ(HideStyle(HideStyle::wordRedact).title(), "Redact words");
    EXPECT_EQ(HideStyle(HideStyle::lineRedact).title(), "Line redact");
    EXPECT_EQ(CanvasBackground(CanvasBackground::match).title(), "Match");
    EXPECT_EQ(ColorFormat(ColorFormat::hsb).title(), "HSB");
    EXPECT_EQ(RulerUnits(RulerUnits::both).title(), "Both");
    EXPECT_EQ(RulerUnits(RulerUnits::px).title(), "px");
    int strength = 0, lines = 0;
    for (const HideStyle s : HideStyle::allCases()) {
        // A bool adds 0 or 1, so the sums count the styles with each flag. A new style with either
        // flag changes the expected 3.
        strength += s.hasStrength();
        lines += s.usesTextLines();
    }
    EXPECT_EQ(strength, 3);
    EXPECT_EQ(lines, 3);
    EXPECT_TRUE(HideStyle(HideStyle::frosted).hasStrength());
    EXPECT_TRUE(HideStyle(HideStyle::marker).usesTextLines());
}

TEST(MarkWeight, Tables)
{
    EXPECT_EQ(MarkWeight(MarkWeight::small).strokeWidth(), 2.5);
    EXPECT_EQ(MarkWeight(MarkWeight::large).stepDiameter(), 34);
    EXPECT_EQ(MarkWeight(MarkWeight::medium).fontSize(), 14);
    EXPECT_EQ(MarkWeight(MarkWeight::large).scribbleWidth(), 4);
    EXPECT_EQ(MarkWeight(MarkWeight::medium).minimalLineWidth(), 1.5);
    EXPECT_EQ(MarkWeight(MarkWeight::small).magnifierDiameter(), 96);
    EXPECT_EQ(MarkWeight(MarkWeight::large).rawValue(), 2);
}

TEST(MarkTextStyle, AbsentOutsideDiffersFromPresent)
{
    const MarkTextStyle a{MarkTextStyle::Vertical::middle, MarkTextStyle::Align::centre,
                          MarkWeight::medium, MarkTextStyle::Ink::mark, std::nullopt};
    MarkTextStyle b = a;
    EXPECT_EQ(a, b);
    b.outside = MarkTextStyle::Outside::top;
    EXPECT_NE(a, b);
    // The extra parentheses are needed: braces do not protect commas from the preprocessor, which
    // would split the values into more macro arguments.
    EXPECT_NE((MarkText{"a", a}), (MarkText{"a", b}));
}

TEST(MarkLookEnums, Hashable)
{
    QHash<MarkColor, int> seen;
    for (const MarkColor c : MarkColor::allCases())
        seen.insert(c, c.index());
    // Twelve entries mean that no two colours compare equal. A missing key would give 0 from
    // value(), so the 8 below also proves that sky is found by hash.
    EXPECT_EQ(seen.size(), 12);
    EXPECT_EQ(seen.value(MarkColor::sky), 8);
}

} // namespace
