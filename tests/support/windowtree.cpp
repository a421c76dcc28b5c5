/*
 * Looks at the windows of an X server over a connection of its own, whichever program they belong
 * to, and sends it pointer input. The questions about process, frame, tray and stacking are put
 * together from a few basic ones: a property's values, a window's parent and its children. A query
 * whose reply fails to come, as for a window that has just gone, gives an empty or negative answer
 * rather than an error. serverTime and pingClient read the connection's one event queue and drop
 * what they do not look for, so they must not run at the same time.
 */
#include "support/windowtree.h"

#include "support/clickspacing.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>
#include <QThread>

#include <xcb/composite.h>
#include <xcb/shape.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

// xcb_connect returns a connection object even when it fails, so the setup is read only once ok()
// holds. The object has to be given to xcb_disconnect in either case.
WindowTree::WindowTree(const QByteArray &display) : m_c(xcb_connect(display.constData(), nullptr))
{
    if (ok())
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
}

WindowTree::~WindowTree()
{
    xcb_disconnect(m_c);
}

// The 0 asks the server to create a name it does not know yet, so XCB_ATOM_NONE means that the
// request failed. Nothing is cached: each call is a round trip.
xcb_atom_t WindowTree::atom(const char *name)
{
    auto *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// The shape's extents count from the window's own origin, so that origin is translated to the root
// and added: a window at (100, 50) whose shape starts at (5, 5) gives (105, 55).
std::optional<QRect> WindowTree::shapeOnRoot(xcb_window_t w)
{
    auto *extents = xcb_shape_query_extents_reply(m_c, xcb_shape_query_extents(m_c, w), nullptr);
    auto *at = xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, w, m_root, 0, 0), nullptr);
    std::optional<QRect> out;
    if (extents && at)
        out = QRect(at->dst_x + extents->bounding_shape_extents_x, at->dst_y + extents->bounding_shape_extents_y,
                    extents->bounding_shape_extents_width, extents->bounding_shape_extents_height);
    std::free(extents);
    std::free(at);
    return out;
}

// The input shape decides which parts of a window the pointer can hit, and its rectangles count
// from the window's origin, hence the shift of the point. An empty input shape has no rectangles
// and gives false. Windows stacked above are not considered.
bool WindowTree::takesPointerAt(xcb_window_t w, QPoint onRoot)
{
    auto *shape = xcb_shape_get_rectangles_reply(m_c, xcb_shape_get_rectangles(m_c, w, XCB_SHAPE_SK_INPUT), nullptr);
    auto *at = xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, w, m_root, 0, 0), nullptr);
    bool takes = false;
    if (shape && at) {
        const xcb_rectangle_t *r = xcb_shape_get_rectangles_rectangles(shape);
        const QPoint p = onRoot - QPoint(at->dst_x, at->dst_y);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shape) && !takes; ++i)
            takes = QRect(r[i].x, r[i].y, r[i].width, r[i].height).contains(p);
    }
    std::free(shape);
    std::free(at);
    return takes;
}

std::optional<QSize> WindowTree::largestSize(xcb_window_t w)
{
    // flags, x, y, width, height, min w/h, max w/h, ...
    const QList<std::uint32_t> hints = cardinals(w, "WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS);
    constexpr std::uint32_t maxSizeFlag = 1u << 5;
    // The largest size is items 7 and 8, and they mean something only while their flag is set.
    if (hints.size() < 9 || !(hints[0] & maxSizeFlag))
        return std::nullopt;
    return QSize(int(hints[7]), int(hints[8]));
}

// The property has to be of the given type: for another type the server sends no value, and the
// list is empty. The length is in 32-bit units, so at most 1024 values are read, while the reply's
// own length is in bytes, hence the division by 4.
QList<std::uint32_t> WindowTree::cardinals(xcb_window_t w, const char *property, xcb_atom_t type)
{
    QList<std::uint32_t> values;
    auto *r = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, atom(property), type, 0, 1024), nullptr);
    if (r && r->format == 32) {
        const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(r));
        for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
            values << v[i];
    }
    std::free(r);
    return values;
}

