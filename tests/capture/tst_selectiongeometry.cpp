/*
 * Checks the geometry of a screen selection: which sides a pointer grabs, how dragging, resizing
 * and moving change the rectangle, where a remembered area lands when the displays have changed,
 * and how a fixed width-to-height ratio is held. Each parameterized suite pairs a case struct with
 * a table of inputs and expected values, which its test body compares; in the ratio suite the
 * table itself makes the calls. Coordinates are points with y growing downwards, and a Rect is
 * written as x, y, width, height.
 */
#include "capture/selectiongeometry.h"

#include "printers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr SelectionEdges L = SelectionEdges::left;
constexpr SelectionEdges R = SelectionEdges::right;
constexpr SelectionEdges T = SelectionEdges::top;
constexpr SelectionEdges B = SelectionEdges::bottom;

// Turns the optional into text, so that no hit and a set of sides go through the same EXPECT_EQ,
// and a failure prints either "none" or the raw number.
std::string edgeName(std::optional<SelectionEdges> e)
{
    if (!e)
        return "none";
    return std::to_string(e->rawValue);
}

} // namespace

struct HitCase
{
    const char *name;
    Point point;
    Rect rect;
    std::optional<SelectionEdges> expected;
};

// GoogleTest finds this overload through the argument's type and prints the case by name; without
// it a failure would show the struct's raw bytes.
void PrintTo(const HitCase &c, std::ostream *os) { *os << c.name; }

class SelectionHit : public testing::TestWithParam<HitCase>
{};

TEST_P(SelectionHit, GrabsTheNearEdges)
{
    const auto &c = GetParam();
    EXPECT_EQ(edgeName(SelectionEdges::hit(c.point, c.rect)), edgeName(c.expected));
}

// The usual rect covers x 100 to 150 and y 200 to 250, and hits reach 7 points outside it. That
// grown range is half-open: x 156 still grabs the right side and 157 nothing, while y 193, exactly
// 7 above, grabs the top. A point inside but near no side grabs all of them, which means a move.
// In a rect 10 wide, x 105 is 5 from both sides and left wins; in one 10 high, top wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionHit,
    testing::Values(HitCase{"topLeftCorner", {103, 205}, {100, 200, 50, 50}, L | T},
                    HitCase{"insideMoves", {125, 225}, {100, 200, 50, 50}, SelectionEdges::all},
                    HitCase{"farOutside", {160, 225}, {100, 200, 50, 50}, std::nullopt},
                    HitCase{"grownRectIsHalfOpen", {157, 225}, {100, 200, 50, 50}, std::nullopt},
                    HitCase{"rightEdge", {156, 225}, {100, 200, 50, 50}, R},
                    HitCase{"bottomRightOutside", {155, 255}, {100, 200, 50, 50}, R | B},
                    HitCase{"topEdgeAbove", {125, 193}, {100, 200, 50, 50}, T},
                    HitCase{"narrowRectPrefersLeft", {105, 225}, {100, 200, 10, 50}, L},
                    HitCase{"shortRectPrefersTop", {125, 205}, {100, 200, 50, 10}, T}),
    [](const testing::TestParamInfo<HitCase> &i) { return std::string(i.param.name); });

struct DragCase
{
    const char *name;
    SelectionEdges edges;
    Rect rect;
    // Added to the grabbed sides only; the part along an axis with no grabbed side has no effect.
    Point offset;
    Rect expected;
};

void PrintTo(const DragCase &c, std::ostream *os) { *os << c.name; }

class SelectionDrag : public testing::TestWithParam<DragCase>
{};

TEST_P(SelectionDrag, MovesGrabbedSides)
{
    const auto &c = GetParam();
    EXPECT_EQ(SelectionEdges::drag(c.edges, c.rect, c.offset), c.expected);
}

