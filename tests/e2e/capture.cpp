// The capture service against a real X server: Xvfb with openbox.

#include "capture/frozenscreen.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"
#include "capture/windowlisting.h"
#include "platform/windowcapture.h"
#include "platform/windowlist.h"
#include "platform/x11/x11platform.h"
#include "support/capturelog.h"
#include "support/coro.h"
#include "support/virtualdesktop.h"
#include "support/x11suite.h"
#include "support/xclient.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QThread>

#include <qcoro/qcorotask.h>

using testsupport::CaptureLog;
using testsupport::isUniform;
using testsupport::TestClient;
using testsupport::XSession;

namespace {

// Shows plain coloured windows on a real X server, captures the screen or a window through the
// capture service, and checks the returned pixels by colour. The X session is shared by the suite,
// while the content cache, the capturer and the windows belong to one test. A test places windows
// with show(), which returns once the window manager has settled them, and then blocks on a
// capture with wait(). Windows are stacked in the order they are shown, so later ones cover
// earlier ones.
constexpr std::uint32_t kCaptureRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kCaptureBlue = 0x0000FF;
// The client area without decorations: x 100 to 299 and y 100 to 249. The other tests' rectangles
// are chosen to fall inside or overlap it.
const QRect kRedClient(100, 100, 200, 150);

template<typename T>
auto wait(QCoro::Task<T> task)
{
    return testsupport::waitFor(std::move(task));
}

class CaptureOnX : public testsupport::X11SuiteTest
{
protected:
    static void SetUpTestSuite()
    {
        // The freeze test asks for this same 1024×768 as the whole display, so the two sizes must
        // change together.
        XSession::Options o;
        o.screen = QSize(1024, 768);
        startSession(o);
    }

    void SetUp() override
    {
        X11SuiteTest::SetUp();
        // A fatal assertion in the base returns only from the base's own SetUp, so it is checked
        // here before platform is dereferenced.
        if (HasFatalFailure())
            return;
        cache = std::make_unique<ShareableContentCache>(*platform);
        capturer = std::make_unique<ScreenCapturer>(*platform, *cache);
        const auto main = platform->displays().mainDisplay();
        ASSERT_TRUE(main);
        display = main->id;
    }

    void TearDown() override
    {
        // The session outlives the test, and a window left behind would show up in the next test's
        // captures. After a failed SetUp the list is empty, so client is not touched.
        for (xcb_window_t w : windows)
            client->destroyWindow(w);
    }

    // Waits up to 400 × 50 ms = 20 s for the window to be listed with its client area exactly at
    // rect's corner, since the tests compute pixel positions from rect. Only the listing is
    // asserted at the end, not the position.
    xcb_window_t show(const QRect &rect, std::uint32_t rgb, bool ours = false)
    {
        const xcb_window_t w = client->showWindow(rect, rgb, "capture", ours ? "Ours" : "Other", ours);
        // Recorded before the wait, so TearDown destroys the window even if it never becomes
        // managed.
        windows.append(w);
        // A window manager slowed down by a busy machine may frame it late.
        for (int i = 0; i < 400 && !(listed(w) && client->position(w) == rect.topLeft()); ++i) {
            // The window manager may place a window elsewhere, so the move is requested again on
            // each pass, but only once the window is managed.
            if (listed(w))
                client->moveTo(w, rect.topLeft());
            QThread::msleep(50);
        }
        EXPECT_TRUE(listed(w)) << "window " << w << " not managed";
        return w;
    }

    // Asks the platform for its window list anew on each call, so the frame reflects the moment of
    // the call. Empty when the window is not managed.
    [[nodiscard]] std::optional<PlatformWindow> listed(xcb_window_t w) const
    {
        for (const PlatformWindow &p : platform->windowList().windows())
            if (p.number == w)
                return p;
        return std::nullopt;
    }

    std::unique_ptr<ShareableContentCache> cache;
    // Built from a reference to the cache, so it is declared after it and destroyed first.
    std::unique_ptr<ScreenCapturer> capturer;
    QList<xcb_window_t> windows;
    std::uint32_t display = 0;
};

} // namespace

