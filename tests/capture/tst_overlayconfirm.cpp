/*
 * Covers the second half of a run, from the user's input to the confirmed result. Tests feed mouse
 * and key events to the first panel's input, advance the virtual clock and read either the session
 * or the results and cancels that the fixture collects. Confirming takes the picture from the
 * frozen displays, waits up to two seconds for a freeze still pending and grabs a display live if
 * it has no still. The result arrives only once the clock is advanced, so the checks on it follow
 * an advance().
 */
#include "capture/overlaycontroller.h"
#include "capture/overlayinput.h"
#include "capture/overlaypanel.h"
#include "capture/overlayview.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"

#include "overlayfixture.h"
#include "printers.h"
#include "support/virtualdesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Display 1 at 1× and display 2 at 2×, 200 × 200 pt each, side by side.
class Confirm : public OverlayFixture
{
protected:
    Confirm() : OverlayFixture({{{0, 0, 200, 200}, 1, Qt::red}, {{200, 0, 200, 200}, 2, Qt::blue}}) {}

    void begin(CaptureMode mode, OverlayOptions options = {})
    {
        controller->begin(mode, std::nullopt, std::nullopt, options);
    }
    // The first panel's input serves the whole desktop: points are in desktop coordinates, so
    // (250, 50) presses on display 2 through the panel of display 1.
    OverlayInput &input() { return controller->panels().at(0)->view()->input(); }
    void drawArea(Point from, Point to, Qt::KeyboardModifiers atRelease = {})
    {
        // The modifiers matter at the release, which confirms the area; the press and the move go
        // without any.
        input().mousePress(from, {});
        input().mouseMove(to, true, {});
        input().mouseRelease(to, atRelease);
    }
    // Puts the run in the adjust phase with this selection.
    void adjusting(Rect selection)
    {
        session().adjusting = true;
        session().selection = selection;
        controller->refresh();
    }
};

TEST_F(Confirm, AreaAcrossTwoScalesIsStitchedRelativeToThePressDisplay)
{
    platform->virtualClock().setWallTime(QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    begin(CaptureMode::area);
    advance(1ms);
    const QDateTime frozenAt = session().stills.at(1).takenAt;
    // Puts time between the freeze and the confirmation, so that the result's time can be told
    // apart as the moment of the freeze.
    advance(5s);
    // Pressed on display 2 and dragged left onto display 1. The last two modifiers are ones that
    // the result must leave out.
    drawArea({250, 50}, {150, 150},
             Qt::MetaModifier | Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    advance(1ms);
    ASSERT_EQ(results.size(), 1);
    const OverlayResult &r = results.first();
    EXPECT_EQ(r.mode, CaptureMode::area);
    EXPECT_EQ(r.screen.id, 2u);
    // The area is (150, 50, 100, 100) on the desktop. Display 2, where the press was, starts at x
    // = 200, so its x becomes 150 - 200 = -50. At that display's 2×, 100 pt make 200 pixels.
    EXPECT_EQ(r.rect, Rect(-50, 50, 100, 100));
    EXPECT_EQ(r.image.size(), QSize(200, 200));
    EXPECT_EQ(r.scale, 2);
    EXPECT_EQ(r.takenAt, frozenAt);
    EXPECT_EQ(r.modifiers, Qt::MetaModifier | Qt::ShiftModifier);
    ASSERT_TRUE(r.lastArea.has_value()); // the display under the top-left corner
    EXPECT_EQ(r.lastArea->displayUUID, *platform->displays().display(1)->uuid);
    // Relative to display 1, which holds the corner (150, 50), and not to the display of the
    // press.
    EXPECT_EQ(r.lastArea->rect, Rect(150, 50, 100, 100));
    EXPECT_FALSE(controller->isActive());
}

// Every pixel of an area across the two displays is the screen's own and
// opaque: the 2× display's part pixel for pixel, the 1× one scaled up.
TEST_F(Confirm, AreaAcrossTwoScalesIsOpaqueAndPixelForPixel)
{
    // 200 pt at 2× make 400 pixels. Neighbouring pixels differ in colour, so a shift by one pixel
    // or any smoothing would be noticed.
    QImage pattern(400, 400, QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x)
            pattern.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 3) % 256));
    platform->virtualDisplays().addDisplay(*platform->displays().display(2), pattern);
    begin(CaptureMode::area);
    advance(1ms);
    drawArea({150, 50}, {250, 150});
    advance(1ms);
    ASSERT_EQ(results.size(), 1);
    const QImage image = results.first().image;
    ASSERT_EQ(image.size(), QSize(200, 200));
    int transparent = 0, wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            transparent += qAlpha(p) != 255;
            // The area starts 50 pt before the border, which makes 100 pixels of red display 1.
            // Past that, the picture's (120, 10) is the pattern's (20, 110), since the area's top
            // at 50 pt is row 100 at 2×.
            const QRgb want = x < 100 ? qRgb(255, 0, 0) : pattern.pixel(x - 100, 100 + y);
            // Compares the colour alone; the alpha is counted separately above.
            wrong += (p & 0xFFFFFF) != (want & 0xFFFFFF);
        }
    }
    EXPECT_EQ(transparent, 0);
    EXPECT_EQ(wrong, 0);
}

