// A compositing manager that starts while the application warms up, as when
// "Open at login" starts it together with the session's compositor: the
// review window, mapped unseen for the warm-up, leaves the redirection of
// every window to the compositor, which starts and keeps running (xcompmgr,
// picom). The application binary on openbox with trayer; the compositor is
// started while the application is held still in the middle of that map.

#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/heldprocess.h"
#include "support/stacks.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <cstdio>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

using testsupport::allThreadsStopped;
using testsupport::Held;
using testsupport::pollFor;
using testsupport::XSession;

namespace compositorstart {

struct CompositorCase
{
    const char *name;
    const char *program;
    double scale;
};

// Runs and has not ended (a child the session has not reaped stays a zombie).
bool running(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}

// Whether the X server (or any other peer) has read all that `pid` wrote
// to its sockets: nothing is left in any of their queues. Nothing when the
// sockets cannot be looked at (a kernel without pidfd_getfd, or a sandbox
// that refuses it).
std::optional<bool> sentAllItWrote(pid_t pid)
{
    const int process = int(::syscall(SYS_pidfd_open, pid, 0));
    if (process < 0)
        return std::nullopt;
    bool drained = true;
    bool refused = false;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (!QFile::symLinkTarget(fds.filePath(fd)).contains(QStringLiteral("socket:")))
            continue;
        const int mine = int(::syscall(SYS_pidfd_getfd, process, fd.toInt(), 0));
        if (mine < 0) {
            // A socket closed meanwhile has nothing queued; anything else
            // means its queue cannot be read.
            if (errno != EBADF)
                refused = true;
            continue;
        }
        int queued = 0;
        if (::ioctl(mine, SIOCOUTQ, &queued) != 0)
            refused = true;
        else if (queued > 0)
            drained = false;
        ::close(mine);
    }
    ::close(process);
    if (refused)
        return std::nullopt;
    return drained;
}

// A connection of the test's own that sees the root's windows mapped and can
// hold the server still.
class MapWatch
{
public:
    explicit MapWatch(const QByteArray &display) : m_c(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        sync();
    }
    ~MapWatch() { xcb_disconnect(m_c); }
    MapWatch(const MapWatch &) = delete;
    MapWatch &operator=(const MapWatch &) = delete;

    [[nodiscard]] bool ok() const { return !xcb_connection_has_error(m_c); }
    [[nodiscard]] xcb_window_t root() const { return m_root; }

    // Waits up to `ms` for an override-redirect window that `isIt` takes
    // to be mapped, and holds the server (a grab) from the moment its map
    // is heard of: nothing any other program asks is done meanwhile, the
    // window's unmap included. The window, grabbed; none when it did not come.
    // The first window mapped that `isIt` names, with the server grabbed
    // while it is still mapped. Nothing when none was mapped in time, or when
    // the one named was unmapped again before the grab came (`missed`).
    std::optional<xcb_window_t> grabAtMapOf(const std::function<bool(xcb_window_t)> &isIt, int ms, bool *missed)
    {
        *missed = false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            xcb_generic_event_t *e = xcb_poll_for_event(m_c);
            if (!e) {
                if (xcb_connection_has_error(m_c))
                    return std::nullopt;
                pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
                ::poll(&fd, 1, 100);
                continue;
            }
            const bool map = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const auto *mapped = reinterpret_cast<const xcb_map_notify_event_t *>(e);
            const xcb_window_t window = mapped->window;
            const bool unmanaged = map && mapped->override_redirect;
            std::free(e);
            if (!unmanaged)
                continue;
            // At once, before looking: the unseen map lasts some milliseconds.
            xcb_grab_server(m_c);
            const bool viewable = isViewable(window);
            if (isIt(window)) {
                if (viewable)
                    return window;
                ungrab();
                *missed = true;
                return std::nullopt;
            }
            ungrab();
        }
        return std::nullopt;
    }
    void ungrab()
    {
        xcb_ungrab_server(m_c);
        sync();
    }
    // Round trips enough for the server to have done what it has read of
    // other programs' requests: it takes its waiting clients in turn.
    void catchUp() const
    {
        for (int i = 0; i < 3; ++i)
            sync();
    }

    [[nodiscard]] bool isViewable(xcb_window_t w) const
    {
        auto *a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    }
    [[nodiscard]] bool isOverrideRedirect(xcb_window_t w) const
    {
        auto *a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
        const bool unmanaged = a && a->override_redirect;
        std::free(a);
        return unmanaged;
    }
    // Every client's event mask on the root together.
    [[nodiscard]] std::uint32_t rootEventMasks() const
    {
        auto *a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_root), nullptr);
        const std::uint32_t masks = a ? a->all_event_masks : 0;
        std::free(a);
        return masks;
    }
    // The window's place and size on the root; none when it is gone.
    [[nodiscard]] std::optional<QRect> rect(xcb_window_t w) const
    {
        auto *g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        auto *t = xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, w, m_root, 0, 0), nullptr);
        std::optional<QRect> r;
        if (g && t)
            r = QRect(t->dst_x, t->dst_y, g->width, g->height);
        std::free(g);
        std::free(t);
        return r;
    }
    [[nodiscard]] QByteArray text(xcb_window_t w, const char *property) const
    {
        const xcb_atom_t a = atom(property);
        auto *r = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, a, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                         nullptr);
        QByteArray value;
        if (r)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return value;
    }
    [[nodiscard]] std::optional<std::uint32_t> cardinal(xcb_window_t w, const char *property) const
    {
        auto *r = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, atom(property), XCB_ATOM_CARDINAL, 0, 1),
                                         nullptr);
        std::optional<std::uint32_t> value;
        if (r && xcb_get_property_value_length(r) == 4)
            value = *static_cast<const std::uint32_t *>(xcb_get_property_value(r));
        std::free(r);
        return value;
    }
    // The compositing selection's owner (EWMH); none without one.
    [[nodiscard]] xcb_window_t compositor() const
    {
        auto *r = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom("_NET_WM_CM_S0")), nullptr);
        const xcb_window_t owner = r ? r->owner : xcb_window_t(XCB_WINDOW_NONE);
        std::free(r);
        return owner;
    }

