// Our windows within the screen under the window managers people run, at a
// display scale of 1 and 2, the application binary on a real X server: after
// captures arrive with the tray shown, every mapped window of ours and the
// largest size its hints allow lie within the screen, the tray's card lies
// within the work area (where panels leave room), the process stays well
// below a resident size no sound run comes near. Each carries the
// application's icon. The settings window, opened the first time in a
// launch, lies inside the work area by the window manager's frame around it,
// title bar included. (Its fit on every page is checked in
// settingswindow.cpp.)

#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/heldprocess.h"
#include "support/pixels.h"
#include "support/windowtree.h"
#include "support/xclient.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <optional>

using testsupport::DockClient;
using testsupport::pollFor;
using testsupport::TestClient;
using testsupport::WindowTree;
using testsupport::XSession;

namespace {

struct ScreenCase
{
    XSession::WindowManagerKind kind;
    int scale; // QT_SCALE_FACTOR
    QSize screen;
    // xfce4-panel with a panel at the top and one at the bottom in place of
    // the usual tray host.
    bool panels = false;
    // A compositing manager (xcompmgr) runs.
    bool compositor = false;
};

constexpr std::uint32_t kInScreenPaint = 0x3366CC;

// Resident memory of a sound run stays far below this (about 0.6 GB with the
// sanitizers at 2560 × 1440 and scale 2); the tray grown to the X server's
// largest size took gigabytes.
constexpr qint64 kResidentBoundKb = 2500 * 1024;

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class OurWindowsWithinTheScreen : public testsupport::AppTest, public testing::WithParamInterface<ScreenCase>
{
protected:
    XSession::Options sessionOptions() const override
    {
        XSession::Options o;
        o.screen = GetParam().screen;
        o.windowManagerKind = GetParam().kind;
        o.xfcePanel = GetParam().panels;
        o.compositor = GetParam().compositor;
        return o;
    }

    // The application started at the case's scale, its icon docked.
    void launchAtTheCasesScale()
    {
        QProcessEnvironment extra;
        if (GetParam().scale != 1)
            extra.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(GetParam().scale));
        startAppAndWaitForIcon(m_app, extra);
    }

    void SetUp() override
    {
        AppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_client = std::make_unique<TestClient>(m_session->displayName());
        ASSERT_TRUE(m_client->ok());
        m_client->showWindow(QRect(QPoint(40, 120), GetParam().screen - QSize(400, 300)), kInScreenPaint, "paint",
                             "Paint");
    }
    void TearDown() override
    {
        AppTest::TearDown();
        m_client.reset();
    }

