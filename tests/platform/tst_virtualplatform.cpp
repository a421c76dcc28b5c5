/*
 * Checks the scripted desktop that other tests run on: its display list, screen grabs, input,
 * permission and workspace. The fixture builds a fresh platform with two displays for each test,
 * which changes it through the virtual accessors and mostly reads the effect back through the
 * plain service interfaces. Grabs are coroutines. waitFor runs one to its end, while the delayed
 * ones are started by hand, so that a test can move the clock, or take away the display or the
 * platform, while they are suspended.
 */
#include "platform/virtual/virtualplatform.h"
#include "support/coro.h"
#include "support/virtualdesktop.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;
using testsupport::isUniform;

namespace {

class VirtualDesktop : public testing::Test
{
protected:
    // Two displays side by side: red 1920x1080 at 1x, blue 1280x1024 at 2x.
    std::unique_ptr<VirtualPlatform> platform = testsupport::makeVirtualPlatform({
        {Rect(0, 0, 1920, 1080), 1, Qt::red},
        {Rect(1920, 0, 1280, 1024), 2, Qt::blue},
    });
    // Refers to an object the platform hands out, so it must be declared after `platform` and not
    // be used once a test has reset that.
    VirtualScreenGrabber &grabber = platform->virtualScreenGrabber();
};

TEST_F(VirtualDesktop, ListsDisplaysMainFirstWithStableUuids)
{
    const QList<PlatformDisplay> list = platform->displays().displays();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, 1u);
    EXPECT_TRUE(list[0].isMain);
    EXPECT_EQ(list[1].frame, Rect(1920, 0, 1280, 1024));
    // A display made separately with the same id has the same uuid, so the uuid cannot be a random
    // one.
    EXPECT_EQ(list[0].uuid, testsupport::makeDisplay(1, {}).uuid);
    EXPECT_NE(list[0].uuid, list[1].uuid);
    // The displays meet at x 1920, and that column belongs to the right one: a frame holds its
    // left edge but not its right.
    EXPECT_EQ(platform->displays().displayAt({1920, 5})->id, 2u);
    EXPECT_FALSE(platform->displays().displayAt({-1, 5}));
}

TEST_F(VirtualDesktop, TellsOfDisplayChangesOnlyWhenTheyDiffer)
{
    QSignalSpy spy(&platform->displays(), &Displays::displaysChanged);
    // Setting the list the platform already has must not emit the signal.
    platform->virtualDisplays().setDisplays(platform->displays().displays());
    EXPECT_EQ(spy.count(), 0);
    platform->virtualDisplays().removeDisplay(2);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(platform->displays().displays().size(), 1);
}

TEST_F(VirtualDesktop, FreezeGivesTheDisplaysPixelsAtItsScale)
{
    const GrabResult red = testsupport::waitFor(grabber.freezeDisplay(1));
    ASSERT_TRUE(red.ok());
    EXPECT_EQ(red->size(), QSize(1920, 1080));
    EXPECT_TRUE(isUniform(*red, Qt::red));
    const GrabResult blue = testsupport::waitFor(grabber.freezeDisplay(2));
    ASSERT_TRUE(blue.ok());
    // 1280x1024 points at scale 2 make 2560x2048 pixels.
    EXPECT_EQ(blue->size(), QSize(2560, 2048));
    EXPECT_EQ(blue->devicePixelRatio(), 2);
    // Counted per display: the earlier freeze of display 1 is not in it.
    EXPECT_EQ(grabber.freezeCount(2), 1);
}

TEST_F(VirtualDesktop, FreezeOfAnUnknownDisplayFails)
{
    const GrabResult r = testsupport::waitFor(grabber.freezeDisplay(7));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().error, GrabError::DisplayNotFound);
}

TEST_F(VirtualDesktop, ScriptedFreezeFailure)
{
    grabber.setFreezeFailure(1, GrabFailure{GrabError::Failed, QStringLiteral("boom")});
    const GrabResult r = testsupport::waitFor(grabber.freezeDisplay(1));
    ASSERT_FALSE(r.ok());
    // The outer parentheses keep the comma within the braces from splitting the macro's arguments.
    EXPECT_EQ(r.error(), (GrabFailure{GrabError::Failed, QStringLiteral("boom")}));
    // nullopt takes the scripted failure away, and the display freezes normally again.
    grabber.setFreezeFailure(1, std::nullopt);
    EXPECT_TRUE(testsupport::waitFor(grabber.freezeDisplay(1)).ok());
}

TEST_F(VirtualDesktop, SlowFreezeEndsOnlyWhenTheClockHasMoved)
{
    grabber.setFreezeDelay(2, 500ms);
    std::optional<GrabResult> result;
    // Takes the grabber and the result as parameters because those are kept in the coroutine's
    // frame; captures would live in the lambda object, which a suspended coroutine does not keep
    // alive.
    auto run = [](ScreenGrabber &g, std::optional<GrabResult> *out) -> QCoro::Task<> {
        out->emplace(co_await g.freezeDisplay(2));
    };
    // A QCoro task starts at once, so the freeze is already waiting on the clock when this
    // returns.
    auto task = run(grabber, &result);
    platform->virtualClock().advance(499ms);
    EXPECT_FALSE(result);
    // 499 ms + 1 ms reaches the delay exactly. The result must be there when advance() returns, as
    // no event loop runs in between.
    platform->virtualClock().advance(1ms);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok());
}

