#include "platform/x11/x11windowcapture.h"

#include "platform/clock.h"
#include "platform/windowlist.h"
#include "platform/x11/x11displays.h"
#include "platform/x11/xcbconnection.h"
#include "platform/x11/ximagepixels.h"

#include <QAbstractNativeEventFilter>
#include <QColorSpace>
#include <QGuiApplication>

#include <qcoro/qcorotask.h>

#include <xcb/composite.h>
#include <xcb/xfixes.h>

#include <chrono>
#include <cstdlib>
#include <functional>

using namespace std::chrono_literals;

namespace x11 {

namespace {

GrabFailure failed(const QString &detail)
{
    return GrabFailure{GrabError::Failed, detail};
}

// Reads a drawable's pixels; the image owns the reply.
Result<QImage, GrabFailure> getImage(xcb_connection_t *c, xcb_drawable_t d, const QRect &r, std::uint8_t depth)
{
    xcb_generic_error_t *error = nullptr;
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, d, std::int16_t(r.x()), std::int16_t(r.y()),
                      std::uint16_t(r.width()), std::uint16_t(r.height()), ~0u),
        &error));
    if (!reply) {
        const int code = error ? error->error_code : 0;
        std::free(error);
        return Failure(failed(QStringLiteral("GetImage failed (X error %1)").arg(code)));
    }
    if (xcb_get_image_data_length(reply.get()) < r.width() * r.height() * 4)
        return Failure(failed(QStringLiteral("short GetImage reply")));
    // Depth 32 windows hold premultiplied alpha; depth 24 ones are opaque.
    const QImage::Format format = depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    xcb_get_image_reply_t *owned = reply.release();
    QImage image(xcb_get_image_data(owned), r.width(), r.height(), r.width() * 4, format,
                 [](void *p) { std::free(p); }, owned);
    if (depth != 32)
        makeOpaque(reinterpret_cast<std::uint32_t *>(xcb_get_image_data(owned)), std::size_t(r.width()) * r.height());
    return image;
}

// The window named by a WINDOW property of `on`, or none.
xcb_window_t windowProperty(XcbConnection &connection, xcb_window_t on, const char *name)
{
    xcb_connection_t *c = connection.c();
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, on, connection.atom(name), XCB_ATOM_WINDOW, 0, 1), nullptr));
    return r && xcb_get_property_value_length(r.get()) == 4
               ? *static_cast<const xcb_window_t *>(xcb_get_property_value(r.get()))
               : xcb_window_t(XCB_NONE);
}

// The name the running window manager gives itself, empty without one.
QByteArray windowManagerName(XcbConnection &connection)
{
    const xcb_window_t check = windowProperty(connection, connection.root(), "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_NONE)
        return {};
    xcb_connection_t *c = connection.c();
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, check, connection.atom("_NET_WM_NAME"), connection.atom("UTF8_STRING"), 0, 64),
        nullptr));
    if (!r)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(r.get())),
                      xcb_get_property_value_length(r.get()));
}

} // namespace