private:
    void sync() const { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }
    [[nodiscard]] xcb_atom_t atom(const char *name) const
    {
        auto *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

class CompositorStartingAtTheWarmUp : public testsupport::AppTest,
                                      public testing::WithParamInterface<CompositorCase>
{
};

TEST_P(CompositorStartingAtTheWarmUp, StartsAndKeepsRunning)
{
    const CompositorCase &compositor = GetParam();
    MapWatch watch(m_session->displayName());
    ASSERT_TRUE(watch.ok());
    ASSERT_EQ(watch.compositor(), XCB_WINDOW_NONE) << "a compositing manager runs already";
    // xcompmgr asks for the root's exposures in the same server grab as, and
    // right after, its redirection of the root's windows.
    ASSERT_EQ(watch.rootEventMasks() & XCB_EVENT_MASK_EXPOSURE, 0u) << "another program takes the root's exposures";

    QProcessEnvironment extra;
    if (compositor.scale != 1)
        extra.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(compositor.scale));

    // The launch's warm-up maps the review window unseen; the application is
    // held still right there. On a quick machine it may already have sent
    // the warm-up's end when the hold comes: the server does that once it
    // has read what was sent, and then the moment was missed, so the
    // application is launched anew.
    pid_t pid = 0;
    std::optional<xcb_window_t> review;
    std::optional<Held> held;
    for (int launch = 1; launch <= 5 && !held; ++launch) {
        startApp(m_app, QProcess::ForwardedChannels, extra);
        ASSERT_FALSE(HasFatalFailure());
        pid = pid_t(m_app.processId());
        bool missed = false;
        review = watch.grabAtMapOf(
            [&](xcb_window_t w) {
                return watch.cardinal(w, "_NET_WM_PID") == std::uint32_t(pid) && watch.text(w, "WM_NAME") == "Review";
            },
            60000, &missed);
        if (missed) {
            // A busy machine read the map late, after the warm-up's end.
            std::fprintf(stderr, "launch %d: the warm-up had ended when the grab came; launched again\n", launch);
            stopApp(m_app);
            ASSERT_FALSE(HasFatalFailure());
            continue;
        }
        ASSERT_TRUE(review) << "the review window was not mapped unseen at the launch";
        held.emplace(pid);
        const bool stopped = pollFor(10000, [&] { return allThreadsStopped(pid); });
        watch.ungrab();
        ASSERT_TRUE(stopped) << "the application did not stop";
        std::optional<bool> drained;
        pollFor(10000, [&] {
            drained = sentAllItWrote(pid);
            return drained.value_or(true);
        });
        if (!drained)
            GTEST_SKIP() << "the application's sockets cannot be looked at here (pidfd_open or pidfd_getfd refused: "
                            "an older kernel or a sandbox), so whether the hold came in time cannot be told";
        ASSERT_TRUE(*drained) << "the X server did not read what the application had sent";
        watch.catchUp();
        if (watch.isViewable(*review))
            break;
        std::fprintf(stderr, "launch %d: the warm-up had ended when the hold came; launched again\n", launch);
        held.reset();
        stopApp(m_app);
        ASSERT_FALSE(HasFatalFailure());
    }
    ASSERT_TRUE(held) << "the review window's unseen map was missed or had ended before the application stopped, at each of five launches";
    // Nothing of it shows: it lies wholly beside the screen.
    const std::optional<QRect> unseen = watch.rect(*review);
    ASSERT_TRUE(unseen);
    EXPECT_FALSE(unseen->intersects(QRect(QPoint(0, 0), sessionOptions().screen)))
        << "mapped unseen at " << testsupport::rectText(*unseen).constData();

    // The compositor starts, the review window mapped unseen.
    const QString log = m_home.file(QStringLiteral("compositor.log"));
    const bool picom = QByteArray(compositor.program) == "picom";
    const pid_t started = m_session->spawn(QString::fromLatin1(compositor.program),
                                           picom ? QStringList{QStringLiteral("--backend"), QStringLiteral("xrender"),
                                                               QStringLiteral("--log-level=debug"),
                                                               QStringLiteral("--log-file"), log}
                                                 : QStringList{});
    ASSERT_GT(started, 0) << compositor.program << " did not start";
    // Until it has asked for the redirection of the root's windows, and the
    // server has answered (or it is gone).
    const auto readLog = [&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const bool asked = pollFor(30000, [&] {
        if (!running(started))
            return true;
        if (picom) {
            const QByteArray said = readLog();
            return said.contains("Screen redirected.") || said.contains("Another composite manager");
        }
        return (watch.rootEventMasks() & XCB_EVENT_MASK_EXPOSURE) != 0;
    });
    EXPECT_TRUE(watch.isViewable(*review)) << "the review window was unmapped before the compositor started";
    // Still beside the screen once the window manager has done all it was
    // asked before (a move of the window asked while it was managed would
    // put it back on the screen now).
    EXPECT_TRUE(m_tree->windowManagerRoundTrip());
    const std::optional<QRect> stillUnseen = watch.rect(*review);
    EXPECT_TRUE(stillUnseen && !stillUnseen->intersects(QRect(QPoint(0, 0), sessionOptions().screen)))
        << "the window manager moved the window mapped unseen to "
        << (stillUnseen ? testsupport::rectText(*stillUnseen).constData() : "nowhere");
    held->release();
    ASSERT_TRUE(asked) << compositor.program << " never redirected the screen";

    // The warm-up goes on and ends: the window unmapped, back where it was
    // and left to the window manager again.
    std::optional<QRect> after;
    const bool ended = testsupport::pollForOrShowStacks(
        pid, 30000,
        [&] {
            after = watch.rect(*review);
            return !watch.isViewable(*review) && !watch.isOverrideRedirect(*review) && after
                && after->intersects(QRect(QPoint(0, 0), sessionOptions().screen));
        },
        "the warm-up did not end");
    EXPECT_TRUE(ended) << "the review window after the warm-up: "
                       << (after ? testsupport::rectText(*after).constData() : "gone");
    ASSERT_TRUE(pollFor(60000, [&] { return iconDocked(m_app); })) << "no tray icon docked";
    ASSERT_TRUE(caughtUp(m_app));

    // xcompmgr quits when refused; picom says so and tries again at every
    // map it sees, compositing nothing meanwhile.
    EXPECT_TRUE(running(started)) << compositor.program << " ended";
    if (picom) {
        const QByteArray said = readLog();
        EXPECT_FALSE(said.contains("Another composite manager")) << "picom was refused:\n" << said.left(2000).constData();
        EXPECT_TRUE(said.contains("Screen redirected.")) << said.left(2000).constData();
    }
    EXPECT_NE(watch.compositor(), XCB_WINDOW_NONE) << "no compositing manager holds the compositing selection";
    if (!picom) {
        EXPECT_NE(watch.rootEventMasks() & XCB_EVENT_MASK_EXPOSURE, 0u) << "xcompmgr no longer watches the root";
    }
}

INSTANTIATE_TEST_SUITE_P(E2E, CompositorStartingAtTheWarmUp,
                         testing::Values(CompositorCase{"xcompmgr", "xcompmgr", 1},
                                         CompositorCase{"picomAtScale2", "picom", 2}),
                         [](const testing::TestParamInfo<CompositorCase> &info) { return std::string(info.param.name); });

} // namespace compositorstart
