#pragma once

#include "platform/windowlist.h"

namespace x11 {

class X11Displays;
class XcbConnection;

// Top-level windows from the window manager's stacking list
// (_NET_CLIENT_LIST_STACKING), each framed by its ancestor below the root;
// the root's children when no EWMH window manager runs.
class X11WindowList final : public WindowList
{
public:
    // `displays` turns the server's pixels into global logical ones.
    X11WindowList(XcbConnection &connection, const X11Displays &displays);

    [[nodiscard]] QList<PlatformWindow> windows() const override;

private:
    XcbConnection &m_connection;
    const X11Displays &m_displays;
};

} // namespace x11
