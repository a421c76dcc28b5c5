/*
 * Checks how the review canvas reacts to wheel, pinch and key input, and how it shares zoom, tool,
 * marks and window with its controller. Tests put the fixture's canvas or controller into a known
 * state, send input and read the result back from controller->zoom(), viewCentre(), annotations()
 * or canvas->state(). An empty zoom means the view is fitted, in which case gestures start from
 * the controller's fit zoom. The last tests call static CanvasView helpers directly, without a
 * fixture, and compare exact geometry.
 */
#include "review/canvas/canvasfixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using testsupport::CanvasFixture;

// Adds pointer gestures to the fixture. Both helpers deliver synchronously through sendEvent, so a
// test can check the controller on the very next line.
struct CanvasInput : CanvasFixture
{
    // Sends a wheel event at the image's middle; whether the canvas took it.
    bool wheel(QPoint pixelDelta, QPoint angleDelta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF at(950, 526);
        QWheelEvent event(at, canvas->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        // A new event counts as accepted by default, so the flag is cleared to make the returned
        // value depend on what delivery did.
        event.setAccepted(false);
        QApplication::sendEvent(canvas.get(), &event);
        return event.isAccepted();
    }

    void pinch(double magnification)
    {
        const QPointF at(950, 526);
        // The magnification is a relative change: the zoom is multiplied by 1 + magnification, so
        // 1 doubles it.
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                  canvas->mapToGlobal(at), magnification, QPointF());
        QApplication::sendEvent(canvas.get(), &event);
    }
};

} // namespace

// Destroying the canvas must also clear the controller's pointer to it, or later key handling
// would call into a deleted widget.
TEST(CanvasViewSetup, RegistersWithTheController)
{
    CanvasFixture f;
    EXPECT_EQ(f.controller->canvasView(), f.canvas.get());
    f.canvas.reset();
    EXPECT_EQ(f.controller->canvasView(), nullptr);
}

TEST(CanvasViewInput, PinchStartsFromTheStoredFitZoomAndIsClamped)
{
    CanvasInput f;
    f.controller->setFitZoom(0.5);
    f.pinch(1);
    // No zoom is set yet, so the pinch starts from the fit zoom: 0.5 × (1 + 1) = 1.0.
    EXPECT_DOUBLE_EQ(*f.controller->zoom(), 1.0);

    // Clearing the zoom makes the next pinch start from the fit zoom again instead of the 1.0 just
    // reached.
    f.controller->setZoom(std::nullopt);
    f.controller->setFitZoom(1);
    f.pinch(19);
    // 1 × (1 + 19) = 20 is cut to the upper limit of 16. Below, 1 × (1 - 0.99) = 0.01 is raised to
    // the lower limit of 0.05.
    EXPECT_EQ(*f.controller->zoom(), 16.0);
    f.controller->setZoom(std::nullopt);
    f.pinch(-0.99);
    EXPECT_EQ(*f.controller->zoom(), 0.05);
}

TEST(CanvasViewInput, ControlScrollZoomsByLinesAndPixels)
{
    CanvasInput f;
    f.controller->setZoom(1.0);
    // An angle delta of 120 is one notch of an ordinary wheel and scales the zoom by exp(0.1).
    EXPECT_TRUE(f.wheel({}, {0, 120}, Qt::ControlModifier));
    EXPECT_NEAR(*f.controller->zoom(), std::exp(0.1), 1e-12);
    f.controller->setZoom(1.0);
    // With both deltas present the pixel delta wins: one pixel gives exp(0.01), where the angle
    // delta would have given exp(0.1) again.
    EXPECT_TRUE(f.wheel({0, 1}, {0, 120}, Qt::ControlModifier));
    EXPECT_NEAR(*f.controller->zoom(), std::exp(0.01), 1e-12);
    // The pixel under the pointer stays under it.
    EXPECT_NEAR(f.canvas->toCanvas({950, 526}).x, 400, 1e-9);
}

