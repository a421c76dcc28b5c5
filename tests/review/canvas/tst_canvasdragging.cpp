/*
 * Checks the geometry behind dragging on the canvas by calling its functions directly, without
 * opening a canvas. applyDrag takes a drag value, which carries the mark it started from, together
 * with the pointer, the shift state and the view scale, and gives back a changed mark or nothing.
 * draftKind shapes a mark still being drawn, stickPoint and stickFrame pull positions onto the
 * canvas edges, and cropRect works out the crop. Corner drags and drafts run from tables of cases,
 * the other rules from tests with their numbers inline.
 */
#include "review/canvas/canvasdragging.h"

#include "model/toolgeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "nearrect.h"

namespace {

using testsupport::expectRect;

using namespace CanvasDragging;

// The id is new on each call, so the tests compare kinds, rects and rotations rather than whole
// marks.
Mark make(const Mark::Kind &kind, std::optional<double> rotation = std::nullopt)
{
    Mark m = Mark::make(QUuid::createUuid(), kind, MarkColor::red, MarkWeight::medium);
    m.rotation = rotation;
    return m;
}

// A missing mark is reported as a failure and read as an empty Rect, so the test goes on without
// dereferencing nothing. The mark must be of a kind that has a rect.
Rect rectOf(const std::optional<Mark> &m)
{
    EXPECT_TRUE(m);
    return m ? *m->rect() : Rect();
}

// `fixed` is the corner that stays put and `pointer` is where the dragged one is taken. The
// pointer may cross to the other side of `fixed`, and the result then unfolds that way.
struct CornerCase
{
    const char *name;
    Mark::Kind kind;
    Point fixed;
    Point pointer;
    bool shift;
    Rect result;
};

class CornerDrag : public testing::TestWithParam<CornerCase>
{
};

// Its bottom right corner is (100, 100), the fixed corner of the cases that use it.
const Mark::Kind kRect = Mark::Kind::Rect{Rect(50, 50, 50, 50)};
const Mark::Kind kPicture = Mark::Kind::Image{Rect(0, 0, 200, 100), "p.png", false};

// With shift the longer distance sets both sides: 30 across and 10 down give 30 × 30, measured
// from the fixed corner. A picture keeps its 2:1 ratio with or without shift, and the larger fit
// wins: 150 across asks for a height of 75, more than the pointer's 20, while 90 down asks for a
// width of 180, more than its 40.
const CornerCase kCorners[] = {
    {"shiftSquareBelowRight", kRect, {100, 100}, {130, 110}, true, Rect(100, 100, 30, 30)},
    {"shiftSquareAboveLeft", kRect, {100, 100}, {70, 90}, true, Rect(70, 70, 30, 30)},
    {"free", kRect, {100, 100}, {130, 110}, false, Rect(100, 100, 30, 10)},
    {"ontoTheFixedCorner", kRect, {100, 100}, {100, 100}, false, Rect(100, 100, 0, 0)},
    {"pictureWiderWins", kPicture, {0, 0}, {150, 20}, false, Rect(0, 0, 150, 75)},
    {"pictureTallerWins", kPicture, {0, 0}, {40, 90}, false, Rect(0, 0, 180, 90)},
    {"pictureWithShift", kPicture, {0, 0}, {40, 90}, true, Rect(0, 0, 180, 90)},
    // A picture that lost its width has no aspect left to keep.
    {"flatPicture", Mark::Kind::Image{Rect(100, 100, 0, 100), "p.png", false}, {100, 100}, {150, 130}, false,
     Rect(100, 100, 50, 30)},
};

} // namespace

TEST_P(CornerDrag, Resizes)
{
    const CornerCase &c = GetParam();
    expectRect(rectOf(applyDrag(CanvasDrag::Corner{make(c.kind), c.fixed}, c.pointer, c.shift, 1)), c.result);
}

// The case's name becomes part of the test's name, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, CornerDrag, testing::ValuesIn(kCorners),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CanvasDragRules, ATurnedRectsTopSideChangesItsOwnHeight)
{
    // Turned 90° about (200, 150): the top side's middle is on screen at (250, 150), the bottom's at (150, 150).
    const Mark m = make(Mark::Kind::Rect{Rect(100, 100, 200, 100)}, std::numbers::pi / 2);
    // Turned like this, the mark's height runs across the screen: pulling the top side from x =
    // 250 to 270 adds 20 to the height of 100.
    const auto out = applyDrag(CanvasDrag::Side{m, {150, 150}, true}, {270, 150}, false, 1);
    const Rect r = rectOf(out);
    EXPECT_NEAR(r.width(), 200, 1e-9);
    EXPECT_NEAR(r.height(), 120, 1e-9);
    // The bottom side's middle stays where it was on screen.
    const Point centre = r.center();
    // The stored rect is unturned, so its centre has to move to x = 210 for the bottom side, 60 to
    // the left of it, to stay at 150.
    const Point bottom{centre.x - (r.maxY() - centre.y), centre.y};  // (0, h/2) turned by 90°
    EXPECT_NEAR(bottom.x, 150, 1e-9);
    EXPECT_NEAR(bottom.y, 150, 1e-9);
    // A kind without sides gives nothing.
    EXPECT_FALSE(applyDrag(CanvasDrag::Side{make(Mark::Kind::Arrow{{0, 0}, {9, 9}}), {0, 0}, true}, {5, 5}, false, 1));
}