// A side dragged past its opposite turns the rect over instead of giving a negative size. With
// left at 100 and right at 150, an offset of 80 puts left at 180, so the result runs from 150 to
// 180. In the same way top 0 plus 15 passes bottom 10 and leaves y 10, height 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionDrag,
    testing::Values(DragCase{"leftPastRightTurnsOver", L, {100, 100, 50, 50}, {80, 0}, {150, 100, 30, 50}},
                    DragCase{"allMoves", SelectionEdges::all, {100, 100, 50, 50}, {-10, 5}, {90, 105, 50, 50}},
                    DragCase{"cornerResizes", R | B, {100, 100, 50, 50}, {10, -20}, {100, 100, 60, 30}},
                    DragCase{"topPastBottom", T, {0, 0, 10, 10}, {0, 15}, {0, 10, 10, 5}},
                    DragCase{"onlyGrabbedAxis", L, {0, 0, 10, 10}, {2, 100}, {2, 0, 8, 10}}),
    [](const testing::TestParamInfo<DragCase> &i) { return std::string(i.param.name); });

TEST(SelectionEdges, HandlePointsInOrder)
{
    // Handles run row by row from the top left, and the centre is left out. Here x takes 10, 60
    // and 110, and y takes 20, 45 and 70.
    const auto pts = SelectionEdges::handlePoints({10, 20, 100, 50});
    const std::array<Point, 8> expected{Point{10, 20}, Point{60, 20}, Point{110, 20}, Point{10, 45},
                                        Point{110, 45}, Point{10, 70}, Point{60, 70}, Point{110, 70}};
    EXPECT_EQ(pts, expected);
}

TEST(SelectionCorner, PointsTabOrderOppositesAndEdges)
{
    const Rect r{10, 20, 30, 40};
    // Clockwise on screen from the bottom right; this is the order of allSelectionCorners, and the
    // index sums below depend on it.
    const std::array<Point, 4> points{Point{40, 60}, Point{10, 60}, Point{10, 20}, Point{40, 20}};
    // Raw values of two joined sides each: bottom right 10, bottom left 9, top left 5, top right
    // 6.
    const std::array<int, 4> edges{10, 9, 5, 6};
    for (size_t i = 0; i < 4; ++i) {
        const SelectionCorner c = allSelectionCorners[i];
        EXPECT_EQ(cornerPoint(c, r), points[i]);
        EXPECT_EQ(cornerEdges(c).rawValue, edges[i]);
        // The modulo makes the last corner, top right, lead back to the first.
        EXPECT_EQ(nextCorner(c), allSelectionCorners[(i + 1) % 4]);
        EXPECT_EQ(oppositeCorner(oppositeCorner(c)), c);
        // Two steps round a ring of four corners is the diagonal one.
        EXPECT_EQ(cornerPoint(oppositeCorner(c), r), points[(i + 2) % 4]);
    }
}

struct ResizeCase
{
    const char *name;
    SelectionCorner corner;
    Rect rect;
    Point offset;
    // Smallest width and height the resize may leave, except where the bounds allow less.
    double minimum;
    Rect bounds;
    Rect expected;
};

void PrintTo(const ResizeCase &c, std::ostream *os) { *os << c.name; }

class CornerResize : public testing::TestWithParam<ResizeCase>
{};

TEST_P(CornerResize, MovesTheCornersSidesWithinBounds)
{
    const auto &c = GetParam();
    EXPECT_EQ(resizeFromCorner(c.corner, c.rect, c.offset, c.minimum, c.bounds), c.expected);
}

// Of the cases that use it, only boundsStopRight reaches its sides.
constexpr Rect kRoomy{0, 0, 1000, 1000};

