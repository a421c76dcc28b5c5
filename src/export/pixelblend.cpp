// The row loops need the vectoriser, which -O2 of g++ 12 runs only with its
// cheapest cost model.
#pragma GCC optimize("O3")

#include "export/pixelblend.h"

#include "export/drawingkit.h"

#include <QPaintDevice>
#include <QTransform>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace AnnotationRenderer {

namespace {

// d × k / 255 for k = 255 − the source's alpha, with the painter's rounding.
[[gnu::always_inline]] inline std::uint8_t scaled(std::uint8_t d, std::uint16_t k)
{
    // The product is at most 255 × 255 = 65025, so 16 bits hold it, and the sum below is done in
    // int. With d = 200 and k = 127: 25400 + 99 + 128 = 25627, shifted to 100 (25400 / 255 is
    // 99.6).
    const auto t = std::uint16_t(d * k);
    return std::uint8_t((t + (t >> 8) + 0x80) >> 8);
}

// One premultiplied colour over rows of premultiplied RGBA pixels.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
void blendColorRows(std::uint8_t *rows, qsizetype stride, int width, int height, const std::uint8_t *src)
{
    // Premultiplied colour bytes never exceed their alpha and scaled() never exceeds `keep`, so
    // the sums below stay within 255; a straight-alpha source could wrap.
    const auto keep = std::uint16_t(255 - src[3]);
    const std::uint8_t s0 = src[0], s1 = src[1], s2 = src[2], s3 = src[3];
    for (int y = 0; y < height; ++y) {
        std::uint8_t *p = rows + qsizetype(y) * stride;
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = std::uint8_t(s0 + scaled(p[0], keep));
            p[1] = std::uint8_t(s1 + scaled(p[1], keep));
            p[2] = std::uint8_t(s2 + scaled(p[2], keep));
            p[3] = std::uint8_t(s3 + scaled(p[3], keep));
        }
    }
}

// A row of alpha-only pixels (black of that alpha) over RGBA pixels.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
void blendAlphaRow(std::uint8_t *p, const std::uint8_t *alpha, int width)
{
    for (int x = 0; x < width; ++x, p += 4) {
        const std::uint8_t a = alpha[x];
        const auto keep = std::uint16_t(255 - a);
        // Black adds nothing to the colour bytes, so they only fade; alpha alone gains the
        // source's share.
        p[0] = scaled(p[0], keep);
        p[1] = scaled(p[1], keep);
        p[2] = scaled(p[2], keep);
        p[3] = std::uint8_t(a + scaled(p[3], keep));
    }
}

// A row of premultiplied ARGB words over RGBA pixels.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
void blendArgbRow(std::uint8_t *p, const std::uint32_t *argb, int width)
{
    for (int x = 0; x < width; ++x, p += 4) {
        const std::uint32_t s = argb[x];
        const auto a = std::uint8_t(s >> 24);
        const auto keep = std::uint16_t(255 - a);
        // The word has red in bits 16 to 23, the canvas in its first byte. For 0x80402010 alpha is
        // 128 and red 64; over a red of 200 that makes 64 + 100 = 164.
        p[0] = std::uint8_t(std::uint8_t(s >> 16) + scaled(p[0], keep));
        p[1] = std::uint8_t(std::uint8_t(s >> 8) + scaled(p[1], keep));
        p[2] = std::uint8_t(std::uint8_t(s) + scaled(p[2], keep));
        p[3] = std::uint8_t(a + scaled(p[3], keep));
    }
}

} // namespace

std::optional<PlainBitmap> plainBitmap(QPainter &painter, bool clipped)
{
    QPaintDevice *device = painter.device();
    // The device type must be known before the cast below, which holds only for a QImage.
    if (clipped || !device || device->devType() != QInternal::Image || painter.opacity() != 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    auto *canvas = static_cast<QImage *>(device);
    // bits() and scanLine() make an image that shares its pixels copy them first, so a shared
    // bitmap is turned down.
    if (canvas->format() != kBitmapFormat || canvas->devicePixelRatio() != 1.0 || !canvas->isDetached())
        return std::nullopt;
    const QTransform t = painter.combinedTransform();
    // Transform types are ordered, so this rejects scaling, rotation and beyond. A shift of 12.5
    // fails against its rounded 13, and the size limit keeps the casts to int in range.
    if (t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy())
        || std::abs(t.dx()) > kMaxBitmapSide || std::abs(t.dy()) > kMaxBitmapSide)
        return std::nullopt;
    return PlainBitmap{canvas, QPoint(int(t.dx()), int(t.dy()))};
}

void blendColorInPlace(QImage &canvas, const QRect &area, const QColor &color)
{
    const QRect r = area & canvas.rect();
    if (r.isEmpty())
        return;
    QImage one(1, 1, kBitmapFormat);
    one.fill(Qt::transparent);
    {
        // Filling a transparent pixel leaves just the premultiplied colour; the scope ends the
        // painter before the bytes are read.
        QPainter p(&one);
        p.fillRect(0, 0, 1, 1, color);
    }
    std::uint8_t src[4];
    std::memcpy(src, one.constBits(), 4);
    blendColorRows(canvas.bits() + qsizetype(r.y()) * canvas.bytesPerLine() + qsizetype(r.x()) * 4,
                   canvas.bytesPerLine(), r.width(), r.height(), src);
}

bool blendImageInPlace(QImage &canvas, QPoint at, const QImage &image)
{
    const bool alphaOnly = image.format() == QImage::Format_Alpha8;
    if (!alphaOnly && image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (canvas.format() != kBitmapFormat)
        return false;
    const QRect r = QRect(at, image.size()) & canvas.rect();
    // Nothing overlaps, so the blend counts as done and the caller needs no other way to draw.
    if (r.isEmpty())
        return true;
    // Columns cut off at the left: an image 20 wide at x = -5 gives r.x() = 0, so reading starts
    // at column 5 and 15 pixels are blended.
    const int from = r.x() - at.x();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        std::uint8_t *p = canvas.scanLine(y) + qsizetype(r.x()) * 4;
        const uchar *in = image.constScanLine(y - at.y());
        if (alphaOnly)
            blendAlphaRow(p, in + from, r.width());
        else
            blendArgbRow(p, reinterpret_cast<const std::uint32_t *>(in) + from, r.width());
    }
    return true;
}

} // namespace AnnotationRenderer
