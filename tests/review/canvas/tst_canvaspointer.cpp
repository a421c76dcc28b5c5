/*
 * Sends mouse moves straight to a canvas widget and checks what they leave behind: cursor,
 * pointer, draft, lit edges, guides and growth in its state, and the crop draft and hidden mark in
 * the controller. No press is sent. Instead pressed() or changeState first writes the start of the
 * drag, and drag() then plays the moves with the left button held. sendEvent returns once the
 * event is handled, so the state can be read on the next line, while repaints wait for the event
 * loop and are counted after it has run.
 */
#include "review/canvas/canvasfixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using testsupport::CanvasFixture;

// An 800 × 600 capture of scale 1 at fit zoom 1: one view point per canvas pixel.
struct PointerCanvas : CanvasFixture
{
    [[nodiscard]] QPointF view(Point canvasPixel) const { return canvas->toView(canvasPixel).toQt(); }

    void move(Point canvasPixel, Qt::MouseButtons buttons = Qt::NoButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF at = view(canvasPixel);
        QMouseEvent event(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, buttons, modifiers);
        QApplication::sendEvent(canvas.get(), &event);
    }
    // Starts nothing by itself: without an earlier pressed(), or a draft set through changeState,
    // the move leaves no draft.
    void drag(Point canvasPixel, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        move(canvasPixel, Qt::LeftButton, modifiers);
    }

    // The state a press on a mark leaves: the press point and the drag.
    void pressed(Point at, const CanvasDrag::Value &drag)
    {
        changeState([&](CanvasState &s) {
            s.dragStart = at;
            s.drag = drag;
        });
    }

    Mark add(const Rect &r)
    {
        const Mark m = testsupport::rectMark(r);
        controller->addMark(m);
        // The stored mark is returned and not m, since adding a mark that overhangs the canvas
        // rebases its coordinates.
        return controller->annotations().marks.back();
    }

    [[nodiscard]] Rect draftRect() const { return *canvas->state().draft->rect(); }
    [[nodiscard]] Qt::CursorShape shape() const { return canvas->cursor().shape(); }

    // Paints now whatever is pending; how many passes ran.
    int paintsAfterEvents()
    {
        // The second round handles events posted during the first, such as a repaint asked for
        // while another event was handled.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return canvas->paintsDone();
    }
};

Point onCircle(Point centre, double radius, double degrees)
{
    const double a = degrees * std::numbers::pi / 180;
    return {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
}

} // namespace

TEST(CanvasCursors, StepsOfFiveDegrees)
{
    const auto step = [](double degrees) { return CanvasView::cursorStep(degrees * std::numbers::pi / 180); };
    EXPECT_EQ(step(2.4), 0);
    EXPECT_EQ(step(2.5), 5);
    // Angles are rounded to the nearest five and brought into 0 to 355: -2.5 becomes -5 and then
    // 355, 357.6 becomes 360 and then 0.
    EXPECT_EQ(step(-2.5), 355);
    EXPECT_EQ(step(357.6), 0);
    EXPECT_EQ(step(-720), 0);
    for (int d = -720; d <= 720; ++d)
        static_cast<void>(CanvasView::rotationCursor(step(d)));
    // There are 360 / 5 = 72 steps, so the 1441 angles tried above must share cursors instead of
    // making one each.
    EXPECT_LE(CanvasView::rotationCursorsMade(), 72);
}

