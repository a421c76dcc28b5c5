#include "platform/x11/framefollower.h"

#include "platform/x11/xcbconnection.h"

#include <xcb/composite.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace x11 {

FrameFollower::FrameFollower(xcb_connection_t *redirecting, xcb_window_t root, QByteArray displayName)
    : m_redirecting(redirecting), m_root(root), m_displayName(std::move(displayName))
{
}

FrameFollower::~FrameFollower()
{
    if (m_thread.joinable()) {
        m_quit = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    if (m_own)
        xcb_disconnect(m_own);
    if (m_wake >= 0)
        ::close(m_wake);
}

void FrameFollower::follow(xcb_window_t window)
{
    if (!m_thread.joinable()) {
        // Tried again at the next window; what this try opened is closed.
        xcb_connection_t *own = xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), nullptr);
        const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (xcb_connection_has_error(own) || wake < 0) {
            xcb_disconnect(own);
            if (wake >= 0)
                ::close(wake);
            return; // followed by no one: the frames stay redirected
        }
        m_own = own;
        m_wake = wake;
        m_thread = std::thread([this] { run(); });
    }
    {
        const std::lock_guard lock(m_mutex);
        if (!m_pending.contains(window))
            m_pending.append(window);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

void FrameFollower::run()
{
    xcb_connection_t *c = m_own;
    while (!m_quit && !xcb_connection_has_error(c)) {
        QList<xcb_window_t> added;
        {
            const std::lock_guard lock(m_mutex);
            added.swap(m_pending);
        }
        for (const xcb_window_t window : added) {
            if (m_frames.contains(window))
                continue;
            // Its reparenting and its end from now on; then where it is now,
            // in case a window manager framed it before.
            const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
            if (!tree)
                continue; // gone already
            m_frames.insert(window, XCB_WINDOW_NONE);
            if (tree->parent != m_root)
                place(window, tree->parent);
        }
        // Every event read so far, replies above included, before sleeping.
        while (xcb_generic_event_t *raw = xcb_poll_for_event(c)) {
            const Reply<xcb_generic_event_t> event(raw);
            handle(*event);
        }
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(m_wake, &count, sizeof count);
        }
    }
}

void FrameFollower::handle(const xcb_generic_event_t &event)
{
    switch (event.response_type & 0x7f) {
    case XCB_REPARENT_NOTIFY: {
        const auto &e = reinterpret_cast<const xcb_reparent_notify_event_t &>(event);
        if (e.window == e.event && m_frames.contains(e.window))
            place(e.window, e.parent);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto &e = reinterpret_cast<const xcb_destroy_notify_event_t &>(event);
        if (e.window == e.event && m_frames.contains(e.window)) {
            leave(e.window);
            m_frames.remove(e.window);
        }
        break;
    }
    default:
        break;
    }
}

void FrameFollower::place(xcb_window_t window, xcb_window_t parent)
{
    if (parent == m_root) {
        leave(window);
        // The server redirects a window that comes to the root again.
        setRedirected(window, false);
        xcb_flush(m_redirecting);
        return;
    }
    // The parent first, before finding out whether it is the top-level
    // (mostly it is): this answer waits for the window manager to let the
    // server go, and the request then comes before its map. Undoing a
    // redirection that is not there does nothing.
    setRedirected(parent, false);
    xcb_flush(m_redirecting);
    const xcb_window_t frame = topLevelOf(parent);
    const xcb_window_t before = m_frames.value(window);
    if (before != XCB_WINDOW_NONE && before != frame)
        leave(window);
    if (frame != XCB_WINDOW_NONE && frame != parent)
        setRedirected(frame, false);
    m_frames.insert(window, frame);
    xcb_flush(m_redirecting);
}

void FrameFollower::leave(xcb_window_t window)
{
    const xcb_window_t frame = m_frames.value(window);
    if (frame == XCB_WINDOW_NONE)
        return;
    // Mostly unmapped by now (a window manager hides a frame before it lets
    // its window go): no copy is made until it maps again. An error means
    // the frame is gone already.
    setRedirected(frame, true);
    m_frames.insert(window, XCB_WINDOW_NONE);
    xcb_flush(m_redirecting);
}

xcb_window_t FrameFollower::topLevelOf(xcb_window_t window) const
{
    xcb_connection_t *c = m_own;
    xcb_window_t w = window;
    for (int depth = 0; depth < 16; ++depth) {
        Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!t)
            return XCB_WINDOW_NONE;
        if (t->parent == m_root || t->parent == XCB_WINDOW_NONE)
            return w;
        w = t->parent;
    }
    return w;
}

void FrameFollower::setRedirected(xcb_window_t window, bool redirected) const
{
    // Checked and their answers dropped: an error (a window gone, or not
    // redirected) reaches no one's event queue.
    const xcb_void_cookie_t cookie =
        redirected ? xcb_composite_redirect_window_checked(m_redirecting, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC)
                   : xcb_composite_unredirect_window_checked(m_redirecting, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_discard_reply(m_redirecting, cookie.sequence);
}

} // namespace x11