    [[nodiscard]] QRect screenRect() const { return QRect(QPoint(0, 0), GetParam().screen); }
    // The desktop's free area (_NET_WORKAREA), else (i3 publishes none) the
    // screen less the rows and columns the docks' struts keep (i3bar's).
    [[nodiscard]] QRect workArea() const
    {
        const QList<std::uint32_t> area = m_tree->cardinals(m_tree->root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
        if (area.size() >= 4)
            return QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
        QMargins kept;
        for (const WindowTree::Found &f : m_tree->viewableWindows()) {
            QList<std::uint32_t> strut = m_tree->cardinals(f.window, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL);
            if (strut.size() < 4)
                strut = m_tree->cardinals(f.window, "_NET_WM_STRUT", XCB_ATOM_CARDINAL);
            if (strut.size() < 4)
                continue;
            kept = QMargins(std::max(kept.left(), int(strut[0])), std::max(kept.top(), int(strut[2])),
                            std::max(kept.right(), int(strut[1])), std::max(kept.bottom(), int(strut[3])));
        }
        return screenRect().marginsRemoved(kept);
    }

    // Every mapped top-level window of ours (the tray icon docked in the
    // tray host left out) lies within the screen, and its hints allow it no
    // larger than the screen; the process's resident size stays below the
    // bound.
    void expectOurWindowsWithin(const char *when)
    {
        const auto pid = std::uint32_t(m_app.processId());
        const QList<xcb_window_t> embedded = m_tree->embeddedWindowsOf(pid);
        int seen = 0;
        for (const WindowTree::Found &f : m_tree->viewableWindows()) {
            if (m_tree->pidOf(f.window) != pid || embedded.contains(f.window))
                continue;
            ++seen;
            EXPECT_TRUE(screenRect().contains(f.rect))
                << when << ": window " << std::hex << f.window << std::dec << " at " << qPrintable(rectText(f.rect))
                << " reaches out of the screen";
            if (f.overrideRedirect)
                continue;
            // The application's icon, where the desktop lists or switches windows.
            EXPECT_GE(m_tree->cardinals(f.window, "_NET_WM_ICON", XCB_ATOM_CARDINAL).size(), 2 + 16 * 16)
                << when << ": window " << std::hex << f.window << " carries no icon";
            const std::optional<QSize> largest = m_tree->largestSize(f.window);
            EXPECT_TRUE(largest) << when << ": window " << std::hex << f.window << " names no largest size";
            if (largest) {
                EXPECT_LE(largest->width(), GetParam().screen.width())
                    << when << ": window " << std::hex << f.window << " may be made wider than the screen";
                EXPECT_LE(largest->height(), GetParam().screen.height())
                    << when << ": window " << std::hex << f.window << " may be made taller than the screen";
            }
        }
        EXPECT_GT(seen, 0) << when << ": no window of ours is mapped";
        const qint64 resident = residentKb();
        EXPECT_GT(resident, 0);
        EXPECT_LT(resident, kResidentBoundKb) << when << ": the process holds " << resident / 1024 << " MB";
    }

    [[nodiscard]] qint64 residentKb() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_app.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }

    // The tray's card, where its window is cut to it (no compositor here),
    // once the window stands still: the same on two looks and again once the
    // application answered a ping. `seen` gets the last look.
    [[nodiscard]] std::optional<QRect> settledCard(xcb_window_t tray, QString *seen)
    {
        std::optional<QRect> card;
        std::optional<QRect> last;
        pollFor(30000, [&] {
            const std::optional<QRect> window = clientRect(tray);
            const bool still = window && window == last;
            last = window;
            if (still && m_tree->pingClient(tray) && clientRect(tray) == window)
                card = m_tree->shapeOnRoot(tray);
            *seen = window ? rectText(*window) : QStringLiteral("nowhere");
            return card.has_value();
        });
        return card;
    }

    [[nodiscard]] std::optional<QRect> clientRect(xcb_window_t w)
    {
        for (const WindowTree::Found &f : m_tree->viewableWindows())
            if (f.window == w)
                return f.rect;
        return std::nullopt;
    }

    // The window manager's frame around `w` (the root's child that holds it)
    // on the root; none while it is not viewable.
    [[nodiscard]] std::optional<QRect> frameRect(xcb_window_t w)
    {
        const xcb_window_t frame = m_tree->topLevelOf(w);
        for (const WindowTree::Found &f : m_tree->viewableWindows())
            if (f.window == frame)
                return f.rect;
        return std::nullopt;
    }

    [[nodiscard]] int stackingPlace(xcb_window_t w) { return m_tree->stackingPlace(w); }

    // The settings window's frame, once it stands still on two looks and
    // again after the application answered a ping, lies inside `area`;
    // `frame`: where it stands.
    void expectSettingsFrameInside(xcb_window_t window, const QRect &area, std::optional<QRect> &frame)
    {
        std::optional<QRect> last;
        const bool inside = pollFor(15000, [&] {
            const std::optional<QRect> now = frameRect(window);
            const bool still = now && now == last;
            last = now;
            frame = now;
            return still && area.contains(*now) && m_tree->pingClient(window) && frameRect(window) == now;
        });
        ASSERT_TRUE(frame) << "the settings window is not viewable";
        EXPECT_TRUE(inside) << "the settings window's frame at " << qPrintable(rectText(*frame))
                            << " leaves the work area " << qPrintable(rectText(area));
    }