// The corner opposite the dragged one stays put. Top left dragged by 80 would pass the fixed 150,
// so it stops at 149 to keep the minimum of 1. Right 950 plus 200 stops at the bound 1000, giving
// width 100. In the last case a minimum of 30 would need left at -25 and bottom at 1020, both out
// of bounds, so the size stays 5 by 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, CornerResize,
    testing::Values(
        ResizeCase{"keepsMinimumWidth", SelectionCorner::bottomRight, {100, 100, 50, 50}, {-100, 0}, 0.5, kRoomy,
                   {100, 100, 0.5, 50}},
        ResizeCase{"growsBottomRight", SelectionCorner::bottomRight, {100, 100, 50, 50}, {10, 5}, 1, kRoomy,
                   {100, 100, 60, 55}},
        ResizeCase{"topLeftMovesOrigin", SelectionCorner::topLeft, {100, 100, 50, 50}, {-10, -20}, 1, kRoomy,
                   {90, 80, 60, 70}},
        ResizeCase{"topLeftKeepsMinimum", SelectionCorner::topLeft, {100, 100, 50, 50}, {80, 80}, 1, kRoomy,
                   {149, 149, 1, 1}},
        ResizeCase{"boundsStopRight", SelectionCorner::topRight, {900, 100, 50, 50}, {200, -500}, 1, kRoomy,
                   {900, 0, 100, 150}},
        ResizeCase{"boundsWinOverMinimum", SelectionCorner::bottomLeft, {0, 990, 5, 10}, {0, -20}, 30,
                   {0, 0, 1000, 1000}, {0, 990, 5, 10}}),
    [](const testing::TestParamInfo<ResizeCase> &i) { return std::string(i.param.name); });

struct MoveCase
{
    const char *name;
    Rect rect;
    Point offset;
    Rect bounds;
    Rect expected;
};

void PrintTo(const MoveCase &c, std::ostream *os) { *os << c.name; }

class MoveWithin : public testing::TestWithParam<MoveCase>
{};

TEST_P(MoveWithin, StopsAtTheBounds)
{
    const auto &c = GetParam();
    EXPECT_EQ(moveSelection(c.rect, c.offset, c.bounds), c.expected);
}

// The size never changes, only the origin. A rect 100 wide moved by 750 in bounds 800 wide stops
// at 700. One 900 wide cannot fit: the right limit, 800 - 900 = -100, wins over the left limit 0,
// so its right side stays flush.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveWithin,
    testing::Values(MoveCase{"leftStop", {0, 0, 100, 100}, {-20, 0}, {0, 0, 800, 600}, {0, 0, 100, 100}},
                    MoveCase{"rightStop", {0, 0, 100, 100}, {750, 0}, {0, 0, 800, 600}, {700, 0, 100, 100}},
                    MoveCase{"free", {10, 10, 100, 100}, {5, 7}, {0, 0, 800, 600}, {15, 17, 100, 100}},
                    MoveCase{"widerThanBoundsEndsRight", {0, 0, 900, 100}, {0, 0}, {0, 0, 800, 600},
                             {-100, 0, 900, 100}}),
    [](const testing::TestParamInfo<MoveCase> &i) { return std::string(i.param.name); });

namespace {

// A null uuid gives a display with no uuid at all, which displayWithoutUuidNeverMatches needs.
DisplayInfo display(std::uint32_t id, const char *uuid, Rect frame, double scale = 1)
{
    return DisplayInfo{id, uuid ? std::optional<QString>(QString::fromLatin1(uuid)) : std::nullopt, frame, scale};
}

} // namespace

struct SameAreaCase
{
    const char *name;
    // The uuid of the display it was taken on, and a rect relative to that display's origin.
    LastArea last;
    QList<DisplayInfo> displays;
    // Cuts off what overhangs the displays instead of moving the area inside.
    bool clip;
    Rect rect;
    std::uint32_t display;
    SameArea::Outcome outcome;
};

void PrintTo(const SameAreaCase &c, std::ostream *os) { *os << c.name; }

class SameAreaResolve : public testing::TestWithParam<SameAreaCase>
{};

TEST_P(SameAreaResolve, PlacesTheLastArea)
{
    const auto &c = GetParam();
    const DisplayInfo fallback = display(9, "FALLBACK", {-800, 0, 800, 600});
    const auto placed = SameArea::resolve(c.last, c.displays, fallback, c.clip);
    EXPECT_EQ(placed.rect, c.rect);
    EXPECT_EQ(placed.display.id, c.display);
    EXPECT_EQ(placed.outcome, c.outcome);
}

// kRight continues kMain at x 1440, kSecond lies below it from y 900, and kFallback ends at x 0 on
// its left.
const DisplayInfo kMain = display(1, "MAIN", {0, 0, 1440, 900});
const DisplayInfo kRight = display(2, "RIGHT", {1440, 0, 1000, 900});
const DisplayInfo kSecond = display(3, "SECOND", {0, 900, 1000, 800});
const DisplayInfo kFallback = display(9, "FALLBACK", {-800, 0, 800, 600});