X11WindowCapture::X11WindowCapture(XcbConnection &connection, const WindowList &windows, Clock &clock,
                                   const X11Displays &displays)
    : m_connection(connection), m_windows(windows), m_clock(clock), m_displays(displays),
      m_frames(connection.c(), connection.root(), connection.displayName())
{
    xcb_connection_t *c = m_connection.c();
    if (const auto *ext = xcb_get_extension_data(c, &xcb_composite_id); ext && ext->present) {
        Reply<xcb_composite_query_version_reply_t> v(
            xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        // NameWindowPixmap came with 0.2.
        m_hasComposite = v && (v->major_version > 0 || v->minor_version >= 2);
    }
    // At once, not at the first grab: a window redirected just before a grab
    // has no pixels until its program repaints it.
    redirectAll();
}

X11WindowCapture::~X11WindowCapture()
{
    keepFocusThroughGrab(false);
    // Put back whatever a grab left off the screen.
    for (auto it = m_hidden.begin(); it != m_hidden.end(); ++it) {
        if (it->by == HiddenBy::redirect)
            xcb_composite_unredirect_window(m_connection.c(), it->frame, XCB_COMPOSITE_REDIRECT_MANUAL);
        else
            xcb_map_window(m_connection.c(), it.key());
    }
    // A window mapped unseen goes back unmapped, as Qt holds it.
    for (auto it = m_mappedUnseen.cbegin(); it != m_mappedUnseen.cend(); ++it)
        xcb_unmap_window(m_connection.c(), it.key());
    // The automatic redirection ends with our connection.
    xcb_flush(m_connection.c());
}

void X11WindowCapture::redirectAll()
{
    if (!m_hasComposite || m_redirected)
        return;
    xcb_connection_t *c = m_connection.c();
    xcb_generic_error_t *error = xcb_request_check(
        c, xcb_composite_redirect_subwindows_checked(c, m_connection.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    std::free(error); // automatic redirection is never refused; nothing to undo
    m_redirected = true;
}

void X11WindowCapture::keepNoCopyOf(std::uint32_t number)
{
    xcb_connection_t *c = m_connection.c();
    // The window was made on Qt's connection; a round trip there makes sure
    // the server has it (and has redirected it) before our requests name it.
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t *qt = x11 ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
    // A compositing manager that honours it leaves the window out of its
    // drawing and lets it reach the screen as it is (EWMH's "1": bypass):
    // sound for an opaque window over a whole display, which hides whatever
    // the compositor would draw beneath it. Without that, mapping it has the
    // compositor copy and draw a display-sized picture first.
    const std::uint32_t bypass = 1;
    std::free(xcb_request_check(c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, number,
                                                                m_connection.atom("_NET_WM_BYPASS_COMPOSITOR"),
                                                                XCB_ATOM_CARDINAL, 32, 1, &bypass)));
    if (!m_redirected)
        return;
    // Only the redirection that our connection made is undone; an error means
    // there was none (a window of another display, or not a window at all).
    std::free(xcb_request_check(
        c, xcb_composite_unredirect_window_checked(c, number, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    // Under a window manager, the frame it is put in at each showing.
    m_frames.follow(number);
}

void X11WindowCapture::sync() const
{
    xcb_connection_t *c = m_connection.c();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

xcb_window_t X11WindowCapture::frameOf(xcb_window_t client) const
{
    xcb_connection_t *c = m_connection.c();
    xcb_window_t w = client;
    for (int depth = 0; depth < 16; ++depth) {
        Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!t)
            return XCB_WINDOW_NONE;
        if (t->parent == t->root || t->parent == XCB_WINDOW_NONE)
            return w;
        w = t->parent;
    }
    return w;
}

WindowShotResult X11WindowCapture::readFromScreen(const QRect &rootPixels) const
{
    const xcb_screen_t *screen = m_connection.screen();
    const QRect inside = rootPixels.intersected(QRect(QPoint(0, 0), m_connection.rootSize()));
    if (inside.isEmpty())
        return Failure(failed(QStringLiteral("window is off the screen")));
    if (!isRgb32(xcb_get_setup(m_connection.c()), screen->root_depth))
        return Failure(failed(QStringLiteral("unsupported screen depth %1").arg(screen->root_depth)));
    auto image = getImage(m_connection.c(), m_connection.root(), inside, 24);
    if (!image)
        return Failure(image.error());
    return WindowShot{std::move(image).value(), m_displays.space().scaleOf(QRectF(rootPixels))};
}

WindowShotResult X11WindowCapture::readWindow(xcb_window_t frame) const
{
    xcb_connection_t *c = m_connection.c();
    Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr));
    if (!geo)
        return Failure(failed(QStringLiteral("no window %1").arg(frame)));
    const int border = geo->border_width;
    const QSize size(geo->width + 2 * border, geo->height + 2 * border);
    Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, frame, m_connection.root(), 0, 0), nullptr));
    if (!at)
        return Failure(failed(QStringLiteral("no window %1").arg(frame)));
    const QRect onRoot(at->dst_x - border, at->dst_y - border, size.width(), size.height());

    if (m_redirected && isRgb32(xcb_get_setup(c), geo->depth)) {
        // The window's own pixmap, border included: whole even where covered.
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_generic_error_t *error =
            xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, frame, pixmap));
        if (!error) {
            auto image = getImage(c, pixmap, QRect(QPoint(0, 0), size), geo->depth);
            xcb_free_pixmap(c, pixmap);
            if (image)
                return WindowShot{std::move(image).value(), m_displays.space().scaleOf(QRectF(onRoot))};
        }
        std::free(error);
    }
    // Cut from the screen as it shows.
    return readFromScreen(onRoot);
}

