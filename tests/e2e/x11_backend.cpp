// The X11 backend against a real X server: Xvfb split into two monitors, with
// openbox and trayer.

#include "platform/clock.h"
#include "platform/displays.h"
#include "platform/inputstate.h"
#include "platform/windowcapture.h"
#include "platform/windowlist.h"
#include "platform/workspace.h"
#include "platform/x11/x11platform.h"
#include "platform/x11/x11screengrabber.h"
#include "support/coro.h"
#include "support/e2eprocess.h"
#include "support/virtualdesktop.h"
#include "support/x11suite.h"
#include "support/xclient.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::isUniform;
using testsupport::TestClient;
using testsupport::XSession;

namespace {

const QList<XSession::Monitor> kTwoMonitors{
    {QStringLiteral("left"), QRect(0, 0, 1920, 1080)},
    {QStringLiteral("right"), QRect(1920, 0, 1280, 1024)},
};

XSession::Options twoMonitors()
{
    XSession::Options o;
    o.screen = QSize(3200, 1080);
    o.monitors = kTwoMonitors;
    return o;
}

constexpr std::uint32_t kX11BackendRed = 0xFF0000;
constexpr std::uint32_t kX11BackendBlue = 0x0000FF;
const QRect kRedRect(100, 100, 200, 150);

class X11Backend : public testsupport::X11SuiteTest
{
protected:
    static void SetUpTestSuite() { startSession(twoMonitors()); }
};

QList<Rect> frames(const QList<PlatformDisplay> &displays)
{
    QList<Rect> out;
    for (const PlatformDisplay &d : displays)
        out.append(d.frame);
    return out;
}

QList<PlatformWindow> ordinaryWindows(const QList<PlatformWindow> &all)
{
    QList<PlatformWindow> out;
    for (const PlatformWindow &w : all) {
        if (w.isOrdinary)
            out.append(w);
    }
    return out;
}

TEST_F(X11Backend, ListsTheTwoMonitorsWithTheirFrames)
{
    const QList<PlatformDisplay> displays = platform->displays().displays();
    EXPECT_EQ(frames(displays), (QList<Rect>{Rect(0, 0, 1920, 1080), Rect(1920, 0, 1280, 1024)}));
    ASSERT_EQ(displays.size(), 2);
    EXPECT_TRUE(displays[0].isMain);
    EXPECT_FALSE(displays[1].isMain);
    EXPECT_EQ(displays[0].name, QStringLiteral("left"));
    EXPECT_EQ(displays[0].scale, 1);
    ASSERT_TRUE(displays[0].uuid && displays[1].uuid);
    EXPECT_NE(displays[0].uuid, displays[1].uuid);
    EXPECT_NE(displays[0].id, displays[1].id);
    EXPECT_EQ(displays[0].uuid->size(), 36);
    EXPECT_EQ(*displays[0].uuid, displays[0].uuid->toUpper());
}

TEST_F(X11Backend, RedWindowShowsInALiveGrabAndInAFrozenDisplay)
{
    const xcb_window_t w = client->showWindow(kRedRect, kX11BackendRed, "redwindow", "RedWindow");
    ASSERT_EQ(client->position(w), kRedRect.topLeft());

    const GrabResult live = testsupport::waitFor(platform->screenGrabber().grabArea(Rect(110, 110, 50, 50), 1));
    ASSERT_TRUE(live.ok()) << live.error().detail.toStdString();
    EXPECT_EQ(live->size(), QSize(50, 50));
    EXPECT_TRUE(isUniform(*live, Qt::red));

    const auto main = platform->displays().mainDisplay();
    ASSERT_TRUE(main);
    const GrabResult frozen = testsupport::waitFor(platform->screenGrabber().freezeDisplay(main->id));
    ASSERT_TRUE(frozen.ok()) << frozen.error().detail.toStdString();
    EXPECT_EQ(frozen->size(), QSize(1920, 1080));
    EXPECT_TRUE(isUniform(*frozen, QRect(110, 110, 50, 50), Qt::red));
    // The window's own edge: red inside, not red just outside its left edge
    // (the frame or the desktop).
    EXPECT_TRUE(isUniform(*frozen, QRect(100, 100, 200, 150), Qt::red));
    EXPECT_FALSE(isUniform(*frozen, QRect(99, 150, 1, 1), Qt::red));
}

// An override-redirect window (as the overlay's) on a connection of its own.
class BareWindow
{
public:
    // Unmanaged and mapped, or (`managed`) left unmapped for a window
    // manager to take at its map.
    BareWindow(const QByteArray &display, const QRect &rect, std::uint32_t rgb, bool managed = false)
        : m_c(xcb_connect(display.constData(), nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const std::uint32_t values[] = {rgb, managed ? 0u : 1u};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, std::int16_t(rect.x()),
                          std::int16_t(rect.y()), std::uint16_t(rect.width()), std::uint16_t(rect.height()),
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        if (!managed)
            xcb_map_window(m_c, m_window);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~BareWindow() { xcb_disconnect(m_c); }
    BareWindow(const BareWindow &) = delete;
    BareWindow &operator=(const BareWindow &) = delete;

    [[nodiscard]] xcb_window_t id() const { return m_window; }

    // Fills the window with another colour, as its program repaints it;
    // returns once the server has drawn it.
    void repaint(std::uint32_t rgb)
    {
        xcb_change_window_attributes(m_c, m_window, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(m_c, 0, m_window, 0, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

    // Puts the window into `parent` at `at`, as a window manager frames a
    // window (and lets it go again, into the root); returns once done.
    void reparent(xcb_window_t parent, QPoint at)
    {
        xcb_reparent_window(m_c, m_window, parent, std::int16_t(at.x()), std::int16_t(at.y()));
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    void destroy()
    {
        xcb_destroy_window(m_c, m_window);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    [[nodiscard]] xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root; }
    void map()
    {
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
    }
    [[nodiscard]] xcb_window_t parent() const
    {
        auto *r = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_window), nullptr);
        const xcb_window_t p = r ? r->parent : xcb_window_t(XCB_WINDOW_NONE);
        std::free(r);
        return p;
    }
    // Viewable, and whether the window manager is told to leave it alone.
    [[nodiscard]] bool isViewable() const { return attribute([](auto *a) { return a->map_state == XCB_MAP_STATE_VIEWABLE; }); }
    [[nodiscard]] bool isOverrideRedirect() const { return attribute([](auto *a) { return bool(a->override_redirect); }); }
    // The root's child that the pointer at `p` is in, as input sees it.
    [[nodiscard]] xcb_window_t underPointerAt(QPoint p) const
    {
        xcb_warp_pointer(m_c, XCB_NONE, root(), 0, 0, 0, 0, std::int16_t(p.x()), std::int16_t(p.y()));
        auto *r = xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, root()), nullptr);
        const xcb_window_t child = r ? r->child : xcb_window_t(XCB_WINDOW_NONE);
        std::free(r);
        return child;
    }

    // _NET_WM_BYPASS_COMPOSITOR as set on the window; none when unset.
    [[nodiscard]] std::optional<std::uint32_t> bypassCompositor() const
    {
        const char name[] = "_NET_WM_BYPASS_COMPOSITOR";
        auto *a = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t atom = a ? a->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(a);
        auto *r = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, m_window, atom, XCB_ATOM_CARDINAL, 0, 1),
                                         nullptr);
        std::optional<std::uint32_t> value;
        if (r && xcb_get_property_value_length(r) == 4)
            value = *static_cast<const std::uint32_t *>(xcb_get_property_value(r));
        std::free(r);
        return value;
    }

