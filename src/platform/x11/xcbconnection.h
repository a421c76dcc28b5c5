#pragma once

// Internal to the X11 backend: the rest of the application never sees xcb.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSize>
#include <QString>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

class QSocketNotifier;

namespace x11 {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
// An xcb reply, freed when it goes.
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The connection alone. Shared with images that live in shared memory of the
// server, which may outlive the backend (and go on another thread).
class XcbHandle
{
public:
    explicit XcbHandle(xcb_connection_t *c) : m_c(c) {}
    XcbHandle(const XcbHandle &) = delete;
    XcbHandle &operator=(const XcbHandle &) = delete;
    ~XcbHandle() { xcb_disconnect(m_c); }
    [[nodiscard]] xcb_connection_t *get() const { return m_c; }

private:
    xcb_connection_t *m_c;
};

// Our own connection to the X server (not Qt's, which may be offscreen in
// tests or absent), its atoms and extensions, and its event stream.
class XcbConnection : public QObject
{
    Q_OBJECT
public:
    // Empty name: $DISPLAY. Null when no server answers.
    static std::unique_ptr<XcbConnection> open(const QByteArray &displayName, QString *error);
    ~XcbConnection() override;

    [[nodiscard]] xcb_connection_t *c() const { return m_handle->get(); }
    [[nodiscard]] const std::shared_ptr<XcbHandle> &handle() const { return m_handle; }
    [[nodiscard]] xcb_screen_t *screen() const { return m_screen; }
    [[nodiscard]] xcb_window_t root() const { return m_screen->root; }
    [[nodiscard]] int screenNumber() const { return m_screenNumber; }
    // The root window's size in device pixels as the server has it now (the
    // connection's setup tells only the size at connection time: RandR
    // changes it, `xrandr --fb` for one).
    [[nodiscard]] QSize rootSize() const;
    // As opened (empty: $DISPLAY), for a second connection to the same server.
    [[nodiscard]] const QByteArray &displayName() const { return m_displayName; }

    // Interned once, then cached.
    [[nodiscard]] xcb_atom_t atom(const char *name);

    // A request about `window` to the window manager: a client message of
    // `type` with `data` sent to the root, as window managers take them.
    // Not flushed.
    void askWindowManager(xcb_window_t window, xcb_atom_t type, const std::array<std::uint32_t, 5> &data);

    [[nodiscard]] bool hasShm() const { return m_hasShm; }
    [[nodiscard]] bool hasRandrMonitors() const { return m_hasRandrMonitors; }
    [[nodiscard]] bool hasXfixes() const { return m_hasXfixes; }
    [[nodiscard]] std::uint8_t randrEventBase() const { return m_randrEventBase; }

    // Also follows the root's children mapping (with no window manager,
    // nothing else tells of a dock that comes), or no longer.
    void followTopLevels(bool follow);

    // Handles the events the socket holds and those already queued (a reply
    // can pull events off the socket without it showing as readable again).
    void dispatchEvents();

    // Also tells of the server's end when `other`, another connection to
    // the same server (Qt's own), sees it first. Qt ends the process as soon
    // as its event loop finds its connection broken; its socket is only
    // looked at here, never read, and is seen at its end before Qt's loop
    // gets to it.
    void watchAlso(xcb_connection_t *other);

Q_SIGNALS:
    // Outputs, monitors, the screen's size or the work area changed.
    void screenLayoutChanged();
    // The root's _NET_ACTIVE_WINDOW changed.
    void activeWindowChanged();
    // The server went away (the display closed); told once.
    void connectionLost();
    // Docks may have come or gone: the window manager's client list changed
    // (or the window manager itself), a followed window went, or with the
    // root's children followed an ordinary one mapped.
    void clientsChanged();
    // A followed dock's strut changed, or it was mapped or unmapped.
    void dockStrutsChanged();

private:
    XcbConnection(xcb_connection_t *c, int screenNumber);
    // The events a wait for a reply took off the socket; a layout change
    // among them is told from the event loop.
    void dispatchQueuedEvents();
    // Tells connectionLost, once.
    void lose();
    // `other` of watchAlso is broken or its server has closed it.
    void checkOther();
    // `e` changes the screens' layout (an X error is only logged).
    [[nodiscard]] bool changesLayout(const xcb_generic_event_t &e);
    // `e` names another active window.
    [[nodiscard]] bool changesActiveWindow(const xcb_generic_event_t &e);
    struct Changes
    {
        bool layout = false;
        bool activeWindow = false;
        bool clients = false;
        bool struts = false;
    };
    // What `e` tells of the docks, noted in `changes`.
    void noteDockChanges(const xcb_generic_event_t &e, Changes &changes);
    // Handles the events `next` gives (xcb's queue, or the socket too): what
    // they changed.
    Changes takeEvents(xcb_generic_event_t *(*next)(xcb_connection_t *));

    std::shared_ptr<XcbHandle> m_handle;
    QByteArray m_displayName;
    xcb_screen_t *m_screen = nullptr;
    int m_screenNumber = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    xcb_connection_t *m_other = nullptr;
    std::unique_ptr<QSocketNotifier> m_otherNotifier;
    bool m_lost = false;
    QHash<QByteArray, xcb_atom_t> m_atoms;
    bool m_hasShm = false;
    bool m_hasRandrMonitors = false;
    bool m_hasXfixes = false;
    std::uint8_t m_randrEventBase = 0;
    bool m_followingTopLevels = false;
};

// Text and numbers of window properties.
[[nodiscard]] QByteArray propertyBytes(const xcb_get_property_reply_t *r);

} // namespace x11
