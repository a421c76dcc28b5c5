#pragma once

#include "platform/displays.h"
#include "platform/x11/dockwatch.h"

#include <QSize>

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
    // The free areas from the docks' struts read again at the end of the
    // event loop's turn (once for all its events); `findDocks`: look for
    // docks that came or went too, not only at the struts of those known.
    void freeAreasLater(bool findDocks);
    void refreshFreeAreas();
    // Each display's free area: the display less the docks' struts.
    void setFreeAreasFromStruts(QList<PlatformDisplay> &displays) const;

    XcbConnection &m_connection;
    double m_scale;
    QList<PlatformDisplay> m_displays;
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
