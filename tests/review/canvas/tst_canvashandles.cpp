/*
 * Checks the geometry behind the canvas's handles and hit testing without creating a widget. The
 * tests build marks and a CanvasMeasure that holds the scales and the original's rectangle, pass
 * them to functions such as handles, handleDrag, rotationZoneCorner, markAt and isHit, and compare
 * plain values. Positions are canvas pixels while reach is given in view points, so the view scale
 * decides how many pixels a tolerance covers. Many limits are pinned by one point just inside and
 * one just outside.
 */
#include "review/canvas/canvashandles.h"

#include "export/labelchips.h"
#include "export/markbounds.h"
#include "export/stepbadge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace CanvasHandles;

Mark handleMark(const Mark::Kind &kind, std::optional<double> rotation = std::nullopt)
{
    Mark m = Mark::make(QUuid::createUuid(), kind, MarkColor::red, MarkWeight::medium);
    m.rotation = rotation;
    return m;
}

// The step table is left alone, so a step mark has no number here until a test inserts one. A
// viewScale of 2 means two view points to a canvas pixel.
CanvasMeasure at(double viewScale, double captureScale = 1)
{
    CanvasMeasure m;
    m.viewScale = viewScale;
    m.captureScale = captureScale;
    m.original = Rect(0, 0, 800, 600);
    return m;
}

int count(const QList<Handle> &handles, Shape shape)
{
    return int(std::count_if(handles.begin(), handles.end(), [&](const Handle &h) { return h.shape == shape; }));
}

void expectNear(Point a, Point b)
{
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

// The drag as that case; none when it is another or none.
template<typename T>
std::optional<T> dragAs(const std::optional<CanvasDrag::Value> &drag)
{
    // An empty result does not tell a missing drag from one of another type, so a false check
    // rules out only the type asked for.
    if (drag && std::holds_alternative<T>(*drag))
        return std::get<T>(*drag);
    return std::nullopt;
}

struct ShapeCase
{
    const char *name;
    Mark::Kind kind;
    int dots;
    int squares;
    int pathDots;
};

class HandleShapes : public testing::TestWithParam<ShapeCase>
{
};

// The counts are per handle shape. A callout has five dots, four for its chip and one for its
// anchor, and a path has one path dot for each of its points.
const ShapeCase kShapes[] = {
    {"ellipse", Mark::Kind::Ellipse{Rect(100, 100, 200, 100)}, 0, 4, 0},
    {"rect", Mark::Kind::Rect{Rect(100, 100, 200, 100)}, 4, 4, 0},
    {"hide", Mark::Kind::Hide{Rect(100, 100, 200, 100), HideStyle::blur}, 4, 4, 0},
    {"text", Mark::Kind::Text{{100, 100}, "Note"}, 4, 0, 0},
    {"image", Mark::Kind::Image{Rect(100, 100, 200, 100), "a.png", false}, 4, 0, 0},
    {"callout", Mark::Kind::Callout{{100, 100}, {300, 300}, "Hi"}, 5, 0, 0},
    {"magnifier", Mark::Kind::Magnifier{{100, 100}, 10, {200, 100}, 40}, 2, 0, 0},
    {"arrow", Mark::Kind::Arrow{{10, 10}, {100, 100}}, 2, 0, 0},
    {"curvedArrow", Mark::Kind::CurvedArrow{{10, 10}, {50, 0}, {100, 100}}, 3, 0, 0},
    {"path", Mark::Kind::Path{{{10, 10}, {20, 30}, {40, 10}}}, 0, 0, 3},
    {"step", Mark::Kind::Step{{100, 100}}, 4, 0, 0},
    {"swatch", Mark::Kind::Swatch{{100, 100}, {10, 10}, 0xFF0000}, 4, 0, 0},
};

} // namespace

TEST_P(HandleShapes, EachKindHasItsHandles)
{
    const QList<Handle> hs = handles(handleMark(GetParam().kind), at(1));
    EXPECT_EQ(count(hs, Shape::dot), GetParam().dots);
    EXPECT_EQ(count(hs, Shape::square), GetParam().squares);
    EXPECT_EQ(count(hs, Shape::pathDot), GetParam().pathDots);
}