QCoro::Task<WindowShotResult> X11WindowCapture::grabWindow(std::uint32_t number, bool includeShadow)
{
    Q_UNUSED(includeShadow); // no shadows without a compositor; one drawn by it is not in the window
    const xcb_window_t frame = frameOf(number);
    if (frame == XCB_WINDOW_NONE)
        co_return Failure(failed(QStringLiteral("no window %1").arg(number)));
    WindowShotResult shot = readWindow(frame);
    if (shot) {
        shot->image.setDevicePixelRatio(shot->scale);
        shot->image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    }
    co_return shot;
}

QCoro::Task<QList<std::uint32_t>> X11WindowCapture::hideOwnWindows(const QSet<std::uint32_t> &kept)
{
    xcb_connection_t *c = m_connection.c();
    QList<std::uint32_t> taken;
    bool unmapped = false;
    for (const PlatformWindow &w : m_windows.windows()) {
        if (!w.isOwn || kept.contains(w.number))
            continue;
        taken.append(w.number);
        Hidden &h = m_hidden[w.number];
        if (h.count++ > 0)
            continue;
        h.frame = frameOf(w.number);
        h.by = HiddenBy::unmap;
        if (m_hasComposite && h.frame != XCB_WINDOW_NONE) {
            xcb_generic_error_t *error = xcb_request_check(
                c, xcb_composite_redirect_window_checked(c, h.frame, XCB_COMPOSITE_REDIRECT_MANUAL));
            if (!error)
                h.by = HiddenBy::redirect;
            std::free(error);
        }
        if (h.by == HiddenBy::unmap) {
            xcb_unmap_window(c, w.number);
            unmapped = true;
        }
    }
    // Twice: the server draws what the windows uncovered when it next waits
    // for requests, which the first round trip lets it do.
    sync();
    sync();
    if (unmapped) {
        // A compositing manager repaints on its own schedule: about a frame.
        const bool waited = co_await m_clock.sleep(50ms);
        Q_UNUSED(waited);
    }
    co_return taken;
}

void X11WindowCapture::showOwnWindows(const QList<std::uint32_t> &numbers)
{
    xcb_connection_t *c = m_connection.c();
    for (std::uint32_t n : numbers) {
        const auto it = m_hidden.find(n);
        if (it == m_hidden.end() || --it->count > 0)
            continue;
        if (it->by == HiddenBy::redirect) {
            xcb_composite_unredirect_window(c, it->frame, XCB_COMPOSITE_REDIRECT_MANUAL);
        } else {
            // Withdrawn meanwhile: window managers drop the desktop and the
            // states of a withdrawn window, and read them again at the map.
            if (m_everyDesktop.contains(n))
                setOnEveryDesktop(n);
            if (m_offTaskbar.contains(n))
                keepOffTaskbar(n);
            // Put back, not shown anew: no window manager gives it the
            // keyboard at this map (the overlay that follows the grab holds
            // it, and the window had it at most before).
            noFocusAtMap(n);
            xcb_map_window(c, n);
        }
        m_hidden.erase(it);
    }
    xcb_flush(c);
}

void X11WindowCapture::noFocusAtMap(std::uint32_t number)
{
    // EWMH: a user time of 0 asks the window manager not to focus the
    // window when it maps it; Qt may keep the time on a window of its own.
    xcb_connection_t *c = m_connection.c();
    const xcb_atom_t userTime = m_connection.atom("_NET_WM_USER_TIME");
    xcb_window_t holder = number;
    auto reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, number, m_connection.atom("_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    if (reply) {
        if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            holder = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        std::free(reply);
    }
    constexpr std::uint32_t never = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, holder, userTime, XCB_ATOM_CARDINAL, 32, 1, &never);
}

namespace {

// Qt made the window on its own connection: a round trip there makes sure
// the server has it before our connection names it.
void syncWithQt()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t *qt = x11 ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
}

// The input kind of the SHAPE extension, which XFixes takes as it stands.
constexpr std::uint8_t kShapeInput = 2;

} // namespace