INSTANTIATE_TEST_SUITE_P(
    Cases, SameAreaResolve,
    testing::Values(
        SameAreaCase{"exactOnItsDisplay", {"SECOND", {10, 20, 300, 200}}, {kMain, kSecond}, false,
                     {10, 920, 300, 200}, 3, SameArea::Outcome::exact},
        SameAreaCase{"displayGoneMovesInsideFallback", {"GONE", {100, 500, 300, 200}}, {kFallback}, false,
                     {-700, 400, 300, 200}, 9, SameArea::Outcome::displayGone},
        SameAreaCase{"displayGoneShrinksToFallback", {"GONE", {0, 0, 2000, 100}}, {kFallback}, false,
                     {-800, 0, 800, 100}, 9, SameArea::Outcome::displayGone},
        SameAreaCase{"overhangMovesInside", {"MAIN", {1240, 100, 220, 100}}, {kMain}, false,
                     {1220, 100, 220, 100}, 1, SameArea::Outcome::movedInside},
        SameAreaCase{"overhangClipped", {"MAIN", {1240, 100, 220, 100}}, {kMain}, true, {1240, 100, 200, 100}, 1,
                     SameArea::Outcome::clipped},
        SameAreaCase{"overhangOnNeighbourIsExact", {"MAIN", {1240, 100, 220, 100}}, {kMain, kRight}, true,
                     {1240, 100, 220, 100}, 1, SameArea::Outcome::exact},
        SameAreaCase{"clipLeavingLessThanAPointMovesInside", {"MAIN", {1439.5, 100, 220, 100}}, {kMain}, true,
                     {1220, 100, 220, 100}, 1, SameArea::Outcome::movedInside},
        SameAreaCase{"displayWithoutUuidNeverMatches", {"", {0, 0, 10, 10}},
                     {display(1, nullptr, {0, 0, 100, 100})}, false, {-800, 0, 10, 10}, 9,
                     SameArea::Outcome::displayGone}),
    [](const testing::TestParamInfo<SameAreaCase> &i) { return std::string(i.param.name); });

TEST(SameArea, FitsCountsEveryDisplayAndAllowsASliver)
{
    // Each display covers 40 of the 80 points, so neither alone would do.
    EXPECT_TRUE(SameArea::fitsDisplays({1400, 0, 80, 10}, {kMain, kRight}));
    EXPECT_FALSE(SameArea::fitsDisplays({1400, 0, 80, 10}, {kMain}));
    EXPECT_TRUE(SameArea::fitsDisplays({0, 0, 100.001, 10}, {display(1, "A", {0, 0, 100, 100})}));
    // Mirrored displays are each counted.
    const DisplayInfo a = display(1, "A", {0, 0, 100, 100});
    // Each copy overlaps 50 by 100, and the two overlaps add up to the area's 100 by 100.
    EXPECT_TRUE(SameArea::fitsDisplays({50, 0, 100, 100}, {a, a}));
}

struct RatioCase
{
    const char *name;
    // Computed while the table is built, before the test body runs, so the body only compares.
    Rect actual;
    Rect expected;
};

void PrintTo(const RatioCase &c, std::ostream *os) { *os << c.name; }

class RatioFitting : public testing::TestWithParam<RatioCase>
{};

TEST_P(RatioFitting, HoldsTheRatio)
{
    const auto &c = GetParam();
    // Compared field by field with a tolerance, because the ratio brings in roots and divisions
    // that need not come out exact.
    EXPECT_NEAR(c.actual.origin.x, c.expected.origin.x, 1e-9);
    EXPECT_NEAR(c.actual.origin.y, c.expected.origin.y, 1e-9);
    EXPECT_NEAR(c.actual.size.width, c.expected.size.width, 1e-9);
    EXPECT_NEAR(c.actual.size.height, c.expected.size.height, 1e-9);
}

// Wide enough that no case using it is limited by the bounds.
constexpr Rect kHuge{-1000, -1000, 3000, 3000};

