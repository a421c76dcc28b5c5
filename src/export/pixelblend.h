#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <optional>

// Source-over blending written straight into a bitmap of the renderer's
// format, for large areas where the painter would blend row by row through
// its generic path (and hand the rows to threads it has to wake). The results
// are the painter's own to the bit: the same premultiplied arithmetic and
// rounding.

namespace AnnotationRenderer {

// The painter's bitmap and the whole-pixel shift of its coordinates, when
// drawing through the painter comes down to writing pixels: a bitmap of our
// format at pixel ratio 1, unclipped (`clipped` says whether the caller's
// clip counts), untransformed but for that shift, opaque and source-over.
struct PlainBitmap
{
    QImage *image;
    QPoint shift;
};
[[nodiscard]] std::optional<PlainBitmap> plainBitmap(QPainter &painter, bool clipped);

// Blends `color` over the pixels of `area` (in the bitmap's pixels; kept to
// the bitmap). The colour is premultiplied by the painter itself.
void blendColorInPlace(QImage &canvas, const QRect &area, const QColor &color);

// Blends `image` with its top-left at `at` (in the bitmap's pixels; what lies
// off the bitmap is left out). Answers false, having drawn nothing, for a
// picture that is not alpha-only or premultiplied 32-bit ARGB.
[[nodiscard]] bool blendImageInPlace(QImage &canvas, QPoint at, const QImage &image);

} // namespace AnnotationRenderer
