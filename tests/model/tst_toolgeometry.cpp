/*
 * Checks the arithmetic for mark sizes, curved arrows, ruler labels, snapping, path ends,
 * magnifier limits and connector lines. The functions are called without an object, so each case
 * is just numbers in and numbers out. Results that pass through roots or divisions are compared
 * with a small tolerance, the others exactly. Many cases sit on a limit or feed in degenerate
 * input such as zero lengths, NaN or infinity, where a plain formula would divide by zero or
 * overflow.
 */
#include "model/toolgeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The default tolerance only absorbs rounding; it is far too small to hide a wrong formula.
void expectNear(Point a, Point b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST(MarkSizing, StepsBySmallerSide)
{
    struct Case
    {
        double w, h;
        int step;
    };
    // The smaller side decides: 1799 × 5000 gives 0 although one side is long. Steps begin at
    // 1800, 3600, 7200 and 14400, each double the last, and stop at 4. Infinite, NaN or negative
    // sides fall back to step 0.
    const Case cases[] = {{1799, 5000, 0}, {1800, 1800, 1}, {3599, 9000, 1}, {3600, 4000, 2},
                          {7200, 7200, 3}, {14400, 14400, 4}, {20000, 20000, 4},
                          {kInf, kInf, 0}, {kNaN, 5000, 0}, {-5, 5000, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(MarkSizing::step(c.w, c.h), c.step) << c.w << "x" << c.h;
}

TEST(ArrowGeometry, CurveArithmetic)
{
    // The default control sits beside the chord's middle, offset by 0.3 of its length: 100 long
    // gives 30, towards negative y for a chord running right.
    EXPECT_EQ(ArrowGeometry::defaultControl({0, 0}, {100, 0}), (Point{50, -30}));
    const Point from{0, 0}, control{50, 100}, to{100, 0};
    // For a quadratic curve the middle is from/4 + control/2 + to/4, here x = 0 + 25 + 25 and y =
    // 0 + 50 + 0.
    EXPECT_EQ(ArrowGeometry::midpoint(from, control, to), (Point{50, 50}));
    EXPECT_EQ(ArrowGeometry::point(0.5, from, control, to), (Point{50, 50}));
    EXPECT_EQ(ArrowGeometry::point(0, from, control, to), from);
    EXPECT_EQ(ArrowGeometry::point(1, from, control, to), to);
    // The inverse of midpoint: control = 2 × (40, 30) − (50, 0) = (30, 60), which puts the curve's
    // middle back on (40, 30).
    const Point through = ArrowGeometry::controlThrough({40, 30}, from, to);
    expectNear(ArrowGeometry::midpoint(from, through, to), {40, 30});
}

struct DirectionCase
{
    const char *name;
    Point from, control, to, direction;
};

void PrintTo(const DirectionCase &c, std::ostream *os) { *os << c.name; }

class EndDirection : public testing::TestWithParam<DirectionCase>
{};

TEST_P(EndDirection, IsAUnitVector)
{
    const auto &c = GetParam();
    expectNear(ArrowGeometry::endDirection(c.from, c.control, c.to), c.direction);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndDirection,
    testing::Values(DirectionCase{"FromControl", {0, 0}, {0, 10}, {10, 10}, {1, 0}},
                    DirectionCase{"ControlOnEnd", {0, 0}, {10, 10.0005}, {10, 10}, {M_SQRT1_2, M_SQRT1_2}},
                    DirectionCase{"AllEqual", {3, 3}, {3, 3}, {3, 3}, {1, 0}},
                    DirectionCase{"Diagonal", {0, 0}, {0, 0}, {-3, 4}, {-0.6, 0.8}}),
    [](const auto &info) { return std::string(info.param.name); });

struct RefitCase
{
    const char *name;
    Point oldFrom, oldControl, oldTo, newFrom, newTo, control;
};

void PrintTo(const RefitCase &c, std::ostream *os) { *os << c.name; }

class RefitControl : public testing::TestWithParam<RefitCase>
{};

TEST_P(RefitControl, KeepsThePlaceRelativeToTheChord)
{
    const auto &c = GetParam();
    expectNear(ArrowGeometry::refitControl(c.oldFrom, c.oldControl, c.oldTo, c.newFrom, c.newTo), c.control);
}

// The control keeps its position along and beside the chord while the chord moves, scales or
// turns. In QuarterTurn the offset (50, -30) becomes (30, 50). An old chord of zero length has no
// direction to measure against, so the new chord gets its default control.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefitControl,
    testing::Values(
        RefitCase{"ZeroLengthGivesDefault", {5, 5}, {9, 9}, {5, 5}, {0, 0}, {100, 0}, {50, -30}},
        RefitCase{"BothEndsMovedMovesControl", {0, 0}, {50, -30}, {100, 0}, {10, 20}, {110, 20}, {60, -10}},
        RefitCase{"DoubledChordDoublesOffset", {0, 0}, {50, -30}, {100, 0}, {0, 0}, {200, 0}, {100, -60}},
        RefitCase{"QuarterTurn", {0, 0}, {50, -30}, {100, 0}, {0, 0}, {0, 100}, {30, 50}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ToolGeometry, LengthsAndRulerLabels)
{
    EXPECT_EQ(ToolGeometry::pixelLength({0, 0}, {300, 400}), 500);
    // A half rounds up, not down to 2.
    EXPECT_EQ(ToolGeometry::pixelLength({0, 0}, {2.5, 0}), 3);
    const auto labels = ToolGeometry::rulerLabels({0, 0}, {300, 400}, 2);
    EXPECT_EQ(labels.pixels, "500 px");
    EXPECT_EQ(labels.points, "250 pt");
    // Scale 0 divides by 1e-4 instead.
    EXPECT_EQ(ToolGeometry::rulerLabels({0, 0}, {1, 0}, 0).points, "10000 pt");
}

struct FarRuler
{
    const char *name;
    Point to;
    double scale;
    qint64 length;
    const char *pixels; // "": no label
    const char *points;
};

class ToolGeometryFarRuler : public testing::TestWithParam<FarRuler>
{};

// Lengths beyond qint64 are held at 2^53 before they become integers; a
// length that is not finite has no label at all.
TEST_P(ToolGeometryFarRuler, LengthIsHeldAndLabelledWithoutOverflow)
{
    const FarRuler &c = GetParam();
    EXPECT_EQ(ToolGeometry::pixelLength({0, 0}, c.to), c.length);
    const auto labels = ToolGeometry::rulerLabels({0, 0}, c.to, c.scale);
    EXPECT_EQ(labels.pixels, QString::fromUtf8(c.pixels));
    EXPECT_EQ(labels.points, QString::fromUtf8(c.points));
}

// In JustBeyond the points come from the full length, not the held one: (2^53 + 2) / 2 ends in
// 497, where 2^53 / 2 would end in 496. In PointsOverflow 1e305 / 1e-4 exceeds a double, and the
// pixel label is dropped along with the points. NaN has length 0, infinity the held maximum.
INSTANTIATE_TEST_SUITE_P(
    All, ToolGeometryFarRuler,
    testing::Values(
        FarRuler{"Long", {1e19, 0}, 1, 9007199254740992, "9007199254740992 px", "9007199254740992 pt"},
        FarRuler{"JustBeyond", {9007199254740994.0, 0}, 2, 9007199254740992, "9007199254740992 px",
                 "4503599627370497 pt"},
        FarRuler{"PointsOverflow", {1e305, 0}, 0, 9007199254740992, "", ""},
        FarRuler{"Infinite", {std::numeric_limits<double>::infinity(), 0}, 1, 9007199254740992, "", ""},
        FarRuler{"NotANumber", {std::numeric_limits<double>::quiet_NaN(), 0}, 1, 0, "", ""}),
    [](const testing::TestParamInfo<FarRuler> &info) { return std::string(info.param.name); });

TEST(ToolGeometry, Snap45AndAxis)
{
    // About 17 degrees, nearer to the axis than to the diagonal. On an axis the full distance is
    // kept, so x becomes hypot(10, 3).
    expectNear(ToolGeometry::snap45({10, 3}, {0, 0}), {std::hypot(10, 3), 0});
    // On a diagonal both offsets take the larger of the two, 10, and the distance is not kept.
    expectNear(ToolGeometry::snap45({10, 8}, {0, 0}), {10, 10});
    expectNear(ToolGeometry::snap45({-8, 10}, {0, 0}), {-10, 10});
    expectNear(ToolGeometry::snap45({3, -20}, {1, 1}), {1, 1 - std::hypot(2, 21)});
    EXPECT_EQ(ToolGeometry::snap45({4, 4}, {4, 4}), (Point{4, 4}));
    EXPECT_EQ(ToolGeometry::constrainAxis({10, 3}, {0, 0}), (Point{10, 0}));
    EXPECT_EQ(ToolGeometry::constrainAxis({3, 10}, {0, 0}), (Point{0, 10}));
    EXPECT_EQ(ToolGeometry::constrainAxis({5, -5}, {0, 0}), (Point{5, 0})); // a tie stays horizontal
}

TEST(ToolGeometry, PathEnds)
{
    const QList<Point> points = {{0, 0}, {10, 0}, {10.3, 0}};
    // The point before the last lies within 0.5, so the segment reaches back to (0, 0).
    EXPECT_EQ(ToolGeometry::pathEnd(points), (Segment{{0, 0}, {10.3, 0}}));
    // The tip comes last in both segments, so this one runs from the neighbouring point back to
    // the path's start.
    EXPECT_EQ(ToolGeometry::pathStart(points), (Segment{{10, 0}, {0, 0}}));
    EXPECT_FALSE(ToolGeometry::pathEnd({{1, 1}}));
    EXPECT_FALSE(ToolGeometry::pathEnd({}));
    EXPECT_FALSE(ToolGeometry::pathEnd({{0, 0}, {0.2, 0}, {0.4, 0.1}}));
    // Exactly 0.5 apart is still too close; a neighbour must lie further away than that.
    EXPECT_FALSE(ToolGeometry::pathStart({{0, 0}, {0.5, 0}}));
}

TEST(ToolGeometry, MagnifierLimits)
{
    struct Zoom
    {
        double spot, radius, zoom;
    };
    // Zoom is radius / spot with a ceiling of 8: 50 / 10 = 5, while 50 / 5 = 10 is held at 8. A
    // spot of 0 also gives 8. There is no floor at 1, as 25 / 50 shows.
    for (const Zoom z : {Zoom{0, 50, 8}, Zoom{10, 50, 5}, Zoom{5, 50, 8}, Zoom{6.25, 50, 8}, Zoom{50, 25, 0.5}})
        EXPECT_EQ(ToolGeometry::magnifierZoom(z.spot, z.radius), z.zoom) << z.spot << " " << z.radius;

    struct Clamp
    {
        double a, b, result;
    };
    // For a spot of 10 the radius stays between 10 and 8 × 10 = 80, which keeps the zoom between 1
    // and 8.
    for (const Clamp c : {Clamp{10, 5, 10}, Clamp{10, 50, 50}, Clamp{10, 100, 80}})
        EXPECT_EQ(ToolGeometry::clampRadius(c.a, c.b), c.result) << "radius " << c.b;
    // The same limits seen from the other side: a radius of 80 allows a spot from 80 / 8 = 10 up
    // to 80.
    for (const Clamp c : {Clamp{80, 5, 10}, Clamp{80, 40, 40}, Clamp{80, 100, 80}})
        EXPECT_EQ(ToolGeometry::clampSpotRadius(c.a, c.b), c.result) << "spot " << c.b;
}

struct ConnectorCase
{
    const char *name;
    Point a;
    double radiusA;
    Point b;
    double radiusB, gap;
    std::optional<Segment> segment;
};

void PrintTo(const ConnectorCase &c, std::ostream *os) { *os << c.name; }

class Connector : public testing::TestWithParam<ConnectorCase>
{};

TEST_P(Connector, JoinsTheCirclesOutsideTheGap)
{
    const auto &c = GetParam();
    EXPECT_EQ(ToolGeometry::connector(c.a, c.radiusA, c.b, c.radiusB, c.gap), c.segment);
}

// The segment runs from the second circle to the first. In Apart it starts at 0 + 20 + 2 = 22 and
// ends at 100 − 10 − 2 = 88. There is no segment once nothing is left between the ends:
// GapEatsTheRoom has 40 − 30 − 2 × 5 = 0. Equal centres give no direction to draw in.
INSTANTIATE_TEST_SUITE_P(
    Cases, Connector,
    testing::Values(ConnectorCase{"Apart", {100, 0}, 10, {0, 0}, 20, 2, Segment{{22, 0}, {88, 0}}},
                    ConnectorCase{"Vertical", {0, -100}, 10, {0, 0}, 10, 0, Segment{{0, -10}, {0, -90}}},
                    ConnectorCase{"Touching", {30, 0}, 10, {0, 0}, 20, 0, std::nullopt},
                    ConnectorCase{"Overlapping", {20, 0}, 10, {0, 0}, 20, 0, std::nullopt},
                    ConnectorCase{"GapEatsTheRoom", {40, 0}, 10, {0, 0}, 20, 5, std::nullopt},
                    ConnectorCase{"SameCentre", {5, 5}, 1, {5, 5}, 1, 0, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