TEST_F(Confirm, FailedFreezeIsCapturedLiveAtOnce)
{
    platform->virtualScreenGrabber().setFreezeFailure(2, GrabFailure{GrabError::Failed, {}});
    begin(CaptureMode::area);
    advance(1ms);
    // Read after the freezes, so that the difference counts just the grabs made by the
    // confirmation.
    const int grabs = platform->virtualScreenGrabber().grabCount();
    drawArea({150, 50}, {250, 150});
    // Runs what is due without letting time pass. A freeze known to have failed must not cost the
    // two seconds that a pending one gets.
    advance(0ms);
    ASSERT_EQ(results.size(), 1);
    // One grab more: display 2 is taken live, while display 1 comes from its still.
    EXPECT_EQ(platform->virtualScreenGrabber().grabCount(), grabs + 1);
    EXPECT_EQ(results.first().image.size(), QSize(200, 200));
}

TEST_F(Confirm, PendingFreezeIsAwaitedTwoSecondsThenCapturedLive)
{
    platform->virtualScreenGrabber().setFreezeDelay(2, 10s);
    begin(CaptureMode::area);
    advance(140ms);
    drawArea({150, 50}, {250, 150});
    // 10 ms short of two seconds after the release. The run is still confirming then, and the live
    // grab follows when the two seconds are full.
    advance(1990ms);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(session().confirming);
    advance(10ms);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().image.size(), QSize(200, 200));
}

TEST_F(Confirm, EscapeWhileConfirmingCancelsOnceAndNeverConfirms)
{
    platform->virtualScreenGrabber().setFreezeDelay(2, 10s);
    begin(CaptureMode::area);
    advance(140ms);
    drawArea({150, 50}, {250, 150});
    input().keyPress(OverlayKey::returnKey, {}, false); // ignored while confirming
    input().keyPress(OverlayKey::escape, {}, false);
    EXPECT_EQ(cancels, 1);
    // Longer than the two seconds after which the live capture would have delivered a result, had
    // the cancelled confirmation lived on.
    advance(3s);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_EQ(cancels, 1);
}

TEST(ConfirmFailureText, Verbatim)
{
    struct Case
    {
        CaptureError error;
        const char *text;
    };
    const Case cases[] = {
        {CaptureError::windowNotFound, "This window has closed. Pick another one or press esc."},
        {CaptureError::permissionMissing, "Screen Recording is off for Tobrinel. Press esc, then turn it on."},
        {CaptureError::displayNotFound, "This display is no longer available. Press esc to cancel."},
        {CaptureError::emptyArea, "The capture failed. Press ↩ to try again or esc to cancel."},
        {CaptureError::platformFailed, "The capture failed. Press ↩ to try again or esc to cancel."},
    };
    // The texts hold characters outside ASCII, such as ↩, so they have to be read as UTF-8.
    for (const Case &c : cases)
        EXPECT_EQ(OverlayController::failureText({c.error, {}}), QString::fromUtf8(c.text)) << describe(c.error).toStdString();
}