    // Opens the settings window as a user opens it; `window` gets it.
    void openSettings(xcb_window_t *window)
    {
        // From the tray icon's menu, the entry two above the end.
        ASSERT_NO_FATAL_FAILURE(chooseFromTrayIconMenu(m_app, 2));
        QByteArray settings;
        ASSERT_TRUE(pollFor(30000, [&] {
            settings = windowsNamed(QStringLiteral("^Settings$")).value(0);
            return !settings.isEmpty();
        })) << "no settings window";
        *window = xcb_window_t(settings.toULong());
    }

    // The frame around `w` once it stands still: the same on two looks and
    // again once the application answered a ping; `seen` gets the last look.
    [[nodiscard]] std::optional<QRect> settledFrame(xcb_window_t w, std::optional<QRect> *seen, int timeoutMs = 15000)
    {
        std::optional<QRect> settled;
        std::optional<QRect> last;
        pollFor(timeoutMs, [&] {
            const std::optional<QRect> now = frameRect(w);
            const bool still = now && now == last;
            last = now;
            *seen = now;
            if (still && m_tree->pingClient(w) && frameRect(w) == now)
                settled = now;
            return settled.has_value();
        });
        return settled;
    }

    std::unique_ptr<TestClient> m_client;
};

// The settings window's first showing while the window manager is held.
class SettingsUnderAHeldWindowManager : public OurWindowsWithinTheScreen
{
protected:
    // The session's window manager, by its program's name.
    [[nodiscard]] pid_t windowManagerPid() const
    {
        const QByteArray program = XSession::name(GetParam().kind);
        for (const pid_t pid : m_session->processes()) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == program)
                return pid;
        }
        return -1;
    }
};

// The review open while captures come, under a compositing manager.
class TheReviewUnderACompositor : public OurWindowsWithinTheScreen
{
};

std::string caseName(const testing::TestParamInfo<ScreenCase> &info)
{
    return std::string(XSession::name(info.param.kind)) + (info.param.panels ? "_panels" : "")
         + (info.param.compositor ? "_compositor" : "") + "_scale" + std::to_string(info.param.scale);
}

} // namespace

// Two captures, the second arriving with the tray shown: the tray stands
// still with its card inside the work area, every window of ours within
// the screen.
TEST_P(OurWindowsWithinTheScreen, AfterCapturesWithTheTrayShown)
{
    ASSERT_NO_FATAL_FAILURE(launchAtTheCasesScale());

    for (const QRect &area : {QRect(300, 300, 400, 300), QRect(500, 400, 300, 200)}) {
        const qsizetype filed = filedCaptures().size();
        // The overlay ends at the release.
        ASSERT_NO_FATAL_FAILURE(captureArea(area));
        ASSERT_TRUE(pollFor(30000, [&] { return filedCaptures().size() > filed; })) << "no capture filed";
        ASSERT_TRUE(pollFor(20000, [&] { return !trayWindow().isEmpty(); })) << "no tray after a capture";
    }
    const auto tray = xcb_window_t(trayWindow().toULong());
    QString seen;
    const std::optional<QRect> card = settledCard(tray, &seen);
    ASSERT_TRUE(card) << "the tray never stood still; its window is at " << qPrintable(seen);
    const QRect area = workArea();
    EXPECT_TRUE(area.contains(*card)) << "the card at " << qPrintable(rectText(*card)) << " leaves the work area "
                                      << qPrintable(rectText(area));
    ASSERT_NO_FATAL_FAILURE(expectOurWindowsWithin("after the captures"));
}

// The settings window opened the first time in a launch as a user opens it: once it stands still its frame, title bar
// included, lies inside the work area (a window placed by its client area
// before the window manager framed it had its title bar above the screen
// under fluxbox at scale 2).
TEST_P(OurWindowsWithinTheScreen, SettingsOpenedFirstLiesInsideTheWorkAreaByItsFrame)
{
    ASSERT_NO_FATAL_FAILURE(launchAtTheCasesScale());
    xcb_window_t window = XCB_NONE;
    ASSERT_NO_FATAL_FAILURE(openSettings(&window));

    const QRect area = workArea();
    std::optional<QRect> frame;
    ASSERT_NO_FATAL_FAILURE(expectSettingsFrameInside(window, area, frame));
    const std::optional<QRect> client = clientRect(window);
    ASSERT_TRUE(client);
    EXPECT_TRUE(frame->contains(*client)) << "frame " << qPrintable(rectText(*frame)) << " client "
                                          << qPrintable(rectText(*client));
}

