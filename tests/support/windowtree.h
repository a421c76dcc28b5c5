#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace testsupport {

// A look at an X server's windows and pixels from a connection of its own,
// as another program sees them; clicks through XTest.
class WindowTree
{
public:
    explicit WindowTree(const QByteArray &display);
    ~WindowTree();
    WindowTree(const WindowTree &) = delete;
    WindowTree &operator=(const WindowTree &) = delete;

    [[nodiscard]] bool ok() const { return !xcb_connection_has_error(m_c); }
    [[nodiscard]] xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char *name);
    // A property of 32-bit values.
    QList<std::uint32_t> cardinals(xcb_window_t w, const char *property, xcb_atom_t type);
    std::optional<std::uint32_t> pidOf(xcb_window_t w);
    xcb_window_t parentOf(xcb_window_t w);
    // The root's child that holds `w` (its frame under a window manager).
    xcb_window_t topLevelOf(xcb_window_t w);
    // Where the frame around `w` stands among the root's viewable children,
    // counted from the bottom of the server's stacking order; -1 while it
    // is not viewable.
    [[nodiscard]] int stackingPlace(xcb_window_t w);
    // Whether the server keeps a viewable window's pixels off screen
    // (Composite's redirection, by anyone): only then can a pixmap name it.
    bool isRedirected(xcb_window_t w);
    // Every window below `from`, depth first.
    QList<xcb_window_t> all(xcb_window_t from);
    bool isViewable(xcb_window_t w);

    // The viewable windows of `pid` that sit inside a window the window
    // manager lists for another program (the tray host's panel), or inside
    // the window manager's own tray (the tray selection's owner's parents).
    QList<xcb_window_t> embeddedWindowsOf(std::uint32_t pid);
    // The windows the window manager lists (its taskbar's entries) made by `pid`.
    QList<xcb_window_t> managedWindowsOf(std::uint32_t pid);
    // The process that owns the system tray selection.
    std::optional<std::uint32_t> trayOwnerPid();
    // _NET_ACTIVE_WINDOW, or 0.
    std::uint32_t activeWindow();
    // The window that has the keyboard focus; XCB_NONE, or the root when
    // the focus follows the pointer (PointerRoot).
    xcb_window_t inputFocus();
    // For a failure's message: `w` in hex with its name, class and process,
    // or those of the nearest window above it that has them.
    QByteArray describe(xcb_window_t w);

    // The root's mapped override-redirect children on the screen, drawn
    // (not input-only) and wider than one pixel:
    // the capture overlay's windows and menus (and a window manager's
    // panels), not the frames around managed windows that some window
    // managers (fluxbox, icewm, i3) make override-redirect.
    QList<QRect> overrideRedirectWindows();
    // Those of them that a program made, which name their process: no
    // window manager's frame or panel.
    QList<QRect> programsOverrideRedirectWindows();
    // Those of them that process `pid` made: its menus, with no window
    // manager's panel or menu among them (fluxbox's tool bar maps when its
    // tray's icon is clicked).
    QList<QRect> overrideRedirectWindowsOf(std::uint32_t pid);
    // A window down to `depth` levels below `w` is a client window the
    // window manager manages (it has WM_STATE): `w` is its frame.
    bool holdsClient(xcb_window_t w, int depth = 3);

    struct Found
    {
        xcb_window_t window = XCB_NONE;
        xcb_window_t parent = XCB_NONE;
        QRect rect; // root coordinates
        bool overrideRedirect = false;
    };
    // Every viewable window, depth first, with its place on the root.
    QList<Found> viewableWindows(xcb_window_t under = XCB_NONE);

    // The bounding shape of `w` (X's Shape extension) on the root: where a
    // window cut to a shape shows; its whole rectangle when it has none;
    // none when the window is gone.
    std::optional<QRect> shapeOnRoot(xcb_window_t w);
    // Whether a press at `onRoot` would go to `w` by its input shape (what
    // XFixes or Shape set; the whole window when nothing did).
    bool takesPointerAt(xcb_window_t w, QPoint onRoot);
    // The largest size `w`'s size hints allow (WM_NORMAL_HINTS' PMaxSize);
    // none when they name none.
    std::optional<QSize> largestSize(xcb_window_t w);

    // The root's pixels in `r`; null when the server gave none.
    QImage screen(const QRect &r);

    // A click of the left button at `p` (root coordinates), through XTest.
    void click(QPoint p);
    // Two clicks of the left button at `p` in quick succession, as a hand
    // double-clicks: the X server sends press, release, press, release, and
    // the program decides from their times that it was a double click.
    // The server stamps each press when it handles it; one held up between
    // them (a loaded machine) would stamp two clicks too far apart for any
    // program, so the pair is sent again until the server took it within
    // the double-click interval. False when it never did.
    [[nodiscard]] bool doubleClick(QPoint p);
    // The server's time now (ms), as it stamps events; none when it did not
    // say within `timeoutMs`.
    std::optional<xcb_timestamp_t> serverTime(int timeoutMs = 15000);

    // A round trip: the server has handled every request before it.
    void sync();

    // Ordering markers for checks that something does NOT happen: once one
    // holds, whatever the other side did before it has taken effect, so a
    // check made then needs no fixed wait.
    //
    // Pings the program that made `window` (_NET_WM_PING, which Qt answers
    // for every window of its own) and waits for the answer on the root. A
    // program answers in its event loop, after the requests it made before,
    // so those have reached the server. False when no answer came.
    bool pingClient(xcb_window_t window, int timeoutMs = 15000);
    // Asks the window manager for the frame of an unmapped window of our own
    // (_NET_REQUEST_FRAME_EXTENTS) and waits for its answer. It handles what
    // reaches it in order, so every map and activation request sent to it
    // before has been handled. False when no answer came.
    bool windowManagerRoundTrip(int timeoutMs = 15000);

private:
    QList<QRect> overrideRedirect(bool programsOnly, std::optional<std::uint32_t> pid = std::nullopt);

    xcb_connection_t *m_c;
    xcb_window_t m_root = XCB_NONE;
    std::uint32_t m_pings = 0;
    xcb_window_t m_clock = XCB_NONE; // whose property changes tell the time
};

} // namespace testsupport