TEST_F(Confirm, FailureKeepsTheRunOpenAndReturnTriesAgain)
{
    platform->virtualWindowList().setWindows({testsupport::makeWindow(7, "Editor", Rect(20, 20, 60, 40))});
    platform->virtualInput().setPointerPosition({30, 30});
    begin(CaptureMode::window);
    advance(1ms);
    // Window 7 is in the list but has no picture yet, so this capture fails.
    input().keyPress(OverlayKey::returnKey, {}, false);
    advance(1ms);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(controller->isActive());
    // Has to be false again, since Return is ignored while a confirmation is running and the
    // second try would do nothing.
    EXPECT_FALSE(session().confirming);
    EXPECT_EQ(session().failure, QStringLiteral("The capture failed. Press ↩ to try again or esc to cancel."));
    platform->virtualWindowCapture().setWindowShot(7, testsupport::solidImage({60, 40}, Qt::green));
    input().keyPress(OverlayKey::returnKey, Qt::AltModifier, false);
    advance(1ms);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().window->id, 7u);
    EXPECT_EQ(results.first().rect, Rect(20, 20, 60, 40));
    // Alt held at confirmation turns the shadow setting (on) off.
    EXPECT_EQ(platform->virtualWindowCapture().lastIncludeShadow(), false);
    // A window capture leaves no area to repeat.
    EXPECT_EQ(results.first().lastArea, std::nullopt);
}

TEST_F(Confirm, PermissionOffNamesItself)
{
    platform->virtualPermission().setGranted(false);
    begin(CaptureMode::screen);
    advance(1ms);
    controller->confirm();
    // The confirmation runs on the clock, so its failure text is there only after this.
    advance(1ms);
    EXPECT_EQ(session().failure, QStringLiteral("Screen Recording is off for Tobrinel. Press esc, then turn it on."));
}

TEST_F(Confirm, PressSnapsToDevicePixelsAndNudgesByOne)
{
    begin(CaptureMode::area);
    advance(1ms);
    input().mousePress({210.3, 20.7}, {});
    // Display 2 has pixels of half a point, and a press snaps down to them: 210.3 becomes 210, not
    // 210.5, and 20.7 becomes 20.5.
    EXPECT_EQ(session().selection, Rect(210, 20.5, 0, 0));
    input().mouseRelease({210.3, 20.7}, {});
    adjusting(Rect(250, 50, 40, 40));
    input().keyPress(OverlayKey::right, {}, false);
    // One device pixel, half a point at 2×. With Shift the step is ten pixels, so y goes from 50
    // to 55.
    EXPECT_EQ(session().selection, Rect(250.5, 50, 40, 40));
    input().keyPress(OverlayKey::down, Qt::ShiftModifier, false);
    EXPECT_EQ(session().selection, Rect(250.5, 55, 40, 40));
}

TEST_F(Confirm, PressNearTheBottomPutsTheLegendAtTheTop)
{
    begin(CaptureMode::area);
    advance(1ms);
    input().mousePress({50, 5}, {}); // 195 pt above the bottom
    EXPECT_FALSE(session().legendAtTop);
    input().mouseRelease({50, 5}, {}); // nothing drawn
    // Only 4 pt lower than the first press: together they hold the limit between 191 and 195 pt
    // above the bottom. The release brings the legend back down.
    input().mousePress({50, 9}, {}); // 191 pt above the bottom
    EXPECT_TRUE(session().legendAtTop);
    input().mouseRelease({50, 9}, {});
    EXPECT_FALSE(session().legendAtTop);
}

TEST_F(Confirm, RatioDigitsFitTurnBeepAndClear)
{
    // A display large enough for the selection to be fitted to each ratio.
    platform->virtualDisplays().setDisplays({testsupport::makeDisplay(1, {0, 0, 1000, 800}, 1, true)});
    begin(CaptureMode::area);
    advance(1ms);
    adjusting(Rect(100, 100, 400, 100));
    input().keyPress(21 /* the "4" key */, {}, false);
    // Digits count from 1 and the index from 0, so "4" picks index 3.
    EXPECT_EQ(session().ratio, (OverlaySession::Ratio{3, false}));
    input().keyPress(19 /* "2" */, {}, false);
    ASSERT_TRUE(session().selection);
    EXPECT_NEAR(session().selection->width() / session().selection->height(), 4.0 / 3.0, 0.02);
    // The same digit again turns the ratio on its side, from 4:3 to 3:4. The tolerance leaves room
    // for sides rounded to pixels.
    input().keyPress(19, {}, false);
    EXPECT_NEAR(session().selection->width() / session().selection->height(), 3.0 / 4.0, 0.02);
    const Rect fitted = *session().selection;
    input().keyPress(26 /* "7" */, {}, false);
    EXPECT_EQ(platform->virtualWorkspace().beepCount(), 1);
    // Clears the ratio but leaves the rectangle as it was fitted; the comparison also shows that
    // the refused "7" did not change it.
    input().keyPress(29 /* "0" */, {}, false);
    EXPECT_EQ(session().ratio, std::nullopt);
    EXPECT_EQ(session().selection, fitted);
}