    // Where the window lies on the root.
    [[nodiscard]] QPoint position() const
    {
        auto *t = xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, m_window, root(), 0, 0), nullptr);
        const QPoint p = t ? QPoint(t->dst_x, t->dst_y) : QPoint(-1, -1);
        std::free(t);
        return p;
    }
    // Whether another program may redirect the window by hand, as a
    // compositing manager starting now does (the server allows one such
    // redirection per window); it is undone at once.
    [[nodiscard]] bool takesRedirectionByHand() const
    {
        xcb_generic_error_t *error = xcb_request_check(
            m_c, xcb_composite_redirect_window_checked(m_c, m_window, XCB_COMPOSITE_REDIRECT_MANUAL));
        const bool taken = !error;
        std::free(error);
        if (taken)
            std::free(xcb_request_check(
                m_c, xcb_composite_unredirect_window_checked(m_c, m_window, XCB_COMPOSITE_REDIRECT_MANUAL)));
        return taken;
    }

    // Whether the server keeps the window's pixels off screen: only then can
    // a pixmap name them.
    [[nodiscard]] bool isRedirected() const
    {
        std::free(xcb_composite_query_version_reply(m_c, xcb_composite_query_version(m_c, 0, 4), nullptr));
        const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
        xcb_generic_error_t *error =
            xcb_request_check(m_c, xcb_composite_name_window_pixmap_checked(m_c, m_window, pixmap));
        const bool named = !error;
        std::free(error);
        if (named)
            xcb_free_pixmap(m_c, pixmap);
        return named;
    }

private:
    template<typename F>
    bool attribute(F read) const
    {
        auto *a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_window), nullptr);
        const bool value = a && read(a);
        std::free(a);
        return value;
    }

    xcb_connection_t *m_c;
    xcb_window_t m_window = 0;
};

// A program owning a selection through a window of its own, until it goes.
class SelectionOwner
{
public:
    SelectionOwner(const QByteArray &display, const char *selection) : m_c(xcb_connect(display.constData(), nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const xcb_window_t w = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        auto *a = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(selection)), selection),
                                        nullptr);
        if (a)
            xcb_set_selection_owner(m_c, w, a->atom, XCB_CURRENT_TIME);
        std::free(a);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~SelectionOwner() { xcb_disconnect(m_c); }
    SelectionOwner(const SelectionOwner &) = delete;
    SelectionOwner &operator=(const SelectionOwner &) = delete;

private:
    xcb_connection_t *m_c;
};

TEST_F(X11Backend, WindowKeptWithoutACopyIsLeftOutOfRedirectionAndStillGrabs)
{
    const BareWindow kept(s_session->displayName(), QRect(400, 400, 120, 90), kX11BackendBlue);
    const BareWindow other(s_session->displayName(), QRect(600, 400, 120, 90), kX11BackendRed);
    ASSERT_TRUE(kept.isRedirected()) << "every top-level window is redirected while the backend lives";
    platform->windowCapture().keepNoCopyOf(kept.id());
    EXPECT_FALSE(kept.isRedirected());
    EXPECT_TRUE(other.isRedirected());
    // Compositing managers are asked to leave it out too.
    EXPECT_EQ(kept.bypassCompositor(), std::optional<std::uint32_t>(1));
    EXPECT_EQ(other.bypassCompositor(), std::nullopt);
    // Asking again, or for a window that is not there, does no harm.
    platform->windowCapture().keepNoCopyOf(kept.id());
    platform->windowCapture().keepNoCopyOf(0x7fffff);

    // Read from the screen instead of its own pixmap.
    const WindowShotResult shot = testsupport::waitFor(platform->windowCapture().grabWindow(kept.id(), false));
    ASSERT_TRUE(shot.ok()) << shot.error().detail.toStdString();
    EXPECT_EQ(shot->image.size(), QSize(120, 90));
    EXPECT_TRUE(isUniform(shot->image, Qt::blue));
}

