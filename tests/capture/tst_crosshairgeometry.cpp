/*
 * Compares the crosshair's arms, the plus mark, the selection outline and the gap cut around the
 * pointer with exact rectangles, then checks how a colour is judged light and how a pixel is read
 * from a frozen screen. The outline and the colour limit are driven by tables whose rows carry a
 * name for the test output. Rectangle lists are compared in order, so a change in drawing order
 * fails as well as a change in size.
 */
#include "capture/crosshairgeometry.h"
#include "capture/frozenscreen.h"

#include "printers.h"

#include <gtest/gtest.h>

#include <string>

using namespace CrosshairGeometry;

TEST(CrosshairGeometry, ArmsAroundThePointer)
{
    const ArmPaths all = armPaths(Arms::all, 100, 100, 1);
    EXPECT_EQ(all.centre, Rect(100, 100, 1, 1));
    // The order is right, down, left, up. Six units stay clear on both sides of the centre pixel:
    // the right arm starts at 100 + 1 + 6 = 107, and the left one spans 83 to 94, which is 100 -
    // 6.
    const QList<Rect> arms{{107, 100, 11, 1}, {100, 107, 1, 11}, {83, 100, 11, 1}, {100, 83, 1, 11}};
    EXPECT_EQ(all.arms, arms);
    EXPECT_EQ(armPaths(Arms::left | Arms::up, 100, 100, 1).arms,
              (QList<Rect>{{83, 100, 11, 1}, {100, 83, 1, 11}}));
}

TEST(CrosshairGeometry, ArmsTowardPointOnward)
{
    // Raw values pin the bits. Opposite diagonals share none (10 and 5), a level target keeps
    // three (14 is both bits of 10 and one of 5), and a target on the pointer itself keeps all
    // four.
    EXPECT_EQ(armsToward({10, 10}, {20, 10}).rawValue, 14);
    EXPECT_EQ(armsToward({10, 10}, {20, 20}).rawValue, 10);
    EXPECT_EQ(armsToward({10, 10}, {0, 0}).rawValue, 5);
    EXPECT_EQ(armsToward({10, 10}, {10, 10}), Arms::all);
}

TEST(CrosshairGeometry, PlusMark)
{
    // Each bar is 15 long and centred on the pointer's pixel: 43 to 58 leaves 7 on either side of
    // the pixel at 50.
    const auto m = plusMark(50, 60, 1);
    EXPECT_EQ(m[0], Rect(43, 60, 15, 1));
    EXPECT_EQ(m[1], Rect(50, 53, 1, 15));
}

// One outline to compute, with the bars expected for it. Both lists run top, left, right, bottom,
// and a bar cut at the pointer puts its two pieces in its own place.
struct OutlineCase
{
    const char *name;
    CrosshairStyleKind style;
    std::optional<Point> pointer;
    // The bounds the outline has to stay within; without a value the selection is used as it is.
    std::optional<Rect> clip;
    Rect selection;
    // Thickness of the thin lines. The handle style's bands follow the unit instead: they stay 2
    // and 1 thick with a pixel of 0.5.
    double pixel;
    double unit;
    QList<Rect> lines;
    QList<Rect> underLines;
};

// Names the case in failure messages, where GoogleTest would otherwise dump the struct's bytes.
void PrintTo(const OutlineCase &c, std::ostream *os) { *os << c.name; }

class Outline : public testing::TestWithParam<OutlineCase>
{};

TEST_P(Outline, LinesAndUnderLines)
{
    const auto &c = GetParam();
    const Segments s = segments(c.style, c.pointer, c.clip, c.selection, c.pixel, c.unit);
    EXPECT_EQ(s.lines, c.lines);
    EXPECT_EQ(s.underLines, c.underLines);
}

constexpr Rect kSel{100, 100, 50, 40};