TEST(CanvasViewInput, PlainScrollPansOnlyAtAZoom)
{
    CanvasInput f;
    // While fitted there is nothing to pan, so the event stays unaccepted and no zoom is set as a
    // side effect.
    EXPECT_FALSE(f.wheel({}, {0, -120}));
    EXPECT_FALSE(f.controller->zoom());

    f.controller->setZoom(2.0);
    EXPECT_TRUE(f.wheel({}, {0, -120}));
    // A line pans 20 view points per scrolled line: 10 canvas pixels at zoom 2.
    const double lines = QApplication::wheelScrollLines();
    // Scrolling down moves the view centre down from y 300. The line count is read from Qt because
    // it is a user setting that differs between systems.
    EXPECT_NEAR(f.controller->viewCentre()->y, 300 + 10 * lines, 1e-9);
    EXPECT_TRUE(f.wheel({-8, 0}, {}));
    // A pixel delta counts in view points, so -8 at zoom 2 moves the centre by 8 / 2 = 4 canvas
    // pixels, from 400 to 404.
    EXPECT_NEAR(f.controller->viewCentre()->x, 404, 1e-9);
}

TEST(CanvasViewInput, LayoutUpdatesTheFitZoomOnTheNextTurn)
{
    CanvasInput f;
    f.canvas->resize(800, 700);  // viewport 500 × 624: fit 0.625
    // The old value right after the resize shows that the update is deferred. The wait below runs
    // the event loop; 0.625 is exact in binary, so comparing with == works.
    EXPECT_EQ(f.controller->fitZoom(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.controller->fitZoom() == 0.625; }, 5000));
}

TEST(CanvasViewKeys, TheReviewsKeyHandlingAsksTheCanvasFirst)
{
    CanvasFixture f;
    QWidget window;
    f.controller->setWindow(&window);
    window.show();
    f.changeState([](CanvasState &s) { s.pathPoints = QList<Point>{{10, 10}, {50, 10}, {90, 40}}; });
    f.key(Qt::Key_Escape);
    ASSERT_TRUE(f.canvas->state().pathPoints);
    EXPECT_EQ(f.canvas->state().pathPoints->size(), 2);
    EXPECT_TRUE(window.isVisible()) << "the window's Escape closed the review";
    // True means the canvas used the key, here to take back another path point.
    EXPECT_TRUE(f.controller->canvasKey(Qt::Key_Escape));
    // The window is declared after the fixture and so destroyed before it; the controller must let
    // go of it first.
    f.controller->setWindow(nullptr);

    f.canvas.reset();
    EXPECT_FALSE(f.controller->canvasKey(Qt::Key_Escape)) << "no canvas, no call into a dead one";
}

TEST(CanvasViewKeys, EscapeTakesBackPathPointsThenPendingPlacementsThenClosesTheReview)
{
    CanvasFixture f;
    QWidget window;
    f.controller->setWindow(&window);
    window.show();
    f.changeState([](CanvasState &s) { s.pathPoints = QList<Point>{{10, 10}, {50, 10}, {90, 40}}; });
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.canvas->state().pathPoints->size(), 2);
    f.key(Qt::Key_Escape);
    // Each Escape removes one point, so three points take three presses. Had the path gone sooner,
    // the third press would have reached the window and closed it.
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(f.canvas->state().pathPoints);
    EXPECT_TRUE(window.isVisible());

    f.changeState([](CanvasState &s) {
        s.magnifierSpot = Point{5, 5};
        s.calloutAnchor = Point{6, 6};
    });
    // A single Escape clears both pending placements together.
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(f.canvas->state().magnifierSpot);
    EXPECT_FALSE(f.canvas->state().calloutAnchor);
    EXPECT_TRUE(window.isVisible());
    // Nothing of the canvas's own left: the window's Escape.
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    f.controller->setWindow(nullptr);
}