// A window manager puts the window into a frame of its own, which the server
// then redirects in its place: the frame is left out while it holds the
// window, and given back once the window leaves it or goes, so that grabs of
// what it holds later read it whole. A window of the test stands in for the
// window manager's frame.
TEST_F(X11Backend, FrameHoldingAWindowKeptWithoutACopyIsLeftOutWhileItHoldsIt)
{
    const BareWindow frame(s_session->displayName(), QRect(400, 400, 140, 110), kX11BackendRed);
    BareWindow kept(s_session->displayName(), QRect(800, 400, 120, 90), kX11BackendBlue);
    platform->windowCapture().keepNoCopyOf(kept.id());
    ASSERT_FALSE(kept.isRedirected());
    ASSERT_TRUE(frame.isRedirected());

    kept.reparent(frame.id(), QPoint(10, 10));
    EXPECT_TRUE(testsupport::pollFor(10000, [&] { return !frame.isRedirected(); }))
        << "the frame holding the window is still redirected";
    // The grab of the window takes its frame, read from the screen.
    const WindowShotResult shot = testsupport::waitFor(platform->windowCapture().grabWindow(kept.id(), false));
    ASSERT_TRUE(shot.ok()) << shot.error().detail.toStdString();
    EXPECT_EQ(shot->image.size(), QSize(140, 110));
    EXPECT_TRUE(isUniform(shot->image, QRect(10, 10, 120, 90), Qt::blue));
    EXPECT_TRUE(isUniform(shot->image, QRect(0, 0, 140, 10), Qt::red));

    // Back on the root, where the server redirects it again: the window is
    // left out again, the frame given back.
    kept.reparent(kept.root(), QPoint(800, 400));
    EXPECT_TRUE(testsupport::pollFor(10000, [&] { return frame.isRedirected() && !kept.isRedirected(); }))
        << "after the window left its frame: the frame is " << (frame.isRedirected() ? "" : "not ")
        << "redirected, the window is " << (kept.isRedirected() ? "" : "not ") << "redirected";

    // Framed again, and gone while framed: the frame is given back.
    kept.reparent(frame.id(), QPoint(10, 10));
    ASSERT_TRUE(testsupport::pollFor(10000, [&] { return !frame.isRedirected(); }))
        << "the frame holding the window again is still redirected";
    kept.destroy();
    EXPECT_TRUE(testsupport::pollFor(10000, [&] { return frame.isRedirected(); }))
        << "the frame of a window that went is not redirected";
}

// A window mapped unseen takes drawings whole (the server keeps its pixels
// off screen) while the screen shows what lies beneath, no window manager
// frames it and the pointer reaches what lies beneath; a compositing manager
// starting meanwhile may redirect it; unmapped again, it is back where it
// was and the window manager takes it at its next map as any other. Under a
// compositing manager it is not mapped unseen.
TEST_F(X11Backend, AWindowMappedUnseenShowsNothingAndTakesNoInput)
{
    const BareWindow below(s_session->displayName(), QRect(400, 600, 160, 120), kX11BackendRed);
    BareWindow unseen(s_session->displayName(), QRect(400, 600, 160, 120), kX11BackendBlue, true);
    WindowCapture &windows = platform->windowCapture();
    ASSERT_TRUE(windows.mapUnseen(unseen.id()));
    EXPECT_FALSE(windows.mapUnseen(unseen.id())) << "mapped unseen twice";
    EXPECT_TRUE(unseen.isViewable());
    EXPECT_TRUE(unseen.isRedirected());
    EXPECT_TRUE(unseen.takesRedirectionByHand()) << "a compositing manager starting now would be refused";
    EXPECT_EQ(unseen.parent(), unseen.root()) << "the window manager framed it";
    EXPECT_FALSE(QRect(unseen.position(), QSize(160, 120)).intersects(QRect(0, 0, 3200, 1080)))
        << "mapped unseen on the screen, at " << unseen.position().x() << ", " << unseen.position().y();
    EXPECT_EQ(unseen.underPointerAt(QPoint(450, 650)), below.id());
    const GrabResult screen = testsupport::waitFor(platform->screenGrabber().grabArea(Rect(410, 610, 140, 100), 1));
    ASSERT_TRUE(screen.ok()) << screen.error().detail.toStdString();
    EXPECT_TRUE(isUniform(*screen, Qt::red));
    // Its own pixels, where drawings land: its background.
    const WindowShotResult own = testsupport::waitFor(windows.grabWindow(unseen.id(), false));
    ASSERT_TRUE(own.ok()) << own.error().detail.toStdString();
    EXPECT_TRUE(isUniform(own->image, Qt::blue));

    windows.unmapUnseen(unseen.id());
    EXPECT_FALSE(unseen.isViewable());
    EXPECT_FALSE(unseen.isOverrideRedirect());
    EXPECT_EQ(unseen.position(), QPoint(400, 600));
    windows.unmapUnseen(unseen.id()); // not mapped so: nothing

    {
        // A compositing manager owns the compositing selection.
        const SelectionOwner compositor(s_session->displayName(), "_NET_WM_CM_S0");
        EXPECT_FALSE(windows.mapUnseen(unseen.id())) << "mapped unseen under a compositing manager";
        EXPECT_FALSE(unseen.isViewable());
    }

    unseen.map();
    EXPECT_TRUE(testsupport::pollFor(10000, [&] { return unseen.parent() != unseen.root() && unseen.isViewable(); }))
        << "the window manager did not take the window at its map";
}

TEST_F(X11Backend, WindowListGivesTheNewestWindowFirstWithItsDecoratedFrame)
{
    const xcb_window_t w = client->showWindow(kRedRect, kX11BackendRed, "redwindow", "RedWindow");
    const QList<std::uint32_t> extents = client->frameExtents(w); // left, right, top, bottom
    ASSERT_EQ(extents.size(), 4);
    EXPECT_GT(extents[2], 0u) << "openbox puts a title bar on top";

    const QList<PlatformWindow> windows = platform->windowList().windows();
    // Docks and panels (trayer here) stay above ordinary windows.
    const auto ordinary = ordinaryWindows(windows);
    ASSERT_FALSE(ordinary.isEmpty());
    const PlatformWindow &first = ordinary.first();
    EXPECT_EQ(first.number, w);
    EXPECT_EQ(first.appName, QStringLiteral("RedWindow"));
    EXPECT_EQ(first.title, QStringLiteral("RedWindow window"));
    const Rect want(kRedRect.x() - double(extents[0]), kRedRect.y() - double(extents[2]),
                    kRedRect.width() + double(extents[0] + extents[1]),
                    kRedRect.height() + double(extents[2] + extents[3]));
    EXPECT_EQ(first.frame, want);
    EXPECT_TRUE(first.isOrdinary);
    EXPECT_FALSE(first.isOwn);
    EXPECT_EQ(first.opacity, 1);

    // trayer is a dock: listed, but not an ordinary window.
    const auto tray = std::find_if(windows.begin(), windows.end(), [](const PlatformWindow &x) {
        return x.appName.compare(QStringLiteral("trayer"), Qt::CaseInsensitive) == 0;
    });
    ASSERT_NE(tray, windows.end());
    EXPECT_FALSE(tray->isOrdinary);
}