TEST_F(Confirm, RepeatingAnOverhangingAreaMovesItThenClipsIt)
{
    OverlayOptions options;
    // Reaches from 150 to 250 on a display of 200, so it overhangs by 50 to the right and at the
    // bottom.
    options.lastArea = LastArea{*platform->displays().display(1)->uuid, Rect(150, 150, 100, 100)};
    begin(CaptureMode::area, options);
    advance(1ms);
    input().keyPress(OverlayKey::r, {}, false);
    ASSERT_TRUE(session().notice);
    EXPECT_EQ(session().notice->kind, OverlayNotice::Kind::movedInside);
    // The first R keeps the size and moves the area inside: 200 - 100 = 100. The second keeps the
    // place and cuts the size to the 50 that fit.
    EXPECT_EQ(session().selection, Rect(100, 100, 100, 100));
    input().keyPress(OverlayKey::r, {}, false);
    EXPECT_EQ(session().selection, Rect(150, 150, 50, 50));
    EXPECT_EQ(session().notice, std::nullopt);
    controller->cancel();
    options.lastArea = std::nullopt;
    begin(CaptureMode::area, options);
    advance(1ms);
    input().keyPress(OverlayKey::r, {}, false);
    ASSERT_TRUE(session().notice);
    EXPECT_EQ(session().notice->kind, OverlayNotice::Kind::noAreaYet);
    // The notice stays for four seconds: still there at 3999 ms and gone one millisecond later.
    advance(3999ms);
    EXPECT_TRUE(session().notice.has_value());
    advance(1ms);
    EXPECT_EQ(session().notice, std::nullopt);
}

TEST_F(Confirm, TabCyclesWindowsUntilThePointerMoves)
{
    const auto make = [](std::uint32_t n, Rect f) { return testsupport::makeWindow(n, "App", f); };
    platform->virtualWindowList().setWindows({make(1, {10, 10, 50, 50}), make(2, {100, 10, 50, 50}),
                                              make(3, {10, 100, 50, 50})});
    // Over none of the three windows, so the cycle starts without a current one.
    platform->virtualInput().setPointerPosition({180, 180});
    begin(CaptureMode::window);
    advance(1ms);
    EXPECT_EQ(session().windowIndex, std::nullopt);
    input().keyPress(OverlayKey::tab, {}, false);
    EXPECT_EQ(session().windowIndex, 0);
    // With no current window Tab takes the first and Shift+Tab the last. From the last, Tab goes
    // round to the first.
    session().windowIndex.reset();
    input().keyPress(OverlayKey::tab, Qt::ShiftModifier, false);
    EXPECT_EQ(session().windowIndex, 2);
    input().keyPress(OverlayKey::tab, {}, false);
    EXPECT_EQ(session().windowIndex, 0);
    input().mouseMove({120, 20}, false, {});
    // An index into the window list, not a window id: (120, 20) lies in window 2, the second in
    // the list.
    EXPECT_EQ(session().windowIndex, 1);
}

TEST_F(Confirm, ArrowKeysMoveThePointerAndStopBeforeTheFarEdges)
{
    platform->virtualInput().setPointerPosition({199, 199});
    begin(CaptureMode::window);
    advance(1ms);
    input().keyPress(OverlayKey::right, {}, false);
    input().keyPress(OverlayKey::down, Qt::ShiftModifier, false);
    ASSERT_FALSE(platform->virtualInput().pointerMoves().isEmpty());
    // Ten steps of Shift keep ten points off the right and bottom edges.
    EXPECT_EQ(platform->virtualInput().pointerMoves().first(), (Point{199, 199}));
    // The limit depends on the step and holds for both axes: 200 - 1 = 199 for a plain arrow and
    // 200 - 10 = 190 with Shift. So the Shift+Down also pulls x back from 199 to 190.
    EXPECT_EQ(platform->virtualInput().pointerMoves().last(), (Point{190, 190}));
}

