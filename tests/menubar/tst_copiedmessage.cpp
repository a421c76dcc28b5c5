/*
 * Takes the copied message through its life on a virtual clock, then checks its geometry, its
 * dragging and the holder that shows it. In the fixture's tests make() builds the controller,
 * show() puts its panel up, the pointer helpers feed it input and advance() lets time pass, while
 * the counters closes and reviews record its callbacks. make() has to run before message is used,
 * and the motion switches are set ahead of it. The placement, drag size and hot spot tests ask the
 * layout functions directly, without a panel. The holder's tests build their own widgets and
 * controllers and hand them to a HUDPanel on the same clock.
 */
#include "copiedfixture.h"

#include "menubar/copiedmessagelayout.h"
#include "menubar/hudpanel.h"
#include "support/coro.h"

#include <QMimeData>
#include <QWindow>

#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;
using testsupport::CopiedFixture;

namespace {

// Off the card, on the same screen.
constexpr Point kAway{100, 100};

} // namespace

using CopiedCountdown = CopiedFixture;

TEST_F(CopiedCountdown, StaysUntilThePointerFirstMoves)
{
    make();
    message->show();
    EXPECT_TRUE(onScreen());
    // Far longer than a countdown lasts, so a card still up shows that show() alone starts none.
    advance(30s);
    EXPECT_TRUE(onScreen());
    EXPECT_FALSE(message->isCountingDown());
    EXPECT_EQ(closes, 0);
}

TEST_F(CopiedCountdown, TheFirstMoveStartsOneAndAHalfSecondsThatFurtherMovesDoNotExtend)
{
    make();
    message->show();
    advance(5s);
    // Time spent waiting before this move does not count: the countdown is measured from here, not
    // from show().
    moveTo(kAway);
    EXPECT_TRUE(message->isCountingDown());
    advance(800ms);
    moveTo(Point{150, 150});
    moveTo(Point{200, 150});
    // The sum charges 16 ms for each of the two later moves: 800 + 32 + 758 makes 1590 ms, 10 ms
    // short of the end at 1600. The next 20 ms reach 1610, where a countdown restarted by either
    // move would still be running.
    advance(1600ms - 800ms - 2 * 16ms - 10ms);
    EXPECT_TRUE(onScreen());
    advance(20ms);
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(closes, 1);
}

TEST_F(CopiedCountdown, HoveringPausesAndLeavingResumesWithTheTimeLeft)
{
    make();
    message->show();
    moveTo(kAway);  // the countdown starts here
    // The move that follows takes the last 16 ms, one pointer reading, which brings the countdown
    // to 0.5 s when the card is reached.
    advance(500ms - 16ms);
    moveTo(cardGlobal().center());  // 0.5 s after it started
    EXPECT_TRUE(message->view()->isHovered());
    EXPECT_FALSE(message->isCountingDown());
    // A paused countdown is not counting, yet it still holds its time left: 1.6 − 0.5 = 1.1 s. The
    // assertion stops the test before an empty value is dereferenced.
    ASSERT_TRUE(message->remaining());
    // Within one reading of the pointer.
    EXPECT_NEAR(std::chrono::duration<double>(*message->remaining()).count(), 1.1, 0.017);
    // The panel takes the mouse while the pointer is on the card.
    EXPECT_FALSE(message->panel()->ignoresMouseEvents());

    // Many times the 1.1 s left, so the card would go here if hovering merely slowed or ignored
    // the countdown.
    advance(10s);
    EXPECT_TRUE(onScreen());

    moveTo(kAway);
    EXPECT_FALSE(message->view()->isHovered());
    EXPECT_TRUE(message->panel()->ignoresMouseEvents());
    // 1.05 s is just inside the 1.1 s left and the next step, to 1.15 s, is just past it. A
    // countdown begun afresh on leaving would keep the card up beyond both.
    advance(1050ms);
    EXPECT_TRUE(onScreen());
    advance(100ms);
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(closes, 1);
}