TEST_F(CaptureOnX, AreaOfARedWindowAndTheWindowAloneWithItsFrame)
{
    const xcb_window_t red = show(kRedClient, kCaptureRed);
    // Made after the window is shown and before the first capture; the count of two lines below
    // relies on that.
    CaptureLog log;
    const auto area = wait(capturer->captureDisplay(display, {}, {110, 110, 50, 50}, 1));
    ASSERT_TRUE(area.ok()) << qPrintable(describe(area.error()));
    EXPECT_EQ(area->size(), QSize(50, 50));
    EXPECT_TRUE(isUniform(*area, Qt::red));

    const auto entry = listed(red);
    ASSERT_TRUE(entry);
    const auto shot = wait(capturer->captureWindow(red, false));
    ASSERT_TRUE(shot.ok()) << qPrintable(describe(shot.error()));
    EXPECT_EQ(shot->scale, 1);
    EXPECT_EQ(QSizeF(shot->image.size()), entry->frame.size.toQt());
    // The client area inside the decorations.
    const QRect inside(kRedClient.topLeft() - entry->frame.origin.toQt().toPoint(), kRedClient.size());
    // The shot starts at the frame's corner, so the client area is offset by the decorations: with
    // a frame at (99, 80) it would start at (1, 20).
    EXPECT_TRUE(isUniform(shot->image, inside, Qt::red));
    EXPECT_GT(entry->frame.size.height, kRedClient.height()); // openbox's title bar

    ASSERT_EQ(log.lines().size(), 2) << qPrintable(log.lines().join(u'\n'));
    EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("display %1 50×50 px: content ").arg(display)));
    EXPECT_EQ(log.lines()[1], QStringLiteral("window %1 %2×%3 px, shadow 0")
                                  .arg(red)
                                  .arg(shot->image.width())
                                  .arg(shot->image.height()));
}

TEST_F(CaptureOnX, CoveredWindowIsCapturedWhole)
{
    const xcb_window_t red = show(kRedClient, kCaptureRed);
    // Covers x 200 to 499 and y 80 to 379, which hides the red client from x 200 on over its full
    // height.
    show(QRect(200, 80, 300, 300), kGreen); // over the right half
    const auto shot = wait(capturer->captureWindow(red, true));
    ASSERT_TRUE(shot.ok()) << qPrintable(describe(shot.error()));
    const auto entry = listed(red);
    ASSERT_TRUE(entry);
    const QRect inside(kRedClient.topLeft() - entry->frame.origin.toQt().toPoint(), kRedClient.size());
    EXPECT_TRUE(isUniform(shot->image, inside, Qt::red));

    // The screen itself shows green there.
    const auto area = wait(capturer->captureDisplay(display, {}, {250, 150, 20, 20}, 1));
    ASSERT_TRUE(area.ok());
    // Proves the green window really was on top, without which the whole red shot would show
    // nothing about covering.
    EXPECT_TRUE(isUniform(*area, Qt::green));
}

TEST_F(CaptureOnX, OurOwnWindowStaysOutUnlessKept)
{
    show(kRedClient, kCaptureRed);
    const xcb_window_t ours = show(QRect(150, 120, 100, 80), kCaptureBlue, true);
    const auto entry = listed(ours);
    ASSERT_TRUE(entry);
    // Leaving the window out depends on this flag, so it is checked before the captures.
    ASSERT_TRUE(entry->isOwn);

    // Lies inside both clients, so the colour tells which window was captured: red when ours is
    // left out, blue when it is kept.
    const Rect under{160, 130, 60, 40};
    const auto hidden = wait(capturer->captureDisplay(display, {}, under, 1));
    ASSERT_TRUE(hidden.ok());
    EXPECT_TRUE(isUniform(*hidden, Qt::red));

    const auto kept = wait(capturer->captureDisplay(display, {ours}, under, 1));
    ASSERT_TRUE(kept.ok());
    EXPECT_TRUE(isUniform(*kept, Qt::blue));

    // It is back on the screen after the grab, and the window list offers it
    // only when kept.
    EXPECT_TRUE(listed(ours));
    const QList<WindowInfo> offered = onScreenWindows(platform->windowList(), {});
    EXPECT_TRUE(std::none_of(offered.begin(), offered.end(), [&](const WindowInfo &w) { return w.id == ours; }));
    const QList<WindowInfo> offeredKept = onScreenWindows(platform->windowList(), {ours});
    EXPECT_TRUE(std::any_of(offeredKept.begin(), offeredKept.end(), [&](const WindowInfo &w) { return w.id == ours; }));
}

TEST_F(CaptureOnX, FreezeOfTheWholeDisplayLeavesOurWindowOut)
{
    show(kRedClient, kCaptureRed);
    show(QRect(150, 120, 100, 80), kCaptureBlue, true);
    // The empty list keeps none of our windows.
    const auto still = wait(FrozenScreen::capture(*capturer, display, {}, {1024, 768}, 1));
    ASSERT_TRUE(still.ok()) << qPrintable(describe(still.error()));
    EXPECT_EQ(still->image.size(), QSize(1024, 768));
    // Within the blue window's area, so red means the freeze shows what lies beneath it.
    EXPECT_TRUE(isUniform(still->image, QRect(160, 130, 60, 40), Qt::red));
}
