/*
 * Runs the screen capturer, its cache of shareable content, frozen screens and the window listing
 * against a virtual platform, where displays are plain colours and time is moved by hand. A
 * display capture passes the permission and area checks first, then gets the list of displays and
 * windows from the cache, takes the program's own windows off the screen, grabs, and puts them
 * back. The tests follow that path through counters and logs: fetches, grabs, and windows hidden
 * and shown. Where a fetch or freeze has a delay, the task is started first, the clock is advanced
 * by that delay, and then the result is awaited.
 */
#include "capture/frozenscreen.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"
#include "capture/windowlisting.h"

#include "support/capturelog.h"
#include "support/coro.h"
#include "support/virtualdesktop.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
// Takes the task by value. A QCoro task can be moved but not copied, so one kept in a variable has
// to be passed with std::move and is spent afterwards.
template<typename T>
auto wait(QCoro::Task<T> task) { return testsupport::waitFor(std::move(task)); }

namespace {

using testsupport::CaptureLog;
using testsupport::makeWindow;

class Capture : public testing::Test
{
protected:
    // Display 1 is 100 × 80 points at 1× and display 2 is 50 × 40 points at 2×, so both measure
    // 100 × 80 pixels. The colour, not the size, tells which one an image came from.
    Capture()
        : platform(testsupport::makeVirtualPlatform(
            {{{0, 0, 100, 80}, 1, Qt::red}, {{100, 0, 50, 40}, 2, Qt::blue}}))
    {}

    // A cache whose fetches take `fetchTime` on the virtual clock and fail
    // while `failFetches` is set.
    void useSlowFetcher(Duration fetchTime)
    {
        cache = std::make_unique<ShareableContentCache>(*platform, [this, fetchTime]() -> QCoro::Task<ContentResult> {
            ++fetcherCalls;
            // The locals live in the coroutine's own frame, while the lambda's captures stay in
            // the closure. After the delay only the locals are used.
            VirtualPlatform &p = *platform;
            // The outcome is settled when the fetch starts: changing failFetches during the delay
            // affects the next fetch, not this one.
            const bool fails = failFetches;
            co_await p.clock().delay(fetchTime);
            if (fails)
                co_return Failure(CaptureFailure{CaptureError::platformFailed, QStringLiteral("refused")});
            // Displays and windows are read after the delay, so the content shows the desktop as
            // it is when the fetch ends.
            co_return ShareableContent{p.displays().displays(), p.windowList().windows()};
        });
        // The previous capturer was made with the cache just replaced, so a new one has to be made
        // on the new cache before any capture.
        capturer = std::make_unique<ScreenCapturer>(*platform, *cache);
    }

    // The order of these three matters. Each initialiser uses the members above it, and
    // destruction runs in reverse, so the capturer goes before the cache and the cache before the
    // platform.
    std::unique_ptr<VirtualPlatform> platform;
    std::unique_ptr<ShareableContentCache> cache = std::make_unique<ShareableContentCache>(*platform);
    std::unique_ptr<ScreenCapturer> capturer = std::make_unique<ScreenCapturer>(*platform, *cache);
    // Counted by the fetcher from useSlowFetcher, so it stays 0 with the default one; the cache
    // keeps its own fetchCount.
    int fetcherCalls = 0;
    bool failFetches = false;
};

} // namespace

// The counters at the end prove the order: with permission off, neither call gets as far as
// fetching content or touching the grabber.
TEST_F(Capture, PermissionOffFailsBeforeAnyFetch)
{
    platform->virtualPermission().setGranted(false);
    const auto display = wait(capturer->captureDisplay(1, {}, {0, 0, 10, 10}, 1));
    ASSERT_FALSE(display.ok());
    EXPECT_EQ(display.error().error, CaptureError::permissionMissing);
    const auto win = wait(capturer->captureWindow(5, false));
    ASSERT_FALSE(win.ok());
    EXPECT_EQ(win.error().error, CaptureError::permissionMissing);
    EXPECT_EQ(cache->fetchCount(), 0);
    EXPECT_EQ(platform->virtualScreenGrabber().grabCount(), 0);
}