TEST_F(X11Backend, WindowListFollowsStackingAndFlagsOurOwnWindows)
{
    const xcb_window_t red = client->showWindow(kRedRect, kX11BackendRed, "redwindow", "RedWindow");
    const xcb_window_t ours = client->showWindow(QRect(400, 300, 120, 80), kX11BackendBlue, "tobrinel",
                                                 "Tobrinel", /*markAsOurs=*/true);
    // Put on top by an activation as a pager asks it: openbox may keep a
    // window mapped just after the focused one below it, and it restacks a
    // moment after the map.
    ASSERT_TRUE(testsupport::focusWindow(*s_session, QByteArray::number(ours)));
    QList<PlatformWindow> windows;
    EXPECT_TRUE(testsupport::pollFor(10000, [&] {
        windows = ordinaryWindows(platform->windowList().windows());
        return !windows.isEmpty() && windows[0].number == ours;
    })) << "the activated window is not listed first";
    ASSERT_GE(windows.size(), 2);
    EXPECT_EQ(windows[0].number, ours);
    EXPECT_TRUE(windows[0].isOwn);
    EXPECT_EQ(windows[0].pid, getpid());
    EXPECT_EQ(windows[1].number, red);
    EXPECT_FALSE(windows[1].isOwn);
}

// A window is activated while it is the program's it was noted as, told
// by processes where both are known: a window of a program on another
// computer (its WM_CLIENT_MACHINE another host's) is listed without a
// process, though it names one of its own computer's, and is still
// activated; a local window naming another process than the one noted is
// not. Activated means the keys go there.
TEST_F(X11Backend, AWindowIsActivatedWhileItsProcessAsFarAsKnownIsTheNotedOnes)
{
    struct Case
    {
        const char *name;
        QByteArray machine; // WM_CLIENT_MACHINE; none when empty
        std::optional<std::int64_t> noted; // the pid noted; the listed one when none
        bool activated;
    };
    const Case cases[] = {
        {"another computer's program", "elsewhere.example", std::nullopt, true},
        {"this computer's, as listed", {}, std::nullopt, true},
        {"this computer's, noted as another process", {}, 4242, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t other = client->showWindow(QRect(500, 500, 100, 80), kX11BackendBlue, "focusme", "FocusMe");
        const xcb_window_t w = client->showWindow(kRedRect, kX11BackendRed, "remote", "Remote");
        client->setCardinal(w, "_NET_WM_PID", 31337);
        if (!c.machine.isEmpty())
            client->setText(w, "WM_CLIENT_MACHINE", c.machine);
        ASSERT_TRUE(testsupport::focusWindow(*s_session, QByteArray::number(other)));
        ASSERT_TRUE(testsupport::pollFor(10000, [&] { return client->inputFocus() == other; }));

        const QList<PlatformWindow> windows = platform->windowList().windows();
        const auto listed = std::find_if(windows.begin(), windows.end(), [&](const PlatformWindow &x) {
            return x.number == w;
        });
        ASSERT_NE(listed, windows.end());
        EXPECT_EQ(listed->pid, c.machine.isEmpty() ? 31337 : 0);
        EXPECT_EQ(platform->workspace().activateWindow(ActiveWindow{w, c.noted.value_or(listed->pid)}), c.activated);
        if (c.activated)
            EXPECT_TRUE(testsupport::pollFor(10000, [&] { return client->inputFocus() == w; }));
        else
            EXPECT_EQ(client->inputFocus(), other);
        client->destroyWindow(w);
        client->destroyWindow(other);
    }
}

namespace {

// Has the grabber's segment made, as the launch's warm-up does, and waits
// for it.
void warm(x11::X11ScreenGrabber &grabber)
{
    grabber.warmAgain({});
    ASSERT_TRUE(grabber.waitForSegments(std::chrono::seconds(30)));
    ASSERT_GE(grabber.segmentCount(), 1u);
}

} // namespace

TEST_F(X11Backend, AnEarlierFrozenImageStaysUnchangedByLaterFreezes)
{
    auto &grabber = platform->x11ScreenGrabber();
    ASSERT_TRUE(grabber.usesShm());
    warm(grabber);
    const xcb_window_t w = client->showWindow(kRedRect, kX11BackendRed, "redwindow", "RedWindow");
    const auto main = platform->displays().mainDisplay();
    const GrabResult first = testsupport::waitFor(grabber.freezeDisplay(main->id));
    ASSERT_TRUE(first.ok());
    client->setColor(w, kX11BackendBlue);
    const GrabResult second = testsupport::waitFor(grabber.freezeDisplay(main->id));
    ASSERT_TRUE(second.ok());
    EXPECT_TRUE(isUniform(*first, QRect(110, 110, 50, 50), Qt::red));
    EXPECT_TRUE(isUniform(*second, QRect(110, 110, 50, 50), Qt::blue));
    EXPECT_NE(first->constBits(), second->constBits());
}

TEST_F(X11Backend, SharedMemoryIsUsedAgainOnceItsImageIsGone)
{
    auto &grabber = platform->x11ScreenGrabber();
    warm(grabber);
    const QRect display(0, 0, 1920, 1080);
    const uchar *bits = nullptr;
    {
        const GrabResult r = grabber.grabPixels(display);
        ASSERT_TRUE(r.ok());
        bits = r->constBits();
    }
    for (int i = 0; i < 5; ++i) {
        const GrabResult r = grabber.grabPixels(display);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->constBits(), bits);
    }
    EXPECT_EQ(grabber.segmentCount(), 1u);
    // A copy of the image keeps its memory from being written over.
    const GrabResult held = grabber.grabPixels(display);
    const QImage copy = *held;
    { const GrabResult drop = std::move(held); }
    const GrabResult next = grabber.grabPixels(display);
    EXPECT_NE(next->constBits(), copy.constBits());
}