TEST(CanvasCursors, TheRotationCursorTurnsByStepsOnlyInARotationZone)
{
    PointerCanvas f;
    const Mark rect = f.add(Rect(100, 100, 200, 100));
    f.controller->setToolValue(ReviewTool::select);
    f.controller->setSelectedMarkID(rect.id);
    f.move({200, 150});
    EXPECT_EQ(f.shape(), Qt::ArrowCursor);
    EXPECT_FALSE(f.canvas->state().cursorTurn);

    // 20 points out from the top-left corner, seen from the centre (200, 150).
    const Point corner{100, 100};
    f.move(corner + Point{-14, -14});
    ASSERT_TRUE(f.canvas->state().cursorTurn);
    EXPECT_EQ(f.shape(), Qt::BitmapCursor);
    const int set = f.canvas->cursorsSet();
    const int turn = *f.canvas->state().cursorTurn;
    // Seen from the centre, the line to the pointer tilts by 29.3° before and 29.2° now, the same
    // step, so the cursor is not set again. The move after this makes it 33.6°, which rounds to 35
    // and not 30.
    f.move(corner + Point{-14.2, -13.8});
    EXPECT_EQ(f.canvas->cursorsSet(), set);
    // Far enough round the corner for the next step.
    f.move(corner + Point{-4, -19});
    ASSERT_TRUE(f.canvas->state().cursorTurn);
    EXPECT_NE(*f.canvas->state().cursorTurn, turn);
    EXPECT_EQ(f.canvas->cursorsSet(), set + 1);

    // Away from the zone: the arrow again.
    f.move({200, 150});
    EXPECT_EQ(f.shape(), Qt::ArrowCursor);
    EXPECT_FALSE(f.canvas->state().cursorTurn);

    // An arrow has no rotation centre: never the rotation cursor.
    const Mark arrow = Mark::make(QUuid::createUuid(), Mark::Kind::Arrow{{400, 400}, {600, 400}}, MarkColor::red,
                                  MarkWeight::medium);
    f.controller->addMark(arrow);
    f.controller->setSelectedMarkID(arrow.id);
    for (double d = 0; d < 360; d += 30)
        f.move(onCircle({400, 400}, 20, d));
    EXPECT_FALSE(f.canvas->state().cursorTurn);
}

TEST(CanvasCursors, PickerHidesThePointerOverTheCanvasOnly)
{
    PointerCanvas f;
    QWidget window;
    window.resize(1600, 1000);
    f.canvas->setParent(&window);
    f.canvas->setGeometry(0, 0, 1600, 1000);
    QWidget toolBar(&window);
    // Canvas pixel (0, 0) is at (550, 226) in the widget, so the bar covers pixels up to (200, 50)
    // and the move to (50, 20) lands on it.
    toolBar.setGeometry(550, 226, 200, 50);
    QWidget hiddenInspector(&window);
    hiddenInspector.setGeometry(550, 400, 200, 100);
    hiddenInspector.setAttribute(Qt::WA_TransparentForMouseEvents);
    window.show();

    f.controller->setTool(ReviewTool::picker);
    f.move({400, 300});
    EXPECT_TRUE(f.canvas->state().cursorHidden);
    EXPECT_EQ(f.shape(), Qt::BlankCursor);
    ASSERT_TRUE(f.canvas->state().pointer);

    f.move({50, 20});  // under the tool bar
    EXPECT_FALSE(f.canvas->state().cursorHidden);
    EXPECT_EQ(f.shape(), Qt::ArrowCursor);
    EXPECT_FALSE(f.canvas->state().pointer);

    f.move({50, 220});  // under the inspector that lets the pointer through
    EXPECT_TRUE(f.canvas->state().cursorHidden);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.canvas.get(), &leave);
    EXPECT_FALSE(f.canvas->state().cursorHidden);
    EXPECT_EQ(f.shape(), Qt::ArrowCursor);
    EXPECT_FALSE(f.canvas->state().pointer);
    // The fixture owns the canvas, but the window goes out of scope first and deletes its
    // children. Taking the canvas out keeps it from being deleted twice.
    f.canvas->setParent(nullptr);
}

TEST(CanvasCursors, MagnifierHidesThePointerUntilItsSpotIsPlaced)
{
    PointerCanvas f;
    f.controller->setTool(ReviewTool::magnifier);
    f.move({400, 300});
    EXPECT_EQ(f.shape(), Qt::BlankCursor);
    f.changeState([](CanvasState &s) { s.magnifierSpot = Point{400, 300}; });
    f.move({420, 300});
    EXPECT_EQ(f.shape(), Qt::ArrowCursor);
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(f.canvas->state().magnifierSpot);
    // Escape drops the spot at once, but the pointer is hidden again only at the next move.
    EXPECT_EQ(f.shape(), Qt::ArrowCursor);
    f.move({421, 300});
    EXPECT_EQ(f.shape(), Qt::BlankCursor);
    // A tool change brings the arrow back.
    f.controller->setTool(ReviewTool::rect);
    EXPECT_EQ(f.shape(), Qt::ArrowCursor);
    EXPECT_FALSE(f.canvas->state().cursorHidden);
}