// The settings window opened the first time while the window manager is
// held still (stopped), so that it takes the window's map and every request
// the application sends after it in one go, as a busy one does: once it goes
// on, the window's frame lies inside the work area and the window is no
// taller than the page's cap (shown at the page's natural height before its
// first measurement, the window was resized to the cap while fluxbox framed
// it, which fluxbox missed: it stayed 1486 pixels tall at scale 2, its last
// rows below the screen).
TEST_P(SettingsUnderAHeldWindowManager, OpensInsideTheWorkAreaAtItsCappedHeight)
{
    ASSERT_NO_FATAL_FAILURE(launchAtTheCasesScale());
    const pid_t manager = windowManagerPid();
    ASSERT_GT(manager, 0) << "no window manager among the session's processes";
    {
        const testsupport::Held held(manager);
        ASSERT_TRUE(pollFor(10000, [&] { return testsupport::allThreadsStopped(manager); }))
            << "the window manager did not stop";
        // Chosen from the menu, which needs no window manager; the
        // application has handled the choice and what it set off once it
        // answers twice more.
        ASSERT_NO_FATAL_FAILURE(chooseFromTrayIconMenu(m_app, 2));
        const QList<xcb_window_t> icon = m_tree->embeddedWindowsOf(std::uint32_t(m_app.processId()));
        ASSERT_FALSE(icon.isEmpty());
        ASSERT_TRUE(m_tree->pingClient(icon.first()));
        ASSERT_TRUE(m_tree->pingClient(icon.first()));
    }
    QByteArray named;
    ASSERT_TRUE(pollFor(30000, [&] {
        named = windowsNamed(QStringLiteral("^Settings$")).value(0);
        return !named.isEmpty();
    })) << "no settings window";
    const auto window = xcb_window_t(named.toULong());

    const QRect area = workArea();
    std::optional<QRect> frame;
    ASSERT_NO_FATAL_FAILURE(expectSettingsFrameInside(window, area, frame));
    // The page's cap: the free height less 140 points, below the tab strip.
    const std::optional<QRect> client = clientRect(window);
    ASSERT_TRUE(client);
    const int scale = GetParam().scale;
    EXPECT_LE(client->height(), area.height() - 140 * scale + 56 * scale)
        << "the settings window is " << client->height() << " pixels tall in a work area "
        << area.height() << " pixels tall";
}