// The first grab (the warm-up's tiny one at launch) finds no segment and goes
// the plain way at once; the segment that freezing the largest display
// needs (left, 1920 × 1080) is made meanwhile on a thread of the grabber's
// own, and the next freezes of either display go through it, making no
// other. The thread that asks is told on its event loop once it is made.
TEST_F(X11Backend, FirstGrabHasTheSegmentOfTheLargestDisplayMadeOffTheGrabbingThread)
{
    auto &grabber = platform->x11ScreenGrabber();
    ASSERT_EQ(grabber.segmentCount(), 0u);
    {
        const GrabResult tiny = testsupport::waitFor(platform->screenGrabber().grabArea(Rect(0, 0, 1, 1), 1));
        ASSERT_TRUE(tiny.ok());
        EXPECT_EQ(tiny->size(), QSize(1, 1));
    }
    EXPECT_EQ(grabber.segmentCount(), 0u) << "made on the grabbing thread";
    bool ready = false;
    grabber.warmAgain([&] { ready = true; });
    EXPECT_FALSE(ready) << "told on the event loop, not at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ready; }, 30000));
    EXPECT_EQ(grabber.segmentCount(), 1u);
    for (const QPoint at : {QPoint(10, 10), QPoint(2000, 10)}) {
        const auto display = platform->displays().displayAt({double(at.x()), double(at.y())});
        ASSERT_TRUE(display);
        const GrabResult frozen = testsupport::waitFor(platform->screenGrabber().freezeDisplay(display->id));
        ASSERT_TRUE(frozen.ok());
        EXPECT_EQ(grabber.segmentCount(), 1u);
    }
}

TEST_F(X11Backend, PlainGetImageGivesTheSamePixels)
{
    auto &grabber = platform->x11ScreenGrabber();
    warm(grabber);
    client->showWindow(kRedRect, kX11BackendRed, "redwindow", "RedWindow");
    const GrabResult viaShm = grabber.grabPixels(QRect(0, 0, 1920, 1080));
    grabber.setUseShm(false);
    const GrabResult plain = grabber.grabPixels(QRect(0, 0, 1920, 1080));
    ASSERT_TRUE(viaShm.ok() && plain.ok());
    EXPECT_TRUE(isUniform(*plain, QRect(110, 110, 50, 50), Qt::red));
    // The window and a stretch of desktop (the title bar may be redrawn as
    // the focus settles, so it is left out).
    for (const QRect &part : {kRedRect, QRect(800, 400, 600, 400)})
        EXPECT_EQ(viaShm->copy(part), plain->copy(part)) << part.x() << "," << part.y();
}

// After a release no segment is made on the way of a grab: the pixels come
// the plain way, in strips, the same as through shared memory, until the
// segment is made again while nothing waits.
TEST_F(X11Backend, AfterAReleaseGrabsArePlainUntilWarmedAgain)
{
    auto &grabber = platform->x11ScreenGrabber();
    warm(grabber);
    client->showWindow(kRedRect, kX11BackendRed, "redwindow", "RedWindow");
    const QRect display(0, 0, 1920, 1080);
    const QImage viaShm = grabber.grabPixels(display)->copy();
    ASSERT_EQ(grabber.segmentCount(), 1u);
    EXPECT_FALSE(grabber.isCold());

    grabber.releaseMemory();
    EXPECT_EQ(grabber.segmentCount(), 0u);
    EXPECT_TRUE(grabber.isCold());
    // A whole display and an odd rectangle whose strips do not divide it.
    for (const QRect &r : {display, QRect(13, 7, 1901, 1063)}) {
        const GrabResult plain = grabber.grabPixels(r);
        ASSERT_TRUE(plain.ok());
        EXPECT_EQ(grabber.segmentCount(), 0u);
        EXPECT_EQ(plain->size(), r.size());
        EXPECT_EQ(plain->pixel(0, 0) >> 24, 0xFFu) << "opaque";
        for (const QRect &part : {kRedRect, QRect(800, 400, 600, 400)})
            EXPECT_EQ(viaShm.copy(part), plain->copy(part.translated(-r.topLeft())))
                << r.width() << ": " << part.x() << "," << part.y();
    }

    grabber.warmAgain({});
    EXPECT_FALSE(grabber.isCold());
    ASSERT_TRUE(grabber.waitForSegments(std::chrono::seconds(30)));
    EXPECT_EQ(grabber.segmentCount(), 1u);
    const GrabResult again = grabber.grabPixels(display);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(grabber.segmentCount(), 1u);
    EXPECT_EQ(again->copy(kRedRect), viaShm.copy(kRedRect));
}

// Grabs turned to the plain road (a server that refuses shared memory) while
// the warm-up waits for its segment, before the maker took the request up:
// the warm-up is told it is ready all the same, and the quiet period that
// follows it starts. Many times, so that the request is often dropped before
// the maker's thread wakes.
TEST_F(X11Backend, TheWarmUpIsToldReadyWhenGrabsTurnPlainMeanwhile)
{
    auto &grabber = platform->x11ScreenGrabber();
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        grabber.releaseMemory();
        bool ready = false;
        grabber.warmAgain([&] { ready = true; });
        grabber.setUseShm(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, 10000)) << "never told";
        ASSERT_TRUE(grabber.waitForSegments(std::chrono::seconds(30)));
        grabber.setUseShm(true);
    }
}

