#pragma once

// Internal to the X11 backend: windows of ours kept out of Composite's
// redirection, followed into the frames that window managers put them in.

#include <QByteArray>
#include <QHash>
#include <QList>

#include <xcb/xcb.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace x11 {

// The automatic redirection of the root's children reaches a window only
// while it is a child of the root. A window manager reparents a window into a
// frame of its own, and the frame is then what the server redirects: at every
// map it makes and fills a copy as large as the window, and passes every
// drawing through it. The follower watches the windows given to it and, as
// soon as one is put into a frame, takes that frame out of the redirection;
// when the window leaves the frame (or goes) the frame is redirected again,
// so that grabs read whatever it holds then whole. A window put back on the
// root, which the server then redirects again, is taken out again.
//
// Its requests go on `redirecting`, the connection that redirected the root's
// children: only that client can undo its redirection (xcb is thread-safe).
// It listens on a connection of its own from a thread of its own, not from
// the event loop: the window manager maps the frame a few requests after it
// reparents the window, and the copy is made at that map unless the frame is
// out by then, while the GUI thread is busy with the showing.
class FrameFollower
{
public:
    FrameFollower(xcb_connection_t *redirecting, xcb_window_t root, QByteArray displayName);
    FrameFollower(const FrameFollower &) = delete;
    FrameFollower &operator=(const FrameFollower &) = delete;
    ~FrameFollower();

    // Follows `window` from now on (again: nothing more).
    void follow(xcb_window_t window);

private:
    void run();
    // On the thread: the window now has `parent`.
    void place(xcb_window_t window, xcb_window_t parent);
    void leave(xcb_window_t window);
    void handle(const xcb_generic_event_t &event);
    [[nodiscard]] xcb_window_t topLevelOf(xcb_window_t window) const;
    void setRedirected(xcb_window_t window, bool redirected) const;

    xcb_connection_t *m_redirecting;
    xcb_window_t m_root;
    QByteArray m_displayName;
    xcb_connection_t *m_own = nullptr; // the thread's
    int m_wake = -1;

    std::mutex m_mutex;
    QList<xcb_window_t> m_pending; // given, not yet watched
    std::atomic<bool> m_quit = false;

    // The thread's alone: each followed window and the frame taken out for it
    // (none while it is on the root).
    QHash<xcb_window_t, xcb_window_t> m_frames;
    std::thread m_thread; // started at the first window
};

} // namespace x11