// The pid is what the program itself wrote on the window, and windows without the property give
// nothing.
std::optional<std::uint32_t> WindowTree::pidOf(xcb_window_t w)
{
    const auto v = cardinals(w, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    return v.isEmpty() ? std::nullopt : std::optional(v.first());
}

xcb_window_t WindowTree::parentOf(xcb_window_t w)
{
    auto *r = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr);
    const xcb_window_t parent = r ? r->parent : xcb_window_t(XCB_WINDOW_NONE);
    std::free(r);
    return parent;
}

// Climbs until the next parent would be the root. For a window that the window manager has put in
// a frame this is the frame; for one directly on the root it is the window itself.
xcb_window_t WindowTree::topLevelOf(xcb_window_t w)
{
    for (xcb_window_t p = parentOf(w); p != XCB_WINDOW_NONE && p != m_root; p = parentOf(p))
        w = p;
    return w;
}

// The server gives a name to a window's off-screen pixmap only while the window is redirected and
// viewable, so the error is the answer. An unmapped window therefore gives false too.
bool WindowTree::isRedirected(xcb_window_t w)
{
    // The extension wants the client to state its version before other requests; the reply itself
    // is of no interest.
    std::free(xcb_composite_query_version_reply(m_c, xcb_composite_query_version(m_c, 0, 4), nullptr));
    const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
    xcb_generic_error_t *error = xcb_request_check(m_c, xcb_composite_name_window_pixmap_checked(m_c, w, pixmap));
    const bool named = !error;
    std::free(error);
    // The name keeps the pixmap's storage alive, so it is given back at once.
    if (named)
        xcb_free_pixmap(m_c, pixmap);
    return named;
}

// Lists each window before its descendants and siblings from the bottom of the stack up; `from`
// itself is left out. The children are copied so that the reply can be freed before the recursion.
QList<xcb_window_t> WindowTree::all(xcb_window_t from)
{
    QList<xcb_window_t> out;
    auto *r = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, from), nullptr);
    if (!r)
        return out;
    const xcb_window_t *children = xcb_query_tree_children(r);
    const int n = xcb_query_tree_children_length(r);
    QList<xcb_window_t> kids(children, children + n);
    std::free(r);
    for (xcb_window_t k : kids) {
        out << k;
        out << all(k);
    }
    return out;
}

// Viewable is more than mapped: a mapped window inside an unmapped one is not viewable.
bool WindowTree::isViewable(xcb_window_t w)
{
    auto *r = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
    const bool viewable = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(r);
    return viewable;
}

QList<xcb_window_t> WindowTree::embeddedWindowsOf(std::uint32_t pid)
{
    QList<xcb_window_t> out;
    const QList<std::uint32_t> clients = cardinals(m_root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    // A tray host inside the window manager itself (fluxbox's tool bar) is
    // no listed window: the windows that hold its selection's owner.
    QList<xcb_window_t> host;
    auto *r = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom("_NET_SYSTEM_TRAY_S0")), nullptr);
    const xcb_window_t owner = r ? r->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(r);
    for (xcb_window_t p = owner; p != XCB_WINDOW_NONE && p != m_root; p = parentOf(p))
        host << p;
    // A tray host whose selection is held by a window apart from the one
    // that holds the icons (icewm's task bar, i3bar): a window of ours
    // inside another program's window on the root, which is not the frame
    // of one of our listed windows.
    QList<xcb_window_t> ourFrames;
    for (std::uint32_t c : clients)
        if (pidOf(c) == pid)
            ourFrames << topLevelOf(c);
    for (xcb_window_t w : all(m_root)) {
        if (pidOf(w) != pid || !isViewable(w))
            continue;
        const xcb_window_t top = topLevelOf(w);
        // A frame often carries no pid, which counts here as another program's. Without ourFrames,
        // our ordinary windows inside such frames would pass for embedded ones.
        if (top != w && !ourFrames.contains(top) && pidOf(top) != pid) {
            out << w;
            continue;
        }
        // Left for this walk are windows whose top-level window is ours: they count when a listed
        // window or tray host of another program lies in between.
        for (xcb_window_t p = parentOf(w); p != XCB_WINDOW_NONE && p != m_root; p = parentOf(p)) {
            if ((clients.contains(p) || host.contains(p)) && pidOf(p) != pid) {
                out << w;
                break;
            }
        }
    }
    return out;
}

