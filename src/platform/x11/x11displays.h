#pragma once

#include "platform/displays.h"
#include "platform/x11/devicespace.h"
#include "platform/x11/dockwatch.h"

#include <QSize>

#include <functional>

namespace x11 {

class XcbConnection;

// Displays from RandR monitors (so a screen split with `xrandr --setmonitor`
// gives one display per part); the whole screen as one display when the
// server has no RandR 1.5. Each one's frame is where Qt puts its screen: the
// monitor's top-left corner in device pixels, its size divided by its scale
// (DeviceSpace). Each one's free area is the window manager's work area,
// else (i3 publishes none) the display less the docks' struts.
class X11Displays final : public Displays
{
    Q_OBJECT
public:
    // Device pixels per logical pixel of the monitor at `pixels` (the X
    // server's pixels) named `name`: the scale Qt gives that screen.
    using ScaleOf = std::function<double(const QRect &pixels, const QString &name)>;

    X11Displays(XcbConnection &connection, ScaleOf scaleOf);

    [[nodiscard]] QList<PlatformDisplay> displays() const override { return m_displays; }
    // Where the displays lie in the X server's pixels: how the backend's
    // services turn its pixels into Qt's global coordinates and back.
    [[nodiscard]] const DeviceSpace &space() const { return m_space; }

    // Reads the monitors again; tells of a change when they differ.
    void refresh();

private:
    [[nodiscard]] QList<PlatformDisplay> read();
    [[nodiscard]] double scaleOf(const QRect &pixels, const QString &name) const;
    // The free areas from the docks' struts read again at the end of the
    // event loop's turn (once for all its events); `findDocks`: look for
    // docks that came or went too, not only at the struts of those known.
    void freeAreasLater(bool findDocks);
    void refreshFreeAreas();
    // Each display's free area: the display less the docks' struts.
    void setFreeAreasFromStruts(QList<PlatformDisplay> &displays) const;

    XcbConnection &m_connection;
    ScaleOf m_scaleOf;
    QList<PlatformDisplay> m_displays;
    // The same displays in device pixels, in the same order.
    DeviceSpace m_space;
    // The last read found no work area published: the free areas came from
    // the docks' struts.
    bool m_freeAreasFromStruts = false;
    DockWatch m_docks;
    // The root window's size at the last read, in device pixels.
    QSize m_rootSize;
    bool m_freeAreasDue = false;
    bool m_findDocks = false;
};

} // namespace x11
