#pragma once

#include "export/drawingkit.h"
#include "model/geometry.h"
#include "model/mark.h"

#include <QImage>
#include <QList>
#include <QPainterPath>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The pieces of the hide marks' effects. All are pure and work on their own
// buffers, so any number of threads may use them at once.
namespace AnnotationRenderer {

// The colour of redaction bars and markers.
[[nodiscard]] QColor redactionColor();

// Averages the buffer over squares of the rounded block size from its
// top-left corner (shorter squares at the right and bottom edges). A block
// under 2 leaves the pixels as they are.
[[nodiscard]] PixelBuffer pixelate(PixelBuffer buffer, double block);
// A bitmap of the buffer's bytes in its colour space; none when it cannot be made.
[[nodiscard]] std::optional<QImage> makeImage(const PixelBuffer &buffer);
// A Gaussian blur of standard deviation `radius` over the buffer pixelated in
// blocks of twice the rounded radius, with the edges extended.
[[nodiscard]] std::optional<PixelBuffer> blurredPixels(const PixelBuffer &buffer, double radius);
[[nodiscard]] std::optional<QImage> blur(const PixelBuffer &buffer, double radius);
struct BlurredImage
{
    QImage image;
    bool opaque = false; // every pixel
};
[[nodiscard]] std::optional<BlurredImage> blur(const PixelView &pixels, const QColorSpace &colorSpace,
                                               double radius);
// The blur, tinted towards a cool white and grained.
[[nodiscard]] std::optional<QImage> frost(const PixelBuffer &buffer, double radius);

// The Gaussian blur of standard deviation sigma over an edge-clamped image,
// on premultiplied bytes, blurring a block-constant image (blocks of `block`
// pixels from the top-left corner) at the blocks' resolution. With block 1 it
// is a plain separable Gaussian, kept as the reference.
[[nodiscard]] PixelBuffer gaussianOfBlocks(const PixelBuffer &buffer, double sigma, int block);

struct LineBar
{
    Rect line;
    Rect bar;
};
// The bars over the mark's text lines in r, padded by `pad`, with margins
// shrunk between close lines so bars never meet.
[[nodiscard]] QList<LineBar> lineBars(const Mark &mark, const Rect &r, double pad, double u);
// The bars over the mark's words in r (its `lines` hold word boxes).
[[nodiscard]] QList<Rect> wordBars(const Mark &mark, const Rect &r, double pad, double u);
// Joins words narrower than ratio × their height with their nearer neighbour.
[[nodiscard]] QList<Rect> mergeNarrowWords(QList<Rect> words, double ratio);

// The seed of a marker's wobble for one line: the same mark and line always
// give the same outline.
[[nodiscard]] std::uint64_t markerSeed(const Mark &mark, qint64 line);
// The marker's closed outline over line L of height h, kept inside r.
[[nodiscard]] QPainterPath markerPath(std::uint64_t seed, const Rect &L, double h, const Rect &r, double u);

// The 24-bit colour mixed with white: share k of the colour, opaque.
[[nodiscard]] QColor tintedColor(quint32 rgb, double k);

} // namespace AnnotationRenderer
