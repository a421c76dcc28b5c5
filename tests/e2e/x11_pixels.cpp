// Frozen pixels and listed windows of the X11 backend as the capture engine
// takes them: Xvfb at depth 24 split into two monitors, with openbox.

#include "capture/displayinfo.h"
#include "capture/frozenscreen.h"
#include "capture/stitch.h"
#include "capture/windowlisting.h"
#include "platform/displays.h"
#include "platform/windowlist.h"
#include "platform/x11/x11platform.h"
#include "platform/x11/x11screengrabber.h"
#include "support/coro.h"
#include "support/e2eprocess.h"
#include "support/x11suite.h"
#include "support/xclient.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>

using testsupport::XSession;

namespace {

class X11Pixels : public testsupport::X11SuiteTest
{
protected:
    static void SetUpTestSuite()
    {
        XSession::Options o;
        o.screen = QSize(3200, 1080);
        o.monitors = {{QStringLiteral("LEFT"), QRect(0, 0, 1920, 1080)},
                      {QStringLiteral("RIGHT"), QRect(1920, 0, 1280, 1024)}};
        startSession(o);
    }

    void TearDown() override
    {
        for (xcb_window_t w : windows)
            client->destroyWindow(w);
    }

    [[nodiscard]] std::optional<PlatformWindow> listed(xcb_window_t w) const
    {
        for (const PlatformWindow &p : platform->windowList().windows())
            if (p.number == w)
                return p;
        return std::nullopt;
    }

    // Counts the pixels whose fourth byte is not 0xFF.
    [[nodiscard]] static int notOpaque(const QImage &image)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                n += qAlpha(line[x]) != 0xFF;
        }
        return n;
    }

    QList<xcb_window_t> windows;
};

} // namespace

// X sends a depth-24 pixel's fourth byte undefined; the grabber's images
// promise it opaque, through shared memory and without.
TEST_F(X11Pixels, GrabbedPixelsAreOpaque)
{
    auto &grabber = platform->x11ScreenGrabber();
    for (const bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "shared memory" : "plain GetImage");
        grabber.setUseShm(shm);
        const GrabResult frozen = grabber.grabPixels(QRect(0, 0, 1920, 1080));
        ASSERT_TRUE(frozen.ok()) << frozen.error().detail.toStdString();
        EXPECT_EQ(frozen->format(), QImage::Format_RGB32);
        EXPECT_EQ(notOpaque(*frozen), 0);
    }
}

// An area across both monitors, stitched from the two frozen displays as
// the overlay does it, is the screen's own pixels, every one opaque.
TEST_F(X11Pixels, AreaAcrossTheMonitorsIsStitchedOpaquePixelForPixel)
{
    windows << client->showWindow(QRect(1780, 80, 200, 150), 0xCC6633, "across", "Across");
    windows << client->showWindow(QRect(2050, 200, 100, 200), 0x33AA55, "right", "Right");
    // The window manager frames and places the windows a moment after they
    // map: the displays are frozen once the area shows both and holds still.
    const QRect areaOnRoot(1800, 100, 300, 200);
    QImage last;
    ASSERT_TRUE(testsupport::pollFor(10000, [&] {
        const GrabResult now = platform->x11ScreenGrabber().grabPixels(areaOnRoot);
        if (!now.ok())
            return false;
        const bool settled = now->pixel(50, 50) == qRgb(0xCC, 0x66, 0x33)
                             && now->pixel(280, 150) == qRgb(0x33, 0xAA, 0x55) && *now == last;
        last = *now;
        return settled;
    })) << "the two windows never held still on the screen";
    QList<DisplayInfo> displays;
    QHash<std::uint32_t, FrozenScreen> stills;
    for (const PlatformDisplay &d : platform->displays().displays()) {
        displays << DisplayInfo::from(d);
        const GrabResult frozen = testsupport::waitFor(platform->screenGrabber().freezeDisplay(d.id));
        ASSERT_TRUE(frozen.ok()) << frozen.error().detail.toStdString();
        stills.insert(d.id, FrozenScreen{*frozen, d.scale, {}});
    }
    ASSERT_EQ(displays.size(), 2);

    const Rect area(1800, 100, 300, 200);
    const StitchPlan plan = StitchPlan::make(area, displays);
    ASSERT_EQ(plan.parts.size(), 2);
    QHash<std::uint32_t, QImage> pieces;
    for (const StitchPlan::Part &part : plan.parts) {
        const auto piece = stills.value(part.displayID).crop(part.source);
        ASSERT_TRUE(piece.ok());
        pieces.insert(part.displayID, *piece);
    }
    const auto stitched = Stitcher::stitch(plan, pieces);
    ASSERT_TRUE(stitched.ok());
    ASSERT_EQ(stitched->size(), QSize(300, 200));
    EXPECT_EQ(notOpaque(*stitched), 0);

    const GrabResult screen = platform->x11ScreenGrabber().grabPixels(areaOnRoot);
    ASSERT_TRUE(screen.ok());
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            wrong += stitched->pixel(x, y) != screen->pixel(x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(stitched->pixel(50, 50), qRgb(0xCC, 0x66, 0x33));
    EXPECT_EQ(stitched->pixel(280, 150), qRgb(0x33, 0xAA, 0x55));
}

// A window that names no class and no local process goes by its title; one
// without a title either is not offered.
TEST_F(X11Pixels, AWindowWithoutAClassIsOfferedUnderItsTitle)
{
    const xcb_window_t plain = client->showBareWindow(QRect(300, 300, 200, 150), 0x3366CC, "Plain");
    const xcb_window_t bare = client->showBareWindow(QRect(600, 300, 200, 150), 0x6633CC, {});
    windows << plain << bare;
    const auto plainListed = listed(plain);
    const auto bareListed = listed(bare);
    ASSERT_TRUE(plainListed && bareListed) << "the window manager did not map the windows";
    EXPECT_EQ(plainListed->appName, QStringLiteral("Plain"));
    EXPECT_EQ(plainListed->pid, 0);
    EXPECT_TRUE(bareListed->appName.isEmpty());

    const QList<WindowInfo> offered = onScreenWindows(platform->windowList(), {});
    const auto find = [&](xcb_window_t w) {
        return std::find_if(offered.begin(), offered.end(), [&](const WindowInfo &i) { return i.id == w; });
    };
    ASSERT_NE(find(plain), offered.end());
    EXPECT_EQ(find(plain)->appName, QStringLiteral("Plain"));
    EXPECT_EQ(find(bare), offered.end());
}
