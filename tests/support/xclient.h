#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <optional>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <poll.h>
#include <unistd.h>

namespace testsupport {

// A plain X client of our own on the session's display, with one window of
// one colour, made without Qt so that it looks like any other program's.
class TestClient
{
public:
    explicit TestClient(const QByteArray &display)
    {
        m_c = xcb_connect(display.constData(), nullptr);
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    }
    ~TestClient() { xcb_disconnect(m_c); }

    [[nodiscard]] bool ok() const { return !xcb_connection_has_error(m_c); }

    // Maps a window whose client area sits exactly at `rect` (root
    // coordinates) once the window manager has framed it.
    xcb_window_t showWindow(const QRect &rect, std::uint32_t rgb, const QByteArray &instance,
                            const QByteArray &appClass, bool markAsOurs = false,
                            bool managed = true)
    {
        const xcb_window_t w = createWindow(rect, rgb);
        const QByteArray wmClass = instance + '\0' + appClass + '\0';
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            std::uint32_t(wmClass.size()), wmClass.constData());
        const QByteArray title = appClass + " window";
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(title.size()), title.constData());
        if (markAsOurs) {
            const std::uint32_t pid = std::uint32_t(getpid());
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"),
                                XCB_ATOM_CARDINAL, 32, 1, &pid);
        }
        mapAndPlace(w, rect, managed);
        return w;
    }

    // A window that names no class and no process, titled `title` (none
    // when empty), as some bare X programs make them.
    xcb_window_t showBareWindow(const QRect &rect, std::uint32_t rgb, const QByteArray &title)
    {
        const xcb_window_t w = createWindow(rect, rgb);
        if (!title.isEmpty())
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                std::uint32_t(title.size()), title.constData());
        mapAndPlace(w, rect, true);
        return w;
    }

    // With no window manager to frame it.
    xcb_window_t showWindowUnmanaged(const QRect &rect, std::uint32_t rgb)
    {
        return showWindow(rect, rgb, "plain", "Plain", false, false);
    }

    // Sets a property of `w` as its program would: a text (STRING) or one
    // CARDINAL.
    void setText(xcb_window_t w, const char *property, const QByteArray &text)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom(property), XCB_ATOM_STRING, 8,
                            std::uint32_t(text.size()), text.constData());
        sync();
    }
    void setCardinal(xcb_window_t w, const char *property, std::uint32_t value)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom(property), XCB_ATOM_CARDINAL, 32, 1, &value);
        sync();
    }

    // The window the server sends keys to.
    xcb_window_t inputFocus()
    {
        auto *r = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        const xcb_window_t focus = r ? r->focus : xcb_window_t(XCB_NONE);
        std::free(r);
        return focus;
    }

    // Writes 32-bit numbers into a property of any window, as any client
    // may (another program's too).
    void setCardinals(xcb_window_t w, const char *property, const QList<std::uint32_t> &values)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom(property), XCB_ATOM_CARDINAL, 32,
                            std::uint32_t(values.size()), values.constData());
        xcb_flush(m_c);
    }

    void setColor(xcb_window_t w, std::uint32_t rgb)
    {
        xcb_change_window_attributes(m_c, w, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(m_c, 0, w, 0, 0, 0, 0);
        sync();
    }

    // The client area's position in root coordinates.
    QPoint position(xcb_window_t w)
    {
        auto *r = xcb_translate_coordinates_reply(
            m_c, xcb_translate_coordinates(m_c, w, m_screen->root, 0, 0), nullptr);
        const QPoint p = r ? QPoint(r->dst_x, r->dst_y) : QPoint(-1, -1);
        std::free(r);
        return p;
    }

    // The client area in root coordinates.
    QRect area(xcb_window_t w)
    {
        auto *r = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        const QRect a = r ? QRect(position(w), QSize(r->width, r->height)) : QRect();
        std::free(r);
        return a;
    }

    // _NET_FRAME_EXTENTS: left, right, top, bottom.
    QList<std::uint32_t> frameExtents(xcb_window_t w)
    {
        auto *r = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
            nullptr);
        QList<std::uint32_t> out;
        if (r && xcb_get_property_value_length(r) == 16) {
            const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(r));
            out = {v[0], v[1], v[2], v[3]};
        }
        std::free(r);
        return out;
    }

    void sync()
    {
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

    // Moves the client area to `at` (root coordinates).
    void moveTo(xcb_window_t w, QPoint at)
    {
        const std::uint32_t xy[] = {std::uint32_t(at.x()), std::uint32_t(at.y())};
        xcb_configure_window(m_c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
        sync();
    }

    void destroyWindow(xcb_window_t w)
    {
        xcb_destroy_window(m_c, w);
        sync();
    }

private:
    xcb_window_t createWindow(const QRect &rect, std::uint32_t rgb)
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        const std::uint32_t values[] = {rgb, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_screen->root, std::int16_t(rect.x()),
                          std::int16_t(rect.y()), std::uint16_t(rect.width()),
                          std::uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        // WM_NORMAL_HINTS: a position the user asked for, with static gravity
        // so that it is the client area's position and not the frame's.
        std::uint32_t hints[18] = {};
        hints[0] = 1 /* USPosition */ | 2 /* USSize */ | 512 /* PWinGravity */;
        hints[1] = std::uint32_t(rect.x());
        hints[2] = std::uint32_t(rect.y());
        hints[3] = std::uint32_t(rect.width());
        hints[4] = std::uint32_t(rect.height());
        hints[17] = 10; // StaticGravity
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        return w;
    }

    void mapAndPlace(xcb_window_t w, const QRect &rect, bool managed)
    {
        xcb_map_window(m_c, w);
        xcb_flush(m_c);
        waitUntilPlaced(w, rect, managed);
    }

    xcb_atom_t atom(const char *name)
    {
        auto *r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, std::uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    // Framed, viewable, with its extents known and its client area in place.
    void waitUntilPlaced(xcb_window_t w, const QRect &rect, bool managed)
    {
        // Up to 20 s: a window manager on a busy machine may frame it late.
        for (int i = 0; i < 4000; ++i) {
            sync();
            auto *a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            // A tiling manager puts the window in its own place and keeps it
            // there whatever the window asks; i3 names no frame extents.
            if (viewable && managed && windowManagerTiles())
                return;
            if (viewable && (!managed || frameExtents(w).size() == 4)) {
                const QPoint at = position(w);
                if (at == rect.topLeft())
                    return;
                // Move the client area where it belongs if the window
                // manager put it elsewhere.
                const std::uint32_t xy[] = {std::uint32_t(rect.x()), std::uint32_t(rect.y())};
                xcb_configure_window(m_c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
                xcb_flush(m_c);
            }
            QThread::usleep(5000);
        }
    }

    // Whether the window manager is i3, which tiles every window it manages.
    bool windowManagerTiles()
    {
        if (!m_tiling) {
            auto *c = xcb_get_property_reply(
                m_c,
                xcb_get_property(m_c, 0, m_screen->root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
                nullptr);
            xcb_window_t check = XCB_WINDOW_NONE;
            if (c && xcb_get_property_value_length(c) == 4)
                check = *static_cast<const xcb_window_t *>(xcb_get_property_value(c));
            std::free(c);
            if (check == XCB_WINDOW_NONE)
                return false; // not known yet: asked again next time
            auto *r = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, check, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 64), nullptr);
            const QByteArray name = r ? QByteArray(static_cast<const char *>(xcb_get_property_value(r)),
                                                   xcb_get_property_value_length(r))
                                      : QByteArray();
            std::free(r);
            m_tiling = name == "i3";
        }
        return *m_tiling;
    }

    xcb_connection_t *m_c = nullptr;
    xcb_screen_t *m_screen = nullptr;
    std::optional<bool> m_tiling;
};

// A window of another program, titled `title`, mapped at once on a
// connection of its own; nothing waits for the window manager.
class OtherWindow
{
public:
    OtherWindow(const QByteArray &display, const QByteArray &title)
    {
        m_c = xcb_connect(display.constData(), nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const std::uint32_t values[] = {0x336699};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 100, 100, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(title.size()), title.constData());
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
    }
    ~OtherWindow() { xcb_disconnect(m_c); }
    OtherWindow(const OtherWindow &) = delete;
    OtherWindow &operator=(const OtherWindow &) = delete;

    [[nodiscard]] xcb_window_t window() const { return m_window; }
    // Its number as xdotool writes it.
    [[nodiscard]] QByteArray id() const { return QByteArray::number(m_window); }

private:
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = 0;
};

// A dock of another program along the screen's bottom edge, as a panel or a
// bar is: a window of type _NET_WM_WINDOW_TYPE_DOCK that keeps its height
// (_NET_WM_STRUT_PARTIAL) the whole width of the screen; it may grow or
// shrink later, as a panel does, with no other window mapping.
class DockClient
{
public:
    DockClient(const QByteArray &display, int height)
    {
        m_c = xcb_connect(display.constData(), nullptr);
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const std::uint32_t values[] = {0x884422};
        const int w = m_screen->width_in_pixels;
        const int h = m_screen->height_in_pixels;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, m_screen->root, 0, std::int16_t(h - height),
                          std::uint16_t(w), std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          m_screen->root_visual, XCB_CW_BACK_PIXEL, values);
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                            &dock);
        writeStrut(height);
        xcb_map_window(m_c, m_window);
        sync();
    }
    ~DockClient() { xcb_disconnect(m_c); }
    DockClient(const DockClient &) = delete;
    DockClient &operator=(const DockClient &) = delete;

    [[nodiscard]] bool ok() const { return !xcb_connection_has_error(m_c); }
    [[nodiscard]] xcb_window_t window() const { return m_window; }

    // Keeps `height` from now on: the strut first, then the window's size.
    void setHeight(int height)
    {
        writeStrut(height);
        const std::uint32_t geometry[] = {0, std::uint32_t(m_screen->height_in_pixels - height),
                                          m_screen->width_in_pixels, std::uint32_t(height)};
        xcb_configure_window(m_c, m_window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                 | XCB_CONFIG_WINDOW_HEIGHT,
                             geometry);
        sync();
    }

    // Gone, as a panel that quits.
    void destroy()
    {
        xcb_destroy_window(m_c, m_window);
        sync();
    }

private:
    void writeStrut(int height)
    {
        // Left, right, top, bottom, then each edge's span: the bottom one
        // the whole width.
        const std::uint32_t strut[12] = {0, 0, 0, std::uint32_t(height), 0, 0, 0, 0, 0, 0, 0,
                                         std::uint32_t(m_screen->width_in_pixels - 1)};
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL,
                            32, 12, strut);
    }
    xcb_atom_t atom(const char *name)
    {
        auto *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t *m_c = nullptr;
    xcb_screen_t *m_screen = nullptr;
    xcb_window_t m_window = XCB_NONE;
};