bool X11WindowCapture::compositorRunning()
{
    // A compositing manager owns the _NET_WM_CM_S<screen> selection (EWMH).
    xcb_connection_t *c = m_connection.c();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_connection.screenNumber());
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, m_connection.atom(name.constData())), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool X11WindowCapture::mapUnseen(std::uint32_t number, const std::function<void()> &place)
{
    // Under a compositing manager it would take the window and draw it
    // (nowhere to be seen, but at its own cost).
    if (!m_hasComposite || m_mappedUnseen.contains(number) || compositorRunning())
        return false;
    syncWithQt();
    xcb_connection_t *c = m_connection.c();
    // Left to itself first: a window manager would get a move as a request
    // and make it when it gets round to it, maybe after the map.
    const std::uint32_t overrideRedirect = 1;
    if (xcb_generic_error_t *error = xcb_request_check(
            c, xcb_change_window_attributes_checked(c, number, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect))) {
        std::free(error);
        return false;
    }
    if (place) {
        place();
        syncWithQt();
    }
    Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, xcb_get_geometry(c, number), nullptr));
    if (!geo) {
        const std::uint32_t managed = 0;
        xcb_change_window_attributes(c, number, XCB_CW_OVERRIDE_REDIRECT, &managed);
        sync();
        return false;
    }
    // Redirected, the server keeps its pixels off screen, where every drawing
    // lands whole even where the window lies outside the screen; it then
    // draws them where the window lies, which is beside the screen, so that
    // the screen shows nothing of it. Automatically, never by hand: the
    // server allows one redirection by hand per window, which is a
    // compositing manager's, and refuses one starting meanwhile (it quits).
    // An automatic one lives beside it.
    if (xcb_generic_error_t *error =
            xcb_request_check(c, xcb_composite_redirect_window_checked(c, number, XCB_COMPOSITE_REDIRECT_AUTOMATIC))) {
        std::free(error);
        const std::uint32_t managed = 0;
        xcb_change_window_attributes(c, number, XCB_CW_OVERRIDE_REDIRECT, &managed);
        sync();
        return false;
    }
    const std::int32_t beside[] = {-(std::int32_t(geo->width) + 2 * geo->border_width), geo->y};
    xcb_configure_window(c, number, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, beside);
    if (m_connection.hasXfixes()) {
        const xcb_xfixes_region_t none = xcb_generate_id(c);
        xcb_xfixes_create_region(c, none, 0, nullptr);
        xcb_xfixes_set_window_shape_region(c, number, kShapeInput, 0, 0, none);
        xcb_xfixes_destroy_region(c, none);
    }
    xcb_map_window(c, number);
    sync();
    m_mappedUnseen.insert(number, QPoint(geo->x, geo->y));
    return true;
}

void X11WindowCapture::unmapUnseen(std::uint32_t number)
{
    const auto it = m_mappedUnseen.constFind(number);
    if (it == m_mappedUnseen.cend())
        return;
    const QPoint place = *it;
    m_mappedUnseen.erase(it);
    // What Qt drew into it first: its requests before ours.
    syncWithQt();
    xcb_connection_t *c = m_connection.c();
    xcb_unmap_window(c, number);
    // Back where Qt put it, while still left to itself (see mapUnseen); Qt
    // reads the place from the server at each move it hears of, so it ends
    // with this one.
    const std::int32_t place32[] = {place.x(), place.y()};
    xcb_configure_window(c, number, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place32);
    const std::uint32_t managed = 0;
    xcb_change_window_attributes(c, number, XCB_CW_OVERRIDE_REDIRECT, &managed);
    xcb_composite_unredirect_window(c, number, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    if (m_connection.hasXfixes())
        xcb_xfixes_set_window_shape_region(c, number, kShapeInput, 0, 0, XCB_NONE);
    sync();
}

void X11WindowCapture::setInputRegion(std::uint32_t number, const std::optional<QRect> &region)
{
    if (!m_connection.hasXfixes())
        return;
    syncWithQt();
    xcb_connection_t *c = m_connection.c();
    if (!region) {
        xcb_xfixes_set_window_shape_region(c, number, kShapeInput, 0, 0, XCB_NONE);
    } else {
        const xcb_rectangle_t r{std::int16_t(region->x()), std::int16_t(region->y()),
                                std::uint16_t(std::max(0, region->width())),
                                std::uint16_t(std::max(0, region->height()))};
        const xcb_xfixes_region_t id = xcb_generate_id(c);
        xcb_xfixes_create_region(c, id, 1, &r);
        xcb_xfixes_set_window_shape_region(c, number, kShapeInput, 0, 0, id);
        xcb_xfixes_destroy_region(c, id);
    }
    xcb_flush(c);
}

void X11WindowCapture::focusRoot()
{
    syncWithQt();
    xcb_connection_t *c = m_connection.c();
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    xcb_flush(c);
}

namespace {

// Focus changes made while the keyboard is grabbed move no key: the grab
// window gets every one until the grab ends, and the server then tells
// where the focus is (mode Ungrab). Qt takes them for the keyboard moving
// and hands the keys it reads to the window it last heard was focused: a
// window manager focusing a window of ours that maps while the overlay
// holds its grab would get the overlay's keys.
class GrabFocusFilter final : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const std::uint8_t kind = event->response_type & 0x7f;
        if (kind != XCB_FOCUS_IN && kind != XCB_FOCUS_OUT)
            return false;
        return static_cast<const xcb_focus_in_event_t *>(message)->mode == XCB_NOTIFY_MODE_WHILE_GRABBED;
    }
};

} // namespace

