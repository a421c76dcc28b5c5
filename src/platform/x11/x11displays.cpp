#include "platform/x11/x11displays.h"

#include "platform/x11/struts.h"
#include "platform/x11/xcbconnection.h"

#include <QHash>
#include <QUuid>

#include <xcb/randr.h>

#include <algorithm>
#include <cmath>

namespace x11 {

namespace {

// Fixed, so that the same output gives the same identifier on every run.
const QUuid kDisplayNamespace(QStringLiteral("{5b0f3d8e-6c2a-4e7b-9b1d-2f4a8c6e0d37}"));

QString uuidText(const QByteArray &key)
{
    return QUuid::createUuidV5(kDisplayNamespace, key).toString(QUuid::WithoutBraces).toUpper();
}

QString atomName(xcb_connection_t *c, xcb_atom_t atom)
{
    Reply<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!r)
        return {};
    return QString::fromUtf8(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
}

QByteArray edid(XcbConnection &conn, xcb_randr_output_t output)
{
    xcb_connection_t *c = conn.c();
    Reply<xcb_randr_get_output_property_reply_t> r(xcb_randr_get_output_property_reply(
        c,
        xcb_randr_get_output_property(c, output, conn.atom("EDID"), XCB_ATOM_ANY, 0, 128, 0, 0),
        nullptr));
    if (!r || r->format != 8)
        return {};
    return QByteArray(reinterpret_cast<const char *>(xcb_randr_get_output_property_data(r.get())),
                      xcb_randr_get_output_property_data_length(r.get()));
}

// The window manager's work area of the current desktop, in device pixels;
// none without a window manager that sets one.
std::optional<Rect> workArea(XcbConnection &conn)
{
    xcb_connection_t *c = conn.c();
    auto cardinals = [&](const char *name, std::uint32_t count) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, conn.root(), conn.atom(name), XCB_ATOM_CARDINAL, 0, count), nullptr));
        QList<std::uint32_t> values;
        if (r && r->format == 32) {
            const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(r.get()));
            for (int i = 0; i < xcb_get_property_value_length(r.get()) / 4; ++i)
                values.append(v[i]);
        }
        return values;
    };
    const QList<std::uint32_t> desktop = cardinals("_NET_CURRENT_DESKTOP", 1);
    const QList<std::uint32_t> areas = cardinals("_NET_WORKAREA", 4 * 64);
    const qsizetype at = 4 * (desktop.isEmpty() ? 0 : qsizetype(desktop.first()));
    if (areas.size() < at + 4)
        return std::nullopt;
    return Rect(areas[at], areas[at + 1], areas[at + 2], areas[at + 3]);
}

QList<std::uint32_t> cardinalsOf(xcb_get_property_reply_t *r)
{
    QList<std::uint32_t> values;
    if (r && r->format == 32 && r->type == XCB_ATOM_CARDINAL) {
        const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(r));
        for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
            values.append(v[i]);
    }
    return values;
}

// The struts of the docks on the screen: of each viewable child of the root
// and of the windows right inside one (a window manager that frames its
// docks, as i3 does). Asked all at once, level by level.
QList<Strut> dockStruts(XcbConnection &conn)
{
    xcb_connection_t *c = conn.c();
    const xcb_atom_t partialAtom = conn.atom("_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t plainAtom = conn.atom("_NET_WM_STRUT");
    const QSize root = conn.rootSize();
    QList<Strut> struts;
    const auto childrenOf = [c](xcb_window_t w) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        QList<xcb_window_t> list;
        if (tree) {
            const xcb_window_t *kids = xcb_query_tree_children(tree.get());
            list = QList<xcb_window_t>(kids, kids + xcb_query_tree_children_length(tree.get()));
        }
        return list;
    };
    // Each window's struts, the requests sent before any answer is read.
    const auto readStruts = [&](const QList<xcb_window_t> &windows) {
        QList<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
        for (const xcb_window_t w : windows)
            cookies.append({xcb_get_property(c, 0, w, partialAtom, XCB_ATOM_CARDINAL, 0, 12),
                            xcb_get_property(c, 0, w, plainAtom, XCB_ATOM_CARDINAL, 0, 4)});
        for (const auto &[partialCookie, plainCookie] : cookies) {
            Reply<xcb_get_property_reply_t> partial(xcb_get_property_reply(c, partialCookie, nullptr));
            Reply<xcb_get_property_reply_t> plain(xcb_get_property_reply(c, plainCookie, nullptr));
            if (const std::optional<Strut> strut = strutFrom(cardinalsOf(partial.get()), cardinalsOf(plain.get()), root))
                struts.append(*strut);
        }
    };
    QList<xcb_window_t> viewable;
    {
        const QList<xcb_window_t> top = childrenOf(conn.root());
        QList<xcb_get_window_attributes_cookie_t> cookies;
        for (const xcb_window_t w : top)
            cookies.append(xcb_get_window_attributes(c, w));
        for (qsizetype i = 0; i < top.size(); ++i) {
            Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, cookies[i], nullptr));
            // Whatever redirects: i3's frames are override-redirect.
            if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
                viewable.append(top[i]);
        }
    }
    readStruts(viewable);
    QList<xcb_window_t> inside;
    {
        QList<xcb_query_tree_cookie_t> cookies;
        for (const xcb_window_t w : viewable)
            cookies.append(xcb_query_tree(c, w));
        for (const xcb_query_tree_cookie_t cookie : cookies) {
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookie, nullptr));
            if (!tree)
                continue;
            const xcb_window_t *kids = xcb_query_tree_children(tree.get());
            inside.append(QList<xcb_window_t>(kids, kids + xcb_query_tree_children_length(tree.get())));
        }
    }
    readStruts(inside);
    return struts;
}

} // namespace