// The window manager keeps this list in the order in which the windows were first mapped, so the
// oldest comes first.
QList<xcb_window_t> WindowTree::managedWindowsOf(std::uint32_t pid)
{
    QList<xcb_window_t> out;
    for (std::uint32_t w : cardinals(m_root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        if (pidOf(w) == pid)
            out << w;
    }
    return out;
}

// Nothing is returned both when there is no tray and when the tray's window carries no pid.
std::optional<std::uint32_t> WindowTree::trayOwnerPid()
{
    auto *r = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom("_NET_SYSTEM_TRAY_S0")), nullptr);
    const xcb_window_t owner = r ? r->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(r);
    return owner == XCB_WINDOW_NONE ? std::nullopt : pidOf(owner);
}

// No active window is stored as 0, so that case, a missing property and a failed request all give
// 0.
std::uint32_t WindowTree::activeWindow()
{
    auto *r = xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    std::uint32_t w = 0;
    if (r && xcb_get_property_value_length(r) >= 4)
        w = *static_cast<const std::uint32_t *>(xcb_get_property_value(r));
    std::free(r);
    return w;
}

// PointerRoot is a special value and no window, so it is turned into the root. XCB_NONE stands for
// no focus as well as for a failed request.
xcb_window_t WindowTree::inputFocus()
{
    auto *r = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
    xcb_window_t w = XCB_NONE;
    if (r)
        w = r->focus == XCB_INPUT_FOCUS_POINTER_ROOT ? m_root : r->focus;
    std::free(r);
    return w;
}

// Inner windows often have no name, so the text comes from the nearest window upwards with a name,
// a class or a pid. A nameless 0x1e00007 inside a named 0x1e00003 gives: 0x1e00007 in 0x1e00003
// "Files" (files Files) pid 4120.
QByteArray WindowTree::describe(xcb_window_t w)
{
    // Any type is taken, since names come as STRING or UTF8_STRING. WM_CLASS holds two strings,
    // each ended by a zero byte; the zeros become spaces and the last is trimmed away.
    const auto text = [&](xcb_window_t of, xcb_atom_t property) {
        auto *r = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, of, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                         nullptr);
        QByteArray value;
        if (r && r->format == 8)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return value.replace('\0', ' ').trimmed();
    };
    QByteArray out = "0x" + QByteArray::number(w, 16);
    if (w == XCB_NONE || w == m_root)
        return out + (w == m_root ? " (the root)" : " (none)");
    for (xcb_window_t at = w; at != XCB_WINDOW_NONE && at != m_root; at = parentOf(at)) {
        const QByteArray name = text(at, XCB_ATOM_WM_NAME);
        const QByteArray wmClass = text(at, XCB_ATOM_WM_CLASS);
        const std::optional<std::uint32_t> pid = pidOf(at);
        if (name.isEmpty() && wmClass.isEmpty() && !pid)
            continue;
        if (at != w)
            out += " in 0x" + QByteArray::number(at, 16);
        out += " \"" + name + "\" (" + wmClass + ")";
        if (pid)
            out += " pid " + QByteArray::number(*pid);
        return out;
    }
    return out + " (no name)";
}

// Window managers put WM_STATE on the windows they manage, so finding it below `w` marks `w` as a
// frame. `w` itself is not checked. All children are looked at before going a level deeper, and a
// depth of 1 stops at the children.
bool WindowTree::holdsClient(xcb_window_t w, int depth)
{
    auto *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr);
    if (!tree)
        return false;
    const xcb_atom_t state = atom("WM_STATE");
    const xcb_window_t *children = xcb_query_tree_children(tree);
    const QList<xcb_window_t> kids(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    bool holds = false;
    for (qsizetype i = 0; i < kids.size() && !holds; ++i) {
        auto *r = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, kids[i], state, XCB_ATOM_ANY, 0, 1),
                                         nullptr);
        holds = r && r->type != XCB_NONE;
        std::free(r);
    }
    for (qsizetype i = 0; i < kids.size() && !holds && depth > 1; ++i)
        holds = holdsClient(kids[i], depth - 1);
    return holds;
}

// Counts the viewable children of the root from the bottom up: with A, B and C there, a window
// framed by B gives 1. A larger number is nearer the top, and -1 means that the frame is not
// viewable. Numbers shift as windows come and go, so compare only those taken while the stack
// stands still.
int WindowTree::stackingPlace(xcb_window_t w)
{
    const xcb_window_t frame = topLevelOf(w);
    int place = 0;
    for (const Found &f : viewableWindows()) {
        if (f.parent != m_root)
            continue;
        if (f.window == frame)
            return place;
        ++place;
    }
    return -1;
}