// A capture opened in review (Ctrl held at the release) with another in the
// tray: the tray held beside the review lies above it in the X server's own
// stacking of their frames (icewm listed it above while it stacked it below,
// and a click on its card reached the review's backdrop; i3, which ignores a
// raise, kept it below the review mapped after it).
TEST_P(OurWindowsWithinTheScreen, TheTrayHeldBesideTheReviewLiesAboveIt)
{
    ASSERT_NO_FATAL_FAILURE(launchAtTheCasesScale());
    ASSERT_NO_FATAL_FAILURE(captureArea(QRect(300, 300, 400, 300)));
    ASSERT_TRUE(pollFor(20000, [&] { return !trayWindow().isEmpty(); })) << "no tray after a capture";
    // Large: the review's picture takes the middle of the window, where a
    // click lands on it (around it the review passes clicks to the desk).
    ASSERT_NO_FATAL_FAILURE(captureArea(QRect(200, 150, 1400, 800), QStringLiteral("ctrl")));
    QByteArray review;
    ASSERT_TRUE(pollFor(30000, [&] {
        review = windowsNamed(QStringLiteral("^Review$")).value(0);
        return !review.isEmpty();
    })) << "no review window";
    ASSERT_TRUE(pollFor(20000, [&] { return !trayWindow().isEmpty(); })) << "no tray beside the review";
    const auto tray = xcb_window_t(trayWindow().toULong());
    const auto reviewWindow = xcb_window_t(review.toULong());

    // Once both stand still: the same order on two looks, and again once
    // the application answered a ping.
    const auto expectTrayAbove = [&](const char *when) {
        int trayPlace = -1;
        int reviewPlace = -1;
        std::optional<std::pair<int, int>> last;
        const bool above = pollFor(20000, [&] {
            trayPlace = stackingPlace(tray);
            reviewPlace = stackingPlace(reviewWindow);
            const std::pair<int, int> now(trayPlace, reviewPlace);
            const bool still = last == now;
            last = now;
            return still && trayPlace > reviewPlace && reviewPlace >= 0 && m_tree->pingClient(tray)
                && stackingPlace(tray) == trayPlace && stackingPlace(reviewWindow) == reviewPlace;
        });
        EXPECT_TRUE(above) << when << ": the tray's frame stands at " << trayPlace << ", the review's at "
                           << reviewPlace << " from the bottom";
        // Raised above it, the tray took no keyboard from the review.
        EXPECT_TRUE(pollFor(10000, [&] { return m_tree->inputFocus() == reviewWindow; }))
            << when << ": the keyboard is with " << std::hex << m_tree->inputFocus() << ", not the review "
            << review.constData();
    };
    expectTrayAbove("the review opened");

    // The user turns to the review with a click on its picture (in the
    // middle of what the tray leaves of it), which the window manager takes
    // to raise the review (xfwm4, i3): the tray stays above.
    const std::optional<QRect> frame = windowFrame(review);
    const std::optional<QRect> trayAt = trayFrame();
    ASSERT_TRUE(frame && trayAt) << "the review or the tray has no frame";
    const QRect uncovered(frame->topLeft(), QPoint(std::min(frame->right(), trayAt->left() - 1), frame->bottom()));
    m_tree->click(uncovered.center());
    ASSERT_TRUE(pollFor(10000, [&] { return caughtUp(m_app, GetParam().kind); }));
    expectTrayAbove("a click in the review");
}

// The review stays where it stands across a capture taken over it and an
// overlay cancelled over it. The compositing manager refuses to let the
// review be taken off the screen by redirection, so the review is unmapped
// for the freeze and mapped again after it; i3 framed it anew at each map,
// 10 pixels lower, its bottom rows below the screen, and left it there.
TEST_P(TheReviewUnderACompositor, StaysWhereItStandsAcrossACaptureAndACancelledOverlay)
{
    ASSERT_NO_FATAL_FAILURE(launchAtTheCasesScale());
    ASSERT_NO_FATAL_FAILURE(captureArea(QRect(300, 300, 400, 300)));
    ASSERT_TRUE(pollFor(20000, [&] { return !trayWindow().isEmpty(); })) << "no tray after a capture";
    ASSERT_NO_FATAL_FAILURE(captureArea(QRect(500, 400, 300, 200), QStringLiteral("ctrl")));
    QByteArray named;
    ASSERT_TRUE(pollFor(30000, [&] {
        named = windowsNamed(QStringLiteral("^Review$")).value(0);
        return !named.isEmpty();
    })) << "no review window";
    const auto review = xcb_window_t(named.toULong());

    // Where the review stands once it stands still, after the window
    // manager handled all that was sent to it.
    const auto settledReview = [&](const char *when) -> std::optional<QRect> {
        if (!pollFor(20000, [&] { return caughtUp(m_app, GetParam().kind); }))
            ADD_FAILURE() << when << ": the application or the window manager did not answer";
        std::optional<QRect> settled;
        std::optional<QRect> last;
        pollFor(15000, [&] {
            const std::optional<QRect> now = clientRect(review);
            const bool still = now && now == last;
            last = now;
            if (still && m_tree->pingClient(review) && clientRect(review) == now)
                settled = now;
            return settled.has_value();
        });
        EXPECT_TRUE(settled) << when << ": the review never stood still; it is at "
                             << qPrintable(last ? rectText(*last) : QStringLiteral("nowhere"));
        return settled;
    };
    const std::optional<QRect> placed = settledReview("opened");
    ASSERT_TRUE(placed);
    EXPECT_TRUE(screenRect().contains(*placed)) << "opened at " << qPrintable(rectText(*placed));

    // Dragged over the review (the overlay shows the display without it).
    const qsizetype filed = filedCaptures().size();
    ASSERT_NO_FATAL_FAILURE(openOverlay());
    ASSERT_TRUE(testsupport::dragTo(*m_session, QPoint(900, 300), QPoint(1200, 500)));
    ASSERT_TRUE(testsupport::mouseUp(*m_session));
    ASSERT_TRUE(pollFor(10000, [&] { return !fullScreenOverride(); })) << "the overlay stayed up";
    ASSERT_TRUE(pollFor(30000, [&] { return filedCaptures().size() > filed; })) << "no capture filed";
    const std::optional<QRect> afterCapture = settledReview("after a capture over it");
    ASSERT_TRUE(afterCapture);
    EXPECT_EQ(*afterCapture, *placed) << "opened at " << qPrintable(rectText(*placed)) << ", after a capture at "
                                      << qPrintable(rectText(*afterCapture));

    ASSERT_NO_FATAL_FAILURE(openOverlay());
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(pollFor(10000, [&] { return !fullScreenOverride(); })) << "Escape left the overlay up";
    const std::optional<QRect> afterCancel = settledReview("after an overlay cancelled over it");
    ASSERT_TRUE(afterCancel);
    EXPECT_EQ(*afterCancel, *placed) << "opened at " << qPrintable(rectText(*placed))
                                     << ", after a cancelled overlay at " << qPrintable(rectText(*afterCancel));
}