// A fit keeps the area: 400 by 100 at ratio 1 gives 200 by 200, unless there is less room. The
// rubber band follows the larger demand: 50 across and 200 down at ratio 2 give 400 by 200. A
// dragged side centres the other axis, so height 100 around y 125 starts at 75. Around y 35 with
// bounds from 0, height stops at 70, and width with it. A corner drag holds the opposite corner:
// left stops at the bound 50, 150 from the fixed 200.
INSTANTIATE_TEST_SUITE_P(
    Cases, RatioFitting,
    testing::Values(
        RatioCase{"fitSameArea", RatioFit::fitRect(SelectionCorner::bottomRight, {0, 0, 400, 100}, 1, kHuge),
                  {0, 0, 200, 200}},
        RatioCase{"fitRoomBelow",
                  RatioFit::fitRect(SelectionCorner::bottomRight, {0, 0, 400, 100}, 1, {0, 0, 1000, 150}),
                  {0, 0, 150, 150}},
        RatioCase{"fitFromTopLeftGrowsUpLeft",
                  RatioFit::fitRect(SelectionCorner::topLeft, {100, 100, 100, 100}, 4, kHuge),
                  {0, 150, 200, 50}},
        RatioCase{"fitEmptyRectTakesOnePoint",
                  RatioFit::fitRect(SelectionCorner::bottomRight, {10, 10, 0, 0}, 1, kHuge), {10, 10, 1, 1}},
        RatioCase{"rubberBandRoomy", RatioFit::rubberBand({100, 100}, {50, 300}, 2, kHuge),
                  {-300, 100, 400, 200}},
        RatioCase{"rubberBandLeftRoom", RatioFit::rubberBand({100, 100}, {50, 300}, 2, {0, 0, 1000, 1000}),
                  {0, 100, 100, 50}},
        RatioCase{"rubberBandNoRoom", RatioFit::rubberBand({0, 0}, {-50, -50}, 1, {0, 0, 100, 100}),
                  {0, 0, 0, 0}},
        RatioCase{"dragRightSideCentresHeight",
                  RatioFit::dragEdges(R, {100, 100, 100, 50}, {100, 0}, 2, kHuge), {100, 75, 200, 100}},
        RatioCase{"dragLeftSidePastFixed",
                  RatioFit::dragEdges(L, {100, 100, 100, 50}, {140, 0}, 2, kHuge), {200, 115, 40, 20}},
        RatioCase{"dragSideLimitedByHeightRoom",
                  RatioFit::dragEdges(R, {0, 10, 100, 50}, {300, 0}, 1, {0, 0, 1000, 100}), {0, -0, 70, 70}},
        RatioCase{"dragBottomSideCentresWidth",
                  RatioFit::dragEdges(B, {100, 100, 100, 50}, {0, 50}, 2, kHuge), {50, 100, 200, 100}},
        RatioCase{"dragTopSideUpwards", RatioFit::dragEdges(T, {100, 100, 100, 50}, {0, -50}, 1, kHuge),
                  {100, 50, 100, 100}},
        RatioCase{"dragCornerReachesPointer",
                  RatioFit::dragEdges(R | B, {0, 0, 100, 100}, {100, 10}, 1, kHuge), {0, 0, 200, 200}},
        RatioCase{"dragLeftTopCornerWithBounds",
                  RatioFit::dragEdges(L | T, {100, 100, 100, 100}, {-200, 0}, 1, {50, 0, 1000, 1000}),
                  {50, 50, 150, 150}},
        RatioCase{"dragAllCountsAsTopLeft",
                  RatioFit::dragEdges(SelectionEdges::all, {100, 100, 100, 100}, {-50, 0}, 1, kHuge),
                  {50, 50, 150, 150}},
        RatioCase{"dragNothingGrabbed",
                  RatioFit::dragEdges(SelectionEdges{}, {100, 100, 100, 100}, {-50, 0}, 1, kHuge),
                  {100, 100, 100, 100}}),
    [](const testing::TestParamInfo<RatioCase> &i) { return std::string(i.param.name); });
