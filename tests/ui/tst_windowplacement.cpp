// Our framed windows placed on their screen by the frame the window manager
// announces around them: a frame announced late moves the window inside, a
// window larger than the free area is made smaller to fit it, a frame
// announced with any values keeps the window on its screen, and a window the
// user moved stays where it is until the application shows it.

#include <gtest/gtest.h>

#include "platform/virtual/virtualplatform.h"
#include "platform/windowframes.h"
#include "support/spinuntil.h"
#include "support/virtualdesktop.h"
#include "ui/windowplacement.h"

#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

using testsupport::spinUntil;

namespace {

constexpr std::uint32_t kHuge = 1u << 31;
constexpr std::uint32_t kLargest = std::numeric_limits<std::uint32_t>::max();

// One display of 1280 × 720 whose bottom 13 points a panel holds.
const QRect kScreen(0, 0, 1280, 720);
const QRect kFreeArea(0, 0, 1280, 707);

class PlacedWindows : public testing::Test
{
protected:
    void SetUp() override
    {
        m_platform = std::make_unique<VirtualPlatform>();
        PlatformDisplay display = testsupport::makeDisplay(1, Rect::fromQt(kScreen), 1, true);
        display.workArea = Rect::fromQt(kFreeArea);
        m_platform->virtualDisplays().setDisplays({display});
        m_watch.reset(keepOwnFramedWindowsInsideTheirScreens());
        ASSERT_TRUE(m_watch);
    }
    void TearDown() override
    {
        m_window.reset();
        m_watch.reset();
        m_platform.reset();
    }

    VirtualWindowFrames &frames() const { return m_platform->virtualWindowFrames(); }

    // A framed window of ours, 400 × 300 at `at`, made natively.
    QWidget &makeWindow(QPoint at)
    {
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle(QStringLiteral("Placed"));
        m_window->setGeometry(QRect(at, QSize(400, 300)));
        m_window->winId();
        return *m_window;
    }
    [[nodiscard]] std::uint32_t number() const { return std::uint32_t(m_window->winId()); }

    // Shown by the application, once on the screen.
    void showAndWaitForTheMap()
    {
        m_window->show();
        ASSERT_TRUE(spinUntil([&] { return m_window->windowHandle()->isExposed(); }));
        // What the map set off has run.
        QCoreApplication::processEvents();
    }

    std::unique_ptr<VirtualPlatform> m_platform;
    std::unique_ptr<QObject> m_watch;
    std::unique_ptr<QWidget> m_window;
};

// A window manager that announces the frame only after it mapped the window
// (fluxbox at times): the window, placed at the top edge by its client area,
// moves down until its title bar is on the screen. The same frame written
// again moves nothing more.
TEST_F(PlacedWindows, AFrameAnnouncedAfterTheMapMovesTheTitleBarOntoTheScreen)
{
    QWidget &window = makeWindow(QPoint(640, 0));
    ASSERT_NO_FATAL_FAILURE(showAndWaitForTheMap());
    EXPECT_LT(window.geometry().top(), 20) << "placed by a frame not announced yet";

    frames().announceFrame(number(), FrameExtents{1, 1, 20, 1});
    ASSERT_TRUE(spinUntil([&] { return window.geometry().top() == 20; }))
        << "the window stayed at " << window.geometry().top();
    EXPECT_EQ(window.geometry().left(), 640);

    // The user takes the window partly off the right edge; the window
    // manager writes the same frame again (as some do at every restore).
    window.setGeometry(QRect(1100, 20, 400, 300));
    frames().announceFrame(number(), FrameExtents{1, 1, 20, 1});
    QCoreApplication::processEvents();
    EXPECT_EQ(window.geometry().topLeft(), QPoint(1100, 20));
}

// The user's place survives what is not the application showing the window;
// the application's next show puts the window inside the free area again.
TEST_F(PlacedWindows, AWindowTheUserMovedStaysUntilTheApplicationShowsItAgain)
{
    QWidget &window = makeWindow(QPoint(200, 100));
    frames().announceFrame(number(), FrameExtents{2, 2, 24, 2});
    ASSERT_NO_FATAL_FAILURE(showAndWaitForTheMap());
    EXPECT_EQ(window.geometry().topLeft(), QPoint(200, 100));

    // Moved partly off the right edge, as a user drags it.
    window.setGeometry(QRect(1100, 100, 400, 300));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.geometry().topLeft(), QPoint(1100, 100));