void X11WindowCapture::keepFocusThroughGrab(bool on)
{
    auto *app = QCoreApplication::instance();
    if (on && !m_grabFocus && app) {
        m_grabFocus = std::make_unique<GrabFocusFilter>();
        app->installNativeEventFilter(m_grabFocus.get());
    } else if (!on && m_grabFocus) {
        if (app)
            app->removeNativeEventFilter(m_grabFocus.get());
        m_grabFocus.reset();
    }
}

bool X11WindowCapture::hasKeyboard(std::uint32_t number)
{
    syncWithQt();
    xcb_connection_t *c = m_connection.c();
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return focus && focus->focus == number;
}

void X11WindowCapture::changeStates(std::uint32_t number, const QList<xcb_atom_t> &add,
                                    const QList<xcb_atom_t> &remove)
{
    // After Qt's own requests: its show merges its states into the property
    // and maps the window.
    syncWithQt();
    xcb_connection_t *c = m_connection.c();
    const xcb_atom_t state = m_connection.atom("_NET_WM_STATE");
    // The property, for a window manager that has not taken the window yet
    // (Qt keeps what it finds there when it writes its own states) ...
    QList<xcb_atom_t> atoms;
    if (auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, number, state, XCB_ATOM_ATOM, 0, 64), nullptr)) {
        const auto *v = static_cast<const xcb_atom_t *>(xcb_get_property_value(r));
        for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
            if (!remove.contains(v[i]) && !add.contains(v[i]))
                atoms.append(v[i]);
        std::free(r);
    }
    atoms.append(add);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, number, state, XCB_ATOM_ATOM, 32, std::uint32_t(atoms.size()),
                        atoms.constData());
    // ... and the requests, for one that has (two states a request).
    const auto ask = [&](const QList<xcb_atom_t> &which, std::uint32_t action) {
        for (qsizetype i = 0; i < which.size(); i += 2) {
            // action: 0 remove, 1 add; source 1: from an application.
            m_connection.askWindowManager(number, state,
                                          {action, which[i], i + 1 < which.size() ? which[i + 1] : 0, 1, 0});
        }
    };
    ask(add, 1);
    ask(remove, 0);
    xcb_flush(c);
}

void X11WindowCapture::setOnEveryDesktop(std::uint32_t number)
{
    m_everyDesktop.insert(number);
    syncWithQt();
    xcb_connection_t *c = m_connection.c();
    constexpr std::uint32_t everyDesktop = 0xFFFFFFFF;
    const xcb_atom_t desktop = m_connection.atom("_NET_WM_DESKTOP");
    // The window manager reads the property when the window is mapped ...
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, number, desktop, XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    // ... and takes a request to the root once it manages the window.
    m_connection.askWindowManager(number, desktop, {everyDesktop, 1 /* from an application */, 0, 0, 0});
    // Some window managers take the desktop property at map time for a
    // desktop number (the last one); the sticky state is read as meant.
    changeStates(number, {m_connection.atom("_NET_WM_STATE_STICKY")}, {});
}

void X11WindowCapture::keepOffTaskbar(std::uint32_t number)
{
    m_offTaskbar.insert(number);
    changeStates(number, {m_connection.atom("_NET_WM_STATE_SKIP_TASKBAR"), m_connection.atom("_NET_WM_STATE_SKIP_PAGER")},
                 {});
}

void X11WindowCapture::setKeepAbove(std::uint32_t number, bool above)
{
    const xcb_atom_t aboveAtom = m_connection.atom("_NET_WM_STATE_ABOVE");
    if (above)
        changeStates(number, {aboveAtom}, {});
    else
        changeStates(number, {}, {aboveAtom});
}