TEST(CanvasDragRules, RotationStepsWithShiftAndNearZeroIsNone)
{
    const Mark m = make(Mark::Kind::Rect{Rect(100, 100, 200, 100)});
    // Places the pointer on a circle of 100 around the mark's centre, so the angle passed in is
    // the rotation expected before any stepping.
    const auto rotate = [&](double degrees, bool shift) {
        const double a = degrees * std::numbers::pi / 180;
        return applyDrag(CanvasDrag::Rotate{m, {200, 150}, 0}, {200 + 100 * std::cos(a), 150 + 100 * std::sin(a)},
                         shift, 1);
    };
    EXPECT_NEAR(*rotate(20, false)->rotation, 20 * std::numbers::pi / 180, 1e-9);
    // Steps are 15° and the nearest wins: 20 is closer to 15, 23 closer to 30.
    EXPECT_NEAR(*rotate(20, true)->rotation, 15 * std::numbers::pi / 180, 1e-9);
    EXPECT_NEAR(*rotate(23, true)->rotation, 30 * std::numbers::pi / 180, 1e-9);
    // A turn this small, or one that shift steps to zero, leaves the rotation unset instead of
    // storing 0.
    EXPECT_FALSE(rotate(0.004, false)->rotation);
    EXPECT_FALSE(rotate(5, true)->rotation);
    // Angles are kept within half a turn either way, so 190° reads as -170°.
    EXPECT_NEAR(*rotate(190, false)->rotation, -170 * std::numbers::pi / 180, 1e-9);
}

TEST(CanvasDragRules, CurvesLinesArrowsAndRulers)
{
    const Mark curve = make(Mark::Kind::CurvedArrow{{0, 0}, {50, 50}, {100, 0}});
    const auto bent = applyDrag(CanvasDrag::Curve{curve}, {50, 80}, false, 1);
    // The pointer returned by get reaches into `bent`, which therefore has to stay alive in a
    // local of its own.
    const auto *c = bent->kind.get<Mark::Kind::CurvedArrow>();
    // The drag holds the middle of the curve, not its control point, so the check goes through
    // midpoint.
    EXPECT_EQ(ArrowGeometry::midpoint(c->from, c->control, c->to), (Point{50, 80}));

    const auto moved = applyDrag(CanvasDrag::ArrowEnd{curve, true}, {200, 0}, true, 1);
    const auto *m = moved->kind.get<Mark::Kind::CurvedArrow>();
    EXPECT_EQ(m->to, (Point{200, 0}));
    // Moving an end also refits the control point from the old ends to the new ones.
    EXPECT_EQ(m->control, ArrowGeometry::refitControl({0, 0}, {50, 50}, {100, 0}, {0, 0}, {200, 0}));

    const Mark line = make(Mark::Kind::Line{{0, 0}, {100, 0}});
    const auto snapped = applyDrag(CanvasDrag::ArrowEnd{line, true}, {100, 90}, true, 1);
    const Point to = snapped->kind.get<Mark::Kind::Line>()->to;
    // The pointer lies at about 42°, and shift snaps a line to the nearby 45°.
    EXPECT_NEAR(to.x, to.y, 1e-9);
    EXPECT_EQ(applyDrag(CanvasDrag::ArrowEnd{line, true}, {100, 90}, false, 1)->kind.get<Mark::Kind::Line>()->to,
              (Point{100, 90}));

    const Mark arrow = make(Mark::Kind::Arrow{{0, 0}, {100, 0}});
    // Shift leaves a plain arrow alone, and `false` moves the `from` end.
    EXPECT_EQ(applyDrag(CanvasDrag::ArrowEnd{arrow, false}, {10, 90}, true, 1)->kind.get<Mark::Kind::Arrow>()->from,
              (Point{10, 90}));

    const Mark ruler = make(Mark::Kind::Ruler{{0, 0}, {100, 0}});
    // With shift a ruler lies along the axis the pointer has gone further on: 100 across against
    // 30 down is level, the reverse upright.
    EXPECT_EQ(applyDrag(CanvasDrag::ArrowEnd{ruler, true}, {100, 30}, true, 1)->kind.get<Mark::Kind::Ruler>()->to,
              (Point{100, 0}));
    EXPECT_EQ(applyDrag(CanvasDrag::ArrowEnd{ruler, true}, {30, 100}, true, 1)->kind.get<Mark::Kind::Ruler>()->to,
              (Point{0, 100}));
}