// Another program repaints the whole left display red and blue in turn, as
// fast as the server lets it, while grabs read the display the plain way (no
// shared memory, or the first grab after a release), in dozens of requests:
// each grab is still of one moment, one colour throughout.
TEST_F(X11Backend, APlainGrabIsOfOneMomentWhileAnotherProgramRepaints)
{
    auto &grabber = platform->x11ScreenGrabber();
    const QRect display(0, 0, 1920, 1080);
    BareWindow painted(s_session->displayName(), display, kX11BackendRed);
    // The other program, on a thread of its own until the test ends.
    struct Painter
    {
        explicit Painter(BareWindow &w)
            : thread([this, &w] {
                  for (int i = 0; !stop.load(); ++i) {
                      w.repaint(i % 2 ? kX11BackendBlue : kX11BackendRed);
                      ++repaints;
                  }
              })
        {}
        ~Painter()
        {
            stop = true;
            thread.join();
        }
        std::atomic<bool> stop{false};
        std::atomic<int> repaints{0};
        std::thread thread;
    } painter(painted);
    const auto oneColour = [](const QImage &image) {
        const QRgb first = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); x += 7)
                if (row[x] != first)
                    return false;
        }
        return qRed(first) == 0xFF || qBlue(first) == 0xFF;
    };

    struct Road
    {
        const char *name;
        bool cold; // after a release; else without shared memory
        bool freeze; // a display frozen; else a rectangle grabbed
    };
    const auto main = platform->displays().mainDisplay();
    ASSERT_TRUE(main);
    for (const Road road : {Road{"after a release", true, false}, Road{"a freeze after a release", true, true},
                            Road{"without shared memory", false, false}}) {
        if (road.cold)
            grabber.releaseMemory();
        else
            grabber.setUseShm(false);
        for (int i = 0; i < 12; ++i) {
            // The other program has drawn again since the last grab.
            const int before = painter.repaints.load();
            ASSERT_TRUE(testsupport::pollFor(10000, [&] { return painter.repaints.load() > before + 1; }));
            const GrabResult grab = road.freeze ? testsupport::waitFor(grabber.freezeDisplay(main->id))
                                                : grabber.grabPixels(display);
            ASSERT_TRUE(grab.ok()) << grab.error().detail.toStdString();
            ASSERT_EQ(grab->size(), display.size()) << road.name;
            ASSERT_EQ(grabber.segmentCount(), 0u) << road.name;
            EXPECT_TRUE(oneColour(*grab)) << road.name << ", grab " << i << " is torn";
        }
    }
}

TEST_F(X11Backend, GrabsOfTheSecondDisplayAndOffScreen)
{
    client->showWindow(QRect(2000, 200, 100, 100), kX11BackendBlue, "bluewindow", "BlueWindow");
    const auto right = platform->displays().displayAt({2000, 10});
    ASSERT_TRUE(right);
    const GrabResult frozen = testsupport::waitFor(platform->screenGrabber().freezeDisplay(right->id));
    ASSERT_TRUE(frozen.ok());
    EXPECT_EQ(frozen->size(), QSize(1280, 1024));
    EXPECT_TRUE(isUniform(*frozen, QRect(80, 200, 100, 100), Qt::blue));
    // Below the right monitor lies screen area that no monitor shows; past the
    // screen's edge is black.
    const GrabResult edge = testsupport::waitFor(platform->screenGrabber().grabArea(Rect(3190, 1070, 20, 20), 1));
    ASSERT_TRUE(edge.ok());
    EXPECT_EQ(edge->size(), QSize(20, 20));
    EXPECT_TRUE(isUniform(*edge, QRect(10, 0, 10, 20), Qt::black));
    EXPECT_FALSE(testsupport::waitFor(platform->screenGrabber().freezeDisplay(12345)).ok());
    const GrabResult empty = testsupport::waitFor(platform->screenGrabber().grabArea(Rect(5, 5, 0, 3), 1));
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().error, GrabError::EmptyArea);
}

TEST_F(X11Backend, PointerMovesAndHasAPicture)
{
    platform->input().movePointer({500, 400});
    EXPECT_EQ(platform->input().pointerPosition(), Point(500, 400));
    EXPECT_EQ(platform->input().pressedButtons(), Qt::NoButton);
    const auto picture = platform->input().pointerPicture();
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->image.isNull());
    EXPECT_TRUE(Rect(0, 0, picture->image.width(), picture->image.height()).contains(picture->hotSpot));
}

TEST_F(X11Backend, ModifiersHeldShow)
{
    EXPECT_EQ(platform->input().modifiers(), Qt::NoModifier);
    ASSERT_TRUE(s_session->run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift+ctrl")}));
    EXPECT_EQ(platform->input().modifiers(), Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_TRUE(s_session->run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("shift+ctrl")}));
    EXPECT_EQ(platform->input().modifiers(), Qt::NoModifier);
}

TEST_F(X11Backend, NewMonitorLayoutIsToldAndRead)
{
    QSignalSpy spy(&platform->displays(), &Displays::displaysChanged);
    QString error;
    ASSERT_TRUE(s_session->setMonitors({{QStringLiteral("left"), QRect(0, 0, 1600, 1080)},
                                        {QStringLiteral("middle"), QRect(1600, 0, 1600, 1080)}},
                                       &error))
        << error.toStdString();
    const QList<Rect> want{Rect(0, 0, 1600, 1080), Rect(1600, 0, 1600, 1080)};
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames(platform->displays().displays()) == want; }, 15000))
        << "the new layout was not read";
    EXPECT_EQ(frames(platform->displays().displays()), want);
    EXPECT_GE(spy.count(), 1);
    // Back to the layout the other tests expect.
    ASSERT_TRUE(s_session->setMonitors(kTwoMonitors));
}

// The tray host (trayer) announces no colours; one that sets
// _NET_SYSTEM_TRAY_COLORS on its window is read, 16 bits a channel.
TEST_F(X11Backend, TheTrayHostsIconColourIsReadFromItsWindow)
{
    EXPECT_FALSE(platform->workspace().trayIconColor());
    xcb_connection_t *c = xcb_connect(s_session->displayName().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const auto intern = [c](const char *name) {
        auto reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
        free(reply);
        return a;
    };
    auto owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, intern("_NET_SYSTEM_TRAY_S0")), nullptr);
    ASSERT_TRUE(owner && owner->owner != XCB_NONE) << "trayer holds the tray";
    const xcb_window_t host = owner->owner;
    free(owner);
    const xcb_atom_t colors = intern("_NET_SYSTEM_TRAY_COLORS");
    // Foreground, error, warning, success.
    const std::uint32_t values[12] = {0x2828, 0x3c3c, 0x5050, 65535, 0, 0, 65535, 65535, 0, 0, 65535, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, host, colors, XCB_ATOM_CARDINAL, 32, 12, values);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the change is made
    EXPECT_EQ(platform->workspace().trayIconColor(), QColor(40, 60, 80));
    xcb_delete_property(c, host, colors);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the change is made
    EXPECT_FALSE(platform->workspace().trayIconColor());
    xcb_disconnect(c);
}

