#pragma once

#include "platform/windowlist.h"

namespace x11 {

class XcbConnection;

// Top-level windows from the window manager's stacking list
// (_NET_CLIENT_LIST_STACKING), each framed by its ancestor below the root;
// the root's children when no EWMH window manager runs.
class X11WindowList final : public WindowList
{
public:
    X11WindowList(XcbConnection &connection, double scale);

    [[nodiscard]] QList<PlatformWindow> windows() const override;

private:
    XcbConnection &m_connection;
    double m_scale;
};

} // namespace x11
