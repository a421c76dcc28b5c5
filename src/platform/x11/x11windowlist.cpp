/*
 * Lists the windows on the screen, topmost first, with frame, title, program name, process and
 * opacity. windows() takes its candidates from the window manager's stacking list or, failing
 * that, from the root's children, then sends the property requests for all of them before it reads
 * any answer. It next climbs from each client to the frame around it, and last joins the answers
 * into the result, dropping windows that are gone or not shown. The vectors for pending requests,
 * ancestors, geometry and frame attributes share one index per window, so they must keep the same
 * length and order.
 */
#include "platform/x11/x11windowlist.h"

#include "platform/x11/x11displays.h"
#include "platform/x11/xcbconnection.h"

#include <QFile>
#include <QList>

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace x11 {

namespace {

QList<xcb_window_t> windowsProperty(xcb_connection_t *c, xcb_window_t w, xcb_atom_t prop)
{
    // The length counts 32-bit units, so this asks for up to 1048576 windows. A missing property,
    // a wrong type and a failed request all end as an empty list.
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, prop, XCB_ATOM_WINDOW, 0, 1 << 20), nullptr));
    QList<xcb_window_t> out;
    if (!r || r->format != 32 || r->type != XCB_ATOM_WINDOW)
        return out;
    const auto *v = static_cast<const xcb_window_t *>(xcb_get_property_value(r.get()));
    const int n = xcb_get_property_value_length(r.get()) / 4;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(v[i]);
    return out;
}

// The window manager's check window, when one is running: the root names it,
// and it names itself.
xcb_window_t wmCheckWindow(XcbConnection &conn)
{
    const xcb_atom_t check = conn.atom("_NET_SUPPORTING_WM_CHECK");
    const QList<xcb_window_t> fromRoot = windowsProperty(conn.c(), conn.root(), check);
    if (fromRoot.isEmpty())
        return XCB_WINDOW_NONE;
    // A window manager that quit can leave its property on the root. The window it names is then
    // gone, so this second read fails, or the id belongs to a window that does not name itself.
    const QList<xcb_window_t> fromItself = windowsProperty(conn.c(), fromRoot.first(), check);
    if (fromItself.isEmpty() || fromItself.first() != fromRoot.first())
        return XCB_WINDOW_NONE;
    return fromRoot.first();
}

QString hostName()
{
    char buf[256] = {};
    // The last byte is held back and stays zero, so a name that was cut short still ends. On
    // failure the empty result equals no machine name a window gives.
    if (gethostname(buf, sizeof buf - 1) != 0)
        return {};
    return QString::fromLocal8Bit(buf);
}

// One window's requests that are still under way. Each cookie stands for one answer, to be
// collected once.
struct Pending
{
    xcb_window_t client = 0;
    xcb_window_t frame = 0;
    xcb_get_window_attributes_cookie_t attributes{};
    xcb_get_property_cookie_t type{}, opacity{}, wmClass{}, netName{}, name{}, pid{}, machine{},
        state{};
};

// Checks the format but not the type, so it reads lists of atoms (type, state) as well as plain
// numbers (opacity, pid).
QList<std::uint32_t> cardinals(const xcb_get_property_reply_t *r)
{
    QList<std::uint32_t> out;
    if (!r || r->format != 32)
        return out;
    const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(r));
    for (int i = 0, n = xcb_get_property_value_length(r) / 4; i < n; ++i)
        out.append(v[i]);
    return out;
}

} // namespace

// Both references are kept, so the connection and the displays must outlive this object.
X11WindowList::X11WindowList(XcbConnection &connection, const X11Displays &displays)
    : m_connection(connection)
    , m_displays(displays)
{
}