TEST(CanvasHover, MovesRepaintOnlyWhenSomethingFollowsThePointer)
{
    PointerCanvas f;
    f.blackenRightHalf();
    f.controller->setTool(ReviewTool::select);
    const int before = f.paintsAfterEvents();
    for (int i = 0; i < 100; ++i)
        f.move({100.0 + i, 300});
    EXPECT_EQ(f.paintsAfterEvents(), before);
    EXPECT_TRUE(f.controller->hoverIsLight());
    f.move({700, 300});
    EXPECT_FALSE(f.controller->hoverIsLight());

    f.controller->setTool(ReviewTool::picker);
    // Taken after the tool change, so that a repaint caused by the change is not counted as the
    // first move's.
    int paints = f.paintsAfterEvents();
    for (int i = 0; i < 3; ++i) {
        f.move({100.0 + i, 300});
        EXPECT_GT(f.paintsAfterEvents(), paints);
        paints = f.canvas->paintsDone();
    }
}

TEST(CanvasDragging, ACornerSticksToTheEdgeThenGrowsTheCanvas)
{
    PointerCanvas f;
    const Mark rect = f.add(Rect(100, 100, 200, 100));
    f.pressed({100, 100}, CanvasDrag::Corner{rect, {300, 200}});
    f.drag({-10, 150});
    // At x = -10 the corner is near enough to stick to 0, so the rect runs from (0, 150) to the
    // fixed corner (300, 200): 300 wide, 50 high.
    EXPECT_EQ(f.draftRect(), Rect(0, 150, 300, 50));
    ASSERT_EQ(f.canvas->state().litEdges.size(), 1);
    EXPECT_EQ(f.canvas->state().litEdges[0], (Segment{{0, 0}, {0, 600}}));
    EXPECT_FALSE(f.canvas->state().growth);

    f.drag({-20, 150});
    // At -20 the edge lets go. The width is 300 + 20 = 320, and the canvas is to grow.
    EXPECT_EQ(f.draftRect(), Rect(-20, 150, 320, 50));
    EXPECT_TRUE(f.canvas->state().litEdges.isEmpty());
    ASSERT_TRUE(f.canvas->state().growth);
    EXPECT_EQ(f.canvas->state().growth->edge, Rect(0, 0, 800, 600));
    EXPECT_LT(f.canvas->state().growth->grown.minX(), -20);
}

TEST(CanvasDragging, AMovedMarkSticksFlushAndAlignsUnlessControlIsHeld)
{
    PointerCanvas f;
    const Mark rect = f.add(Rect(600, 100, 100, 100));
    f.pressed({650, 150}, CanvasDrag::Move{rect, {650, 150}});
    f.drag({762, 150});
    // Moving by 112 would put the right side at 812. It sticks to 800 instead, which leaves the
    // left side at 700.
    EXPECT_EQ(f.draftRect(), Rect(700, 100, 100, 100));
    ASSERT_EQ(f.canvas->state().litEdges.size(), 1);
    EXPECT_EQ(f.canvas->state().litEdges[0], (Segment{{800, 0}, {800, 600}}));
    EXPECT_FALSE(f.canvas->state().guides.isEmpty());

    f.drag({762, 150}, Qt::ControlModifier);
    // Control turns off aligning with guides, but not sticking to the edge.
    EXPECT_EQ(f.draftRect(), Rect(700, 100, 100, 100));
    EXPECT_EQ(f.canvas->state().litEdges.size(), 1);
    EXPECT_TRUE(f.canvas->state().guides.isEmpty());
}