INSTANTIATE_TEST_SUITE_P(Cases, HandleShapes, testing::ValuesIn(kShapes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CanvasHandleGeometry, CalloutHandlesAreItsChipCornersThenItsAnchor)
{
    const Mark callout = handleMark(Mark::Kind::Callout{{100, 100}, {300, 300}, "Hi"});
    const QList<Handle> hs = handles(callout, at(1));
    const Rect chip = *AnnotationRenderer::chipRect(callout, 1);
    const QList<Point> corners = cornersOf(chip);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(hs[i].at, corners[i]);
    EXPECT_EQ(hs[4].at, (Point{300, 300}));
}

TEST(CanvasHandleGeometry, MagnifierHandlesSitOnTheRimsAwayFromEachOther)
{
    // With both centres at (100, 100) there is no direction from one to the other. The first
    // handle then goes right and up by the radius 10, to (110, 90), and the second left and down
    // by 40, to (60, 140).
    const QList<Handle> same = handles(handleMark(Mark::Kind::Magnifier{{100, 100}, 10, {100, 100}, 40}), at(1));
    EXPECT_EQ(same[0].at, (Point{110, 90}));
    EXPECT_EQ(same[1].at, (Point{60, 140}));
}

TEST(CanvasHandleGeometry, ATurnedRectHasItsHandlesOnItsTurnedFrameAnArrowNever)
{
    const double turn = 30 * std::numbers::pi / 180;
    const Mark rect = handleMark(Mark::Kind::Rect{Rect(100, 100, 200, 100)}, turn);
    const CanvasMeasure m = at(1);
    const QList<Handle> hs = handles(rect, m);
    const QList<Point> corners = cornersOf(Rect(100, 100, 200, 100));
    for (int i = 0; i < 4; ++i) {
        expectNear(hs[i].at, m.rotatedPoint(corners[i], rect));
        EXPECT_DOUBLE_EQ(hs[i].angle, turn);
    }
    // The top-left corner turned 30° about the centre (200, 150).
    expectNear(hs[0].at, Point{200 + (-100 * std::cos(turn) + 50 * std::sin(turn)),
                               150 + (-100 * std::sin(turn) - 50 * std::cos(turn))});

    const Mark arrow = handleMark(Mark::Kind::Arrow{{10, 10}, {100, 100}}, turn);
    const QList<Handle> ends = handles(arrow, m);
    EXPECT_EQ(ends[0].at, (Point{10, 10}));
    EXPECT_EQ(ends[1].at, (Point{100, 100}));
    EXPECT_EQ(ends[0].angle, 0);
}

TEST(CanvasHandleGeometry, AStepFromTenIsAPill)
{
    const Mark step = handleMark(Mark::Kind::Step{{100, 100}});
    CanvasMeasure m = at(1);
    const double h = std::round(MarkWeight(MarkWeight::medium).stepDiameter());
    EXPECT_DOUBLE_EQ(m.selectionFrame(step).width(), h);
    m.steps.insert(step.id, 10);
    // The entry 10 in the step table widens the frame to 1.42 times the diameter, rounded, while
    // the height stays. Without an entry the width is the plain diameter.
    EXPECT_DOUBLE_EQ(m.selectionFrame(step).width(), std::round(1.42 * h));
    EXPECT_DOUBLE_EQ(m.selectionFrame(step).height(), h);
}

TEST(CanvasHandleHits, TheHandleRadiusIsSixAndAHalfViewPoints)
{
    const Mark rect = handleMark(Mark::Kind::Rect{Rect(100, 100, 200, 100)});
    // The corner is at (300, 100), so 6.4 is within the radius of 6.5 and 6.6 is not.
    EXPECT_TRUE(dragAs<CanvasDrag::Corner>(handleDrag(rect, {300 + 6.4, 100}, at(1))));
    EXPECT_FALSE(dragAs<CanvasDrag::Corner>(handleDrag(rect, {300 + 6.6, 100}, at(1))));
    // At view scale 2 the radius covers 6.5 / 2 = 3.25 canvas pixels, which lies between 3.2 and
    // 3.3.
    EXPECT_TRUE(dragAs<CanvasDrag::Corner>(handleDrag(rect, {300, 103.2}, at(2))));
    EXPECT_FALSE(dragAs<CanvasDrag::Corner>(handleDrag(rect, {300, 103.3}, at(2))));
    const auto corner = dragAs<CanvasDrag::Corner>(handleDrag(rect, {300, 101}, at(1)));
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->fixed, (Point{100, 200}));
    const auto side = dragAs<CanvasDrag::Side>(handleDrag(rect, {200, 201}, at(1)));
    ASSERT_TRUE(side);
    // The press is one pixel below the middle of the bottom side, so the middle of the top side is
    // the point that stays.
    EXPECT_EQ(side->fixed, (Point{200, 100}));
    EXPECT_TRUE(side->vertical);
    EXPECT_FALSE(handleDrag(std::nullopt, {300, 100}, at(1)));
}