// A framed window of ours that the user moved partly off the screen stays
// where the user left it when it is minimised and restored (under icewm:
// when its desktop is left and shown again): only the
// application's own showing puts it back inside the work area (openbox
// moved it from x 1770 to 1519 at each restore).
TEST_P(OurWindowsWithinTheScreen, AWindowTheUserMovedPartlyOffTheScreenStaysThereWhenRestored)
{
    if (GetParam().kind == XSession::WindowManagerKind::i3)
        GTEST_SKIP() << "i3 neither minimises windows nor switches to a desktop by number";
    ASSERT_NO_FATAL_FAILURE(launchAtTheCasesScale());
    xcb_window_t window = XCB_NONE;
    ASSERT_NO_FATAL_FAILURE(openSettings(&window));
    std::optional<QRect> seen;
    const std::optional<QRect> placed = settledFrame(window, &seen);
    ASSERT_TRUE(placed) << "the settings window never stood still";

    // Moved as a pager or the user's drag moves it: a third of it past the
    // screen's right edge.
    const QString id = QString::number(window);
    const int x = screenRect().right() - placed->width() * 2 / 3;
    ASSERT_TRUE(xdotool({QStringLiteral("windowmove"), id, QString::number(x), QString::number(placed->top())}));
    std::optional<QRect> moved;
    ASSERT_TRUE(pollFor(15000, [&] {
        moved = settledFrame(window, &seen, 2000);
        return moved && moved->right() > screenRect().right();
    })) << "the window did not move off the edge; its frame is at "
        << qPrintable(seen ? rectText(*seen) : QStringLiteral("nowhere"));

    // icewm offers no minimising for a window without a minimise button
    // (Settings has none): there the window leaves with its desktop, and
    // comes back with it.
    const bool minimises = GetParam().kind != XSession::WindowManagerKind::icewm;
    if (minimises)
        ASSERT_TRUE(xdotool({QStringLiteral("windowminimize"), id}));
    else
        ASSERT_TRUE(xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")}));
    ASSERT_TRUE(pollFor(15000, [&] { return !frameRect(window); })) << "the window did not go";
    if (minimises)
        ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), id}));
    else
        ASSERT_TRUE(xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")}));
    const std::optional<QRect> restored = settledFrame(window, &seen, 20000);
    ASSERT_TRUE(restored) << "the window was not restored";
    EXPECT_EQ(restored->topLeft(), moved->topLeft())
        << "moved to " << qPrintable(rectText(*moved)) << ", restored at " << qPrintable(rectText(*restored));
}