TEST(CanvasDragging, AMarkWiderThanTheCanvasTakesTheRightCorrection)
{
    PointerCanvas f;
    // Stored on a canvas grown by its overhang: rebased, so the original starts at x0.
    const Mark wide = f.add(Rect(-10, 100, 820, 50));
    const double x0 = f.controller->annotations().originalOrigin->x;
    EXPECT_EQ(wide.rect()->minX(), x0 - 10);
    f.pressed({400, 120}, CanvasDrag::Move{wide, {400, 120}});
    f.drag({400, 120}, Qt::ControlModifier);
    // The pointer has not moved, yet both sides overhang by 10. The left side needs +10 and the
    // right -10; the right one is applied, x0 - 10 - 10, and both edges are lit.
    EXPECT_EQ(f.draftRect().minX(), x0 - 20);
    EXPECT_EQ(f.canvas->state().litEdges.size(), 2);
}

TEST(CanvasDragging, AMovedRectAlignsItsMiddleWithAnother)
{
    PointerCanvas f;
    f.add(Rect(100, 100, 100, 100));
    const Mark moved = f.add(Rect(124, 350, 60, 40));
    f.pressed({150, 370}, CanvasDrag::Move{moved, {150, 370}});
    f.drag({150, 370});
    // Its middle is 124 + 30 = 154 and the other's is 150, so it shifts by -4. Its sides are 16 or
    // more from the other's.
    EXPECT_EQ(f.draftRect(), Rect(120, 350, 60, 40));
    ASSERT_EQ(f.canvas->state().guides.size(), 1);
    EXPECT_EQ(f.canvas->state().guides[0].axis, MarkAlignment::Guide::Axis::vertical);
    EXPECT_EQ(f.canvas->state().guides[0].position, 150);
}

TEST(CanvasDragging, OnlyThePressesFirstEventHidesTheMark)
{
    PointerCanvas f;
    const Mark rect = f.add(Rect(100, 100, 100, 100));
    const int before = f.paintsAfterEvents();
    f.drag({300, 300});
    EXPECT_FALSE(f.canvas->state().draft);
    EXPECT_FALSE(f.canvas->state().pointer);
    EXPECT_EQ(f.paintsAfterEvents(), before);

    QSignalSpy hidden(f.controller.get(), &ReviewController::hiddenMarkIDChanged);
    f.pressed({150, 150}, CanvasDrag::Move{rect, {150, 150}});
    f.drag({160, 150}, Qt::ControlModifier);
    EXPECT_EQ(f.controller->hiddenMarkID(), rect.id);
    EXPECT_EQ(hidden.count(), 1);
    // Cleared by hand to show that later events of the same drag do not hide the mark again.
    f.controller->setHiddenMarkID(std::nullopt);
    f.drag({170, 150}, Qt::ControlModifier);
    f.drag({180, 150}, Qt::ControlModifier);
    EXPECT_FALSE(f.controller->hiddenMarkID());
    // The offset counts from the press and not from the last event: 180 - 150 = 30, so the left
    // side is at 130.
    EXPECT_EQ(f.draftRect(), Rect(130, 100, 100, 100));
}

TEST(CanvasDragging, ACropDraftStopsAtTheEdgeKeepingItsSize)
{
    PointerCanvas f;
    f.controller->setTool(ReviewTool::crop);
    f.pressed({650, 150}, CanvasDrag::MoveCrop{Rect(600, 100, 150, 100), {650, 150}});
    f.drag({900, 170});
    // The pointer moved by (250, 20). The left side would reach 850 but stops at 800 - 150 = 650,
    // while y takes the full 20.
    EXPECT_EQ(f.controller->cropDraft(), Rect(650, 120, 150, 100));
}

TEST(CanvasDragging, ADraftIsReshapedFromThePress)
{
    PointerCanvas f;
    f.controller->setTool(ReviewTool::rect);
    Mark draft = f.controller->newMark(Mark::Kind::Rect{Rect(200, 200, 0, 0)}, true, {200, 200});
    f.changeState([&](CanvasState &s) {
        s.dragStart = Point{200, 200};
        s.draft = draft;
    });
    f.drag({230, 220}, Qt::ControlModifier | Qt::ShiftModifier);
    // Shift makes a square from the larger distance, 30, and Control grows it both ways from the
    // press: 200 - 30 = 170, and 2 × 30 = 60 wide.
    EXPECT_EQ(f.draftRect(), Rect(170, 170, 60, 60));
    EXPECT_EQ(f.canvas->state().draft->id, draft.id);
}
