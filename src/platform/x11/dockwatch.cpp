/*
 * Finds the docks on the screen over xcb and keeps the room their struts reserve. The sets of
 * docks, frames and the window manager's check window mirror the windows whose events are
 * selected, so each change to them goes with a select(). find() builds new sets and selects only
 * the differences, readAgain() refreshes the docks already known, and stop() undoes it all.
 * struts() answers from the last reading without asking the server. No events are handled here:
 * the caller has to call find() or readAgain() when they come.
 */
#include "platform/x11/dockwatch.h"

#include "platform/x11/xcbconnection.h"

#include <QSet>

#include <utility>

namespace x11 {

namespace {

// A missing reply or a property of another type or format counts as no values. The length is in
// bytes, so 48 bytes are 12 cardinals.
QList<std::uint32_t> strutCardinals(xcb_get_property_reply_t *r)
{
    QList<std::uint32_t> values;
    if (r && r->format == 32 && r->type == XCB_ATOM_CARDINAL) {
        const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(r));
        for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
            values.append(v[i]);
    }
    return values;
}

QList<xcb_window_t> windowsIn(const xcb_query_tree_reply_t *tree)
{
    if (!tree)
        return {};
    const xcb_window_t *kids = xcb_query_tree_children(tree);
    return QList<xcb_window_t>(kids, kids + xcb_query_tree_children_length(tree));
}

// What a dock tells us of itself: its struts, its mapping and its going.
constexpr std::uint32_t kDockEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

} // namespace

DockWatch::DockWatch(XcbConnection &connection) : m_connection(connection) {}

// Asking about all windows before reading keeps the wait near one round trip instead of up to four
// for each window. A window that is gone gives null replies, so it comes back with exists false
// and nothing else set. The results are in the order of `windows`, which find() relies on.
QList<DockWatch::Look> DockWatch::look(const QList<xcb_window_t> &windows, QSize root, bool askType)
{
    xcb_connection_t *c = m_connection.c();
    const xcb_atom_t partialAtom = m_connection.atom("_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t plainAtom = m_connection.atom("_NET_WM_STRUT");
    const xcb_atom_t typeAtom = m_connection.atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dockAtom = m_connection.atom("_NET_WM_WINDOW_TYPE_DOCK");
    struct Cookies
    {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t partial, plain, type;
    };
    // Every question sent before any answer is read.
    QList<Cookies> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t w : windows) {
        Cookies k{};
        k.attributes = xcb_get_window_attributes(c, w);
        // The lengths count 32-bit units: a partial strut has twelve values, a plain one four.
        k.partial = xcb_get_property(c, 0, w, partialAtom, XCB_ATOM_CARDINAL, 0, 12);
        k.plain = xcb_get_property(c, 0, w, plainAtom, XCB_ATOM_CARDINAL, 0, 4);
        if (askType)
            k.type = xcb_get_property(c, 0, w, typeAtom, XCB_ATOM_ATOM, 0, 16);
        cookies.append(k);
    }
    QList<Look> looks;
    looks.reserve(windows.size());
    for (qsizetype i = 0; i < windows.size(); ++i) {
        Look l;
        l.window = windows[i];
        Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, cookies[i].attributes, nullptr));
        Reply<xcb_get_property_reply_t> partial(xcb_get_property_reply(c, cookies[i].partial, nullptr));
        Reply<xcb_get_property_reply_t> plain(xcb_get_property_reply(c, cookies[i].plain, nullptr));
        l.exists = bool(a);
        // Whatever redirects: i3's frames are override-redirect.
        l.viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        l.strut = strutFrom(strutCardinals(partial.get()), strutCardinals(plain.get()), root);
        // With askType false this tells only whether there is a strut, so readAgain() goes by
        // exists and keeps a dock that has dropped its strut.
        l.dock = l.strut.has_value();
        if (askType) {
            Reply<xcb_get_property_reply_t> type(xcb_get_property_reply(c, cookies[i].type, nullptr));
            if (type && type->format == 32 && type->type == XCB_ATOM_ATOM) {
                const auto *v = static_cast<const xcb_atom_t *>(xcb_get_property_value(type.get()));
                // A window may list several types; one of them being the dock type is enough.
                for (int j = 0; j < xcb_get_property_value_length(type.get()) / 4; ++j)
                    l.dock = l.dock || v[j] == dockAtom;
            }
        }
        looks.append(l);
    }
    return looks;
}

// The property is read twice, on the root and then on the window it names. An id left behind fails
// the second reading, whether its window is gone or the id now belongs to a window that does not
// name itself.
xcb_window_t DockWatch::windowManagerCheck()
{
    xcb_connection_t *c = m_connection.c();
    const xcb_atom_t check = m_connection.atom("_NET_SUPPORTING_WM_CHECK");
    const auto named = [&](xcb_window_t on) -> xcb_window_t {
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, on, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) != 4)
            return XCB_NONE;
        return *static_cast<const xcb_window_t *>(xcb_get_property_value(r.get()));
    };
    // A window manager that quit may leave the root naming a window gone.
    const xcb_window_t w = named(m_connection.root());
    return w != XCB_NONE && named(w) == w ? w : xcb_window_t(XCB_NONE);
}