TEST(CanvasDragRules, MagnifierRadiiAndCalloutParts)
{
    const Mark lens = make(Mark::Kind::Magnifier{{100, 100}, 10, {300, 100}, 80});
    const auto spot = [&](Point p) {
        return applyDrag(CanvasDrag::Part{lens, {}, CanvasPart::SpotRadius{}}, p, false, 1)
            ->kind.get<Mark::Kind::Magnifier>()->spotRadius;
    };
    // The pointer is only 2 from the spot's centre, but the spot may not shrink below 80 ÷ 8 = 10.
    EXPECT_EQ(spot({102, 100}), 10);   // radius ÷ 8
    EXPECT_EQ(spot({130, 100}), 30);
    EXPECT_EQ(spot({300, 100}), 80);   // at most the radius
    const auto radius = [&](const Mark &m, Point p, double viewScale) {
        return applyDrag(CanvasDrag::Part{m, {}, CanvasPart::LoupeRadius{}}, p, false, viewScale)
            ->kind.get<Mark::Kind::Magnifier>()->radius;
    };
    // At the loupe's centre the distance is 0, so the lower limit shows: 16 on screen, which is 32
    // at half scale, or the spot's radius where that is larger, as with 20 below.
    EXPECT_EQ(radius(lens, {300, 100}, 1), 16);
    EXPECT_EQ(radius(lens, {300, 100}, 0.5), 32);
    EXPECT_EQ(radius(make(Mark::Kind::Magnifier{{100, 100}, 20, {300, 100}, 80}), {300, 100}, 1), 20);
    EXPECT_EQ(radius(lens, {900, 100}, 1), 80);  // 8 × the spot radius

    const Mark callout = make(Mark::Kind::Callout{{10, 10}, {200, 200}, "Hi"});
    // The anchor goes exactly to the pointer, whatever the grab point's distance from it. The chip
    // instead moves by the pointer's travel: (30, -10) from the grab takes it from (10, 10) to
    // (40, 0).
    const auto anchored = applyDrag(CanvasDrag::Part{callout, {195, 195}, CanvasPart::Anchor{}}, {300, 250}, false, 1);
    EXPECT_EQ(anchored->kind.get<Mark::Kind::Callout>()->anchor, (Point{300, 250}));
    EXPECT_EQ(anchored->kind.get<Mark::Kind::Callout>()->chip, (Point{10, 10}));
    const auto chipped = applyDrag(CanvasDrag::Part{callout, {15, 15}, CanvasPart::Chip{}}, {45, 5}, false, 1);
    EXPECT_EQ(chipped->kind.get<Mark::Kind::Callout>()->chip, (Point{40, 0}));
}

TEST(CanvasDragRules, NotFiniteResultsAreDropped)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(applyDrag(CanvasDrag::Move{make(kRect), {0, 0}}, {inf, 0}, false, 1));
    EXPECT_FALSE(applyDrag(CanvasDrag::Corner{make(kPicture), {0, 0}}, {0, inf}, false, 1));
    // Finite input, but a new crop changes no mark, so there is nothing to return.
    EXPECT_FALSE(applyDrag(CanvasDrag::NewCrop{}, {0, 0}, false, 1));
}

namespace {

struct DraftCase
{
    const char *name;
    ReviewTool tool;
    Point pointer;
    bool shift;
    bool centred;
    Mark::Kind kind;
};

class DraftShapes : public testing::TestWithParam<DraftCase>
{
};

// Drafts start at (100, 100). Centred, that point is the middle and the pointer's distance counts
// on both sides: 30 and 20 give 60 × 40, or 60 × 60 with shift.
const DraftCase kDrafts[] = {
    {"rect", ReviewTool::rect, {130, 120}, false, false, Mark::Kind::Rect{Rect(100, 100, 30, 20)}},
    {"rectCentred", ReviewTool::rect, {130, 120}, false, true, Mark::Kind::Rect{Rect(70, 80, 60, 40)}},
    {"squareCentred", ReviewTool::rect, {130, 120}, true, true, Mark::Kind::Rect{Rect(70, 70, 60, 60)}},
    {"circleUpLeft", ReviewTool::ellipse, {80, 90}, true, false, Mark::Kind::Ellipse{Rect(80, 80, 20, 20)}},
    {"arrowUnconstrained", ReviewTool::arrow, {130, 117}, true, false, Mark::Kind::Arrow{{100, 100}, {130, 117}}},
    {"lineCtrlIgnored", ReviewTool::line, {130, 117}, false, true, Mark::Kind::Line{{100, 100}, {130, 117}}},
    {"rulerStraight", ReviewTool::ruler, {130, 117}, true, false, Mark::Kind::Ruler{{100, 100}, {130, 100}}},
    {"hide", ReviewTool::hide, {90, 130}, false, false, Mark::Kind::Hide{Rect(90, 100, 10, 30), HideStyle::pixelate}},
};

} // namespace