// A window of another program, outside the window manager (so that it takes
// no focus), that counts the presses it receives.
class PressRecorder
{
public:
    PressRecorder(const QByteArray &display, QRect r)
    {
        m_c = xcb_connect(display.constData(), nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const std::uint32_t values[] = {0x996633, 1, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, std::int16_t(r.x()), std::int16_t(r.y()),
                          std::uint16_t(r.width()), std::uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                          values);
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
    }
    ~PressRecorder() { xcb_disconnect(m_c); }
    PressRecorder(const PressRecorder &) = delete;
    PressRecorder &operator=(const PressRecorder &) = delete;

    // Waits up to `ms` for a press.
    bool pressed(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_c)) {
                const bool press = (e->response_type & 0x7f) == XCB_BUTTON_PRESS;
                free(e);
                if (press)
                    return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

private:
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = 0;
};

// Whether another client holds a passive grab of a key on the root window,
// as the X server tells it: our own grab of the same key and modifiers is
// refused (BadAccess) while another client holds one. A grab that succeeds is
// let go at once, so ask only when the other client is not about to grab the
// same key (it would be refused in that moment).
class KeyGrabProbe
{
public:
    explicit KeyGrabProbe(const QByteArray &display)
    {
        m_c = xcb_connect(display.constData(), nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~KeyGrabProbe() { xcb_disconnect(m_c); }
    KeyGrabProbe(const KeyGrabProbe &) = delete;
    KeyGrabProbe &operator=(const KeyGrabProbe &) = delete;

    // `modifiers` are X's masks (XCB_MOD_MASK_CONTROL, ...).
    bool heldByAnother(xcb_keysym_t keysym, std::uint16_t modifiers)
    {
        const xcb_keycode_t code = keycodeOf(keysym);
        if (code == 0)
            return false;
        xcb_generic_error_t *error = xcb_request_check(
            m_c, xcb_grab_key_checked(m_c, 1, m_root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (!error) {
            xcb_ungrab_key(m_c, code, m_root, modifiers);
            xcb_flush(m_c);
            return false;
        }
        const bool taken = error->error_code == 10; // BadAccess
        std::free(error);
        return taken;
    }

private:
    xcb_keycode_t keycodeOf(xcb_keysym_t keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto *r = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, std::uint8_t(count)), nullptr);
        xcb_keycode_t found = 0;
        if (r) {
            const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(r);
            for (int i = 0; i < count && found == 0; ++i) {
                for (int j = 0; j < r->keysyms_per_keycode; ++j) {
                    if (syms[i * r->keysyms_per_keycode + j] == keysym) {
                        found = xcb_keycode_t(setup->min_keycode + i);
                        break;
                    }
                }
            }
        }
        std::free(r);
        return found;
    }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = XCB_NONE;
};

// Another program's X client that answers its events on a thread of its own
// while the test waits (a drop target, a clipboard owner): `handle` sees each
// event on that thread.
class ThreadedClient
{
public:
    explicit ThreadedClient(const QByteArray &display)
    {
        m_c = xcb_connect(display.constData(), nullptr);
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    }
    virtual ~ThreadedClient()
    {
        stop();
        xcb_disconnect(m_c);
    }
    ThreadedClient(const ThreadedClient &) = delete;
    ThreadedClient &operator=(const ThreadedClient &) = delete;

    [[nodiscard]] bool ok() const { return !xcb_connection_has_error(m_c); }

protected:
    // Starts answering events; call once everything is set up.
    void start()
    {
        xcb_flush(m_c);
        m_thread = std::thread([this] {
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            while (!m_stop) {
                while (xcb_generic_event_t *e = xcb_poll_for_event(m_c)) {
                    handle(e);
                    std::free(e);
                    xcb_flush(m_c);
                }
                if (xcb_connection_has_error(m_c))
                    return;
                poll(&fd, 1, 20);
            }
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    virtual void handle(const xcb_generic_event_t *event) = 0;

    xcb_atom_t atom(const char *name)
    {
        auto *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    // An override-redirect window at `r` with the events of `mask`, mapped.
    xcb_window_t plainWindow(const QRect &r, std::uint32_t rgb, std::uint32_t mask)
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        const std::uint32_t values[] = {rgb, 1, mask};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_screen->root, std::int16_t(r.x()), std::int16_t(r.y()),
                          std::uint16_t(r.width()), std::uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                          values);
        return w;
    }
    // A server timestamp of now, from a property change on `w` (whose
    // events must include PropertyChange), read before the thread starts.
    xcb_timestamp_t serverTime(xcb_window_t w)
    {
        const xcb_atom_t marker = atom("TOBRINEL_TEST_TIME");
        xcb_change_property(m_c, XCB_PROP_MODE_APPEND, w, marker, XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(m_c);
        while (xcb_generic_event_t *e = xcb_wait_for_event(m_c)) {
            const bool found = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                               && reinterpret_cast<xcb_property_notify_event_t *>(e)->atom == marker;
            const xcb_timestamp_t time = found ? reinterpret_cast<xcb_property_notify_event_t *>(e)->time : 0;
            std::free(e);
            if (found)
                return time;
        }
        return XCB_CURRENT_TIME;
    }
    // Waits up to `ms` for `done`, read under the lock.
    bool waitUntil(int ms, const std::function<bool()> &done)
    {
        QElapsedTimer timer;
        timer.start();
        do {
            {
                std::lock_guard lock(m_mutex);
                if (done())
                    return true;
            }
            QThread::msleep(20);
        } while (timer.elapsed() < ms);
        return false;
    }

    xcb_connection_t *m_c = nullptr;
    xcb_screen_t *m_screen = nullptr;
    std::mutex m_mutex;

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// Another program that owns the clipboard, claimed with a server timestamp
// of the moment as programs do, serving `text`; it notes when another client
// takes the clipboard from it.
class ClipboardOwner : public ThreadedClient
{
public:
    ClipboardOwner(const QByteArray &display, const QByteArray &text) : ThreadedClient(display), m_text(text)
    {
        m_window = plainWindow(QRect(-10, -10, 1, 1), 0, XCB_EVENT_MASK_PROPERTY_CHANGE);
        m_clipboard = atom("CLIPBOARD");
        m_targets = atom("TARGETS");
        m_utf8 = atom("UTF8_STRING");
        xcb_set_selection_owner(m_c, m_window, m_clipboard, serverTime(m_window));
        auto *r = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_clipboard), nullptr);
        m_owned = r && r->owner == m_window;
        std::free(r);
        start();
    }
    ~ClipboardOwner() override { stop(); }

    // It took the clipboard.
    [[nodiscard]] bool owns() const { return m_owned; }
    // Another client took the clipboard within `ms`.
    bool lost(int ms)
    {
        return waitUntil(ms, [&] { return m_lost; });
    }

protected:
    void handle(const xcb_generic_event_t *event) override
    {
        const int type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            std::lock_guard lock(m_mutex);
            m_lost = true;
        } else if (type == XCB_SELECTION_REQUEST) {
            const auto *q = reinterpret_cast<const xcb_selection_request_event_t *>(event);
            xcb_selection_notify_event_t n{};
            n.response_type = XCB_SELECTION_NOTIFY;
            n.time = q->time;
            n.requestor = q->requestor;
            n.selection = q->selection;
            n.target = q->target;
            n.property = q->property;
            if (q->target == m_targets) {
                const xcb_atom_t offered[] = {m_targets, m_utf8};
                xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, q->requestor, q->property, XCB_ATOM_ATOM, 32, 2, offered);
            } else if (q->target == m_utf8) {
                xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, q->requestor, q->property, m_utf8, 8,
                                    std::uint32_t(m_text.size()), m_text.constData());
            } else {
                n.property = XCB_NONE;
            }
            xcb_send_event(m_c, 0, q->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&n));
        }
    }

private:
    QByteArray m_text;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0, m_targets = 0, m_utf8 = 0;
    bool m_owned = false;
    bool m_lost = false;
};

} // namespace testsupport
