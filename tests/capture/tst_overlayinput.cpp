// The overlay's keyboard and pointer input, fed as Qt events to the panels'
// views on the virtual platform.

#include "capture/overlaycontroller.h"
#include "capture/overlayinput.h"
#include "capture/overlaypanel.h"
#include "capture/overlayview.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"

#include "inputfixture.h"
#include "overlayfixture.h"
#include "printers.h"
#include "support/virtualdesktop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <chrono>
#include <cmath>
#include <memory>

using namespace std::chrono_literals;

using inputfixture::Input;
namespace X = inputfixture::X;

namespace {

// Keys are read by position: the X key code decides, whatever the layout
// makes the key type; Qt's key only stands in when an event has no X code.
struct KeyCase
{
    // Becomes the end of the test's name through the generator lambda below, so it has to be
    // unique within the suite and made of letters and digits.
    const char *name;
    // 0 stands for an event that brings no X code, which leaves the decision to qtKey.
    quint32 xCode;
    int qtKey;
    Qt::KeyboardModifiers mods;
    // Empty when neither the X code nor the Qt key leads to a key the overlay knows, as for the
    // media key in the last case.
    std::optional<quint32> virtualKey;
};

// gtest finds this overload through the argument's namespace and uses it to describe a failing
// case; without it the struct would be printed as raw bytes.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeyPosition : public testing::TestWithParam<KeyCase>
{};

TEST_P(KeyPosition, VirtualKeyOfAnEvent)
{
    const KeyCase &c = GetParam();
    // The fourth argument is the native scan code, where Qt carries the X key code. The native
    // virtual key and native modifiers stay 0, so the answer can come only from the scan code or
    // the Qt key.
    const QKeyEvent e(QEvent::KeyPress, c.qtKey, c.mods, c.xCode, 0, 0);
    EXPECT_EQ(OverlayView::virtualKey(e), c.virtualKey);
}

// The first three cases keep one X code and vary what it types, and 19 has to come out each time.
// In PositionWinsOverTheQtKey the two sources disagree: code 24 gives 12 although Qt reports
// Return. The Alt keys stay apart, 58 for the left and 61 for AltGr.
INSTANTIATE_TEST_SUITE_P(
    Overlay, KeyPosition,
    testing::Values(KeyCase{"TwoOnUS", X::key2, Qt::Key_2, {}, 19},
                    KeyCase{"TwoKeyTypingEAcute", X::key2, Qt::Key_Eacute, {}, 19},
                    KeyCase{"TwoKeyShiftedOnAzerty", X::key2, Qt::Key_2, Qt::ShiftModifier, 19},
                    KeyCase{"TwoWithoutXCode", 0, Qt::Key_2, {}, 19},
                    KeyCase{"KeypadEnter", X::keypadEnter, Qt::Key_Enter, Qt::KeypadModifier, 76},
                    KeyCase{"KeypadEnterWithoutXCode", 0, Qt::Key_Enter, Qt::KeypadModifier, 76},
                    KeyCase{"PositionWinsOverTheQtKey", 24, Qt::Key_Return, {}, 12},
                    KeyCase{"LeftAlt", X::leftAlt, Qt::Key_Alt, {}, 58},
                    KeyCase{"AltGrIsRightAlt", 108, Qt::Key_AltGr, {}, 61},
                    KeyCase{"UnknownKey", 0, Qt::Key_MediaPlay, {}, std::nullopt}),
    [](const testing::TestParamInfo<KeyCase> &i) { return std::string(i.param.name); });

TEST_F(Input, TheTwoKeyPicksTheSecondRatioWhateverItTypes)
{
    // The selection starts at 200 by 100, a ratio of 2, so the check near 4:3 can pass only if the
    // key reshaped it.
    begin(CaptureMode::area);
    adjusting(Rect(100, 100, 200, 100));
    press(X::key2, Qt::Key_Eacute); // the French layout's character on that key
    // The ratio index counts from 0 while the keys count from 1, so key 2 gives index 1, which is
    // 4:3.
    EXPECT_EQ(session().ratio, (OverlaySession::Ratio{1, false}));
    ASSERT_TRUE(session().selection);
    // The tolerance accepts about 1.313 to 1.353, so the sides need not hit 4:3 exactly.
    EXPECT_NEAR(session().selection->width() / session().selection->height(), 4.0 / 3.0, 0.02);
}

TEST_F(Input, HeldKeysActOnceOrOnEveryRepeat)
{
    OverlayOptions options;
    // The area ends at (450, 350), 50 past the display's right and bottom edges, so R has to move
    // it before it can be used.
    options.lastArea = LastArea{*platform->displays().display(1)->uuid, Rect(350, 250, 100, 100)};
    begin(CaptureMode::area, options);
    // P: once.
    press(X::p, Qt::Key_P);
    press(X::p, Qt::Key_P, {}, true);
    press(X::p, Qt::Key_P, {}, true);
    release(X::p, Qt::Key_P);
    EXPECT_TRUE(session().includePointer);
    // N: the press and every repeat.
    press(X::n, Qt::Key_N);
    press(X::n, Qt::Key_N, {}, true);
    press(X::n, Qt::Key_N, {}, true);
    release(X::n, Qt::Key_N);
    // Each event flips the flag: the press and two repeats make three flips, from false to true.
    // The press and single repeat that follow make two more and come back to true; had the repeat
    // been ignored, the flag would end as false.
    EXPECT_TRUE(session().forceNewBatch);
    press(X::n, Qt::Key_N);
    press(X::n, Qt::Key_N, {}, true);
    EXPECT_TRUE(session().forceNewBatch);
    // R: once. A second R would clip the moved area.
    press(X::r, Qt::Key_R);
    const auto moved = session().selection;
    // Both origins shift by 50 and the size stays: (350, 250) becomes (300, 200), which puts the
    // far corner at (400, 300).
    EXPECT_EQ(moved, Rect(300, 200, 100, 100));
    press(X::r, Qt::Key_R, {}, true);
    EXPECT_EQ(session().selection, moved);
    ASSERT_TRUE(session().notice);
    // The notice has to outlive the repeat as well, since it tells the user what the one accepted
    // press did.
    EXPECT_EQ(session().notice->kind, OverlayNotice::Kind::movedInside);
}

// A busy client can see the server's repeat of a held key as a plain release
// and press; both carry the same server time.
TEST_F(Input, ARepeatQtTookForAReleaseAndPressIsStillARepeat)
{
    begin(CaptureMode::area);
    // The last argument is the event's server time in milliseconds. It is what tells the two pairs
    // below apart: release and press both at 1500 are a repeat, a release at 1600 and a press at
    // 1900 are two separate strokes.
    key(QEvent::KeyPress, X::p, Qt::Key_P, {}, false, 1000);
    key(QEvent::KeyRelease, X::p, Qt::Key_P, {}, false, 1500);
    key(QEvent::KeyPress, X::p, Qt::Key_P, {}, false, 1500);
    // The flag was turned on at 1000. A press at 1500 taken as fresh would have turned it off
    // again.
    EXPECT_TRUE(session().includePointer);
    key(QEvent::KeyRelease, X::p, Qt::Key_P, {}, false, 1600);
    key(QEvent::KeyPress, X::p, Qt::Key_P, {}, false, 1900); // pressed again
    EXPECT_FALSE(session().includePointer);
    // Space keeps moving the drawing through such a pair.
    down({20, 20});
    drag({60, 60});
    key(QEvent::KeyPress, X::space, Qt::Key_Space, {}, false, 2000);
    key(QEvent::KeyRelease, X::space, Qt::Key_Space, {}, false, 2500);
    key(QEvent::KeyPress, X::space, Qt::Key_Space, {}, false, 2500);
    drag({70, 65});
    // The drag goes from (60, 60) to (70, 65), so the 40 by 40 drawing shifts by (10, 5). With
    // Space up, the same drag would have stretched it to 50 by 45 from (20, 20).
    EXPECT_EQ(session().selection, Rect(30, 25, 40, 40));
}

TEST_F(Input, AFreshKeyClearsTheNoticeARepeatDoesNot)
{
    begin(CaptureMode::area);
    press(X::r, Qt::Key_R); // no last area yet
    ASSERT_TRUE(session().notice);
    // N acts on its repeats and Q has no action at all, so the two together show that being a
    // repeat is what spares the notice, not what the key does.
    press(X::n, Qt::Key_N, {}, true);
    press(X::q, Qt::Key_Q, {}, true);
    EXPECT_TRUE(session().notice.has_value());
    press(X::q, Qt::Key_Q); // a key the overlay has no use for
    EXPECT_EQ(session().notice, std::nullopt);
}

TEST_F(Input, ReturnWithNothingDrawnDoesNothingThenADragConfirms)
{
    begin(CaptureMode::area);
    // With no selection there is nothing to confirm, and the run has to stay open so that the drag
    // below can still deliver a result.
    press(X::returnKey, Qt::Key_Return);
    advance(1ms);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(controller->isActive());
    down({100, 100});
    drag({200, 180});
    drag({300, 250});
    up({300, 250});
    advance(1ms);
    ASSERT_EQ(results.size(), 1);
    // The drag needs no Return: letting go of the button confirms. The size is the distance from
    // press to release, 300 - 100 by 250 - 100.
    EXPECT_EQ(results.first().rect, Rect(100, 100, 200, 150));
    EXPECT_FALSE(controller->isActive());
}

struct EnterCase
{
    const char *name;
    quint32 xCode;
    int qtKey;
    Qt::KeyboardModifiers mods;
};

void PrintTo(const EnterCase &c, std::ostream *os)
{
    *os << c.name;
}

// Input is already a gtest fixture, so only the parameter interface is added. TestWithParam would
// bring in testing::Test a second time and make the base ambiguous.
class KeypadEnter : public Input, public testing::WithParamInterface<EnterCase>
{};

TEST_P(KeypadEnter, ConfirmsLikeReturnWithItsModifiers)
{
    begin(CaptureMode::area);
    adjusting(Rect(10, 10, 50, 40));
    const EnterCase &c = GetParam();
    // Ctrl is added to every case, so each one also shows that the held modifiers reach the
    // result.
    press(c.xCode, c.qtKey, c.mods | Qt::ControlModifier);
    advance(1ms);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().rect, Rect(10, 10, 50, 40));
    // The comparison is exact: the keypad flag that Qt sets on keypad Enter must be dropped, or
    // the three cases would not confirm alike.
    EXPECT_EQ(results.first().modifiers, Qt::ControlModifier);
}

