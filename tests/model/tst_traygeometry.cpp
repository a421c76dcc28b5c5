/*
 * Checks how a tray is resized, minimised and docked, and how the pointer enters the zone at the
 * top of the screen. Resize cases turn a start size and a drag into either a new size or the
 * minimised state. Docking cases lay eight zones out in a frame and pick the one nearest to a
 * point. The entry cases compare two successive pointer positions, so the result depends on where
 * the pointer came from as well as where it is. Coordinates are y-down throughout.
 */
#include "model/traygeometry.h"

#include <gtest/gtest.h>

using Outcome = TrayResize::Outcome;

struct ResizeCase
{
    const char *name;
    bool fromMinimised;
    bool readily;
    double start;
    double drag;
    Outcome expected;
};

void PrintTo(const ResizeCase &c, std::ostream *os) { *os << c.name; }

class SideResize : public testing::TestWithParam<ResizeCase>
{};

TEST_P(SideResize, Outcome)
{
    const ResizeCase &c = GetParam();
    EXPECT_EQ(TrayResize::sideWidth.outcome(c.fromMinimised, c.readily, c.start, c.drag), c.expected);
    // The overload without the readily argument must behave as if it were false.
    if (!c.readily) {
        EXPECT_EQ(TrayResize::sideWidth.outcome(c.fromMinimised, c.start, c.drag), c.expected);
    }
}

// Sizes are held between 150 and 288. Normally the tray minimises once the raw size falls to 110,
// so 200 − 90 minimises while 200 − 89 = 111 goes back to 150. With readily set, 126 is already
// enough. From the minimised state nothing happens below a drag of 40; from there the size is 110
// plus the drag, so 40 gives 150 and 100 gives 210.
INSTANTIATE_TEST_SUITE_P(
    All, SideResize,
    testing::Values(ResizeCase{"Shrink20", false, false, 200, -20, Outcome::ofSize(180)},
                    ResizeCase{"Drag90Minimises", false, false, 200, -90, Outcome::minimised()},
                    ResizeCase{"Drag89ClampsToMin", false, false, 200, -89, Outcome::ofSize(150)},
                    ResizeCase{"ReadilyAt126Minimises", false, true, 200, -74, Outcome::minimised()},
                    ResizeCase{"ReadilyAt127Stays", false, true, 200, -73, Outcome::ofSize(150)},
                    ResizeCase{"NotReadilyAt126Stays", false, false, 200, -74, Outcome::ofSize(150)},
                    ResizeCase{"FromMinimised39Stays", true, false, 0, 39, Outcome::minimised()},
                    ResizeCase{"FromMinimised40Restores", true, false, 0, 40, Outcome::ofSize(150)},
                    ResizeCase{"FromMinimised100", true, false, 0, 100, Outcome::ofSize(210)},
                    ResizeCase{"FromMinimised300Clamps", true, false, 0, 300, Outcome::ofSize(288)},
                    ResizeCase{"StartOutsideLimitsIsClamped", false, false, 400, 0, Outcome::ofSize(288)}),
    [](const testing::TestParamInfo<ResizeCase> &info) { return std::string(info.param.name); });

TEST(TrayResize, PresetsClampAndRubberBand)
{
    EXPECT_EQ(TrayResize::bottomHeight, (TrayResize{120, 176, 40}));
    EXPECT_EQ(TrayResize::bottomHeight.clamp(10), 120);
    EXPECT_EQ(TrayResize::bottomHeight.clamp(500), 176);
    // The raw size is 30 below the minimum of 150, and a third of that, 10, is the shrink. The
    // second value is the raw size, 150 − 30 = 120, not held to the limits.
    EXPECT_EQ(TrayResize::sideWidth.rubberBand(false, 150, -30), (TrayResize::RubberBand{10, 120}));
    // The overshoot is 90, but only 40 of it counts before the division by 3.
    EXPECT_DOUBLE_EQ(TrayResize::sideWidth.rubberBand(false, 150, -90).shrink, 40.0 / 3);
    EXPECT_EQ(TrayResize::sideWidth.rubberBand(false, 200, 10), (TrayResize::RubberBand{0, 210}));
    EXPECT_EQ(TrayResize::sideWidth.rubberBand(true, 0, 25), (TrayResize::RubberBand{0, 25}));
}