// A capture opened in review: the tool bar at the screen's left lies inside
// the work area, its last button above a task bar that the review's window
// covers (icewm's at a scale of 2 cut "Clear all" in half). Read from the
// screen in the tool bar's column: between the bar's end and the work
// area's bottom there are rows that show the backdrop, as beside the column.
TEST_P(OurWindowsWithinTheScreen, TheReviewsToolBarEndsInsideTheWorkArea)
{
    ASSERT_NO_FATAL_FAILURE(launchAtTheCasesScale());
    ASSERT_NO_FATAL_FAILURE(captureArea(QRect(300, 300, 400, 300)));
    ASSERT_TRUE(pollFor(20000, [&] { return !trayWindow().isEmpty(); })) << "no tray after a capture";
    ASSERT_NO_FATAL_FAILURE(captureArea(QRect(500, 400, 300, 200), QStringLiteral("ctrl")));
    QByteArray review;
    ASSERT_TRUE(pollFor(30000, [&] {
        review = windowsNamed(QStringLiteral("^Review$")).value(0);
        return !review.isEmpty();
    })) << "no review window";
    const std::optional<QRect> reviewRect = clientRect(xcb_window_t(review.toULong()));

    const QRect area = workArea();
    const int scale = GetParam().scale;
    // The bar's column 16 to 64 points from the left edge; beside it, past
    // the hidden inspector's column, the backdrop alone.
    const int column = area.left() + 40 * scale;
    const int beside = area.left() + 340 * scale;
    int barTop = -1;
    int barEnd = -1;
    const bool fits = pollFor(20000, [&] {
        const QImage bar = m_tree->screen(QRect(column, area.top(), 1, area.height()));
        const QImage away = m_tree->screen(QRect(beside, area.top(), 1, area.height()));
        if (bar.isNull() || away.isNull())
            return false;
        barTop = barEnd = -1;
        for (int y = 0; y < bar.height(); ++y) {
            if (!testsupport::nearColour(bar.pixel(0, y), away.pixel(0, y), 24)) {
                if (barTop < 0)
                    barTop = area.top() + y;
                barEnd = area.top() + y;
            }
        }
        // The bar shows, and rows of backdrop follow it inside the area.
        return barTop >= 0 && barEnd - barTop > 200 * scale && barEnd < area.bottom() - 2 * scale;
    });
    EXPECT_TRUE(fits) << "in the tool bar's column the bar runs from " << barTop << " to " << barEnd
                      << "; the work area " << qPrintable(rectText(area)) << " ends at " << area.bottom()
                      << "; the review at " << qPrintable(reviewRect ? rectText(*reviewRect) : QStringLiteral("?"));
}