// The window system tells a leave when the panel's input region changes
// under a pointer that rests on the card; the card stays hovered and up.
TEST_F(CopiedCountdown, ALeaveWhileThePointerRestsOnTheCardKeepsIt)
{
    make();
    message->show();
    moveTo(cardGlobal().center());
    // Taking the mouse, the panel gets the pointer's motion from the window system.
    hover(message->view()->geometryNow().card.center());
    ASSERT_TRUE(message->view()->isHovered());
    ASSERT_FALSE(message->panel()->ignoresMouseEvents());

    // Only the event is sent; the pointer's position stays on the card. sendEvent() delivers
    // before it returns, so the checks below need no advance(), and the event can live on the
    // stack.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(message->panel()->windowHandle(), &leave);
    EXPECT_TRUE(message->view()->isHovered());
    EXPECT_FALSE(message->panel()->ignoresMouseEvents());
    advance(10s);
    EXPECT_TRUE(onScreen());

    // The pointer moved off the card leaves it.
    moveTo(cardGlobal().bottomRight() + QPointF(40, 40));
    EXPECT_FALSE(message->view()->isHovered());
    EXPECT_TRUE(message->panel()->ignoresMouseEvents());
    // Longer than a whole countdown, so the card goes whether the time left was full or partly
    // used.
    advance(2s);
    EXPECT_FALSE(onScreen());
}

TEST_F(CopiedCountdown, CloseRunsOnceAndCallsOnCloseOnce)
{
    make();
    message->show();
    moveTo(kAway);
    // The call without a fade comes first and settles the matter: the later ones, with either
    // argument, must neither start a fade nor report a second close.
    message->close(false);
    message->close(true);
    message->close(false);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(onScreen());
    // The countdown, pointer movement and show() after closing do nothing.
    advance(5s);
    moveTo(cardGlobal().center());
    message->show();
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(closes, 1);
    // A timer left on the clock could still fire into a closed message, so closing has to cancel
    // the countdown and the pointer readings too.
    EXPECT_EQ(platform->virtualClock().pendingCount(), 0u);
}

TEST_F(CopiedCountdown, TheCountdownFadesOutWhenMotionIsAllowed)
{
    // Both switches are needed for a fade to run in a test, and they are set before make() so that
    // the controller has them from the start.
    setAnimationsEnabled(true);
    CopiedMessageController::setCompositingOverride(true);
    make();
    message->show();
    EXPECT_DOUBLE_EQ(message->panel()->windowOpacity(), 0);
    // Half way through, the opacity only has to lie in a broad middle band, which leaves the
    // easing curve free to change.
    advance(CopiedMessageController::fadeIn / 2);
    EXPECT_GT(message->panel()->windowOpacity(), 0.3);
    EXPECT_LT(message->panel()->windowOpacity(), 0.7);
    advance(CopiedMessageController::fadeIn);
    EXPECT_DOUBLE_EQ(message->panel()->windowOpacity(), 1);

    moveTo(kAway);
    advance(1600ms);
    // Closed and off the screen are separate states: the countdown's end marks the controller
    // closed at once, but the panel stays for the fade and the callback waits until that is over.
    EXPECT_TRUE(message->isClosed());
    EXPECT_TRUE(onScreen());  // fading
    EXPECT_EQ(closes, 0);
    advance(100ms);
    EXPECT_LT(message->panel()->windowOpacity(), 1);
    // Together with the step before, 250 ms after the close, by which time the fade has ended and
    // the callback has run once.
    advance(150ms);
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(closes, 1);
}

TEST_F(CopiedCountdown, ReduceMotionShowsAndClosesAtOnce)
{
    setAnimationsEnabled(true);
    CopiedMessageController::setCompositingOverride(true);
    // Animations and compositing are both on, so the reduced motion setting alone must account for
    // the missing fade.
    platform->virtualWorkspace().setReduceMotion(true);
    Motion::useWorkspace(&platform->virtualWorkspace());
    make();
    message->show();
    EXPECT_DOUBLE_EQ(message->panel()->windowOpacity(), 1);
    message->close(true);
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(closes, 1);
    // Motion was given a pointer to this fixture's workspace, which must not stay in use after the
    // test. The checks above are EXPECTs, which carry on after a failure, so this line is still
    // reached.
    Motion::useWorkspace(nullptr);
}