TEST_F(Confirm, ToggleKeys)
{
    begin(CaptureMode::area);
    advance(1ms);
    input().keyPress(OverlayKey::n, {}, false);
    input().keyPress(OverlayKey::n, {}, true); // auto-repeats toggle N too
    input().keyPress(OverlayKey::n, {}, true);
    // Three toggles, repeats included, end at on. P below gets a press and a repeat and stays on,
    // so its repeat is ignored; counted, it would have switched it off.
    EXPECT_TRUE(session().forceNewBatch);
    input().keyPress(OverlayKey::p, {}, false);
    input().keyPress(OverlayKey::p, {}, true);
    EXPECT_TRUE(session().includePointer);
    input().keyPress(OverlayKey::m, {}, false);
    EXPECT_TRUE(session().magnifierToggledOn);
    EXPECT_TRUE(session().magnifierKeyHeld);
    // Letting go ends the hold. The toggle is a value of its own, set by the press.
    input().keyRelease(OverlayKey::m);
    EXPECT_FALSE(session().magnifierKeyHeld);
}

TEST_F(Confirm, AltWhileDrawingEntersAdjustAndReleaseKeepsTheSelection)
{
    begin(CaptureMode::area);
    advance(1ms);
    input().mousePress({20, 20}, {});
    input().mouseMove({80, 60}, true, {});
    // Pressed in the middle of the drag. The button is still down, so the next move goes on
    // stretching the area, to 90 - 20 = 70 by 70 - 20 = 50.
    input().modifiersChanged(Qt::AltModifier);
    EXPECT_TRUE(session().adjusting);
    input().mouseMove({90, 70}, true, {});
    input().mouseRelease({90, 70}, Qt::AltModifier);
    // A release normally confirms, but not once the run is adjusting; Return does it then.
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(session().isAdjustingArea());
    EXPECT_EQ(session().selection, Rect(20, 20, 70, 50));
    input().keyPress(OverlayKey::returnKey, {}, false);
    advance(1ms);
    EXPECT_EQ(results.size(), 1);
}

} // namespace

namespace {

struct OwnPixelsCase
{
    // Becomes the end of the test's name, so it has to be made of letters, digits and underscores.
    const char *name;
    Point from, to;
};

// Confirm is a plain fixture without parameters, so WithParamInterface adds them beside it.
class ConfirmOwnPixels : public Confirm, public testing::WithParamInterface<OwnPixelsCase>
{
};

} // namespace

// A capture lives on long after its run (the clipboard, the review, the
// tray): its picture has pixels of its own, not a view into the frozen
// display, whose memory (on X11 the grabber's shared segment of a whole
// display) would otherwise stay with it past the quiet release.
TEST_P(ConfirmOwnPixels, TheCapturedPictureDoesNotHoldTheFrozenDisplay)
{
    begin(CaptureMode::area);
    advance(1ms);
    ASSERT_EQ(session().stills.count(1), 1u);
    // A QImage copy shares its pixels. This one keeps the still's memory alive and at the same
    // address after the run has ended, so the addresses below stay comparable.
    const QImage still = session().stills.at(1).image;
    // constBits() and not bits(), which would detach the copy and give the address of new memory.
    const uchar *begin = still.constBits();
    const uchar *end = begin + still.sizeInBytes();
    drawArea(GetParam().from, GetParam().to);
    advance(1ms);
    ASSERT_EQ(results.size(), 1);
    const OverlayResult &r = results.first();
    ASSERT_FALSE(r.image.isNull());
    EXPECT_EQ(r.image.pixelColor(1, 1), QColor(Qt::red));
    const uchar *bits = r.image.constBits();
    // The two ranges are apart if the picture ends at or before the still's start or begins at or
    // after its end. Comparing the first addresses alone would miss a view that starts in the
    // middle.
    EXPECT_TRUE(bits + r.image.sizeInBytes() <= begin || bits >= end) << "a view into the still";
}

// A part could be returned as a view into the still, and a whole display as the still itself,
// shared without any cropping. Both would keep the frozen memory.
INSTANTIATE_TEST_SUITE_P(Areas, ConfirmOwnPixels,
                         testing::Values(OwnPixelsCase{"PartOfADisplay", {20, 30}, {120, 90}},
                                         OwnPixelsCase{"AWholeDisplay", {0, 0}, {200, 200}}),
                         [](const auto &info) { return std::string(info.param.name); });