TEST_F(VirtualDesktop, DisplayRemovedDuringASlowFreezeIsNotFound)
{
    grabber.setFreezeDelay(2, 100ms);
    std::optional<GrabResult> result;
    auto run = [](ScreenGrabber &g, std::optional<GrabResult> *out) -> QCoro::Task<> {
        out->emplace(co_await g.freezeDisplay(2));
    };
    auto task = run(grabber, &result);
    // The display exists when the freeze begins and is gone when its delay ends, so the freeze
    // must look at the displays after the wait too.
    platform->virtualDisplays().removeDisplay(2);
    platform->virtualClock().advance(100ms);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().error, GrabError::DisplayNotFound);
}

TEST_F(VirtualDesktop, PlatformGoingAwayEndsAPendingFreeze)
{
    grabber.setFreezeDelay(1, 1s);
    std::optional<GrabResult> result;
    auto run = [](ScreenGrabber &g, std::optional<GrabResult> *out) -> QCoro::Task<> {
        out->emplace(co_await g.freezeDisplay(1));
    };
    auto task = run(grabber, &result);
    // Destroying the platform has to resume the waiting coroutine with a failure before reset()
    // returns; a freeze left suspended would leave `result` empty.
    platform.reset();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok());
}

TEST_F(VirtualDesktop, LiveGrabAcrossDisplaysTakesEachPart)
{
    // 20 points either side of the seam, at scale 2.
    const GrabResult r = testsupport::waitFor(grabber.grabArea(Rect(1900, 10, 40, 10), 2));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->size(), QSize(80, 20));
    // The red display has scale 1, so its 20 points are enlarged to 40 pixels.
    EXPECT_TRUE(isUniform(*r, QRect(0, 0, 40, 20), Qt::red));
    EXPECT_TRUE(isUniform(*r, QRect(40, 0, 40, 20), Qt::blue));
}

TEST_F(VirtualDesktop, LiveGrabRoundsOutwardAndLeavesOffscreenPartsBlack)
{
    // The right edge 1930.5 rounds up to 1931 and the bottom 1035.2 to 1036, while the origin
    // rounds down.
    const GrabResult r = testsupport::waitFor(grabber.grabArea(Rect(1910.5, 1015.2, 20, 20), 1));
    ASSERT_TRUE(r.ok());
    // x 1910..1931, y 1015..1036; the blue display ends at y 1024.
    EXPECT_EQ(r->size(), QSize(21, 21));
    EXPECT_TRUE(isUniform(*r, QRect(0, 0, 10, 21), Qt::red));
    // Blue starts at x 1920, 10 pixels in, and has 1024 − 1015 = 9 rows left; the other 12 lie on
    // no display.
    EXPECT_TRUE(isUniform(*r, QRect(10, 0, 11, 9), Qt::blue));
    EXPECT_TRUE(isUniform(*r, QRect(10, 9, 11, 12), Qt::black));
}

TEST_F(VirtualDesktop, LiveGrabOfLessThanAPixelIsEmpty)
{
    // One side of zero is enough to fail, and the null rectangle fails in the same way.
    for (const Rect &area : {Rect(10, 10, 0, 10), Rect(10, 10, 10, 0), Rect::null()}) {
        const GrabResult r = testsupport::waitFor(grabber.grabArea(area, 1));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().error, GrabError::EmptyArea);
    }
}

TEST_F(VirtualDesktop, OtherServicesHoldWhatTestsSet)
{
    VirtualInputState &input = platform->virtualInput();
    input.setPointerPosition({10, 20});
    input.setModifiers(Qt::ShiftModifier | Qt::ControlModifier);
    platform->input().movePointer({30, 40});
    EXPECT_EQ(platform->input().pointerPosition(), Point(30, 40));
    // Only movePointer() is recorded as a move; the position set above is not.
    EXPECT_EQ(input.pointerMoves(), QList<Point>{Point(30, 40)});
    EXPECT_EQ(platform->input().modifiers(), Qt::ShiftModifier | Qt::ControlModifier);

    VirtualPermission &permission = platform->virtualPermission();
    permission.setGranted(false);
    EXPECT_FALSE(platform->permission().isScreenRecordingGranted());
    platform->permission().requestScreenRecording();
    EXPECT_FALSE(platform->permission().isScreenRecordingGranted());
    permission.setGrantsOnRequest(true);
    platform->permission().requestScreenRecording();
    EXPECT_TRUE(platform->permission().isScreenRecordingGranted());
    // The refused request counts as well as the granted one.
    EXPECT_EQ(permission.requestCount(), 2);

    platform->workspace().beep();
    EXPECT_EQ(platform->virtualWorkspace().beepCount(), 1);
    platform->virtualWorkspace().setFreeDiskSpace(5);
    EXPECT_EQ(platform->workspace().freeDiskSpace(QStringLiteral("/x")), 5);
}

} // namespace