    // Hidden and shown by the application: inside again, frame included.
    window.hide();
    ASSERT_NO_FATAL_FAILURE(showAndWaitForTheMap());
    const QRect frame = window.geometry().marginsAdded(QMargins(2, 24, 2, 2));
    EXPECT_TRUE(kFreeArea.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                           << frame.height();
    EXPECT_EQ(frame.right(), kFreeArea.right());
}

struct LargeWindow
{
    const char *name;
    QSize size;
};

class LargeWindows : public PlacedWindows, public testing::WithParamInterface<LargeWindow>
{
};

// A window larger than the free area (a page that grew, a display made
// smaller) is made as large as the free area leaves room for, its frame
// included, and placed inside it, each time the application shows it: after
// a panel took more room meanwhile, it is fitted to what is left.
TEST_P(LargeWindows, AreFittedToTheFreeAreaEachTimeTheyAreShown)
{
    const QMargins margins(2, 24, 2, 2);
    QWidget &window = makeWindow(QPoint(100, 50));
    window.resize(GetParam().size);
    frames().announceFrame(number(), FrameExtents{2, 2, 24, 2});
    const auto expectFitted = [&](const QRect &area, const char *when) {
        const QRect frame = window.geometry().marginsAdded(margins);
        EXPECT_TRUE(area.contains(frame)) << when << ": the frame at " << frame.x() << "," << frame.y() << " "
                                          << frame.width() << "x" << frame.height();
        EXPECT_EQ(window.width(), std::min(GetParam().size.width(), area.width() - 4)) << when;
        EXPECT_EQ(window.height(), std::min(GetParam().size.height(), area.height() - 26)) << when;
    };
    ASSERT_NO_FATAL_FAILURE(showAndWaitForTheMap());
    expectFitted(kFreeArea, "shown");

    // A panel of 100 points along the top; the window hidden, given its
    // size again, and shown.
    const QRect smaller(0, 100, 1280, 607);
    PlatformDisplay display = testsupport::makeDisplay(1, Rect::fromQt(kScreen), 1, true);
    display.workArea = Rect::fromQt(smaller);
    m_platform->virtualDisplays().setDisplays({display});
    window.hide();
    window.resize(GetParam().size);
    ASSERT_NO_FATAL_FAILURE(showAndWaitForTheMap());
    expectFitted(smaller, "shown again");
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeWindows,
                         testing::Values(LargeWindow{"taller", {400, 900}}, LargeWindow{"wider", {1500, 300}},
                                         LargeWindow{"both", {1500, 900}}),
                         [](const testing::TestParamInfo<LargeWindow> &info) { return std::string(info.param.name); });

struct HostileFrame
{
    const char *name;
    FrameExtents extents;
};

class HostileFrames : public PlacedWindows, public testing::WithParamInterface<HostileFrame>
{
};

// Whatever frame is announced around a window of ours, shown by the
// application near the bottom right or announced while it shows, the window
// stays on its screen (and no arithmetic overflows: the sanitizers watch).
TEST_P(HostileFrames, KeepTheWindowOnItsScreen)
{
    QWidget &window = makeWindow(QPoint(1000, 500));
    frames().announceFrame(number(), GetParam().extents);
    ASSERT_NO_FATAL_FAILURE(showAndWaitForTheMap());
    EXPECT_TRUE(kScreen.contains(window.geometry()))
        << "shown: " << window.geometry().x() << "," << window.geometry().y();

    // Announced again while the window shows, after a frame of none.
    window.setGeometry(QRect(100, 100, 400, 300));
    frames().announceFrame(number(), std::nullopt);
    frames().announceFrame(number(), GetParam().extents);
    QCoreApplication::processEvents();
    EXPECT_TRUE(kScreen.contains(window.geometry()))
        << "announced: " << window.geometry().x() << "," << window.geometry().y();
    const QMargins margins = frameMarginsOf(&window);
    EXPECT_GE(margins.left(), 0);
    EXPECT_GE(margins.top(), 0);
    EXPECT_LE(qint64(margins.left()) + margins.right() + window.width(), kScreen.width());
    EXPECT_LE(qint64(margins.top()) + margins.bottom() + window.height(), kScreen.height());
}

INSTANTIATE_TEST_SUITE_P(
    Announced, HostileFrames,
    testing::Values(HostileFrame{"wide", {100000, 100000, 100000, 100000}},
                    HostileFrame{"half_range", {kHuge, kHuge, kHuge, kHuge}},
                    HostileFrame{"largest", {kLargest, kLargest, kLargest, kLargest}},
                    HostileFrame{"far_sides", {0, kHuge, 0, kLargest}},
                    HostileFrame{"near_sides", {kLargest, 0, kHuge, 0}},
                    HostileFrame{"just_past_int", {kHuge - 1, 1, kHuge + 1, 1}}),
    [](const testing::TestParamInfo<HostileFrame> &info) { return std::string(info.param.name); });

struct BoundCase
{
    const char *name;
    FrameExtents extents;
    qreal ratio;
    QSize client;
    QMargins expected; // left, top, right, bottom
};

class FrameBounds : public testing::TestWithParam<BoundCase>
{
};

// A frame in device pixels in whole logical pixels, rounded up, each side no
// more than the room the 1280 × 720 screen leaves beside the window, or a
// sixteenth of the screen where that is more.
TEST_P(FrameBounds, AreTheRoomTheScreenLeaves)
{
    EXPECT_EQ(boundedFrame(GetParam().extents, GetParam().ratio, GetParam().client, QSize(1280, 720)),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameBounds,
    testing::Values(
        BoundCase{"fluxbox_scale2", {1, 1, 20, 1}, 2, {400, 300}, QMargins(1, 10, 1, 1)},
        BoundCase{"plain", {4, 4, 24, 4}, 1, {400, 300}, QMargins(4, 24, 4, 4)},
        BoundCase{"wide_left_first", {100000, 100000, 100000, 100000}, 1, {400, 300}, QMargins(880, 420, 0, 0)},
        BoundCase{"half_range_scale2", {kHuge, kHuge, kHuge, kHuge}, 2, {400, 300}, QMargins(880, 420, 0, 0)},
        BoundCase{"far_sides_only", {0, kLargest, 0, kLargest}, 1, {400, 300}, QMargins(0, 0, 880, 420)},
        // A window as large as its screen, or larger for a moment (a page
        // grown before the window is fitted to it), keeps its frame: a
        // sixteenth of the screen on each axis.
        BoundCase{"window_as_large_as_the_screen", {8, 8, 30, 8}, 1, {1280, 720}, QMargins(8, 30, 8, 8)},
        BoundCase{"window_taller_than_the_screen_fluxbox_scale2", {1, 1, 20, 1}, 2, {640, 743}, QMargins(1, 10, 1, 1)},
        BoundCase{"window_larger_than_the_screen_wide_frame", {100000, 0, kHuge, 0}, 1, {1400, 800},
                  QMargins(80, 45, 0, 0)},
        // Nearly as tall as the screen: what room there is, or a sixteenth.
        BoundCase{"window_nearly_as_tall_as_the_screen", {kHuge, 0, kHuge, kHuge}, 1, {400, 690},
                  QMargins(880, 45, 0, 0)},
        BoundCase{"no_ratio", {3, 3, 21, 3}, 0, {400, 300}, QMargins(3, 21, 3, 3)},
        BoundCase{"nan_ratio", {3, 3, 21, 3}, std::nan(""), {400, 300}, QMargins(3, 21, 3, 3)}),
    [](const testing::TestParamInfo<BoundCase> &info) { return std::string(info.param.name); });

} // namespace