// White and handle draw their lines outside the selection and the under-lines inside; cross does
// the reverse. Grey's under-lines are its lines grown by one pixel on every side, after the cut:
// the piece from 100 to 114 gets a halo from 99 to 115, so the halo's gap is 10 wide where the
// line's is 12. Bars meet at the corners without overlapping, except in the halo. A selection one
// pixel high leaves no room below the top bar inside it, so the other three are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, Outline,
    testing::Values(
        OutlineCase{"whiteHalfPixel", CrosshairStyleKind::white, std::nullopt, std::nullopt, kSel, 0.5, 1,
                    {{99.5, 99.5, 51, 0.5}, {99.5, 100, 0.5, 40.5}, {150, 100, 0.5, 40.5}, {100, 140, 50, 0.5}},
                    {{100, 100, 50, 0.5}, {100, 100.5, 0.5, 39.5}, {149.5, 100.5, 0.5, 39.5},
                     {100.5, 139.5, 49, 0.5}}},
        OutlineCase{"whiteCutAtPointer", CrosshairStyleKind::white, Point{120, 100.2}, std::nullopt, kSel, 1, 1,
                    {{99, 99, 15, 1}, {126, 99, 25, 1}, {99, 100, 1, 41}, {150, 100, 1, 41}, {100, 140, 50, 1}},
                    // The under-line's gap is one pixel wider.
                    {{100, 100, 13, 1}, {127, 100, 23, 1}, {100, 101, 1, 39}, {149, 101, 1, 39},
                     {101, 139, 48, 1}}},
        OutlineCase{"greyWithHalo", CrosshairStyleKind::grey, std::nullopt, std::nullopt, kSel, 1, 1,
                    {{100, 100, 51, 1}, {100, 101, 1, 40}, {150, 101, 1, 40}, {101, 140, 50, 1}},
                    {{99, 99, 53, 3}, {99, 100, 3, 42}, {149, 100, 3, 42}, {100, 139, 52, 3}}},
        OutlineCase{"greyHaloGapOnePixelShorter", CrosshairStyleKind::grey, Point{120, 100}, std::nullopt,
                    {100, 100, 50, 40}, 1, 1,
                    {{100, 100, 14, 1}, {126, 100, 25, 1}, {100, 101, 1, 40}, {150, 101, 1, 40},
                     {101, 140, 50, 1}},
                    {{99, 99, 16, 3}, {125, 99, 27, 3}, {99, 100, 3, 42}, {149, 100, 3, 42}, {100, 139, 52, 3}}},
        OutlineCase{"handleBands", CrosshairStyleKind::handle, std::nullopt, std::nullopt, kSel, 0.5, 1,
                    {{98, 98, 54, 2}, {98, 100, 2, 42}, {150, 100, 2, 42}, {100, 140, 50, 2}},
                    {{100, 100, 50, 1}, {100, 101, 1, 39}, {149, 101, 1, 39}, {101, 139, 48, 1}}},
        OutlineCase{"handleCutNearDistance", CrosshairStyleKind::handle, Point{125, 101}, std::nullopt, kSel, 1,
                    1,
                    // near = max(2u, p) + p = 3: the top band (y 98) is 3 away.
                    {{98, 98, 21, 2}, {131, 98, 21, 2}, {98, 100, 2, 42}, {150, 100, 2, 42}, {100, 140, 50, 2}},
                    {{100, 100, 19, 1}, {131, 100, 19, 1}, {100, 101, 1, 39}, {149, 101, 1, 39},
                     {101, 139, 48, 1}}},
        OutlineCase{"crossNeverCuts", CrosshairStyleKind::cross, Point{120, 100}, std::nullopt, kSel, 1, 1,
                    {{100, 100, 50, 1}, {100, 101, 1, 39}, {149, 101, 1, 39}, {101, 139, 48, 1}},
                    {{99, 99, 52, 1}, {99, 100, 1, 41}, {150, 100, 1, 41}, {100, 140, 50, 1}}},
        OutlineCase{"crossDropsEmptyBars", CrosshairStyleKind::cross, std::nullopt, std::nullopt,
                    {10, 10, 2, 1}, 1, 1, {{10, 10, 2, 1}},
                    {{9, 9, 4, 1}, {9, 10, 1, 2}, {12, 10, 1, 2}, {10, 11, 2, 1}}},
        OutlineCase{"fullPanelPulledIn", CrosshairStyleKind::white, std::nullopt, Rect{0, 0, 100, 80},
                    {0, 0, 100, 80}, 1, 1,
                    // Pulled in to (1, 1, 98, 78): the outer band ends inside the panel.
                    {{0, 0, 100, 1}, {0, 1, 1, 79}, {99, 1, 1, 79}, {1, 79, 98, 1}},
                    {{1, 1, 98, 1}, {1, 2, 1, 77}, {98, 2, 1, 77}, {2, 78, 96, 1}}},
        OutlineCase{"againstLeftEdgeNoWiderThanMargin", CrosshairStyleKind::grey, std::nullopt,
                    Rect{0, 0, 100, 80}, {0, 10, 2, 20}, 1, 1, {}, {}}),
    [](const testing::TestParamInfo<OutlineCase> &i) { return std::string(i.param.name); });

