#pragma once

#include "platform/displays.h"

namespace x11 {

class XcbConnection;

// Displays from RandR monitors (so a screen split with `xrandr --setmonitor`
// gives one display per part); the whole screen as one display when the
// server has no RandR 1.5. Each one's free area is the window manager's work
// area, else (i3 publishes none) the display less the docks' struts.
class X11Displays final : public Displays
{
    Q_OBJECT
public:
    // `scale`: device pixels per logical pixel, the same for every display
    // (X11 has one resolution for the whole screen).
    X11Displays(XcbConnection &connection, double scale);

    [[nodiscard]] QList<PlatformDisplay> displays() const override { return m_displays; }

    // Reads the monitors again; tells of a change when they differ.
    void refresh();

private:
    [[nodiscard]] QList<PlatformDisplay> read();

    XcbConnection &m_connection;
    double m_scale;
    QList<PlatformDisplay> m_displays;
    // The last read found no work area published: the free areas came from
    // the docks' struts.
    bool m_freeAreasFromStruts = false;
};

} // namespace x11