TEST(CanvasViewKeys, ReturnIsLeftToTheWindowWithoutAPathOrALabel)
{
    CanvasFixture f;
    f.controller->setTool(ReviewTool::select);
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.canvas->textView(), nullptr);
    const Mark step = testsupport::stepMark({100, 100});
    f.controller->addMark(step);
    f.controller->setSelectedMarkID(step.id);
    f.key(Qt::Key_Return);
    f.key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(f.canvas->textView(), nullptr) << "a step takes no label";
    // Neither key added a mark; the step from addMark is still the only one.
    EXPECT_EQ(f.controller->annotations().marks.size(), 1);
    // A letter is the window's: it chooses a tool.
    f.key(Qt::Key_A);
    EXPECT_EQ(f.controller->tool(), ReviewTool::arrow);

    // The letter A has just switched to the arrow tool, so select is restored before testing the
    // label.
    f.controller->setTool(ReviewTool::select);
    const Mark rect = testsupport::rectMark(Rect(10, 10, 100, 100));
    f.controller->addMark(rect);
    f.controller->setSelectedMarkID(rect.id);
    f.key(Qt::Key_Return);
    EXPECT_NE(f.canvas->textView(), nullptr) << "Return edits the rectangle's label";
    EXPECT_EQ(f.canvas->state().editingText ? f.canvas->state().editingText->id : QUuid(), rect.id);
}

TEST(CanvasViewKeys, ReturnFinishesThePathInProgress)
{
    CanvasFixture f;
    // The tool is set before the points, because a tool change drops a path in progress.
    f.controller->setTool(ReviewTool::path);
    // The middle point lies within 2 pixels of the first: thinned away.
    f.changeState([](CanvasState &s) { s.pathPoints = QList<Point>{{100, 100}, {101, 101}, {200, 150}}; });
    f.key(Qt::Key_Return);
    EXPECT_FALSE(f.canvas->state().pathPoints);
    ASSERT_EQ(f.controller->annotations().marks.size(), 1);
    const Mark &m = f.controller->annotations().marks.front();
    ASSERT_TRUE(m.kind.is<Mark::Kind::Path>());
    EXPECT_EQ(m.kind.get<Mark::Kind::Path>()->points, (QList<Point>{{100, 100}, {200, 150}}));

    // One point left after thinning: dropped, the keypad's Enter as well.
    f.controller->setTool(ReviewTool::path);
    // The points are about 1.4 pixels apart, so one is thinned away and the path ends without
    // adding a mark.
    f.changeState([](CanvasState &s) { s.pathPoints = QList<Point>{{10, 10}, {11, 11}}; });
    f.key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(f.canvas->state().pathPoints);
    EXPECT_EQ(f.controller->annotations().marks.size(), 1);
}

TEST(CanvasViewKeys, AToolChangeDropsPendingPlacementsOnly)
{
    CanvasFixture f;
    const Mark draft = testsupport::rectMark(Rect(10, 10, 50, 50));
    f.changeState([&](CanvasState &s) {
        s.pathPoints = QList<Point>{{10, 10}};
        s.magnifierSpot = Point{5, 5};
        s.calloutAnchor = Point{6, 6};
        s.draft = draft;
    });
    // The path, magnifier spot and callout anchor belong to the old tool and go; the draft mark
    // survives the change.
    f.controller->setTool(ReviewTool::rect);
    EXPECT_FALSE(f.canvas->state().pathPoints);
    EXPECT_FALSE(f.canvas->state().magnifierSpot);
    EXPECT_FALSE(f.canvas->state().calloutAnchor);
    EXPECT_EQ(f.canvas->state().draft, draft);
}