QList<PlatformWindow> X11WindowList::windows() const
{
    XcbConnection &conn = m_connection;
    xcb_connection_t *c = conn.c();
    const xcb_window_t root = conn.root();
    const xcb_window_t wmCheck = wmCheckWindow(conn);

    // Bottom to top.
    QList<xcb_window_t> clients;
    const bool managed = wmCheck != XCB_WINDOW_NONE;
    if (managed)
        clients = windowsProperty(c, root, conn.atom("_NET_CLIENT_LIST_STACKING"));
    // A window manager may run without giving a list. The check window is then among the root's
    // children and is left out, as it is no program's window.
    if (!managed || clients.isEmpty()) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree.get());
            for (int i = 0, n = xcb_query_tree_children_length(tree.get()); i < n; ++i) {
                if (children[i] != wmCheck)
                    clients.append(children[i]);
            }
        }
    }
    // The root's children also come bottom to top, so one reversal serves both sources: A, B, C
    // becomes C, B, A.
    std::reverse(clients.begin(), clients.end());

    // Every request first, then every answer: one round trip for all windows.
    const xcb_atom_t cardinal = XCB_ATOM_CARDINAL;
    std::vector<Pending> pending;
    pending.reserve(clients.size());
    // conn.atom() waits for the server only at a name's first use, so from the second window on
    // this loop just queues requests.
    for (const xcb_window_t w : clients) {
        Pending p;
        p.client = w;
        p.attributes = xcb_get_window_attributes(c, w);
        p.type = xcb_get_property(c, 0, w, conn.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 64);
        p.opacity = xcb_get_property(c, 0, w, conn.atom("_NET_WM_WINDOW_OPACITY"), cardinal, 0, 1);
        p.wmClass = xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
        // Lengths count 32-bit units: 256 reads at most 1024 bytes, and a longer title is cut.
        p.netName = xcb_get_property(c, 0, w, conn.atom("_NET_WM_NAME"), conn.atom("UTF8_STRING"), 0, 256);
        p.name = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256);
        p.pid = xcb_get_property(c, 0, w, conn.atom("_NET_WM_PID"), cardinal, 0, 1);
        p.machine = xcb_get_property(c, 0, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_ANY, 0, 64);
        p.state = xcb_get_property(c, 0, w, conn.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64);
        pending.push_back(p);
    }

    // The frame: the client's ancestor just below the root, found level by level.
    std::vector<xcb_window_t> at(clients.begin(), clients.end());
    // With no window manager the clients are the root's own children, so each is its own frame and
    // the climb is skipped.
    std::vector<bool> done(at.size(), !managed);
    // Each round asks for the parents of all unfinished windows together, so the cost grows with
    // the depth, not the number of windows. For a client inside a holder inside a frame, round one
    // moves to the holder, round two to the frame, and round three finds the root as parent and
    // stops there. A window that vanished stops where it is, and eight rounds are the limit.
    for (int depth = 0; depth < 8; ++depth) {
        std::vector<std::pair<std::size_t, xcb_query_tree_cookie_t>> asks;
        for (std::size_t i = 0; i < at.size(); ++i) {
            if (!done[i])
                asks.emplace_back(i, xcb_query_tree(c, at[i]));
        }
        if (asks.empty())
            break;
        for (const auto &[i, cookie] : asks) {
            Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c, cookie, nullptr));
            if (!t || t->parent == root || t->parent == XCB_WINDOW_NONE)
                done[i] = true;
            else
                at[i] = t->parent;
        }
    }
    // Can only be asked now: position and visibility are taken from the frame, which the climb has
    // just found.
    std::vector<xcb_get_geometry_cookie_t> geometry(at.size());
    std::vector<xcb_get_window_attributes_cookie_t> frameAttributes(at.size());
    for (std::size_t i = 0; i < at.size(); ++i) {
        pending[i].frame = at[i];
        geometry[i] = xcb_get_geometry(c, at[i]);
        frameAttributes[i] = xcb_get_window_attributes(c, at[i]);
    }

    const std::int64_t ownPid = getpid();
    const QString host = hostName();
    const xcb_atom_t hidden = conn.atom("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t typeNormal = conn.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t typeDialog = conn.atom("_NET_WM_WINDOW_TYPE_DIALOG");
    const xcb_atom_t typeUtility = conn.atom("_NET_WM_WINDOW_TYPE_UTILITY");
    const xcb_atom_t typeToolbar = conn.atom("_NET_WM_WINDOW_TYPE_TOOLBAR");

    QList<PlatformWindow> out;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const Pending &p = pending[i];
        // Every answer is collected before the first continue below. One left out would stay in
        // xcb's queue for as long as the connection lives.
        Reply<xcb_get_window_attributes_reply_t> attrs(
            xcb_get_window_attributes_reply(c, p.attributes, nullptr));
        Reply<xcb_get_property_reply_t> type(xcb_get_property_reply(c, p.type, nullptr));
        Reply<xcb_get_property_reply_t> opacity(xcb_get_property_reply(c, p.opacity, nullptr));
        Reply<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(c, p.wmClass, nullptr));
        Reply<xcb_get_property_reply_t> netName(xcb_get_property_reply(c, p.netName, nullptr));
        Reply<xcb_get_property_reply_t> name(xcb_get_property_reply(c, p.name, nullptr));
        Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, p.pid, nullptr));
        Reply<xcb_get_property_reply_t> machine(xcb_get_property_reply(c, p.machine, nullptr));
        Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(c, p.state, nullptr));
        Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, geometry[i], nullptr));
        Reply<xcb_get_window_attributes_reply_t> frameAttrs(
            xcb_get_window_attributes_reply(c, frameAttributes[i], nullptr));

        // Gone since the list was read, input-only, or not shown.
        if (!attrs || !geo || !frameAttrs || attrs->_class == XCB_WINDOW_CLASS_INPUT_ONLY
            || frameAttrs->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        // A minimised window carries this state, and its frame may still be mapped.
        if (cardinals(state.get()).contains(hidden))
            continue;

        PlatformWindow w;
        w.number = p.client;
        // The server's width and height leave out the border, while x and y are the border's outer
        // corner: 800 wide with a border of 2 covers 804.
        const int border = geo->border_width;
        w.frame = m_displays.space().toLogical(
            QRectF(geo->x, geo->y, geo->width + 2 * border, geo->height + 2 * border));

        const QList<std::uint32_t> types = cardinals(type.get());
        if (types.isEmpty()) {
            // Without a type a managed window is normal; an unmanaged one
            // that bypasses the window manager is a menu or a popup.
            w.isOrdinary = !attrs->override_redirect;
        } else {
            // Types are listed by preference and only the first is looked at, so a menu or dock
            // type in front makes the window not ordinary even if the normal type follows.
            const std::uint32_t t = types.first();
            w.isOrdinary = t == typeNormal || t == typeDialog || t == typeUtility || t == typeToolbar;
        }
        // The full 32-bit range stands for 0 to 1, so 0x7FFFFFFF is about half. Without the
        // property the default of PlatformWindow stays.
        if (const QList<std::uint32_t> o = cardinals(opacity.get()); !o.isEmpty())
            w.opacity = double(o.first()) / 0xFFFFFFFFu;

        // WM_CLASS holds the instance, then the class, each ended by a zero: "xterm\0XTerm\0"
        // splits into "xterm", "XTerm" and an empty rest. The class is preferred and the instance
        // is the fallback.
        const QList<QByteArray> classParts = propertyBytes(wmClass.get()).split('\0');
        if (classParts.size() >= 2 && !classParts[1].isEmpty())
            w.appName = QString::fromLocal8Bit(classParts[1]);
        else if (!classParts.isEmpty() && !classParts[0].isEmpty())
            w.appName = QString::fromLocal8Bit(classParts[0]);

        w.title = QString::fromUtf8(propertyBytes(netName.get()));
        if (w.title.isEmpty())
            w.title = QString::fromLocal8Bit(propertyBytes(name.get()));

        const QString machineName = QString::fromLocal8Bit(propertyBytes(machine.get()));
        // A process number means something only on its own computer: one from a remote client
        // could match an unrelated process here, or ours. A window that names no machine counts as
        // local.
        const bool local = machineName.isEmpty() || machineName == host;
        if (const QList<std::uint32_t> pids = cardinals(pid.get()); !pids.isEmpty() && local) {
            w.pid = pids.first();
            w.isOwn = w.pid == ownPid;
        }
        // Needs the pid set just above, so a remote window never gets its name from this
        // computer's /proc.
        if (w.appName.isEmpty() && w.pid > 0) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(w.pid));
            if (comm.open(QIODevice::ReadOnly))
                w.appName = QString::fromLocal8Bit(comm.readAll().trimmed());
        }
        // A window that names neither its class nor a process of this
        // computer is still some program's window: its title stands for the
        // program, so that it can be picked. One with no title either stays
        // without a name.
        if (w.appName.isEmpty())
            w.appName = w.title;
        out.append(w);
    }
    return out;
}

} // namespace x11