TEST(DockTarget, RawValuesAndCorners)
{
    // Indexed by enum value below, so the order here must follow the enum's.
    const char *names[] = {"topLeft", "topRight", "bottomLeft", "bottomRight", "left", "right", "bottom", "notch"};
    for (DockTarget::Value v : DockTarget::allCases) {
        const DockTarget t(v);
        EXPECT_EQ(t.rawValue(), QString::fromLatin1(names[v]));
        EXPECT_EQ(DockTarget::fromRawValue(t.rawValue()), t);
        // The corners come first in the enum, so one comparison covers them.
        EXPECT_EQ(t.isCorner(), v <= DockTarget::bottomRight);
    }
    EXPECT_FALSE(DockTarget::fromRawValue(u"TopLeft"));
}

// The visible frame of a 1440 × 900 screen below a 25-point top bar, in y-down coordinates.
const Rect kFrame(0, 25, 1440, 875);

TEST(DockTarget, ZonesOnALaptopScreen)
{
    // The margin of 12 leaves x 12 to 1428 and y 37 to 888. Taking two corners and two gaps from
    // each side gives 851 − 2 × (110 + 12) = 607 for the side zones' height and 1416 − 2 × (160 +
    // 12) = 1072 for the bottom zone's width.
    const auto z = DockTarget::zones(kFrame, 12, 0.0);
    // W 1416, H 851, cw 160, ch 110, sh 607, m 1072.
    EXPECT_EQ(z[DockTarget::topLeft], Rect(12, 37, 160, 110));
    EXPECT_EQ(z[DockTarget::topRight], Rect(1268, 37, 160, 110));
    EXPECT_EQ(z[DockTarget::bottomLeft], Rect(12, 778, 160, 110));
    EXPECT_EQ(z[DockTarget::bottomRight], Rect(1268, 778, 160, 110));
    EXPECT_EQ(z[DockTarget::left], Rect(12, 159, 160, 607));
    EXPECT_EQ(z[DockTarget::right], Rect(1268, 159, 160, 607));
    EXPECT_EQ(z[DockTarget::bottom], Rect(184, 832, 1072, 56));
    // From the screen's top edge down to 40 points below the visible top.
    EXPECT_EQ(z[DockTarget::notch], Rect(620, 0, 200, 77));

    // Without the screen's top the notch zone starts at the visible top.
    EXPECT_EQ(DockTarget::zones(kFrame, 12, std::nullopt)[DockTarget::notch], Rect(620, 37, 200, 40));
    // A top below the visible top does not push the zone down.
    EXPECT_EQ(DockTarget::zones(kFrame, 12, 100.0)[DockTarget::notch], Rect(620, 37, 200, 40));
}

struct NearestCase
{
    const char *name;
    Point point;
    DockTarget::Value expected;
};

void PrintTo(const NearestCase &c, std::ostream *os) { *os << c.name; }

class DockNearest : public testing::TestWithParam<NearestCase>
{};

TEST_P(DockNearest, PicksTheClosestZone)
{
    // The point goes through the same frame, margin and screen top as the full zone check above,
    // so those rectangles apply here.
    EXPECT_EQ(DockTarget::nearest(GetParam().point, kFrame, 12, 0.0), GetParam().expected);
}