QList<QRect> WindowTree::overrideRedirectWindows()
{
    return overrideRedirect(false);
}

QList<QRect> WindowTree::programsOverrideRedirectWindows()
{
    return overrideRedirect(true);
}

QList<QRect> WindowTree::overrideRedirectWindowsOf(std::uint32_t pid)
{
    return overrideRedirect(true, pid);
}

// Frames of window managers are often override-redirect too, and holdsClient keeps them out; the
// width test drops one-pixel helper windows. `programsOnly` asks for windows that carry a pid, and
// `pid` for those with that very one. The windows are children of the root, so their geometry
// needs no translation.
QList<QRect> WindowTree::overrideRedirect(bool programsOnly, std::optional<std::uint32_t> pid)
{
    QList<QRect> out;
    auto *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
    if (!tree)
        return out;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    const QRect onScreen(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        auto *a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, children[i]), nullptr);
        auto *g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, children[i]), nullptr);
        // Drawn and on the screen: xfwm4 maps input-only strips of its own
        // just outside the screen's edges (after a click on the tray, say),
        // which are no menu.
        if (a && g && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE && g->width > 1
            && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT
            && onScreen.intersects(QRect(g->x, g->y, g->width, g->height)) && !holdsClient(children[i])
            && (!programsOnly || pidOf(children[i])) && (!pid || pidOf(children[i]) == pid))
            out.append(QRect(g->x, g->y, g->width, g->height));
        std::free(a);
        std::free(g);
    }
    std::free(tree);
    return out;
}

// Lists a window before those inside it and siblings from the bottom up, which stackingPlace
// relies on. A window that is not viewable is skipped with all it holds, as nothing inside it can
// be viewable.
QList<WindowTree::Found> WindowTree::viewableWindows(xcb_window_t under)
{
    QList<Found> out;
    if (under == XCB_NONE)
        under = m_root;
    auto *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, under), nullptr);
    if (!tree)
        return out;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        const xcb_window_t w = children[i];
        auto *a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
        auto *g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        // The geometry's x and y count from the parent, so the place on the root is asked for
        // separately: a window at (10, 20) in a borderless frame at (300, 200) is at (310, 220).
        auto *at = xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, w, m_root, 0, 0), nullptr);
        if (a && g && at && a->map_state == XCB_MAP_STATE_VIEWABLE) {
            out.append(Found{w, under, QRect(at->dst_x, at->dst_y, g->width, g->height), bool(a->override_redirect)});
            out.append(viewableWindows(w));
        }
        std::free(a);
        std::free(g);
        std::free(at);
    }
    std::free(tree);
    return out;
}

// A rectangle that reaches beyond the root makes the request fail and gives a null image.
QImage WindowTree::screen(const QRect &r)
{
    auto *reply = xcb_get_image_reply(m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(r.x()),
                                                         std::int16_t(r.y()), std::uint16_t(r.width()),
                                                         std::uint16_t(r.height()), ~0u),
                                      nullptr);
    QImage image;
    // Four bytes a pixel are expected, 20000 for 100 by 50; a screen with smaller pixels falls
    // short and gives a null image. The copy is needed because the QImage only wraps the reply's
    // memory, which is freed next.
    if (reply && xcb_get_image_data_length(reply) >= r.width() * r.height() * 4)
        image = QImage(xcb_get_image_data(reply), r.width(), r.height(), r.width() * 4, QImage::Format_RGB32).copy();
    std::free(reply);
    return image;
}

void WindowTree::click(QPoint p)
{
    xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, std::int16_t(p.x()), std::int16_t(p.y()),
                        0);
    sync();
    QTest::qWait(50);
    // This has to come before the press, or the press could join an earlier one into a double
    // click.
    awaitSingleClick();
    xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
    notePress();
    // qWait runs this process's event loop, so a window of the test itself can handle the press
    // before the release.
    QTest::qWait(50);
    xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