// A width of 0.4 rounds to 0 pixels and is refused before a fetch, while 0.5 rounds up to 1 and is
// captured.
TEST_F(Capture, AreaSizeRoundsHalfAwayAndEmptyAreasFetchNothing)
{
    const auto thin = wait(capturer->captureDisplay(1, {}, {0, 0, 0.4, 10}, 1));
    ASSERT_FALSE(thin.ok());
    EXPECT_EQ(thin.error().error, CaptureError::emptyArea);
    EXPECT_EQ(cache->fetchCount(), 0);

    const auto half = wait(capturer->captureDisplay(1, {}, {0, 0, 0.5, 10}, 1));
    ASSERT_TRUE(half.ok()) << qPrintable(describe(half.error()));
    EXPECT_EQ(half->size(), QSize(1, 10));
    EXPECT_TRUE(testsupport::isUniform(*half, Qt::red));
    EXPECT_EQ(cache->fetchCount(), 1);

    // An area of the 2× display at scale 2, in that display's own space.
    const auto blue = wait(capturer->captureDisplay(2, {}, {10.25, 5, 20, 10}, 2));
    ASSERT_TRUE(blue.ok());
    // 20 × 10 points at scale 2 make 40 × 20 pixels.
    EXPECT_EQ(blue->size(), QSize(40, 20));
    EXPECT_EQ(blue->devicePixelRatio(), 2);
    EXPECT_TRUE(testsupport::isUniform(*blue, Qt::blue));
}

// The two failures stay apart: an id missing from the content is displayNotFound, while a refusal
// by the grabber becomes platformFailed and carries the grabber's text along.
TEST_F(Capture, UnknownDisplayAndPlatformFailures)
{
    const auto gone = wait(capturer->captureDisplay(9, {}, {0, 0, 10, 10}, 1));
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().error, CaptureError::displayNotFound);

    platform->virtualScreenGrabber().setGrabFailure(GrabFailure{GrabError::Failed, QStringLiteral("BadMatch")});
    const auto refused = wait(capturer->captureDisplay(1, {}, {0, 0, 10, 10}, 1));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), (CaptureFailure{CaptureError::platformFailed, QStringLiteral("BadMatch")}));
}

TEST_F(Capture, ConcurrentCapturesShareOneFetch)
{
    useSlowFetcher(30ms);
    // The tasks start running when they are called, so the first opens the fetch and the other two
    // find it under way and join it, even for another display or area.
    auto a = capturer->captureDisplay(1, {}, {0, 0, 10, 10}, 1);
    auto b = capturer->captureDisplay(2, {}, {0, 0, 10, 10}, 2);
    auto c = capturer->captureDisplay(1, {}, {5, 5, 10, 10}, 1);
    EXPECT_TRUE(cache->isFetching());
    platform->virtualClock().advance(30ms);
    EXPECT_TRUE(wait(std::move(a)).ok());
    EXPECT_TRUE(wait(std::move(b)).ok());
    EXPECT_TRUE(wait(std::move(c)).ok());
    EXPECT_EQ(fetcherCalls, 1);
    EXPECT_EQ(cache->fetchCount(), 1);
    EXPECT_FALSE(cache->isFetching());
}

// At 59 s the content is still used and at 60 s it is fetched again, so an age of exactly sixty
// seconds is already too old.
TEST_F(Capture, ContentLivesSixtySeconds)
{
    EXPECT_TRUE(wait(capturer->captureDisplay(1, {}, {0, 0, 10, 10}, 1)).ok());
    EXPECT_EQ(cache->fetchCount(), 1);
    platform->virtualClock().advance(59s);
    EXPECT_TRUE(wait(capturer->captureDisplay(1, {}, {0, 0, 10, 10}, 1)).ok());
    EXPECT_EQ(cache->fetchCount(), 1);
    platform->virtualClock().advance(1s);
    EXPECT_TRUE(wait(capturer->captureDisplay(1, {}, {0, 0, 10, 10}, 1)).ok());
    EXPECT_EQ(cache->fetchCount(), 2);
}

// The age counts from the last fetch that succeeded. Content fetched at 0 s outlives the failure
// at 10 s and serves at 50 s without a third call; at 60 s it has run out, and the error reaches
// the caller.
TEST_F(Capture, FailedFetchKeepsTheOlderContent)
{
    useSlowFetcher(0ms);
    auto first = cache->fetch();
    // Even a delay of zero waits on the virtual clock, so a step of zero lets it finish.
    platform->virtualClock().advance(0ms);
    ASSERT_TRUE(wait(std::move(first)).ok());

    platform->virtualClock().advance(10s);
    failFetches = true;
    // fetch() asks the platform although the content is only 10 s old, whereas content() below is
    // satisfied with what is there.
    auto failed = cache->fetch();
    platform->virtualClock().advance(0ms);
    const auto result = wait(std::move(failed));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().detail, "refused");

    // Within 60 s of the older fetch its content still serves.
    platform->virtualClock().advance(40s);
    const auto again = wait(cache->content({}));
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(fetcherCalls, 2);

    // Past that, the failing fetch is passed on.
    platform->virtualClock().advance(10s);
    auto late = cache->content({});
    platform->virtualClock().advance(0ms);
    EXPECT_FALSE(wait(std::move(late)).ok());
    EXPECT_EQ(fetcherCalls, 3);
}