// On a tie the target that comes earlier in the enum wins, here bottomLeft before left. Points
// need not lie inside a zone: BelowTheNotch is 300 − 77 = 223 from the notch zone but 532 from the
// bottom one.
INSTANTIATE_TEST_SUITE_P(
    All, DockNearest,
    testing::Values(
        // bottomLeft spans y 778…888 and left y 159…766: 772 is 6 from both.
        NearestCase{"TieBetweenLeftAndBottomLeft", {50, 772}, DockTarget::bottomLeft},
        NearestCase{"InsideLeft", {50, 400}, DockTarget::left},
        NearestCase{"TopCentre", {720, 10}, DockTarget::notch},
        NearestCase{"BelowTheNotch", {720, 300}, DockTarget::notch},
        NearestCase{"NearTheBottom", {720, 820}, DockTarget::bottom},
        NearestCase{"FarOutsideTopRight", {5000, -300}, DockTarget::topRight},
        NearestCase{"BottomRightCorner", {1430, 899}, DockTarget::bottomRight}),
    [](const testing::TestParamInfo<NearestCase> &info) { return std::string(info.param.name); });

TEST(DockTarget, SmallFrameHasEmptyMiddleZonesButStillANearestTarget)
{
    const Rect small(0, 0, 50, 200); // 2 × (cw + 12) exceeds the inset width 26
    const auto z = DockTarget::zones(small, 12, std::nullopt);
    // The width left between the corners would be negative and is held at 0.
    EXPECT_EQ(z[DockTarget::bottom].size.width, 0);
    EXPECT_EQ(z[DockTarget::notch].size.width, 0);
    // A zone without width still has a position, so it can be the nearest.
    EXPECT_EQ(DockTarget::nearest({25, 190}, small, 12, std::nullopt), DockTarget::bottom);
}

TEST(NotchZone, WithANotch)
{
    const NotchZone zone(Size{200, 32}, 1512, 24);
    // The zone is centred: (1512 − 200) / 2 = 656.
    EXPECT_EQ(zone.rect, Rect(656, 0, 200, 32));
    EXPECT_EQ(zone.barBottom, 32);
    // With a notch the dot sits beside it, 9 to the right of its edge at 856.
    EXPECT_EQ(zone.dot, (Point{865, 12}));
    EXPECT_TRUE(zone.hasNotch);

    EXPECT_EQ(zone.entry({700, 40}, {700, 10}), NotchZone::Entry::open);
    // Coming in sideways along the bar may just be the pointer passing through, so this waits,
    // whereas coming up from below opens at once.
    EXPECT_EQ(zone.entry({600, 10}, {700, 10}), NotchZone::Entry::openAfterPause);
    EXPECT_EQ(zone.entry({700, 10}, {701, 10}), NotchZone::Entry::none);
    EXPECT_EQ(zone.entry({700, 40}, {700, 35}), NotchZone::Entry::none); // still below
    EXPECT_EQ(zone.entry({700, 31}, {700, 10}), NotchZone::Entry::none); // already inside
    // y 32 already counts as below the bar, matching the open bottom edge checked underneath.
    EXPECT_EQ(zone.entry({700, 32}, {700, 31}), NotchZone::Entry::open); // from the bar's bottom
    // Edges: left and top inside, right and bottom outside.
    EXPECT_TRUE(zone.contains({656, 0}));
    EXPECT_FALSE(zone.contains({856, 10}));
    EXPECT_FALSE(zone.contains({700, 32}));
}

TEST(NotchZone, WithoutANotch)
{
    // No size, zero width and zero height all mean there is no notch. The zone then keeps a width
    // of 200, takes the bar height of 24, and the dot moves to the screen's middle, 1512 / 2 =
    // 756.
    for (const std::optional<Size> &notch : {std::optional<Size>(), std::optional<Size>(Size{0, 32}),
                                             std::optional<Size>(Size{200, 0})}) {
        const NotchZone zone(notch, 1512, 24);
        EXPECT_EQ(zone.rect, Rect(656, 0, 200, 24));
        EXPECT_EQ(zone.barBottom, 24);
        EXPECT_EQ(zone.dot, (Point{756, 12}));
        EXPECT_FALSE(zone.hasNotch);
    }
    EXPECT_EQ(NotchZone::pause, std::chrono::milliseconds(150));
}
