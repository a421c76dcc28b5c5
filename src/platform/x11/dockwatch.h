#pragma once

// Internal to the X11 backend: the docks on the screen and the room their
// struts keep, for window managers that publish no work area (i3) and for
// a screen with no window manager.

#include "platform/x11/struts.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSize>

#include <xcb/xcb.h>

#include <optional>

namespace x11 {

class XcbConnection;

// Follows the docks alone, not every window of every program: each dock
// found (a window of type _NET_WM_WINDOW_TYPE_DOCK, or one that keeps a
// strut) tells of its own strut changes, mapping and going. Docks that come
// later are looked for when the window manager's client list changes (i3
// leaves its docks out of the list but writes it again whenever one comes or
// goes), and, while no window manager runs, when an ordinary window maps on
// the root (menus and tool tips, override-redirect, are let pass unread).
class DockWatch
{
public:
    explicit DockWatch(XcbConnection &connection);
    DockWatch(const DockWatch &) = delete;
    DockWatch &operator=(const DockWatch &) = delete;

    // Looks for the docks again among the root's children and the windows
    // right inside one (a window manager that frames its docks, as i3 does),
    // follows each (and the frame around it) from now on and reads their
    // struts on a root of `root` size (device pixels).
    void find(QSize root);
    // Reads the struts of the docks already found again.
    void readAgain(QSize root);
    // Follows nothing any more.
    void stop();

    // The struts of the viewable docks.
    [[nodiscard]] QList<Strut> struts() const;

private:
    // Sends what `windows` are asked about, then reads each answer: whether
    // it is viewable, a dock, and its strut.
    struct Look
    {
        xcb_window_t window = XCB_NONE;
        bool exists = false;
        bool viewable = false;
        bool dock = false;
        std::optional<Strut> strut;
    };
    [[nodiscard]] QList<Look> look(const QList<xcb_window_t> &windows, QSize root, bool askType);
    // The window manager's own check window when one runs (_NET_SUPPORTING_WM_CHECK
    // on the root naming a window that names itself), else none.
    [[nodiscard]] xcb_window_t windowManagerCheck();
    void select(xcb_window_t window, std::uint32_t mask);

    XcbConnection &m_connection;
    // Each dock followed, with its strut while it is viewable.
    QHash<xcb_window_t, std::optional<Strut>> m_docks;
    // The children of the root that hold a dock (a window manager's frames).
    QSet<xcb_window_t> m_frames;
    // The running window manager's check window, followed so that its going
    // (the window manager quit) is told.
    xcb_window_t m_windowManager = XCB_NONE;
    bool m_active = false;
};

} // namespace x11