namespace {

// One row per mark: name becomes part of the test's name, and stays is the result expected from
// isLargeEnough.
struct SizeCase
{
    const char *name;
    Mark::Kind kind;
    bool stays;
};

class CanvasDraftSize : public testing::TestWithParam<SizeCase>
{
};

// The rows sit close to the limits. A line of length 6 is too short and 6.5 is enough; a rectangle
// fails at 3 wide although it is 10 high, and passes at 4 × 4. Negative sizes count by magnitude,
// so -5 × -5 passes. Steps and one-point paths pass whatever their extent.
const SizeCase kSizes[] = {
    {"zeroArrow", Mark::Kind::Arrow{{10, 10}, {10, 10}}, false},
    {"shortLine", Mark::Kind::Line{{10, 10}, {16, 10}}, false},
    {"line", Mark::Kind::Line{{10, 10}, {16.5, 10}}, true},
    {"rect4x4", Mark::Kind::Rect{Rect(0, 0, 4, 4)}, true},
    {"rect3x10", Mark::Kind::Rect{Rect(0, 0, 3, 10)}, false},
    {"negativeRect", Mark::Kind::Ellipse{Rect(10, 10, -5, -5)}, true},
    {"step", Mark::Kind::Step{{1, 1}}, true},
    {"onePointPath", Mark::Kind::Path{{{1, 1}}}, true},
};

} // namespace

TEST_P(CanvasDraftSize, IsLargeEnough)
{
    const Mark m = Mark::make(QUuid::createUuid(), GetParam().kind, MarkColor::red, MarkWeight::medium);
    EXPECT_EQ(CanvasView::isLargeEnough(m), GetParam().stays);
}

// GoogleTest needs these names to be unique and made only of letters, digits and underscores,
// which limits what a new row may be called.
INSTANTIATE_TEST_SUITE_P(Cases, CanvasDraftSize, testing::ValuesIn(kSizes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CanvasViewHelpers, MagnifierHandlesFaceAwayFromTheOtherCircle)
{
    const auto make = [](Point spot, Point centre) {
        return Mark::make(QUuid::createUuid(), Mark::Kind::Magnifier{spot, 10, centre, 40}, MarkColor::red,
                          MarkWeight::medium);
    };
    // With equal centres no direction faces away, so fixed opposite diagonals keep the handles
    // apart: the spot's at (100 + 10, 100 - 10), the lens's at (100 - 40, 100 + 40). The flag is
    // true for the spot's handle.
    const auto same = CanvasView::magnifierRadiusHandles(make({100, 100}, {100, 100}));
    ASSERT_EQ(same.size(), 2);
    EXPECT_EQ(same[0], std::make_pair(Point{110, 90}, true));
    EXPECT_EQ(same[1], std::make_pair(Point{60, 140}, false));

    // The lens lies to the right, so the spot's handle goes left to 100 - 10 = 90 and the lens's
    // goes right to 200 + 40 = 240.
    const auto apart = CanvasView::magnifierRadiusHandles(make({100, 100}, {200, 100}));
    EXPECT_EQ(apart[0], std::make_pair(Point{90, 100}, true));
    EXPECT_EQ(apart[1], std::make_pair(Point{240, 100}, false));

    EXPECT_TRUE(CanvasView::magnifierRadiusHandles(testsupport::rectMark(Rect(0, 0, 5, 5))).isEmpty());
}

TEST(CanvasViewHelpers, DistanceToSegment)
{
    EXPECT_DOUBLE_EQ(CanvasView::distanceToSegment({5, 3}, {0, 0}, {10, 0}), 3);
    // Beyond either end the distance is to that end point, not to the endless line, which would
    // give 4. Offsets of 3 and 4 make 5.
    EXPECT_DOUBLE_EQ(CanvasView::distanceToSegment({-3, 4}, {0, 0}, {10, 0}), 5);
    EXPECT_DOUBLE_EQ(CanvasView::distanceToSegment({13, 4}, {0, 0}, {10, 0}), 5);
    // A segment of zero length has no direction to project on, so the distance to its single point
    // is expected.
    EXPECT_DOUBLE_EQ(CanvasView::distanceToSegment({3, 4}, {0, 0}, {0, 0}), 5);
}
