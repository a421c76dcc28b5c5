#pragma once

// Internal to the X11 backend: where the X server's device pixels lie in Qt's
// global logical coordinates.

#include "model/geometry.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <optional>

namespace x11 {

// One display in the X server's pixels, with its device pixels per logical pixel.
struct DevicePlace
{
    QRect pixels;
    double scale = 1;

    friend bool operator==(const DevicePlace &, const DevicePlace &) = default;
};

// Qt's global coordinates on X11 when it scales (QT_SCALE_FACTOR, per-screen
// factors): each screen keeps its top-left corner where it lies in device
// pixels, and only its size is divided by its scale. A point on a display is
// its offset from that corner divided by the display's scale, plus the
// corner; so at any scale but 1 the logical space has room between displays
// that no display covers. A point off every display goes by the nearest one;
// a rectangle by the display that holds its centre (else the nearest one), as
// Qt places a window by its screen. With no display at all, device pixels are
// logical ones.
class DeviceSpace
{
public:
    DeviceSpace() = default;
    explicit DeviceSpace(QList<DevicePlace> places) : m_places(std::move(places)) {}

    // The display's frame in logical pixels: Qt's QScreen::geometry(), unrounded.
    [[nodiscard]] static Rect frameOf(const DevicePlace &place);

    [[nodiscard]] Point toLogical(QPointF device) const;
    [[nodiscard]] QPointF toDevice(Point logical) const;
    [[nodiscard]] Rect toLogical(const QRectF &device) const;
    [[nodiscard]] QRectF toDevice(const Rect &logical) const;
    // The display a rectangle of logical pixels belongs to; none without displays.
    [[nodiscard]] std::optional<DevicePlace> placeOf(const Rect &logical) const;
    // The scale of the display a rectangle of device pixels belongs to.
    [[nodiscard]] double scaleOf(const QRectF &device) const;
    // The same for a rectangle of logical pixels.
    [[nodiscard]] double scaleOf(const Rect &logical) const;

    [[nodiscard]] const QList<DevicePlace> &places() const { return m_places; }

private:
    // The display that holds the point, else the nearest; -1 without displays.
    [[nodiscard]] qsizetype atDevice(QPointF device) const;
    [[nodiscard]] qsizetype atLogical(Point logical) const;

    QList<DevicePlace> m_places;
};

} // namespace x11