std::uint32_t X11WindowCapture::serverTime() const
{
    // A property change on a window of a short-lived connection of its own:
    // the notification carries the server's time, and no event of the
    // backend's own connection is read on the way.
    xcb_connection_t *c = xcb_connect(m_connection.displayName().isEmpty() ? nullptr
                                                                         : m_connection.displayName().constData(),
                                      nullptr);
    std::uint32_t time = XCB_CURRENT_TIME;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t w = xcb_generate_id(c);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, 0, w, m_connection.root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(c, XCB_PROP_MODE_APPEND, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(c);
        while (xcb_generic_event_t *e = xcb_wait_for_event(c)) {
            const bool found = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (found)
                time = reinterpret_cast<xcb_property_notify_event_t *>(e)->time;
            std::free(e);
            if (found)
                break;
        }
        xcb_destroy_window(c, w);
    }
    xcb_disconnect(c);
    return time;
}

namespace {

// Mapped, and every window above it too: only then can it have the keyboard.
bool viewable(xcb_connection_t *c, std::uint32_t number)
{
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, number), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace

bool X11WindowCapture::activate(std::uint32_t number)
{
    syncWithQt();
    xcb_connection_t *c = m_connection.c();
    if (!viewable(c, number))
        return false;
    const std::uint32_t time = serverTime();
    if (windowProperty(m_connection, m_connection.root(), "_NET_SUPPORTING_WM_CHECK") == XCB_NONE) {
        // Nobody would answer the request: the focus directly.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, number, time);
        xcb_flush(c);
        return true;
    }
    // Source 1: from an application, for the user's own action.
    m_connection.askWindowManager(number, m_connection.atom("_NET_ACTIVE_WINDOW"),
                                  {1, time, windowProperty(m_connection, m_connection.root(), "_NET_ACTIVE_WINDOW"), 0, 0});
    // And the focus itself, as a window that takes input may: xfwm4 leaves
    // the request unanswered while another window of ours (the held tray)
    // has the keyboard, and follows a focus set by the window.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, number, time);
    xcb_flush(c);
    return true;
}

bool X11WindowCapture::takeFocus(std::uint32_t number, std::uint32_t inputTime)
{
    // After Qt's own requests: the window's new input hint reaches the
    // window manager before the focus does.
    syncWithQt();
    xcb_connection_t *c = m_connection.c();
    if (!viewable(c, number))
        return false;
    // Stamped with the input's time, the server refuses the focus where it
    // moved after that input (a click elsewhere while we were busy).
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, number, inputTime != 0 ? inputTime : serverTime());
    xcb_flush(c);
    if (inputTime != 0 && focusMovedByWindowManager(number)) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, number, serverTime());
        xcb_flush(c);
    }
    return true;
}

bool X11WindowCapture::focusMovedByWindowManager(std::uint32_t number)
{
    xcb_connection_t *c = m_connection.c();
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus || focus->focus == number)
        return false;
    // Nowhere: nobody took it after the input.
    if (focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == m_connection.root())
        return true;
    // A window of the window manager's own connection (its frames, the
    // window icewm parks the focus on): it moved the focus stamped with the
    // server's time as it handled that very click, not for a click on
    // another program's window.
    const xcb_window_t check = windowProperty(m_connection, m_connection.root(), "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_NONE)
        return false;
    const std::uint32_t clientBits = ~xcb_get_setup(c)->resource_id_mask;
    return (focus->focus & clientBits) == (check & clientBits);
}

bool X11WindowCapture::raiseFrame(std::uint32_t number)
{
    syncWithQt();
    xcb_connection_t *c = m_connection.c();
    // i3 stacks its floating windows in the order it last focused them, and
    // answers no application's raise. Asked to focus the window (as a pager
    // asks), it would count it focused while the keys stay elsewhere, and
    // its close would then close this window. Its frames bypass it
    // (override-redirect), so the frame is raised directly: i3 keeps its
    // focus, and restacks only as its own order next changes. Other window
    // managers follow the window's own raise, and nothing is asked.
    if (windowManagerName(m_connection) != "i3")
        return false;
    if (!viewable(c, number))
        return false;
    const xcb_window_t frame = frameOf(number);
    if (frame == XCB_WINDOW_NONE || frame == number)
        return false;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, frame), nullptr));
    if (!attributes || !attributes->override_redirect)
        return false;
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, frame, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
    return true;
}

} // namespace x11