TEST_P(DraftShapes, FollowThePointer)
{
    const DraftCase &c = GetParam();
    DraftTool tool;
    tool.tool = c.tool;
    // Set for each case, though only the hide tool's result carries it.
    tool.hideStyle = HideStyle::pixelate;
    EXPECT_EQ(draftKind(tool, {100, 100}, c.pointer, c.shift, c.centred), c.kind);
}

INSTANTIATE_TEST_SUITE_P(Cases, DraftShapes, testing::ValuesIn(kDrafts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CanvasDragRules, SpotlightsAndToolsThatDoNotDrag)
{
    DraftTool tool;
    tool.tool = ReviewTool::highlight;
    tool.spotlight = true;
    EXPECT_EQ(draftKind(tool, {0, 0}, {10, 10}, false, false), Mark::Kind{Mark::Kind::Spotlight{Rect(0, 0, 10, 10)}});
    tool.tool = ReviewTool::step;
    EXPECT_FALSE(draftKind(tool, {0, 0}, {10, 10}, false, false));
}

TEST(CanvasDragRules, StickingToTheCanvasEdges)
{
    const Rect b(0, 0, 800, 600);
    // 10 outside is within the reach of 16, so the point lands on the edge and the whole edge
    // lights up; 20 outside is left alone.
    const StuckPoint near = stickPoint({-10, 300}, b, 16);
    EXPECT_EQ(near.point, (Point{0, 300}));
    ASSERT_EQ(near.lit.size(), 1);
    EXPECT_EQ(near.lit[0], (Segment{{0, 0}, {0, 600}}));
    const StuckPoint far = stickPoint({-20, 300}, b, 16);
    EXPECT_EQ(far.point, (Point{-20, 300}));
    EXPECT_TRUE(far.lit.isEmpty());
    EXPECT_EQ(stickPoint({400, 300}, b, 16).point, (Point{400, 300}));

    // The frame's right side is at 812, and the offset is what must be added to bring it back to
    // 800.
    const StuckFrame past = stickFrame(Rect(712, 100, 100, 50), b, 16);
    EXPECT_EQ(past.offset, (Point{-12, 0}));
    ASSERT_EQ(past.lit.size(), 1);
    EXPECT_EQ(past.lit[0], (Segment{{800, 0}, {800, 600}}));

    // Wider than the canvas, overhanging both sides: the right side's correction wins.
    const StuckFrame both = stickFrame(Rect(-10, 100, 820, 50), b, 16);
    // The left side alone would ask for +10.
    EXPECT_EQ(both.offset, (Point{-10, 0}));
    EXPECT_EQ(both.lit.size(), 2);
}

TEST(CanvasDragRules, CropDrafts)
{
    const std::optional<Size> image = Size{800, 600};
    const std::optional<CanvasDrag::Value> move = CanvasDrag::MoveCrop{Rect(600, 100, 150, 100), {650, 150}};
    // The pointer's travel of (100, 20) would put the crop's right side at 850, so it is held at
    // 800 - 150 = 650.
    EXPECT_EQ(cropRect(move, {750, 170}, {650, 150}, image), Rect(650, 120, 150, 100));
    EXPECT_FALSE(cropRect(move, {750, 170}, {650, 150}, std::nullopt));
    const std::optional<CanvasDrag::Value> corner = CanvasDrag::CropCorner{{100, 100}};
    // A corner drag brings its own fixed corner, so the start point passed in plays no part; a new
    // crop has none and spans from that start to the pointer.
    EXPECT_EQ(cropRect(corner, {50, 300}, {0, 0}, image), Rect(50, 100, 50, 200));
    const std::optional<CanvasDrag::Value> fresh = CanvasDrag::NewCrop{};
    EXPECT_EQ(cropRect(fresh, {50, 60}, {100, 100}, image), Rect(50, 60, 50, 40));
    EXPECT_FALSE(cropRect(std::nullopt, {50, 60}, {100, 100}, image));
}