// Age is not the only reason to fetch. No time passes in this test, yet window 11 is to be kept
// and the stored content does not know it, so the last capture fetches anew.
TEST_F(Capture, KeptWindowMissingFromYoungContentFetchesAgain)
{
    platform->virtualWindowList().setWindows({makeWindow(10, "Editor", {0, 0, 50, 50})});
    EXPECT_TRUE(wait(capturer->captureDisplay(1, {10}, {0, 0, 10, 10}, 1)).ok());
    EXPECT_TRUE(wait(capturer->captureDisplay(1, {10}, {0, 0, 10, 10}, 1)).ok());
    EXPECT_EQ(cache->fetchCount(), 1);
    // A menu opened after the fetch.
    platform->virtualWindowList().setWindows(
        {makeWindow(11, "tobrinel", {0, 0, 20, 20}, true), makeWindow(10, "Editor", {0, 0, 50, 50})});
    EXPECT_TRUE(wait(capturer->captureDisplay(1, {10, 11}, {0, 0, 10, 10}, 1)).ok());
    EXPECT_EQ(cache->fetchCount(), 2);
}

// Windows 21 and 22 are the program's own and 10 is not. Keeping 22 leaves 21 to be hidden, with
// nothing kept both go, and the editor is left alone each time.
TEST_F(Capture, OwnWindowsAreTakenOffForTheGrabExceptKeptOnes)
{
    platform->virtualWindowList().setWindows({makeWindow(21, "tobrinel", {0, 0, 20, 20}, true),
                                              makeWindow(22, "tobrinel", {0, 0, 20, 20}, true),
                                              makeWindow(10, "Editor", {0, 0, 50, 50})});
    auto &windows = platform->virtualWindowCapture();
    EXPECT_TRUE(wait(capturer->captureDisplay(1, {22}, {0, 0, 10, 10}, 1)).ok());
    EXPECT_EQ(windows.log(), (QStringList{"hide 21", "show 21"}));
    EXPECT_TRUE(windows.hidden().isEmpty());

    // A failing grab puts them back too.
    platform->virtualScreenGrabber().setGrabFailure(GrabFailure{GrabError::Failed, {}});
    EXPECT_FALSE(wait(capturer->captureDisplay(1, {}, {0, 0, 10, 10}, 1)).ok());
    // The first two entries belong to the capture above, so the comparison starts at the third.
    EXPECT_EQ(windows.log().mid(2), (QStringList{"hide 21 22", "show 21 22"}));
    EXPECT_TRUE(windows.hidden().isEmpty());
}

// Both freezes need window 21 off the screen. The first ends at 20 ms and must not bring it back,
// or it would appear in the second, which runs until 40 ms.
TEST_F(Capture, OverlappingGrabsKeepWindowsOffUntilTheLastEnds)
{
    platform->virtualWindowList().setWindows({makeWindow(21, "tobrinel", {0, 0, 20, 20}, true)});
    platform->virtualScreenGrabber().setFreezeDelay(1, 20ms);
    platform->virtualScreenGrabber().setFreezeDelay(2, 40ms);
    auto &windows = platform->virtualWindowCapture();
    auto one = FrozenScreen::capture(*capturer, 1, {}, {100, 80}, 1);
    auto two = FrozenScreen::capture(*capturer, 2, {}, {50, 40}, 2);
    platform->virtualClock().advance(20ms);
    const auto first = wait(std::move(one));
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(windows.hidden(), QSet<std::uint32_t>{21});
    platform->virtualClock().advance(20ms);
    const auto second = wait(std::move(two));
    ASSERT_TRUE(second.ok());
    EXPECT_TRUE(windows.hidden().isEmpty());
    EXPECT_EQ(cache->fetchCount(), 1);
}

