#pragma once

// Internal to the X11 backend.

#include "platform/windowframes.h"

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

namespace x11 {

// Our windows' frames, transient and opacity on Qt's own connection, where
// Qt made the windows and writes their properties: a request here follows
// Qt's own requests about the same window. The frame's changes are read
// from Qt's event stream. Does nothing (and knows no frame) when Qt does not
// draw on the X server.
class X11WindowFrames final : public WindowFrames, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit X11WindowFrames(Displays &displays);
    ~X11WindowFrames() override;

    [[nodiscard]] std::optional<FrameExtents> frameExtents(std::uint32_t number) const override;
    void setTransientFor(std::uint32_t number, std::optional<std::uint32_t> parent) override;
    void clearOpacity(std::uint32_t number) override;
    [[nodiscard]] bool compositorRunning() const override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    // Interned once; none off X11.
    [[nodiscard]] xcb_atom_t atom(const char *name) const;

    xcb_connection_t *m_c = nullptr; // Qt's
    mutable xcb_atom_t m_frameExtents = XCB_ATOM_NONE;
};

} // namespace x11
