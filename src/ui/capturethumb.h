#pragma once

#include <QRectF>
#include <QSizeF>

class QImage;
class QPainter;

// A capture's thumbnail: a placeholder fill, the image fitted inside or
// filling (and cropped to) the frame, clipped to a rounded rectangle, and a
// hairline just outside the edge. The geometry serves painting and tests.
namespace CaptureThumb {

// Where an image of `imageSize` lands in `frame`, keeping its aspect ratio:
// covering the frame (and so cropped) when `fills`, else inside it; centred.
[[nodiscard]] QRectF imageRect(QSizeF imageSize, const QRectF &frame, bool fills);
// The outline the 0.5-point hairline is stroked on: the frame grown by a
// quarter point, so the line lies just outside the clipped thumbnail.
[[nodiscard]] QRectF hairlineRect(const QRectF &frame);
inline constexpr qreal hairlineWidth = 0.5;

// `image` may be null (or a null image) while the thumbnail is being made.
void paint(QPainter &p, const QRectF &frame, qreal radius, const QImage *image, bool fills);

// How a view draws a thumbnail: into a frame of so many points, covering it
// (`fills`) or inside it, on a screen of so many device pixels per point.
struct Use
{
    QSizeF frame;
    bool fills = false;
    qreal devicePixelRatio = 1;

    friend bool operator==(const Use &, const Use &) = default;
};

// The longer side, in device pixels (rounded up), of a picture shaped like
// `shape` as `use` draws it: what a thumbnail needs to be drawn sharp. Only
// the shape's proportions count; 0 for an empty shape or frame.
[[nodiscard]] int deviceSide(QSizeF shape, const Use &use);

} // namespace CaptureThumb