// Any program may write the frame that the window manager announces around
// a window of ours. Announced as 2^31 on every side around the settings
// window, which the user then opens again: the window stays on the screen
// and the application answers (unbounded, the frame overflowed and put the
// window 32767 pixels away).
TEST_P(OurWindowsWithinTheScreen, AHostileFrameAnnouncedAroundSettingsLeavesItOnTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(launchAtTheCasesScale());
    xcb_window_t window = XCB_NONE;
    ASSERT_NO_FATAL_FAILURE(openSettings(&window));
    std::optional<QRect> seen;
    ASSERT_TRUE(settledFrame(window, &seen)) << "the settings window never stood still";

    m_client->setCardinals(window, "_NET_FRAME_EXTENTS", {1u << 31, 1u << 31, 1u << 31, 1u << 31});
    xcb_window_t again = XCB_NONE;
    ASSERT_NO_FATAL_FAILURE(openSettings(&again));
    EXPECT_EQ(again, window);
    std::optional<QRect> client;
    const bool onScreen = pollFor(15000, [&] {
        client = clientRect(window);
        return client && screenRect().contains(*client) && m_tree->pingClient(window) && clientRect(window) == client;
    });
    EXPECT_TRUE(onScreen) << "the settings window's client area at "
                          << qPrintable(client ? rectText(*client) : QStringLiteral("nowhere"));
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

// Under a window manager that publishes no work area (i3), where the free
// area is the screen less the docks' struts: a dock along the bottom that
// grows after it came (a panel made taller), with no other window mapping.
// The tray's card moves into the free area the grown dock leaves.
class OurWindowsFollowADock : public OurWindowsWithinTheScreen
{};

TEST_P(OurWindowsFollowADock, TheTraysCardKeepsToTheFreeAreaAGrownDockLeaves)
{
    ASSERT_NO_FATAL_FAILURE(launchAtTheCasesScale());
    ASSERT_NO_FATAL_FAILURE(captureArea(QRect(300, 300, 400, 300)));
    ASSERT_TRUE(pollFor(20000, [&] { return !trayWindow().isEmpty(); })) << "no tray after a capture";
    const auto tray = xcb_window_t(trayWindow().toULong());

    // The card inside the free area once it stands still there (it may
    // glide on its way).
    const auto expectCardInside = [&](const char *when) {
        QString seen;
        std::optional<QRect> card;
        QRect area;
        const bool inside = pollFor(20000, [&] {
            area = workArea();
            card = settledCard(tray, &seen);
            return card && area.contains(*card);
        });
        ASSERT_TRUE(card) << when << ": the tray never stood still; its window is at " << qPrintable(seen);
        EXPECT_TRUE(inside) << when << ": the card at " << qPrintable(rectText(*card)) << " leaves the free area "
                            << qPrintable(rectText(area));
    };

    DockClient dock(m_session->displayName(), 40);
    ASSERT_TRUE(dock.ok());
    ASSERT_NO_FATAL_FAILURE(expectCardInside("a dock came"));
    dock.setHeight(GetParam().screen.height() / 3);
    ASSERT_NO_FATAL_FAILURE(expectCardInside("the dock grew"));
}

INSTANTIATE_TEST_SUITE_P(Managers, OurWindowsFollowADock,
                         testing::Values(ScreenCase{XSession::WindowManagerKind::i3, 1, QSize(1920, 1080)},
                                         ScreenCase{XSession::WindowManagerKind::i3, 2, QSize(2560, 1440)}),
                         caseName);

// Each fault is caught where it shows, without every case everywhere:
// fluxbox, which sizes a window to the largest its hints allow, at scale 2
// (the tray that grew without end) and 1; xfwm4 with panels holding room at
// the top and bottom (the card moved below the top panel) at scale 1 and 2
// (where a panel ends on half a point); icewm and i3 at scale 2, where sizes
// and hints are scaled, and 1; openbox at scale 2, where the settings
// window is as tall as the work area.
INSTANTIATE_TEST_SUITE_P(
    Managers, OurWindowsWithinTheScreen,
    testing::Values(ScreenCase{XSession::WindowManagerKind::fluxbox, 2, QSize(2560, 1440)},
                    ScreenCase{XSession::WindowManagerKind::fluxbox, 1, QSize(1920, 1080)},
                    ScreenCase{XSession::WindowManagerKind::xfwm4, 1, QSize(2560, 1440), true},
                    ScreenCase{XSession::WindowManagerKind::xfwm4, 2, QSize(2560, 1440), true},
                    ScreenCase{XSession::WindowManagerKind::icewm, 2, QSize(2560, 1440)},
                    ScreenCase{XSession::WindowManagerKind::icewm, 1, QSize(1920, 1080)},
                    ScreenCase{XSession::WindowManagerKind::i3, 2, QSize(2560, 1440)},
                    ScreenCase{XSession::WindowManagerKind::i3, 1, QSize(1920, 1080)},
                    ScreenCase{XSession::WindowManagerKind::openbox, 2, QSize(2560, 1440)}),
    caseName);
// fluxbox, which missed the resize, at scale 2. (Held, openbox and i3 leave
// the tray icon's menu without the keyboard.)
INSTANTIATE_TEST_SUITE_P(Managers, SettingsUnderAHeldWindowManager,
                         testing::Values(ScreenCase{XSession::WindowManagerKind::fluxbox, 2, QSize(2560, 1440)}),
                         caseName);
// i3 under xcompmgr, at scale 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Managers, TheReviewUnderACompositor,
    testing::Values(ScreenCase{XSession::WindowManagerKind::i3, 1, QSize(1920, 1080), false, true},
                    ScreenCase{XSession::WindowManagerKind::i3, 2, QSize(2560, 1440), false, true}),
    caseName);
