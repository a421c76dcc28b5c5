#include "platform/x11/xcbconnection.h"

#include <QAbstractEventDispatcher>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <cerrno>
#include <utility>

#include <sys/socket.h>

namespace x11 {

Q_LOGGING_CATEGORY(lcX11, "tobrinel.x11", QtInfoMsg)

namespace {

// Monitors set by hand (xrandr --setmonitor) send no RandR event of their
// own; the server tells of them with a ConfigureNotify on the root. The
// window manager's work area, its client list and the active window are the
// root's properties. Not the root's children mapping, unmapping and moving:
// every program's menus, tool tips and moves would wake us.
constexpr std::uint32_t kRootEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

} // namespace

std::unique_ptr<XcbConnection> XcbConnection::open(const QByteArray &displayName, QString *error)
{
    int screenNumber = 0;
    xcb_connection_t *c
        = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (const int err = xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        if (error) {
            *error = QStringLiteral("cannot connect to the X server %1 (error %2)")
                         .arg(QString::fromLocal8Bit(displayName.isEmpty()
                                                         ? qgetenv("DISPLAY")
                                                         : displayName))
                         .arg(err);
        }
        return nullptr;
    }
    std::unique_ptr<XcbConnection> connection(new XcbConnection(c, screenNumber));
    connection->m_displayName = displayName;
    return connection;
}

XcbConnection::XcbConnection(xcb_connection_t *c, int screenNumber)
    : m_handle(std::make_shared<XcbHandle>(c)), m_screenNumber(screenNumber)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem > 1; ++i)
        xcb_screen_next(&it);
    m_screen = it.data;

    // Ask about every extension at once, then collect the answers.
    xcb_prefetch_extension_data(c, &xcb_shm_id);
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    xcb_prefetch_extension_data(c, &xcb_xfixes_id);

    if (const auto *ext = xcb_get_extension_data(c, &xcb_shm_id); ext && ext->present) {
        Reply<xcb_shm_query_version_reply_t> v(
            xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
        m_hasShm = bool(v);
    }
    if (const auto *ext = xcb_get_extension_data(c, &xcb_randr_id); ext && ext->present) {
        Reply<xcb_randr_query_version_reply_t> v(
            xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        m_hasRandrMonitors
            = v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 5));
        m_randrEventBase = ext->first_event;
        if (v) {
            xcb_randr_select_input(c, root(),
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE
                                       | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                                       | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        }
    }
    if (const auto *ext = xcb_get_extension_data(c, &xcb_xfixes_id); ext && ext->present) {
        Reply<xcb_xfixes_query_version_reply_t> v(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        m_hasXfixes = bool(v);
    }
    xcb_change_window_attributes(c, root(), XCB_CW_EVENT_MASK, &kRootEvents);
    xcb_flush(c);

    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c),
                                                   QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &XcbConnection::dispatchEvents);
    // Waiting for a reply reads the socket too: events read then sit in
    // xcb's queue, and the socket no longer shows them (a panel's new work
    // area would wait for whatever came next). Looked for each time the
    // event loop goes round, before it sleeps.
    if (QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance(thread())) {
        connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &XcbConnection::dispatchQueuedEvents);
        connect(loop, &QAbstractEventDispatcher::awake, this, &XcbConnection::dispatchQueuedEvents);
    }
}

XcbConnection::~XcbConnection() = default;

xcb_atom_t XcbConnection::atom(const char *name)
{
    const QByteArray key(name);
    if (const auto it = m_atoms.constFind(key); it != m_atoms.constEnd())
        return *it;
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c(), xcb_intern_atom(c(), 0, std::uint16_t(key.size()), key.constData()), nullptr));
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    m_atoms.insert(key, a);
    return a;
}

void XcbConnection::askWindowManager(xcb_window_t window, xcb_atom_t type, const std::array<std::uint32_t, 5> &data)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    for (std::size_t i = 0; i < data.size(); ++i)
        message.data.data32[i] = data[i];
    xcb_send_event(c(), 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
}

QSize XcbConnection::rootSize() const
{
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c(), xcb_get_geometry(c(), root()), nullptr));
    if (g)
        return QSize(g->width, g->height);
    return QSize(m_screen->width_in_pixels, m_screen->height_in_pixels);
}

bool XcbConnection::changesLayout(const xcb_generic_event_t &e)
{
    const std::uint8_t type = e.response_type & 0x7f;
    if (type == 0) {
        const auto &err = reinterpret_cast<const xcb_generic_error_t &>(e);
        qCDebug(lcX11) << "X error" << err.error_code << "request" << err.major_code << err.minor_code;
        return false;
    }
    if (m_randrEventBase
        && (type == m_randrEventBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == m_randrEventBase + XCB_RANDR_NOTIFY))
        return true;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto &ev = reinterpret_cast<const xcb_property_notify_event_t &>(e);
        return ev.window == root() && (ev.atom == atom("_NET_WORKAREA") || ev.atom == atom("_NET_CURRENT_DESKTOP"));
    }
    if (type == XCB_CONFIGURE_NOTIFY)
        return reinterpret_cast<const xcb_configure_notify_event_t &>(e).window == root();
    return false;
}