// The mask replaces the whole of what this client had selected on the window, so
// XCB_EVENT_MASK_NO_EVENT ends the following. Other clients' selections are untouched.
void DockWatch::select(xcb_window_t window, std::uint32_t mask)
{
    // A window gone meanwhile only earns an error, which is logged.
    xcb_change_window_attributes(m_connection.c(), window, XCB_CW_EVENT_MASK, &mask);
}

void DockWatch::find(QSize root)
{
    xcb_connection_t *c = m_connection.c();
    m_active = true;
    const xcb_window_t windowManager = windowManagerCheck();
    if (windowManager != m_windowManager) {
        if (m_windowManager != XCB_NONE)
            select(m_windowManager, XCB_EVENT_MASK_NO_EVENT);
        if (windowManager != XCB_NONE)
            select(windowManager, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        m_windowManager = windowManager;
    }
    // With no window manager nothing else tells of a dock that comes.
    m_connection.followTopLevels(windowManager == XCB_NONE);

    QList<xcb_window_t> top;
    {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, m_connection.root()), nullptr));
        top = windowsIn(tree.get());
    }
    // Inside every child of the root, mapped or not: a window manager puts
    // a dock in its frame before it maps the frame.
    QList<xcb_window_t> inside;
    QList<xcb_window_t> parents;
    {
        QList<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(top.size());
        for (const xcb_window_t w : top)
            cookies.append(xcb_query_tree(c, w));
        for (qsizetype i = 0; i < top.size(); ++i) {
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookies[i], nullptr));
            const QList<xcb_window_t> kids = windowsIn(tree.get());
            inside.append(kids);
            // Keeps `parents` in step with `inside`, one entry for each child: a frame A with two
            // children and B with one give A, A, B.
            parents.append(QList<xcb_window_t>(kids.size(), top[i]));
        }
    }
    QHash<xcb_window_t, std::optional<Strut>> docks;
    QSet<xcb_window_t> frames;
    // A dock that is not viewable is still recorded, without a strut, so that it is followed and
    // its mapping can be noticed. Docks right on the root have no frame to record.
    const auto take = [&](const QList<Look> &looks, const QList<xcb_window_t> *parentsOf) {
        for (qsizetype i = 0; i < looks.size(); ++i) {
            const Look &l = looks[i];
            if (!l.dock)
                continue;
            // Viewable only once every window above it is mapped.
            docks.insert(l.window, l.viewable ? l.strut : std::nullopt);
            if (parentsOf)
                frames.insert(parentsOf->at(i));
        }
    };
    take(look(top, root, true), nullptr);
    take(look(inside, root, true), &parents);

    // A dock tells of its own changes; its frame of its mapping, which
    // makes the dock viewable or not without a word to the dock's watchers.
    for (auto it = docks.cbegin(); it != docks.cend(); ++it) {
        if (!m_docks.contains(it.key()))
            select(it.key(), kDockEvents);
    }
    for (auto it = m_docks.cbegin(); it != m_docks.cend(); ++it) {
        if (!docks.contains(it.key()))
            select(it.key(), XCB_EVENT_MASK_NO_EVENT);
    }
    for (const xcb_window_t frame : frames) {
        if (!m_frames.contains(frame))
            select(frame, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }
    for (const xcb_window_t frame : std::as_const(m_frames)) {
        if (!frames.contains(frame))
            select(frame, XCB_EVENT_MASK_NO_EVENT);
    }
    // Replaced only now, as the loops above compare the old sets with the new ones.
    m_docks = std::move(docks);
    m_frames = std::move(frames);
    // xcb buffers requests; unflushed, the selections could wait there and the events would not
    // come.
    xcb_flush(c);
}

// Works on a copy of the keys because the loop changes m_docks. New docks are not looked for, and
// the frame of a removed one stays followed until the next find() or stop().
void DockWatch::readAgain(QSize root)
{
    const QList<xcb_window_t> windows = m_docks.keys();
    for (const Look &l : look(windows, root, false)) {
        if (!l.exists)
            m_docks.remove(l.window);
        else
            m_docks.insert(l.window, l.viewable ? l.strut : std::nullopt);
    }
}

// Does nothing before the first find() or when called twice. The sets are emptied along with the
// selections, so a later find() sees every dock as new and selects it again.
void DockWatch::stop()
{
    if (!m_active)
        return;
    m_active = false;
    for (auto it = m_docks.cbegin(); it != m_docks.cend(); ++it)
        select(it.key(), XCB_EVENT_MASK_NO_EVENT);
    m_docks.clear();
    for (const xcb_window_t frame : std::as_const(m_frames))
        select(frame, XCB_EVENT_MASK_NO_EVENT);
    m_frames.clear();
    if (m_windowManager != XCB_NONE)
        select(m_windowManager, XCB_EVENT_MASK_NO_EVENT);
    m_windowManager = XCB_NONE;
    m_connection.followTopLevels(false);
    xcb_flush(m_connection.c());
}

// A dock that is hidden, or is one by its type alone, has no strut here and is passed over.
QList<Strut> DockWatch::struts() const
{
    QList<Strut> out;
    for (auto it = m_docks.cbegin(); it != m_docks.cend(); ++it) {
        if (it.value())
            out.append(*it.value());
    }
    return out;
}

} // namespace x11