X11Displays::X11Displays(XcbConnection &connection, ScaleOf scaleOf)
    : m_connection(connection)
    , m_scaleOf(std::move(scaleOf))
{
    m_displays = read();
    connect(&m_connection, &XcbConnection::screenLayoutChanged, this, &X11Displays::refresh);
    // Docks come and go as windows map and unmap: only their struts tell
    // where they are when the window manager publishes no work area.
    connect(&m_connection, &XcbConnection::topLevelsChanged, this, [this] {
        if (m_freeAreasFromStruts)
            refresh();
    });
}

void X11Displays::refresh()
{
    QList<PlatformDisplay> now = read();
    if (now == m_displays)
        return;
    m_displays = std::move(now);
    Q_EMIT displaysChanged();
}

double X11Displays::scaleOf(const QRect &pixels, const QString &name) const
{
    const double s = m_scaleOf ? m_scaleOf(pixels, name) : 1;
    return s > 0 && std::isfinite(s) ? s : 1;
}

QList<PlatformDisplay> X11Displays::read()
{
    xcb_connection_t *c = m_connection.c();
    QList<PlatformDisplay> list;
    // Each display's monitor in device pixels, by display identifier.
    QHash<std::uint32_t, QRect> pixels;
    const std::optional<Rect> area = workArea(m_connection);
    const auto place = [&](PlatformDisplay &d, const QRect &monitor) {
        d.scale = scaleOf(monitor, d.name);
        d.frame = DeviceSpace::frameOf({monitor, d.scale});
        pixels.insert(d.id, monitor);
    };

    if (m_connection.hasRandrMonitors()) {
        Reply<xcb_randr_get_monitors_reply_t> r(xcb_randr_get_monitors_reply(
            c, xcb_randr_get_monitors(c, m_connection.root(), 1), nullptr));
        if (r) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t *m = it.data;
                if (m->width == 0 || m->height == 0)
                    continue;
                PlatformDisplay d;
                d.id = m->name;
                d.name = atomName(c, m->name);
                place(d, QRect(m->x, m->y, m->width, m->height));
                d.isMain = m->primary;
                // The monitor's own EDID names the device wherever it is
                // plugged in; a monitor set by hand is also named by its name,
                // as several may share one output.
                QByteArray key;
                if (m->nOutput > 0) {
                    const QByteArray id = edid(m_connection,
                                               xcb_randr_monitor_info_outputs(m)[0]);
                    if (!id.isEmpty())
                        key = "edid:" + id.toHex();
                }
                if (key.isEmpty() || !m->automatic)
                    key += "monitor:" + d.name.toUtf8();
                d.uuid = uuidText(key);
                list.append(d);
            }
        }
    }
    if (list.isEmpty()) {
        const QSize root = m_connection.rootSize();
        PlatformDisplay d;
        d.id = 1;
        d.name = QStringLiteral("screen");
        place(d, QRect(QPoint(0, 0), root));
        d.isMain = true;
        d.uuid = uuidText("screen");
        list.append(d);
    }

    // The main display: the primary monitor, else the one at the origin, else the first.
    auto main = std::find_if(list.begin(), list.end(), [](const PlatformDisplay &d) { return d.isMain; });
    if (main == list.end())
        main = std::find_if(list.begin(), list.end(),
                            [](const PlatformDisplay &d) { return d.frame.contains(Point{0, 0}); });
    if (main == list.end())
        main = list.begin();
    for (auto it = list.begin(); it != list.end(); ++it)
        it->isMain = it == main;
    std::stable_partition(list.begin(), list.end(), [](const PlatformDisplay &d) { return d.isMain; });
    QList<DevicePlace> places;
    for (const PlatformDisplay &d : list)
        places.append({pixels.value(d.id), d.scale});
    m_space = DeviceSpace(places);
    // Each display's free part in device pixels, in its own frame's terms.
    const auto setFree = [](PlatformDisplay &d, const DevicePlace &p, const QRect &free) {
        if (free.isEmpty() || free == p.pixels)
            return;
        const Rect logical = DeviceSpace(QList<DevicePlace>{p}).toLogical(QRectF(free));
        if (logical != d.frame)
            d.workArea = logical;
    };
    m_freeAreasFromStruts = !area;
    if (!area) {
        // No work area published (i3): each display less the docks' struts.
        const QList<Strut> struts = dockStruts(m_connection);
        const QSize root = m_connection.rootSize();
        for (qsizetype i = 0; i < list.size(); ++i)
            setFree(list[i], places[i], freeAreaBeside(places[i].pixels, root, struts));
    } else {
        // The work area spans every monitor; each display takes its own part.
        const QRect spans = area->toQt().toRect();
        for (qsizetype i = 0; i < list.size(); ++i)
            setFree(list[i], places[i], places[i].pixels.intersected(spans));
    }
    return list;
}

} // namespace x11