// False means that no pair was shown to be quick enough, not that nothing was clicked: up to five
// pairs may have reached the window.
bool WindowTree::doubleClick(QPoint p)
{
    xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, std::int16_t(p.x()), std::int16_t(p.y()),
                        0);
    sync();
    QTest::qWait(50);
    const auto interval = std::uint32_t(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Nor the first press with the one before it (or a pair sent again
        // with the pair before).
        awaitSingleClick();
        const std::optional<xcb_timestamp_t> before = serverTime();
        // No other program's requests between the four: the second click
        // follows the first at once, its time the server's when it comes.
        xcb_grab_server(m_c);
        for (int i = 0; i < 2; ++i) {
            xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        // The requests since the grab are queued; the flush in serverTime sends them on, and its
        // stamp is taken after them.
        xcb_ungrab_server(m_c);
        const std::optional<xcb_timestamp_t> after = serverTime();
        notePress();
        if (!before || !after)
            return false;
        // Both presses lie between the two stamps, so their difference is an upper limit for the
        // gap. With an interval of 400, stamps 5000 and 5120 pass, while 5000 and 5500 lead to
        // another try. Unsigned subtraction also holds across the wrap: 10 minus 4294967290 is 16.
        if (*after - *before < interval) // the stamps wrap around with it
            return true;
        qWarning("the X server took %u ms over a double click: sent again", unsigned(*after - *before));
    }
    return false;
}

std::optional<xcb_timestamp_t> WindowTree::serverTime(int timeoutMs)
{
    // The window is made once and kept for later calls. It is not mapped, and exists so that a
    // change to its property brings back an event with the server's time.
    if (m_clock == XCB_NONE) {
        m_clock = xcb_generate_id(m_c);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_clock, m_root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    }
    // An empty append changes nothing but is still told, with the time.
    xcb_change_property(m_c, XCB_PROP_MODE_APPEND, m_clock, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(m_c);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && ok()) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
            std::optional<xcb_timestamp_t> time;
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
                if (notify->window == m_clock)
                    time = notify->time;
            }
            // Each event polled belongs to the caller and is freed, also those of other kinds,
            // which are lost to later readers.
            std::free(event);
            if (time)
                return time;
        }
        QThread::msleep(1);
    }
    return std::nullopt;
}

// The server handles a connection's requests in order, so once this reply is here, all those sent
// before have been carried out. The focus itself is not used.
void WindowTree::sync()
{
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

bool WindowTree::pingClient(xcb_window_t window, int timeoutMs)
{
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t ping = atom("_NET_WM_PING");
    // Qt sends the answer to the root for clients that watch its structure.
    const std::uint32_t watch = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &watch);
    // The number tells this ping's answer from a late one: if ping 1 timed out and its answer
    // comes during ping 2, it carries 1 and is ignored.
    const std::uint32_t stamp = ++m_pings;
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = ping;
    message.data.data32[1] = stamp; // a time, echoed as it is
    message.data.data32[2] = window;
    // With an empty event mask the message goes to the client that created the window.
    xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    xcb_flush(m_c);

    bool answered = false;
    QElapsedTimer timer;
    timer.start();
    while (!answered && timer.elapsed() < timeoutMs && ok()) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(event);
                // The answer is the same message with its window field set to the root. The inner
                // loop goes on emptying the queue, so a match found earlier has to be kept.
                answered = answered
                        || (m->window == m_root && m->type == protocols && m->data.data32[0] == ping
                            && m->data.data32[1] == stamp);
            }
            std::free(event);
        }
        if (!answered)
            QThread::msleep(5);
    }
    const std::uint32_t none = 0;
    xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &none);
    // After this round trip no more root events are on the way, so the loop below removes the last
    // of them.
    sync();
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_c))
        std::free(event);
    return answered;
}

// Asks the window manager for the frame extents of an unmapped probe window and waits until it
// writes them there. One that handles its events in order has by then dealt with those it got
// earlier. One that does not know the request leads to false after the timeout.
bool WindowTree::windowManagerRoundTrip(int timeoutMs)
{
    const xcb_window_t probe = xcb_generate_id(m_c);
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, probe, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = probe;
    message.type = atom("_NET_REQUEST_FRAME_EXTENTS");
    // The message goes to the root with the masks that a window manager listens for, which is how
    // it gets requests from clients.
    xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(m_c);
    QElapsedTimer timer;
    timer.start();
    bool answered = false;
    // The property is read before the clock, so even a timeout of 0 gets one look.
    while (!(answered = !cardinals(probe, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).isEmpty())
           && timer.elapsed() < timeoutMs && ok())
        QThread::msleep(5);
    xcb_destroy_window(m_c, probe);
    sync();
    return answered;
}

} // namespace testsupport
