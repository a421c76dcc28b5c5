#include "platform/x11/x11displays.h"

#include "platform/x11/struts.h"
#include "platform/x11/xcbconnection.h"

#include <QHash>
#include <QUuid>

#include <xcb/randr.h>

#include <algorithm>
#include <cmath>
#include <utility>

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

// The display's free part, `free` in device pixels, in its frame's terms:
// none when it is all of the display.
void setFreePart(PlatformDisplay &d, const DevicePlace &place, const QRect &free)
{
    if (free.isEmpty() || free == place.pixels)
        return;
    const Rect logical = DeviceSpace(QList<DevicePlace>{place}).toLogical(QRectF(free));
    if (logical != d.frame)
        d.workArea = logical;
}

} // namespace

X11Displays::X11Displays(XcbConnection &connection, ScaleOf scaleOf)
    : m_connection(connection)
    , m_scaleOf(std::move(scaleOf))
    , m_docks(connection)
{
    m_displays = read();
    connect(&m_connection, &XcbConnection::screenLayoutChanged, this, &X11Displays::refresh);
    // Only the docks' struts tell where they are when the window manager
    // publishes no work area: docks come and go, and change their struts.
    connect(&m_connection, &XcbConnection::clientsChanged, this, [this] { freeAreasLater(true); });
    connect(&m_connection, &XcbConnection::dockStrutsChanged, this, [this] { freeAreasLater(false); });
}

void X11Displays::freeAreasLater(bool findDocks)
{
    if (!m_freeAreasFromStruts)
        return;
    m_findDocks = m_findDocks || findDocks;
    if (m_freeAreasDue)
        return;
    // Once for all that the event loop's turn brings.
    m_freeAreasDue = true;
    QMetaObject::invokeMethod(this, &X11Displays::refreshFreeAreas, Qt::QueuedConnection);
}

void X11Displays::refreshFreeAreas()
{
    m_freeAreasDue = false;
    if (!m_freeAreasFromStruts)
        return;
    // The monitors stay as read: only the docks are asked again.
    if (std::exchange(m_findDocks, false))
        m_docks.find(m_rootSize);
    else
        m_docks.readAgain(m_rootSize);
    QList<PlatformDisplay> now = m_displays;
    setFreeAreasFromStruts(now);
    if (now == m_displays)
        return;
    m_displays = std::move(now);
    Q_EMIT displaysChanged();
}

void X11Displays::setFreeAreasFromStruts(QList<PlatformDisplay> &displays) const
{
    const QList<Strut> struts = m_docks.struts();
    const QList<DevicePlace> &places = m_space.places();
    for (qsizetype i = 0; i < displays.size() && i < places.size(); ++i) {
        displays[i].workArea = std::nullopt;
        setFreePart(displays[i], places[i], freeAreaBeside(places[i].pixels, m_rootSize, struts));
    }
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
    m_freeAreasFromStruts = !area;
    if (!area) {
        // No work area published (i3): each display less the docks' struts.
        m_rootSize = m_connection.rootSize();
        m_docks.find(m_rootSize);
        setFreeAreasFromStruts(list);
    } else {
        m_docks.stop();
        // The work area spans every monitor; each display takes its own part.
        const QRect spans = area->toQt().toRect();
        for (qsizetype i = 0; i < list.size(); ++i)
            setFreePart(list[i], places[i], places[i].pixels.intersected(spans));
    }
    return list;
}

} // namespace x11