TEST(CrosshairGeometry, CutDropsEmptyRectsAndKeepsOrder)
{
    // The first rectangle has no width and must vanish even when there is no pointer to cut at.
    const QList<Rect> in{{0, 0, 0, 5}, {0, 0, 100, 1}, {50, -50, 1, 100}};
    EXPECT_EQ(cutAtPointer(in, std::nullopt, 1, false, 6, 1), (QList<Rect>{{0, 0, 100, 1}, {50, -50, 1, 100}}));
    // The vertical bar is cut around the pointer's y; the pointer beside the
    // end of the horizontal bar leaves one piece.
    EXPECT_EQ(cutAtPointer(in, Point{50, 0}, 1, false, 6, 1),
              (QList<Rect>{{0, 0, 44, 1}, {56, 0, 44, 1}, {50, -50, 1, 44}, {50, 6, 1, 44}}));
    // The gap runs from -9 to 3, so only its right end reaches the bar, and 97 of the 100 units
    // remain.
    EXPECT_EQ(cutAtPointer({{0, 0, 100, 1}}, Point{-3, 0}, 1, false, 6, 1), (QList<Rect>{{3, 0, 97, 1}}));
}

struct LightCase
{
    const char *name;
    double r, g, b;
    bool light;
};

void PrintTo(const LightCase &c, std::ostream *os) { *os << c.name; }

class ContrastLight : public testing::TestWithParam<LightCase>
{};

TEST_P(ContrastLight, ByRelativeLuminance)
{
    const auto &c = GetParam();
    EXPECT_EQ(ContrastDot::isLight(c.r, c.g, c.b), c.light);
}

// By the sRGB formula grey50 has a luminance of about 0.21 and grey45 about 0.17, so the two rows
// hold the limit between them. Green weighs far more than blue, which puts the pure colours on
// opposite sides. The value 0.04 falls in the formula's linear part near black.
INSTANTIATE_TEST_SUITE_P(Cases, ContrastLight,
                         testing::Values(LightCase{"white", 1, 1, 1, true}, LightCase{"black", 0, 0, 0, false},
                                         LightCase{"grey50", 0.5, 0.5, 0.5, true},
                                         LightCase{"grey45", 0.45, 0.45, 0.45, false},
                                         LightCase{"pureGreen", 0, 1, 0, true},
                                         LightCase{"pureBlue", 0, 0, 1, false},
                                         LightCase{"darkLinearSegment", 0.04, 0.04, 0.04, false}),
                         [](const testing::TestParamInfo<LightCase> &i) { return std::string(i.param.name); });

TEST(ContrastDot, SamplesOnePixelInsideTheImage)
{
    QImage img(4, 3, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    img.setPixel(3, 2, qRgb(255, 128, 0));
    // For this format setPixel stores the value as given, so it is premultiplied first: white at
    // alpha 128 becomes 128 in each channel.
    img.setPixel(0, 0, qPremultiply(qRgba(255, 255, 255, 128)));
    const FrozenScreen screen{img, 2, {}};
    // Coordinates count image pixels from zero, so (3, 2) is the last pixel of the 4 by 3 image.
    const auto px = ContrastDot::sample(screen, 3, 2);
    ASSERT_TRUE(px);
    EXPECT_EQ(*px, (ContrastDot::Rgb{1, 128 / 255.0, 0}));
    // Half-transparent white reads premultiplied.
    EXPECT_NEAR(ContrastDot::sample(screen, 0, 0)->red, 128 / 255.0, 1.0 / 255);
    // One step past the right edge, past the bottom and before the left edge each give no value
    // instead of the nearest pixel.
    EXPECT_FALSE(ContrastDot::sample(screen, 4, 0));
    EXPECT_FALSE(ContrastDot::sample(screen, 0, 3));
    EXPECT_FALSE(ContrastDot::sample(screen, -1, 0));
    // A screen without an image has no pixel to read, not even at the origin.
    EXPECT_FALSE(ContrastDot::sample(FrozenScreen{}, 0, 0));
}