bool XcbConnection::changesActiveWindow(const xcb_generic_event_t &e)
{
    if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto &ev = reinterpret_cast<const xcb_property_notify_event_t &>(e);
    return ev.window == root() && ev.atom == atom("_NET_ACTIVE_WINDOW");
}

void XcbConnection::followTopLevels(bool follow)
{
    if (follow == m_followingTopLevels)
        return;
    m_followingTopLevels = follow;
    const std::uint32_t mask = kRootEvents | (follow ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : 0);
    xcb_change_window_attributes(c(), root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c());
}

void XcbConnection::noteDockChanges(const xcb_generic_event_t &e, Changes &changes)
{
    // Only docks (and the window manager's check window) have events of
    // ours besides the root; the root's children only while followed.
    switch (e.response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto &ev = reinterpret_cast<const xcb_property_notify_event_t &>(e);
        if (ev.window == root())
            changes.clients = changes.clients || ev.atom == atom("_NET_CLIENT_LIST")
                           || ev.atom == atom("_NET_SUPPORTING_WM_CHECK");
        else
            changes.struts = changes.struts || ev.atom == atom("_NET_WM_STRUT_PARTIAL")
                          || ev.atom == atom("_NET_WM_STRUT");
        break;
    }
    case XCB_MAP_NOTIFY: {
        // A menu or a tool tip (override-redirect) is no dock: let pass unread.
        const auto &ev = reinterpret_cast<const xcb_map_notify_event_t &>(e);
        if (ev.event == root())
            changes.clients = changes.clients || !ev.override_redirect;
        else
            changes.struts = true;
        break;
    }
    case XCB_UNMAP_NOTIFY:
        changes.struts = changes.struts || reinterpret_cast<const xcb_unmap_notify_event_t &>(e).event != root();
        break;
    case XCB_DESTROY_NOTIFY:
        // A dock, or the window manager's check window: it quit.
        changes.clients = changes.clients || reinterpret_cast<const xcb_destroy_notify_event_t &>(e).event != root();
        break;
    default:
        break;
    }
}

XcbConnection::Changes XcbConnection::takeEvents(xcb_generic_event_t *(*next)(xcb_connection_t *))
{
    Changes changes;
    while (xcb_generic_event_t *raw = next(c())) {
        const Reply<xcb_generic_event_t> e(raw);
        changes.layout = changesLayout(*e) || changes.layout;
        changes.activeWindow = changesActiveWindow(*e) || changes.activeWindow;
        noteDockChanges(*e, changes);
    }
    return changes;
}

void XcbConnection::dispatchQueuedEvents()
{
    // Told from the loop, not while it is about to sleep: what the change
    // sets off (the tray placed again) runs as any other event does.
    const Changes changes = takeEvents(xcb_poll_for_queued_event);
    if (changes.layout)
        QMetaObject::invokeMethod(this, &XcbConnection::screenLayoutChanged, Qt::QueuedConnection);
    if (changes.activeWindow)
        QMetaObject::invokeMethod(this, &XcbConnection::activeWindowChanged, Qt::QueuedConnection);
    if (changes.clients)
        QMetaObject::invokeMethod(this, &XcbConnection::clientsChanged, Qt::QueuedConnection);
    if (changes.struts)
        QMetaObject::invokeMethod(this, &XcbConnection::dockStrutsChanged, Qt::QueuedConnection);
}

void XcbConnection::dispatchEvents()
{
    const Changes changes = takeEvents(xcb_poll_for_event);
    if (changes.layout)
        Q_EMIT screenLayoutChanged();
    if (changes.activeWindow)
        Q_EMIT activeWindowChanged();
    if (changes.clients)
        Q_EMIT clientsChanged();
    if (changes.struts)
        Q_EMIT dockStrutsChanged();
    if (xcb_connection_has_error(c()))
        lose();
}

void XcbConnection::watchAlso(xcb_connection_t *other)
{
    if (!other || m_otherNotifier)
        return;
    m_other = other;
    // Qt's loop dispatches socket notifiers before it looks at its own
    // connection: once the server has closed that socket, this one is told
    // first, in the same turn of the loop.
    m_otherNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(other), QSocketNotifier::Read);
    connect(m_otherNotifier.get(), &QSocketNotifier::activated, this, &XcbConnection::checkOther);
}

void XcbConnection::checkOther()
{
    if (!xcb_connection_has_error(m_other)) {
        // Peeked at: what the socket holds is Qt's reader thread's to take.
        // Nothing left before the end means the server closed it; data
        // still waiting is read by that thread soon, and the end after it
        // tells again.
        char byte = 0;
        const ssize_t n = ::recv(xcb_get_file_descriptor(m_other), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)))
            return;
    }
    lose();
}

void XcbConnection::lose()
{
    if (std::exchange(m_lost, true))
        return;
    // The server went away: its sockets stay readable for ever.
    qCWarning(lcX11) << "lost the connection to the X server";
    m_notifier->setEnabled(false);
    if (m_otherNotifier)
        m_otherNotifier->setEnabled(false);
    Q_EMIT connectionLost();
}

QByteArray propertyBytes(const xcb_get_property_reply_t *r)
{
    if (!r || r->format == 0)
        return {};
    const int len = xcb_get_property_value_length(r);
    return QByteArray(static_cast<const char *>(xcb_get_property_value(r)), len);
}

} // namespace x11