TEST(CanvasHandleHits, TheTipWinsOnAShortArrowAndTheLaterPathPoint)
{
    const Mark arrow = handleMark(Mark::Kind::Arrow{{100, 100}, {104, 100}});
    // Both ends are 2 pixels from the press and within reach. The tie goes to the tip.
    const auto end = dragAs<CanvasDrag::ArrowEnd>(handleDrag(arrow, {102, 100}, at(1)));
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->tip);

    const Mark path = handleMark(Mark::Kind::Path{{{10, 10}, {100, 100}, {103, 100}, {200, 10}}});
    // The point at index 1 is 1 pixel away and the one at index 2 is 2 pixels away, yet the later
    // one is taken. Nearness does not decide between these two.
    const auto part = dragAs<CanvasDrag::Part>(handleDrag(path, {101, 100}, at(1)));
    ASSERT_TRUE(part);
    EXPECT_EQ(std::get<CanvasPart::Point>(part->part).index, 2);
    EXPECT_EQ(part->from, (Point{101, 100}));
}

TEST(CanvasHandleHits, TextAndStepCornersMoveAndAnEllipseHasNoCorners)
{
    const Mark text = handleMark(Mark::Kind::Text{{100, 100}, "Note"});
    const Rect chip = at(1).selectionFrame(text);
    const auto move = dragAs<CanvasDrag::Move>(handleDrag(text, chip.origin, at(1)));
    ASSERT_TRUE(move);
    EXPECT_EQ(move->from, chip.origin);

    const Mark step = handleMark(Mark::Kind::Step{{100, 100}});
    EXPECT_TRUE(dragAs<CanvasDrag::Move>(handleDrag(step, at(1).selectionFrame(step).origin, at(1))));

    const Mark ellipse = handleMark(Mark::Kind::Ellipse{Rect(100, 100, 200, 100)});
    // Both corners of the bounding box lie off the curve, 50 pixels from the nearest side's
    // middle, so no handle is in reach.
    EXPECT_FALSE(handleDrag(ellipse, {100, 100}, at(1)));
    EXPECT_FALSE(handleDrag(ellipse, {300, 200}, at(1)));
}

TEST(CanvasHandleHits, TheRotationZoneLiesBetweenSixAndThirtyTwoPointsFromACorner)
{
    const Mark rect = handleMark(Mark::Kind::Rect{Rect(100, 100, 200, 100)});
    const double d5 = 5 / std::sqrt(2.0), d20 = 20 / std::sqrt(2.0), d40 = 40 / std::sqrt(2.0);
    EXPECT_FALSE(rotationZoneCorner(rect, {100 - d5, 100 - d5}, at(1)));
    EXPECT_EQ(rotationZoneCorner(rect, {100 - d20, 100 - d20}, at(1)), 0);
    EXPECT_FALSE(rotationZoneCorner(rect, {100 - d40, 100 - d40}, at(1)));
    EXPECT_EQ(rotationZoneCorner(rect, {104, 80}, at(1)), 0);
    EXPECT_EQ(rotationZoneCorner(rect, {300 + d20, 200 + d20}, at(1)), 2);

    const Point press{300 + d20, 100 - d20};
    const auto rotate = dragAs<CanvasDrag::Rotate>(handleDrag(rect, press, at(1)));
    ASSERT_TRUE(rotate);
    EXPECT_EQ(rotate->centre, (Point{200, 150}));
    // The press is kept as an angle about the centre, here about -29°. It is negative above the
    // centre because y runs downwards.
    EXPECT_DOUBLE_EQ(rotate->grab, std::atan2(press.y - 150, press.x - 200));

    // A turned rect is judged in its own frame.
    const Mark turned = handleMark(Mark::Kind::Rect{Rect(100, 100, 200, 100)}, std::numbers::pi / 2);
    const CanvasMeasure m = at(1);
    // The point 20 outside the unturned corner turns along with the rect, to about (264, 36), and
    // still belongs to corner 0. The same point left unturned is about 73 from the nearest turned
    // corner, beyond the zone.
    const Point outside = m.rotatedPoint({100 - d20, 100 - d20}, turned);
    EXPECT_EQ(rotationZoneCorner(turned, outside, m), 0);
    EXPECT_FALSE(rotationZoneCorner(turned, {100 - d20, 100 - d20}, m));

    // Steps do not turn.
    EXPECT_FALSE(rotationZoneCorner(handleMark(Mark::Kind::Step{{100, 100}}), {80, 80}, m));
}