TEST_F(Capture, FreezeTakesTheWholeDisplayAtItsScale)
{
    // Made before the capture, so that the line it writes is collected.
    CaptureLog log;
    const QDateTime before = platform->clock().wallTime();
    const auto still = wait(FrozenScreen::capture(*capturer, 2, {}, {50, 40}, 2));
    ASSERT_TRUE(still.ok());
    EXPECT_EQ(still->image.size(), QSize(100, 80));
    EXPECT_EQ(still->scale, 2);
    // The virtual clock does not move during the capture, so the two times can be compared
    // exactly.
    EXPECT_EQ(still->takenAt, before);
    EXPECT_EQ(platform->virtualScreenGrabber().freezeCount(2), 1);
    EXPECT_EQ(platform->virtualScreenGrabber().grabCount(), 0);
    ASSERT_EQ(log.lines().size(), 1);
    // What follows this beginning is left out of the comparison.
    EXPECT_TRUE(log.lines().front().startsWith("display 2 100×80 px: content ")) << qPrintable(log.lines().front());

    // The warm-up is a 1 × 1 grab whose outcome nobody sees.
    wait(capturer->warmUp(1));
    EXPECT_EQ(platform->virtualScreenGrabber().grabCount(), 1);
    // There is no display 7, and the warm-up must still finish quietly.
    wait(capturer->warmUp(7));
}

TEST_F(Capture, WindowCapture)
{
    CaptureLog log;
    platform->virtualWindowList().setWindows({makeWindow(10, "Editor", {0, 0, 50, 50})});
    platform->virtualWindowCapture().setWindowShot(10, testsupport::solidImage({100, 120}, Qt::green), 2);

    const auto missing = wait(capturer->captureWindow(11, true));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().error, CaptureError::windowNotFound);
    // This call had to fetch for itself, so the window's absence from such new content is final
    // and brings no second fetch.
    EXPECT_EQ(cache->fetchCount(), 1);
    // A window the young content lacks fetches again.
    EXPECT_FALSE(wait(capturer->captureWindow(11, true)).ok());
    EXPECT_EQ(cache->fetchCount(), 2);

    const auto shot = wait(capturer->captureWindow(10, false));
    ASSERT_TRUE(shot.ok());
    // The size is that of the shot set above, not worked out from the frame: 50 × 50 points at 2×
    // would give 100 × 100.
    EXPECT_EQ(shot->image.size(), QSize(100, 120));
    EXPECT_EQ(shot->scale, 2);
    EXPECT_EQ(platform->virtualWindowCapture().lastIncludeShadow(), false);
    // One line in all, so the two failed attempts before it wrote none.
    EXPECT_EQ(log.lines(), QStringList{"window 10 100×120 px, shadow 0"});

    platform->virtualWindowCapture().setGrabFailure(GrabFailure{GrabError::Failed, QStringLiteral("gone")});
    const auto failed = wait(capturer->captureWindow(10, true));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().error, CaptureError::platformFailed);
}

TEST_F(Capture, PrewarmFetchesInTheBackground)
{
    useSlowFetcher(10ms);
    // Nothing is returned to wait on, so moving the clock has to be enough to complete the fetch.
    // The capture afterwards uses its content and makes no call of its own.
    capturer->prewarm();
    EXPECT_TRUE(cache->isFetching());
    platform->virtualClock().advance(10ms);
    EXPECT_FALSE(cache->isFetching());
    EXPECT_TRUE(wait(capturer->captureDisplay(1, {}, {0, 0, 10, 10}, 1)).ok());
    EXPECT_EQ(fetcherCalls, 1);
}

// Of eight windows, 2, 7 and 5 remain, in the order given. Dropped are 1 as the program's own, 3
// for zero opacity, 4 as not ordinary, 6 for its empty title and 8 for its null frame. Window 7 is
// also the program's own but is named in the list of exceptions, and an opacity of 0.01 is enough
// for 5 to count as visible.
TEST(WindowListing, KeepsOrdinaryVisibleNamedWindowsFrontToBack)
{
    VirtualWindowList list;
    PlatformWindow clear = makeWindow(3, "Ghost", {0, 0, 10, 10});
    clear.opacity = 0;
    PlatformWindow dock = makeWindow(4, "Panel", {0, 0, 10, 10});
    dock.isOrdinary = false;
    PlatformWindow faint = makeWindow(5, "Faint", {0, 0, 10, 10});
    faint.opacity = 0.01;
    list.setWindows({makeWindow(1, "tobrinel", {0, 0, 5, 5}, true), makeWindow(2, "Editor", {10, 20, 300, 200}), clear,
                     dock, makeWindow(6, "", {0, 0, 10, 10}), makeWindow(7, "tobrinel", {1, 1, 5, 5}, true), faint,
                     makeWindow(8, "Terminal", Rect::null())});
    EXPECT_EQ(onScreenWindows(list, {7}),
              (QList<WindowInfo>{WindowInfo{"Editor", {10, 20, 300, 200}, 2},
                                 WindowInfo{"tobrinel", {1, 1, 5, 5}, 7}, WindowInfo{"Faint", {0, 0, 10, 10}, 5}}));
    EXPECT_TRUE(onScreenWindows(VirtualWindowList{}, {}).isEmpty());
}