TEST_F(CopiedCountdown, AControllerReleasedWhileFadingSkipsOnClose)
{
    setAnimationsEnabled(true);
    CopiedMessageController::setCompositingOverride(true);
    make();
    message->show();
    // Lets the fade in finish, so that the controller is released during the fade out.
    advance(1s);
    message->close(true);
    message.reset();
    // Outlasts the fade; a step of it still scheduled for the released controller would run here
    // and raise closes.
    advance(1s);
    EXPECT_EQ(closes, 0);
}

TEST_F(CopiedCountdown, NeverTakesTheFocus)
{
    // Made with the review button, the variant that has something to click and so the likelier one
    // to want focus.
    make(true);
    message->show();
    CopiedPanel *panel = message->panel();
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel->ignoresMouseEvents());
    // The flag must reach the native window, not just the widget, for clicks to pass through to
    // what lies below.
    EXPECT_TRUE(panel->windowHandle()->flags() & Qt::WindowTransparentForInput);
    EXPECT_FALSE(panel->isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

// Placement: the card's top 44 pt below the screen's top, or its bottom 28 pt
// above the screen's bottom, centred.
struct PlaceCase
{
    const char *label;
    Rect screen;
    bool atTop;
    // Expected top of the card in global coordinates, with y growing downwards; it is negative on
    // a screen that starts above the origin.
    double cardTop;
};

// GoogleTest finds this overload by the argument's type and prints the label in failures instead
// of the struct's raw bytes.
void PrintTo(const PlaceCase &c, std::ostream *os)
{
    *os << c.label;
}

class CopiedPlacement : public testing::TestWithParam<PlaceCase>
{};

TEST_P(CopiedPlacement, StandsCentredNearTheEdge)
{
    const PlaceCase &c = GetParam();
    const int width = CopiedMessageLayout::fittingWidth(false);
    const Rect frame = CopiedMessageLayout::panelFrame(c.screen, width, c.atTop);
    const QRectF card = CopiedMessageLayout::compute(width, false, false).card;
    // The card's rectangle is relative to the panel, which is larger than the card, so the panel's
    // origin is added to get a screen position.
    EXPECT_EQ(frame.minY() + card.top(), c.cardTop);
    EXPECT_EQ(frame.height(), 144);
    EXPECT_NEAR(frame.minX() + card.center().x(), c.screen.midX(), 1);
    EXPECT_NEAR(frame.midX(), c.screen.midX(), 0.5);
}

// The bottom cases subtract the 28 pt margin and the card's 48 pt height: 900 − 28 − 48 = 824. The
// second screen spans y from −200 to 880, giving −200 + 44 = −156 at the top and 880 − 76 = 804 at
// the bottom; it fails if the screen's origin is left out.
INSTANTIATE_TEST_SUITE_P(All, CopiedPlacement,
                         testing::Values(PlaceCase{"top", {0, 0, 1440, 900}, true, 44},
                                         PlaceCase{"bottom", {0, 0, 1440, 900}, false, 900 - 28 - 48},
                                         PlaceCase{"secondTop", {1440, -200, 1920, 1080}, true, -156},
                                         PlaceCase{"secondBottom", {1440, -200, 1920, 1080}, false, 880 - 76}),
                         [](const auto &info) { return std::string(info.param.label); });

using CopiedView = CopiedFixture;

TEST_F(CopiedView, HintsFollowTheState)
{
    make();
    message->show();
    CopiedMessageView *v = message->view();
    EXPECT_EQ(v->hint(), "Paste with Ctrl+V or drag it");
    const QPointF slot = v->geometryNow().slot.center();
    hover(slot);
    EXPECT_TRUE(v->pictureHovered());
    EXPECT_EQ(v->hint(), "Drag it into any app");

    QString hintWhileDragging;
    // The runner stands in for the system's drag and is called inside drag(). It has to read the
    // hint there, since the state is back to rest once it returns, and it owns the data, hence the
    // delete.
    v->setDragRunner([&](QMimeData *data, const QPixmap &, QPoint) {
        hintWhileDragging = v->hint();
        delete data;
    });
    press(slot);
    drag(slot + QPointF(10, 0));
    EXPECT_EQ(hintWhileDragging, "Drop it in any app");
    release(slot + QPointF(10, 0));
    // The pointer (virtual) rests away from the card after the drop.
    EXPECT_EQ(v->hint(), "Paste with Ctrl+V or drag it");
}

// The thumbnail stays under the pointer when it is hovered, so that hovering
// its edge does not flicker between the two states.
TEST_F(CopiedView, HoveringThePictureKeepsItInPlace)
{
    make();
    message->show();
    CopiedMessageView *v = message->view();
    const QRectF slot = v->geometryNow().slot;
    // Two points in from the left edge and half way down the 30 pt slot: were the slot to shrink
    // or shift by more than that on hover, the pointer would fall outside it.
    const QPointF nearEdge = slot.topLeft() + QPointF(2, 15);
    hover(nearEdge);
    EXPECT_TRUE(v->pictureHovered());
    EXPECT_EQ(v->geometryNow().slot, slot);
    // A second move, made while already hovered, tests the pointer against the geometry of the
    // hovered state.
    hover(nearEdge + QPointF(0, 1));
    EXPECT_TRUE(v->pictureHovered());
}

TEST_F(CopiedView, TheReviewButtonMakesTheCardWiderByItsWidthAndGap)
{
    const qreal with = CopiedMessageLayout::cardWidth(CopiedMessageLayout::Hint::atRest, true);
    const qreal without = CopiedMessageLayout::cardWidth(CopiedMessageLayout::Hint::atRest, false);
    // The 16 is the gap before the button; the same distance separates the button from the card's
    // right edge, as checked below.
    EXPECT_DOUBLE_EQ(with - without, CopiedMessageLayout::reviewButtonWidth() + 16);
    const auto g = CopiedMessageLayout::compute(400, false, false);
    EXPECT_FALSE(g.review);
    const auto r = CopiedMessageLayout::compute(400, false, true);
    ASSERT_TRUE(r.review);
    EXPECT_EQ(r.review->right(), r.card.right() - 16);
    EXPECT_EQ(r.review->height(), 26);
}

TEST_F(CopiedView, WhileDraggingTheCardNarrowsWithoutButtonAndStaysCentred)
{
    make(true);
    const int width = CopiedMessageLayout::fittingWidth(true);
    // The second argument is the dragging state and the third asks for the review button; dragging
    // wins, so no button is laid out though one is asked for.
    const auto g = CopiedMessageLayout::compute(width, true, true);
    EXPECT_FALSE(g.review);
    // The card narrows inside a panel width still sized for the button, which is why its centre is
    // compared with half that width.
    EXPECT_EQ(g.card.width(),
              roundHalfAway(CopiedMessageLayout::cardWidth(CopiedMessageLayout::Hint::dragging, false)));
    EXPECT_NEAR(g.card.center().x(), width / 2.0, 1);
    EXPECT_EQ(message->panel()->width(), width);
}

TEST_F(CopiedView, ReviewActsOnlyWhenReleasedInsideAndClosesWithoutFading)
{
    // Fading is allowed on purpose: only then does a panel that vanishes at once show that
    // reviewing skips the fade.
    setAnimationsEnabled(true);
    CopiedMessageController::setCompositingOverride(true);
    make(true);
    message->show();
    advance(1s);
    const QRectF button = *message->view()->geometryNow().review;

    press(button.center());
    EXPECT_TRUE(message->view()->reviewPressed());
    // Five points outside the corner. Letting go there cancels the press: nothing is reviewed and
    // the card stays.
    release(button.topLeft() - QPointF(5, 5));
    EXPECT_FALSE(message->view()->reviewPressed());
    EXPECT_EQ(reviews, 0);
    EXPECT_TRUE(onScreen());

    press(button.center());
    release(button.center() + QPointF(3, 2));
    EXPECT_EQ(reviews, 1);
    // At once: no fade.
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(closes, 1);
}

TEST_F(CopiedView, ADragNeedsMoreThanThreePointsFromAPressOnTheThumbnail)
{
    make(true);
    message->show();
    CopiedMessageView *v = message->view();
    int drags = 0;
    QList<QUrl> carried;
    QSize imageSize;
    QPoint hotSpot;
    v->setDragRunner([&](QMimeData *data, const QPixmap &image, QPoint spot) {
        ++drags;
        carried = data->urls();
        imageSize = image.deviceIndependentSize().toSize();
        hotSpot = spot;
        delete data;
    });
    const auto g = v->geometryNow();
    const QPointF start = g.slot.topLeft() + QPointF(23, 15);  // the slot's centre
    press(start);
    // Exactly 3 points from the press, which is not yet a drag. The next move is √(9 + 0.25) ≈
    // 3.04 points away and starts it.
    drag(start + QPointF(3, 0));
    EXPECT_EQ(drags, 0);
    drag(start + QPointF(3, 0.5));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(carried, QList<QUrl>{QUrl::fromLocalFile("/tmp/x/shot.png")});
    // 400 × 200 pixels at 2× are 200 × 100 points: drawn at 110 × 55.
    EXPECT_EQ(imageSize, QSize(110, 55));
    // The press was at the slot's centre, so the hot spot is the image's centre, (55, 27.5),
    // rounded to whole points.
    EXPECT_EQ(hotSpot, QPoint(55, 28));
    release(start);

    // A press elsewhere on the card never drags.
    press(g.check.center());
    drag(g.check.center() + QPointF(40, 0));
    release(g.check.center() + QPointF(40, 0));
    // Leaving the button before the release also keeps reviews at 0.
    press(g.review->center());
    drag(g.review->center() - QPointF(40, 0));
    release(g.review->center() - QPointF(40, 0));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(reviews, 0);
}

TEST_F(CopiedView, ADragPausesTheCountdownAndItsEndGivesAFreshOneAndAHalfSeconds)
{
    make();
    message->show();
    moveTo(kAway);
    // Uses up 1 s of the countdown, leaving about 0.6 s, so that a resumed countdown can be told
    // from a fresh one.
    advance(1s);
    CopiedMessageView *v = message->view();
    const QPointF slot = v->geometryNow().slot.center();
    bool countingWhileDragging = true;
    v->setDragRunner([&](QMimeData *data, const QPixmap &, QPoint) {
        countingWhileDragging = message->isCountingDown();
        // The drag takes a while; nothing closes meanwhile.
        advance(5s);
        delete data;
    });
    moveTo(QPointF(message->panel()->pos()) + slot);
    press(slot);
    // Set before drag(), because the drag begins and ends within that call and the pointer's place
    // at its end decides the state: still on the card, it would hold the countdown.
    input().setPointerPosition(kAway);  // dropped elsewhere
    drag(slot + QPointF(0, 10));
    EXPECT_FALSE(countingWhileDragging);
    EXPECT_TRUE(onScreen());
    EXPECT_TRUE(message->isCountingDown());
    // The 0.6 s left from before the drag would have run out long ago. The card lasts past 1590 ms
    // and is gone at 1610, a full countdown from the drop.
    advance(1590ms);
    EXPECT_TRUE(onScreen());
    advance(20ms);
    EXPECT_FALSE(onScreen());
}

struct DragSizeCase
{
    const char *label;
    QSize pixels;
    double scale;
    QSize expected;
};

void PrintTo(const DragSizeCase &c, std::ostream *os)
{
    *os << c.label;
}

class CopiedDragImage : public testing::TestWithParam<DragSizeCase>
{};

TEST_P(CopiedDragImage, Size)
{
    EXPECT_EQ(CopiedMessageLayout::dragImageSize(GetParam().pixels, GetParam().scale), GetParam().expected);
}

// Pixels are divided by the scale, then shrunk to fit 110 × 72 points without enlarging, and last
// each side is raised to at least 8. 2400 × 1200 at 2× is 1200 × 600 points, hence 110 × 55; 100 ×
// 400 is held by its height, 72 / 400 = 0.18, hence 18 × 72; 500 × 1 would be 110 × 0.22, so its
// height becomes 8.
INSTANTIATE_TEST_SUITE_P(
    All, CopiedDragImage,
    testing::Values(DragSizeCase{"tiny", {4, 4}, 1, {8, 8}}, DragSizeCase{"tinyHiDpi", {8, 8}, 2, {8, 8}},
                    DragSizeCase{"wide", {1200, 600}, 1, {110, 55}},
                    DragSizeCase{"wideHiDpi", {2400, 1200}, 2, {110, 55}},
                    DragSizeCase{"tall", {100, 400}, 1, {18, 72}}, DragSizeCase{"smallFits", {60, 40}, 1, {60, 40}},
                    DragSizeCase{"hairline", {500, 1}, 1, {110, 8}}, DragSizeCase{"column", {1, 500}, 1, {8, 72}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(CopiedDragHotSpot, KeepsTheGrabbedPointsPlace)
{
    const QRectF slot(10, 20, 46, 30);
    EXPECT_EQ(CopiedMessageLayout::dragHotSpot(slot.topLeft(), slot, {110, 55}), QPointF(0, 0));
    // The offset within the slot is scaled to the image on each axis: (23, 15) of 46 × 30 is one
    // half, giving (55, 27.5). The result is not rounded here.
    EXPECT_EQ(CopiedMessageLayout::dragHotSpot(slot.center(), slot, {110, 55}), QPointF(55, 27.5));
    EXPECT_EQ(CopiedMessageLayout::dragHotSpot(slot.bottomRight(), slot, {8, 8}), QPointF(8, 8));
}

// The heads-up holder.
class HUDPanelTest : public CopiedFixture
{};

TEST_F(HUDPanelTest, HideAfterTakesThePanelAwayUnlessReplaced)
{
    HUDPanel hud(platform->virtualClock());
    auto *first = new QWidget;
    hud.setPanel(first);
    auto task = hud.hide(3s);
    advance(2s);
    EXPECT_TRUE(first->isVisible());
    // A newer message replaces it before its hide runs.
    auto *second = new QWidget;
    hud.setPanel(second);
    auto task2 = hud.hide(3s);
    // 3.5 s in, the first hide has come due at 3 s. It must see that its panel was replaced and
    // leave the second alone, whose own hide is due at 2 + 3 = 5 s.
    advance(1500ms);
    EXPECT_EQ(hud.panel(), second);
    EXPECT_TRUE(second->isVisible());
    advance(1500ms);
    EXPECT_EQ(hud.panel(), nullptr);
    EXPECT_FALSE(second->isVisible());
    // Both tasks must complete, the superseded one as well, and they do so while hud still exists.
    testsupport::waitFor(std::move(task));
    testsupport::waitFor(std::move(task2));
}

TEST_F(HUDPanelTest, ShowingCopiedClosesTheOneOnScreenAtOnce)
{
    HUDPanel hud(platform->virtualClock());
    auto *first = new CopiedMessageController(*platform, QImage(4, 4, QImage::Format_RGB32), QUrl(), screen, false,
                                              {}, 1);
    hud.showCopied(first);
    EXPECT_EQ(hud.copied(), first);
    // Fetched while the first controller is current, as that one is not touched again once
    // replaced. The QPointer turns null if the panel is deleted, so the check below accepts a
    // panel either gone or hidden.
    QPointer<CopiedPanel> firstPanel = first->panel();
    EXPECT_TRUE(firstPanel->isVisible());

    auto *second = new CopiedMessageController(*platform, QImage(4, 4, QImage::Format_RGB32), QUrl(), screen, true,
                                               {}, 1);
    hud.showCopied(second);
    EXPECT_EQ(hud.copied(), second);
    EXPECT_TRUE(!firstPanel || !firstPanel->isVisible());

    // A message that closes itself must also clear the holder, or copied() would go on naming a
    // finished controller.
    second->close(false);
    EXPECT_EQ(hud.copied(), nullptr);
}

TEST_F(HUDPanelTest, ForgettingAReplacedMessageKeepsTheNewerOne)
{
    HUDPanel hud(platform->virtualClock());
    auto *older = new CopiedMessageController(*platform, QImage(4, 4, QImage::Format_RGB32), QUrl(), screen, false,
                                              {}, 1);
    auto *newer = new CopiedMessageController(*platform, QImage(4, 4, QImage::Format_RGB32), QUrl(), screen, false,
                                              {}, 1);
    hud.showCopied(newer);
    // forgetCopied() returns a callback tied to one controller. Run late, after a newer message
    // took the place, it must compare before clearing, or the newer message would be dropped.
    const auto forgetOlder = hud.forgetCopied(older);
    forgetOlder();
    EXPECT_EQ(hud.copied(), newer);
    // This one was never handed to hud through showCopied(), so the test deletes it itself.
    delete older;
}