// The window manager's work area changes (a panel takes its room) while
// the backend waits for an answer of its own: the notice arrives ahead of
// the answer and is read off the socket with it, where the socket no longer
// shows it. It is still told, and the new area read, without anything else
// arriving to wake the backend.
TEST_F(X11Backend, AWorkAreaChangeReadWithAnAnswerIsStillTold)
{
    xcb_connection_t *c = xcb_connect(s_session->displayName().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const char *name = "_NET_WORKAREA";
    auto atomReply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    ASSERT_TRUE(atomReply);
    const xcb_atom_t workArea = atomReply->atom;
    free(atomReply);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, workArea, XCB_ATOM_CARDINAL, 0, 4 * 64), nullptr);
    ASSERT_TRUE(reply && xcb_get_property_value_length(reply) >= 16) << "openbox sets a work area";
    const auto *values = static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
    const std::vector<std::uint32_t> before(values, values + xcb_get_property_value_length(reply) / 4);
    free(reply);
    // Every desktop's area 100 shorter.
    std::vector<std::uint32_t> shorter = before;
    for (std::size_t i = 3; i < shorter.size(); i += 4)
        shorter[i] -= 100;
    const Rect wanted = Rect(0, 0, 1920, 1080).intersected(
        Rect(int(shorter[0]), int(shorter[1]), int(shorter[2]), int(shorter[3])));
    const auto leftArea = [&]() -> std::optional<Rect> {
        for (const PlatformDisplay &d : platform->displays().displays())
            if (d.frame == Rect(0, 0, 1920, 1080))
                return d.workArea;
        return std::nullopt;
    };
    ASSERT_NE(leftArea(), wanted);
    QSignalSpy told(&platform->displays(), &Displays::displaysChanged);

    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, workArea, XCB_ATOM_CARDINAL, 32,
                        std::uint32_t(shorter.size()), shorter.data());
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the change is made, the notice sent
    // An answer of the backend's own, behind the notice.
    (void)platform->workspace().trayIconColor();
    EXPECT_TRUE(QTest::qWaitFor([&] { return leftArea() == wanted; }, 5000))
        << "the new work area was not read";
    EXPECT_GE(told.count(), 1);

    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, workArea, XCB_ATOM_CARDINAL, 32,
                        std::uint32_t(before.size()), before.data());
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_TRUE(QTest::qWaitFor([&] { return leftArea() != wanted; }, 5000));
    xcb_disconnect(c);
}

TEST_F(X11Backend, ClockDelaysRunOnTheEventLoop)
{
    using namespace std::chrono_literals;
    const Instant start = platform->clock().now();
    EXPECT_TRUE(QCoro::waitFor(platform->clock().sleep(20ms)));
    EXPECT_GE(platform->clock().now() - start, 20ms);
}

// The desktop's "enable-animations" is read by a gsettings started with the
// backend; asked for before or after that process has finished, the answer
// is the setting's.
struct ReduceMotionCase
{
    const char *name;
    const char *answer; // what gsettings prints
    bool askedAfterItFinished;
    bool reduceMotion;
};

class ReduceMotionRead : public X11Backend, public testing::WithParamInterface<ReduceMotionCase>
{};

TEST_P(ReduceMotionRead, TheDesktopsSettingIsTheAnswer)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString done = bin.filePath(QStringLiteral("done"));
    QFile script(bin.filePath(QStringLiteral("gsettings")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho %1\necho $$ > %2.tmp && mv %2.tmp %2\n")
                     .arg(QString::fromLatin1(GetParam().answer), done)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    auto opened = X11Platform::open({s_session->displayName(), 1});
    qputenv("PATH", path);
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();

    if (GetParam().askedAfterItFinished) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(done); }, 10000));
        QFile pidFile(done);
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        const pid_t pid = pidFile.readAll().trimmed().toInt();
        // Reaped once the backend has seen it finish.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ::kill(pid, 0) != 0; }, 10000));
        QTest::qWait(100); // the finish handled on the event loop
    }
    EXPECT_EQ(opened.value()->workspace().reduceMotion(), GetParam().reduceMotion);
}

INSTANTIATE_TEST_SUITE_P(
    X11Backend, ReduceMotionRead,
    testing::Values(ReduceMotionCase{"OffAskedAtOnce", "false", false, true},
                    ReduceMotionCase{"OffAskedAfterItFinished", "false", true, true},
                    ReduceMotionCase{"OnAskedAfterItFinished", "true", true, false}),
    [](const testing::TestParamInfo<ReduceMotionCase> &info) { return std::string(info.param.name); });

// Displays keep their identifiers from one X server to the next.
TEST(X11BackendRuns, DisplayIdentifiersAreTheSameOnASecondRun)
{
    QList<std::optional<QString>> uuids[2];
    for (auto &run : uuids) {
        QString error;
        const auto session = XSession::start([] {
            XSession::Options o = twoMonitors();
            o.windowManager = false;
            o.trayHost = false;
            return o;
        }(), &error);
        ASSERT_TRUE(session) << error.toStdString();
        auto opened = X11Platform::open({session->displayName(), 1});
        ASSERT_TRUE(opened.ok());
        for (const PlatformDisplay &d : opened.value()->displays().displays())
            run.append(d.uuid);
    }
    EXPECT_EQ(uuids[0].size(), 2);
    EXPECT_EQ(uuids[0], uuids[1]);
}

// Where no work area is published (i3, or no window manager at all), the
// free area is the display less the docks' struts, and it follows a dock
// along the bottom edge through its life: mapped after the backend started,
// grown later with no other window mapping (a panel made taller), gone.
struct DockLifeCase
{
    const char *name;
    bool windowManager;
};

class X11BackendDocks : public testing::TestWithParam<DockLifeCase>
{};