INSTANTIATE_TEST_SUITE_P(Overlay, KeypadEnter,
                         testing::Values(EnterCase{"Return", X::returnKey, Qt::Key_Return, {}},
                                         EnterCase{"KeypadEnter", X::keypadEnter, Qt::Key_Enter, Qt::KeypadModifier},
                                         EnterCase{"KeypadEnterWithoutXCode", 0, Qt::Key_Enter, Qt::KeypadModifier}),
                         [](const testing::TestParamInfo<EnterCase> &i) { return std::string(i.param.name); });

TEST_F(Input, EscapeCancelsOnceAndEndsTheRun)
{
    begin(CaptureMode::area);
    down({20, 20});
    drag({60, 60});
    press(X::escape, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(controller->isActive());
    // The button is still down when Escape ends the run. Its release and a second Escape arrive
    // afterwards and must neither deliver the drawing nor cancel again; the second that passes
    // gives late work time to show up.
    up({60, 60});
    press(X::escape, Qt::Key_Escape);
    advance(1s);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(results.isEmpty());
}

TEST_F(Input, AltPressedWhileDrawingResizesTheCornerAndReleaseKeepsTheSelection)
{
    begin(CaptureMode::area);
    down({20, 20});
    drag({80, 60});
    press(X::leftAlt, Qt::Key_Alt);
    EXPECT_TRUE(session().adjustKeyHeld);
    EXPECT_TRUE(session().adjusting);
    // The drag went right and down from the anchor, so the corner under the pointer is the bottom
    // right one, and these are the edges that go on following it.
    EXPECT_EQ(session().adjustEdges, SelectionEdges::right | SelectionEdges::bottom);
    drag({90, 75});
    // The release still carries AltModifier, because an X event reports the modifiers held just
    // before it. The adjust key has to count as let go all the same.
    release(X::leftAlt, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_FALSE(session().adjustKeyHeld);
    // Adjusting outlasts the key, so this release leaves the selection standing where a plain
    // drawing would have been captured.
    up({90, 75});
    advance(1ms);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(session().isAdjustingArea());
    // The edges followed the last drag to (90, 75): 90 - 20 by 75 - 20.
    EXPECT_EQ(session().selection, Rect(20, 20, 70, 55));
}

// The shortcut Ctrl+Alt+Shift+4 opens the run with Alt held (Alt is the
// adjust key), and its keys come up before the overlay has the keyboard: the
// X server tells their releases to another window. The events that follow
// carry no modifiers, and the drag captures in a new batch.
TEST_F(Input, ShortcutKeysReleasedUnheardLeaveTheDragADrawingThatCaptures)
{
    platform->virtualInput().setModifiers(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    begin(CaptureMode::area);
    ASSERT_TRUE(session().adjustKeyHeld);
    // This changes the keys' state without sending an event, so the overlay still believes Alt is
    // held until the press arrives with no modifiers.
    platform->virtualInput().setModifiers({});
    down({20, 20});
    EXPECT_FALSE(session().adjustKeyHeld);
    EXPECT_EQ(session().modifiers, Qt::NoModifier);
    drag({80, 60});
    press(X::n, Qt::Key_N);
    release(X::n, Qt::Key_N);
    // The stale Alt must not have left the session adjusting, because then the button's release
    // would keep the selection and capture nothing.
    EXPECT_FALSE(session().isAdjustingArea());
    up({80, 60});
    advance(1ms);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().rect, Rect(20, 20, 60, 40));
    EXPECT_TRUE(results.first().forceNewBatch);
    EXPECT_EQ(results.first().modifiers, Qt::NoModifier);
    EXPECT_FALSE(controller->isActive());
}

// The other way round: Alt went down while another window had the keyboard;
// the drag's events say it is held, and the drawing turns into an adjust.
TEST_F(Input, AnAltPressUnheardTurnsTheDrawingIntoAnAdjustAtTheNextDragEvent)
{
    begin(CaptureMode::area);
    down({20, 20});
    drag({80, 60});
    // No key event is sent at all; the modifiers on the move are the sole sign of Alt. The release
    // below carries them too, so that the state does not change back in between.
    mouse(QEvent::MouseMove, {90, 75}, Qt::LeftButton, Qt::AltModifier);
    EXPECT_TRUE(session().adjustKeyHeld);
    EXPECT_TRUE(session().adjusting);
    up({90, 75}, Qt::AltModifier);
    advance(1ms);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(session().isAdjustingArea());
}

// Before any event, the overlay reads the keys again once it has had time to
// take the keyboard, so that the legend does not light a destination of keys
// long released.
TEST_F(Input, TheShortcutsKeysAreReadAgainOnceTheOverlayIsShown)
{
    platform->virtualInput().setModifiers(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    begin(CaptureMode::area);
    ASSERT_TRUE(controller->panelsShown());
    EXPECT_TRUE(session().modifiers.testFlag(Qt::ControlModifier));
    platform->virtualInput().setModifiers({});
    // Only time passes here and no event is sent, so the change seen below comes from the overlay
    // reading the keys by itself.
    advance(50ms);
    EXPECT_EQ(session().modifiers, Qt::NoModifier);
    EXPECT_FALSE(session().adjustKeyHeld);
}

TEST_F(Input, ACustomAdjustKeyActsOnItsPressAndEndsOnItsRelease)
{
    OverlayOptions options;
    // The chosen key replaces Alt instead of joining it, which is why the Alt press below has no
    // effect on the drawing.
    options.adjustKey = AdjustKey::key(40 /* K */, QStringLiteral("K"));
    begin(CaptureMode::area, options);
    down({20, 20});
    drag({60, 70});
    press(X::leftAlt, Qt::Key_Alt); // not the adjust key now
    EXPECT_FALSE(session().adjusting);
    release(X::leftAlt, Qt::Key_Alt, Qt::AltModifier);
    press(X::k, Qt::Key_K);
    EXPECT_TRUE(session().adjustKeyHeld);
    EXPECT_TRUE(session().adjusting);
    EXPECT_EQ(session().adjustEdges, SelectionEdges::right | SelectionEdges::bottom);
    release(X::k, Qt::Key_K);
    EXPECT_FALSE(session().adjustKeyHeld);
    // A repeat cannot start a hold. If it could, one that arrives after the release would leave
    // the key held with no release to end it.
    press(X::k, Qt::Key_K, {}, true); // a late repeat changes nothing
    EXPECT_FALSE(session().adjustKeyHeld);
    up({60, 70});
    advance(1ms);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(session().isAdjustingArea());
}

TEST_F(Input, ShiftLocksTheAxisThatChangedLessSinceItWentDown)
{
    begin(CaptureMode::area);
    down({20, 20});
    drag({60, 50});
    press(X::leftShift, Qt::Key_Shift);
    // The selection at the moment Shift goes down is kept, and each later drag is compared with
    // it, not with the previous event. That lets the locked axis switch within one hold.
    EXPECT_EQ(session().axisLockOrigin, Rect(20, 20, 40, 30));
    drag({100, 55}); // the width changed more: the height stays
    // Unlocked, the drag would give 80 by 35, which is 40 more in width and 5 more in height, so
    // the height returns to 30.
    EXPECT_EQ(session().selection, Rect(20, 20, 80, 30));
    drag({65, 120}); // now the height changed more: the width stays
    // Unlocked, this would be 45 by 100: 5 more in width against 70 in height, so the width
    // returns to 40.
    EXPECT_EQ(session().selection, Rect(20, 20, 40, 100));
    release(X::leftShift, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(session().axisLockOrigin, std::nullopt);
    drag({100, 55});
    EXPECT_EQ(session().selection, Rect(20, 20, 80, 35));
}

TEST_F(Input, ShiftHeldBeforeTheDragDoesNotLock)
{
    begin(CaptureMode::area);
    press(X::leftShift, Qt::Key_Shift);
    down({20, 20});
    drag({100, 55});
    // The origin is recorded by a Shift press during a drawing. Here Shift went down before there
    // was a selection to compare with.
    EXPECT_EQ(session().axisLockOrigin, std::nullopt);
    EXPECT_EQ(session().selection, Rect(20, 20, 80, 35));
}

TEST_F(Input, ArrowsMoveThePointerAndTheDrawingFollows)
{
    platform->virtualInput().setPointerPosition({50, 50});
    begin(CaptureMode::area);
    press(X::right, Qt::Key_Right);
    EXPECT_EQ(platform->virtualInput().pointerMoves().last(), (Point{51, 50}));
    // An arrow updates both the system pointer and the session's own, and no mouse event is fed
    // back to the view here.
    EXPECT_EQ(session().pointer, (Point{51, 50}));
    down({50, 50});
    drag({80, 80});
    press(X::right, Qt::Key_Right, Qt::ShiftModifier);
    // With Shift the step is 10 points instead of 1. The drawing's corner goes along, so its width
    // becomes 90 - 50 = 40 with no further drag event.
    EXPECT_EQ(platform->virtualInput().pointerMoves().last(), (Point{90, 80}));
    EXPECT_EQ(session().selection, Rect(50, 50, 40, 30));
}

TEST_F(Input, SpaceHeldMovesTheSelectionAndItsAnchor)
{
    begin(CaptureMode::area);
    press(X::space, Qt::Key_Space); // nothing drawn yet: no effect
    EXPECT_FALSE(session().spaceHeld);
    release(X::space, Qt::Key_Space);
    down({20, 20});
    drag({60, 60});
    press(X::space, Qt::Key_Space);
    drag({70, 65});
    EXPECT_EQ(session().selection, Rect(30, 25, 40, 40));
    // The anchor has to travel with the selection; otherwise the first drag after Space is let go
    // would resize from the old corner.
    EXPECT_EQ(session().anchor, (Point{30, 25}));
    press(X::space, Qt::Key_Space, {}, true);
    drag({75, 70});
    EXPECT_EQ(session().selection, Rect(35, 30, 40, 40));
    release(X::space, Qt::Key_Space);
    drag({90, 90});
    // The drag resizes again, from the moved anchor at (35, 30): 90 - 35 by 90 - 30.
    EXPECT_EQ(session().selection, Rect(35, 30, 55, 60));
}

TEST_F(Input, TabWalksTheCornersOnlyWhileAdjusting)
{
    begin(CaptureMode::area);
    press(X::tab, Qt::Key_Tab);
    EXPECT_EQ(session().adjustCorner, SelectionCorner::bottomRight);
    adjusting(Rect(10, 10, 50, 40));
    // The walk is clockwise from the bottom right corner, and the fourth press closes the circle.
    const SelectionCorner walk[] = {SelectionCorner::bottomLeft, SelectionCorner::topLeft,
                                    SelectionCorner::topRight, SelectionCorner::bottomRight};
    for (SelectionCorner c : walk) {
        press(X::tab, Qt::Key_Tab);
        EXPECT_EQ(session().adjustCorner, c);
    }
}

TEST_F(Input, ScreenClickOnADisplayNotYetFrozenIsIgnored)
{
    // Display 2's still needs a second, so the first click falls before it exists. By the second
    // click 1141 ms have passed.
    platform->virtualScreenGrabber().setFreezeDelay(2, 1s);
    platform->virtualInput().setPointerPosition({450, 50});
    begin(CaptureMode::screen);
    advance(140ms); // shown without display 2's still
    down({450, 50}, 1);
    up({450, 50}, {}, 1);
    advance(1ms);
    EXPECT_TRUE(results.isEmpty());
    // The early click must not be remembered either, or the capture would start by itself when the
    // still arrives.
    EXPECT_FALSE(session().clickPending);
    EXPECT_TRUE(controller->isActive());
    advance(1s);
    down({450, 50}, 1);
    up({450, 50}, {}, 1);
    advance(1ms);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().screen.id, 2u);
}

TEST_F(Input, WindowClickTakesTheWindowUnderThePointerAtTheRelease)
{
    const auto make = [](std::uint32_t n, Rect f) { return testsupport::makeWindow(n, "App", f); };
    platform->virtualWindowList().setWindows({make(1, {10, 10, 50, 50}), make(2, {100, 10, 50, 50})});
    platform->virtualWindowCapture().setWindowShot(2, testsupport::solidImage({50, 50}, Qt::green));
    platform->virtualInput().setPointerPosition({20, 20});
    begin(CaptureMode::window);
    down({20, 20});
    // The press is inside window 1 and the pointer is inside window 2 at the release, so the
    // result tells which of the two moments counts.
    drag({120, 20});
    up({120, 20});
    advance(1ms);
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results.first().window);
    EXPECT_EQ(results.first().window->id, 2u);
}

TEST_F(Input, EnteringAPanelMovesTheKeyboardAndThePick)
{
    platform->virtualInput().setPointerPosition({20, 20});
    begin(CaptureMode::screen);
    // The three points are the local, window and global positions. The panel's left edge is at x =
    // 400, so local 10 is global 410.
    QEnterEvent e(QPointF(10, 10), QPointF(10, 10), QPointF(410, 10));
    QCoreApplication::sendEvent(view(1), &e);
    EXPECT_EQ(session().pointer, (Point{410, 10}));
    EXPECT_TRUE(std::get<OverlayHighlight::Screen>(controller->panels().at(1)->highlight()).highlighted);
    EXPECT_FALSE(std::get<OverlayHighlight::Screen>(controller->panels().at(0)->highlight()).highlighted);
}

TEST_F(Input, KeysWhileConfirmingAreIgnoredButEscape)
{
    // Display 1's still is 10 s away, which keeps the confirmation waiting and gives the keys
    // below a confirming state to be ignored in.
    platform->virtualScreenGrabber().setFreezeDelay(1, 10s);
    begin(CaptureMode::area);
    advance(140ms);
    adjusting(Rect(10, 10, 50, 40));
    press(X::returnKey, Qt::Key_Return);
    ASSERT_TRUE(session().confirming);
    press(X::n, Qt::Key_N);
    press(X::p, Qt::Key_P);
    EXPECT_FALSE(session().forceNewBatch);
    EXPECT_FALSE(session().includePointer);
    press(X::escape, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    advance(3s);
    EXPECT_TRUE(results.isEmpty());
}

// A display large enough for the whole legend bar (about 560 points wide).
class LegendInput : public Input
{
protected:
    void SetUp() override
    {
        platform->virtualDisplays().setDisplays({testsupport::makeDisplay(1, {0, 0, 1000, 800}, 1, true)});
        platform->virtualInput().setPointerPosition({500, 400});
    }
    const LegendModel &legend()
    {
        // EXPECT is used because ASSERT needs a function that returns void. The static empty model
        // gives a failed test a valid object to refer to.
        const auto &l = view()->lastLegend();
        EXPECT_TRUE(l.has_value());
        static const LegendModel none;
        return l ? *l : none;
    }
};

TEST_F(LegendInput, APressOnTheShownBarOrItsHintStartsNothing)
{
    begin(CaptureMode::area);
    press(X::n, Qt::Key_N); // a hint line: the new batch
    const LegendModel &l = legend();
    ASSERT_EQ(l.alpha, 1);
    ASSERT_TRUE(l.hintBox.has_value());
    // The points are copied before any event is sent, so both presses aim at the legend as it was
    // first shown.
    const Point targets[] = {l.bar.center(), l.hintBox->center()};
    for (const Point at : targets) {
        down(at);
        EXPECT_TRUE(view()->input().pressOnLegend());
        EXPECT_EQ(session().anchor, std::nullopt);
        // The drag leaves the legend. A press that began on it belongs to it until the release, so
        // nothing may be drawn outside either.
        drag({at.x + 200, at.y - 300});
        EXPECT_EQ(session().selection, std::nullopt);
        EXPECT_EQ(session().anchor, std::nullopt);
        up({at.x + 200, at.y - 300});
        EXPECT_FALSE(view()->input().pressOnLegend());
        EXPECT_EQ(session().selection, std::nullopt);
    }
    // The next press elsewhere starts as usual.
    down({100, 100});
    drag({300, 250});
    up({300, 250});
    advance(1ms);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().rect, Rect(100, 100, 200, 150));
}

TEST_F(LegendInput, APressOnTheFadedBarStartsAnArea)
{
    begin(CaptureMode::area);
    // A copy, because the bar is needed after the selection below has changed the legend.
    const Rect bar = legend().bar;
    // The selection covers the bar's left end: the bar fades.
    adjusting(Rect(bar.minX() - 50, bar.minY() - 100, 100, 200));
    ASSERT_EQ(legend().alpha, 0.4);
    const Point at{std::floor(bar.center().x), std::floor(bar.center().y)}; // on the pixel grid
    down(at);
    EXPECT_FALSE(view()->input().pressOnLegend());
    EXPECT_EQ(session().anchor, at);
    EXPECT_EQ(session().selection, Rect(at.x, at.y, 0, 0));
    drag({at.x + 40, at.y - 30});
    // Dragging up turns the anchor into the bottom left corner, so the top is 30 above it and the
    // size stays positive.
    EXPECT_EQ(session().selection, Rect(at.x, at.y - 30, 40, 30));
}

TEST_F(LegendInput, ClickingARatioChipSelectsItAndHoverExpandsTheRow)
{
    begin(CaptureMode::area);
    adjusting(Rect(100, 100, 300, 200));
    // The targets are worked out anew at each call, because hovering changes how many there are
    // and where they stand.
    auto targets = [&] {
        const auto column = view()->adjustColumn();
        return column ? OverlayReadouts::choiceTargets(*column) : QList<ChoiceTarget>();
    };
    ASSERT_EQ(targets().size(), 1); // collapsed: "0 Free"
    EXPECT_FALSE(view()->ratioExpanded());
    hover(targets().first().rect.center());
    EXPECT_TRUE(view()->ratioExpanded());
    const QList<ChoiceTarget> all = targets();
    // The size is asserted first, since at(2) on a shorter list would abort the whole run instead
    // of failing this test.
    ASSERT_EQ(all.size(), 5); // Free and the four ratios
    const ChoiceTarget second = all.at(2);
    ASSERT_EQ(second.number, 2);
    down(second.rect.center());
    up(second.rect.center());
    EXPECT_EQ(session().ratio, (OverlaySession::Ratio{1, false}));
    // The click was used up by the chip: had it also reached the drawing code, it would have set
    // an anchor and replaced the selection.
    EXPECT_EQ(session().anchor, std::nullopt);
    ASSERT_TRUE(session().selection);
    EXPECT_NEAR(session().selection->width() / session().selection->height(), 4.0 / 3.0, 0.02);
    EXPECT_TRUE(results.isEmpty());
    // Leaving the row collapses it.
    hover({900, 700});
    EXPECT_FALSE(view()->ratioExpanded());
}

} // namespace