TEST(CanvasMarkHits, PicturesComeAfterOtherMarksAndBehindOnesOnlyBeyondTheOriginal)
{
    const Mark arrow = handleMark(Mark::Kind::Arrow{{100, 150}, {300, 150}});
    const Mark picture = handleMark(Mark::Kind::Image{Rect(100, 100, 200, 100), "a.png", false});
    // The arrow crosses the picture here and wins, although it comes first in the list. 40 pixels
    // lower only the picture is within reach.
    EXPECT_EQ(markAt({arrow, picture}, {200, 150}, at(1))->id, arrow.id);
    EXPECT_EQ(markAt({arrow, picture}, {200, 190}, at(1))->id, picture.id);

    // It spans x 700 to 900 while the original ends at 800. At 750 the original covers it, at 850
    // it can be hit.
    const Mark behind = handleMark(Mark::Kind::Image{Rect(700, 100, 200, 100), "b.png", true});
    EXPECT_FALSE(markAt({behind}, {750, 150}, at(1)));
    EXPECT_EQ(markAt({behind}, {850, 150}, at(1))->id, behind.id);
    CanvasMeasure noOriginal = at(1);
    noOriginal.original.reset();
    EXPECT_EQ(markAt({behind}, {750, 150}, noOriginal)->id, behind.id);
}

TEST(CanvasMarkHits, HitMarginsInViewPoints)
{
    const Mark rect = handleMark(Mark::Kind::Rect{Rect(100, 100, 200, 100)});
    EXPECT_TRUE(isHit(rect, {200, 150}, at(1)));
    EXPECT_TRUE(isHit(rect, {306, 150}, at(1)));
    EXPECT_FALSE(isHit(rect, {306.5, 150}, at(1)));

    const Mark callout = handleMark(Mark::Kind::Callout{{100, 100}, {400, 400}, "Hi"});
    const Rect chip = *AnnotationRenderer::chipRect(callout, 1);
    EXPECT_TRUE(isHit(callout, {chip.maxX() + 2.9, chip.midY()}, at(1)));
    EXPECT_FALSE(isHit(callout, {chip.maxX() + 3.1, chip.midY()}, at(1)));
    EXPECT_TRUE(isHit(callout, {405.9, 400}, at(1)));
    EXPECT_FALSE(isHit(callout, {406.1, 400}, at(1)));

    // A single point makes no line, so it is missed even by a press right on it.
    EXPECT_FALSE(isHit(handleMark(Mark::Kind::Path{{{100, 100}}}), {100, 100}, at(1)));

    // Zoomed out to 0.25: 6 view points are 24 canvas pixels.
    EXPECT_TRUE(isHit(rect, {323.9, 150}, at(0.25)));
    EXPECT_FALSE(isHit(rect, {324.5, 150}, at(0.25)));
    EXPECT_GE(lineTolerance(handleMark(Mark::Kind::Arrow{{0, 0}, {100, 0}}), at(0.25)), 24);

    // A magnifier whose spot lies in its lens is hit anywhere within the lens and 6 more.
    const Mark lens = handleMark(Mark::Kind::Magnifier{{110, 100}, 10, {100, 100}, 40});
    // The lens is centred at x = 100 with radius 40, so the limit is 100 + 40 + 6 = 146.
    EXPECT_TRUE(isHit(lens, {145.9, 100}, at(1)));
    EXPECT_FALSE(isHit(lens, {146.1, 100}, at(1)));
}

TEST(CanvasMarkHits, StrokesCurvesAndRulers)
{
    const Mark curve = handleMark(Mark::Kind::CurvedArrow{{0, 0}, {100, 200}, {200, 0}});
    // Halfway along, the point is a quarter of each end plus half the control point: x is 50 + 50
    // and y is 100. The control point itself is not on the curve.
    EXPECT_TRUE(isHit(curve, {100, 100}, at(1)));  // B(½)
    EXPECT_FALSE(isHit(curve, {100, 0}, at(1)));
    const Mark ruler = handleMark(Mark::Kind::Ruler{{0, 100}, {300, 100}});
    EXPECT_EQ(rulerBounds(ruler, at(1)), AnnotationRenderer::markBounds(ruler, 1, 1));
    EXPECT_TRUE(isHit(ruler, {150, 100 + lineTolerance(ruler, at(1)) - 0.1}, at(1)));
    EXPECT_FALSE(rulerBounds(curve, at(1)));
}