TEST_P(X11BackendDocks, TheFreeAreaFollowsADockThatComesGrowsAndGoes)
{
    XSession::Options options = XSession::Options::bare();
    if (GetParam().windowManager) {
        options.windowManager = true;
        options.windowManagerKind = XSession::WindowManagerKind::i3;
        options.trayHost = true; // i3bar, a dock of its own
    }
    QString error;
    const auto session = XSession::start(options, &error);
    ASSERT_TRUE(session) << error.toStdString();
    auto opened = X11Platform::open({session->displayName(), 1});
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    Displays &displays = opened.value()->displays();
    const auto freeArea = [&] {
        const std::optional<PlatformDisplay> main = displays.mainDisplay();
        return main ? main->visibleFrame() : Rect();
    };
    // i3bar's room, none with no window manager.
    const Rect before = freeArea();
    const Rect screen(0, 0, options.screen.width(), options.screen.height());
    const auto above = [&](int height) {
        return before.intersected(Rect(0, 0, screen.width(), screen.height() - height));
    };
    const auto text = [](const Rect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.minX()).arg(r.minY()).arg(r.width()).arg(r.height()).toStdString();
    };

    testsupport::DockClient dock(session->displayName(), 40);
    ASSERT_TRUE(dock.ok());
    EXPECT_TRUE(QTest::qWaitFor([&] { return freeArea() == above(40); }, 15000))
        << "a dock that came: the free area is " << text(freeArea()) << ", not " << text(above(40));

    QSignalSpy told(&displays, &Displays::displaysChanged);
    dock.setHeight(300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return freeArea() == above(300); }, 15000))
        << "a dock grown: the free area is " << text(freeArea()) << ", not " << text(above(300));
    EXPECT_GE(told.count(), 1);

    dock.destroy();
    EXPECT_TRUE(QTest::qWaitFor([&] { return freeArea() == before; }, 15000))
        << "a dock gone: the free area is " << text(freeArea()) << ", not " << text(before);
}

INSTANTIATE_TEST_SUITE_P(
    X11BackendDocks, X11BackendDocks,
    testing::Values(DockLifeCase{"i3", true}, DockLifeCase{"NoWindowManager", false}),
    [](const testing::TestParamInfo<DockLifeCase> &info) { return std::string(info.param.name); });

// Without a window manager the root's children are the windows.
TEST(X11BackendNoWindowManager, ListsTheRootsChildren)
{
    QString error;
    const auto session = XSession::start(XSession::Options::bare(), &error);
    ASSERT_TRUE(session) << error.toStdString();
    auto opened = X11Platform::open({session->displayName(), 1});
    ASSERT_TRUE(opened.ok());
    TestClient client(session->displayName());
    const xcb_window_t w = client.showWindowUnmanaged(kRedRect, kX11BackendRed);
    const QList<PlatformWindow> windows = opened.value()->windowList().windows();
    ASSERT_FALSE(windows.isEmpty());
    EXPECT_EQ(windows.first().number, w);
    EXPECT_EQ(windows.first().frame, Rect(100, 100, 200, 150));
}

} // namespace

namespace {

// The X server going away mid-session: calls fail plainly, nothing crashes.
TEST(X11BackendServerGone, GrabsFailAndListsAreEmpty)
{
    QString error;
    auto session = XSession::start(XSession::Options::bare(), &error);
    ASSERT_TRUE(session) << error.toStdString();
    auto opened = X11Platform::open({session->displayName(), 1});
    ASSERT_TRUE(opened.ok());
    X11Platform &platform = *opened.value();
    const auto main = platform.displays().mainDisplay();
    ASSERT_TRUE(main);

    // At once: the calls fail plainly whether or not the connection has
    // noticed yet.
    ASSERT_TRUE(session->stopProcess(session->processes().front()));

    const GrabResult frozen = testsupport::waitFor(platform.screenGrabber().freezeDisplay(main->id));
    EXPECT_FALSE(frozen.ok());
    const GrabResult live = testsupport::waitFor(platform.screenGrabber().grabArea(Rect(0, 0, 10, 10), 1));
    EXPECT_FALSE(live.ok());
    EXPECT_TRUE(platform.windowList().windows().isEmpty());
    EXPECT_FALSE(platform.input().pointerPicture());
    platform.input().movePointer({1, 1});
}

} // namespace

namespace {

// The screen grown through RandR after the backend connected (a monitor
// plugged in, a larger mode): what lies in the grown part is grabbed, not
// painted black as if it were off the screen.
TEST(X11BackendScreenGrows, TheGrownPartIsGrabbed)
{
    XSession::Options options = XSession::Options::bare();
    options.screen = QSize(1600, 900);
    QString error;
    auto session = XSession::start(options, &error);
    ASSERT_TRUE(session) << error.toStdString();
    // Xvfb cannot grow past its first size: it starts small by turning its
    // output off and shrinking the screen. (xrandr reports the output's
    // crtc going away as a failure while doing it.)
    session->run(QStringLiteral("xrandr"), {QStringLiteral("--output"), QStringLiteral("screen"),
                                            QStringLiteral("--off")});
    ASSERT_TRUE(session->run(QStringLiteral("xrandr"), {QStringLiteral("--fb"), QStringLiteral("800x600")}));

    auto opened = X11Platform::open({session->displayName(), 1});
    ASSERT_TRUE(opened.ok());
    X11Platform &platform = *opened.value();
    QSignalSpy changed(&platform.displays(), &Displays::displaysChanged);

    ASSERT_TRUE(session->run(QStringLiteral("xrandr"),
                             {QStringLiteral("--fb"), QStringLiteral("1600x900"), QStringLiteral("--output"),
                              QStringLiteral("screen"), QStringLiteral("--auto")}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto main = platform.displays().mainDisplay();
            return main && main->frame == Rect(0, 0, 1600, 900);
        },
        10000))
        << "the displays never followed the new size";

    const QRect grown(1000, 650, 300, 200);
    BareWindow red(session->displayName(), grown, kX11BackendRed);
    const Rect inside(1050, 700, 100, 100);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const GrabResult r = testsupport::waitFor(platform.screenGrabber().grabArea(inside, 1));
            return r.ok() && isUniform(*r, Qt::red);
        },
        10000))
        << "the grown part of the screen is not grabbed";

    // Through a freeze too, on the shared-memory road and on the plain one.
    for (const bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "shared memory" : "plain");
        platform.x11ScreenGrabber().setUseShm(shm);
        const auto main = platform.displays().mainDisplay();
        ASSERT_TRUE(main);
        const GrabResult frozen = testsupport::waitFor(platform.screenGrabber().freezeDisplay(main->id));
        ASSERT_TRUE(frozen.ok()) << frozen.error().detail.toStdString();
        EXPECT_EQ(frozen->size(), QSize(1600, 900));
        EXPECT_TRUE(isUniform(*frozen, grown.adjusted(20, 20, -20, -20), Qt::red));
    }
}

} // namespace
