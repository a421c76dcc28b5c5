#include "tray/controller/thumbnailmaker.h"

#include "export/exportjob.h"
#include "export/imageencoder.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

QImage atOnePixelPerPoint(QImage image)
{
    image.setDevicePixelRatio(1);
    return image;
}

// Each output pixel the mean of a 2 × 2 block (an odd last row or column is
// left out), byte by byte: right for any format of four 8-bit channels whose
// alpha is premultiplied or absent.
QImage halve(const QImage &src)
{
    const int w = src.width() / 2, h = src.height() / 2;
    QImage out(w, h, src.format());
    if (out.isNull())
        return src;
    for (int y = 0; y < h; ++y) {
        const auto *a = reinterpret_cast<const quint32 *>(src.constScanLine(2 * y));
        const auto *b = reinterpret_cast<const quint32 *>(src.constScanLine(2 * y + 1));
        auto *o = reinterpret_cast<quint32 *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const quint32 p0 = a[2 * x], p1 = a[2 * x + 1], p2 = b[2 * x], p3 = b[2 * x + 1];
            // Two channels at a time in 16-bit lanes: four 8-bit values and
            // the rounding fit in ten bits.
            const quint32 rb = (((p0 & 0x00ff00ff) + (p1 & 0x00ff00ff) + (p2 & 0x00ff00ff) + (p3 & 0x00ff00ff)
                                 + 0x00020002) >> 2) & 0x00ff00ff;
            const quint32 ag = ((((p0 >> 8) & 0x00ff00ff) + ((p1 >> 8) & 0x00ff00ff) + ((p2 >> 8) & 0x00ff00ff)
                                 + ((p3 >> 8) & 0x00ff00ff) + 0x00020002) >> 2) & 0x00ff00ff;
            o[x] = rb | (ag << 8);
        }
    }
    return out;
}

// The image at most kThumbnailMaxSide on its longer side, each side rounded
// to the nearest pixel. Qt's smooth scaling averages every source pixel at
// some 2.5 ns each; halving first (the same averaging) until the last step
// is between 2× and 4× costs a fraction of that on a 5K capture.
QImage shrinkToFit(QImage image)
{
    const double factor = std::min(1.0, double(kThumbnailMaxSide) / std::max({image.width(), image.height(), 1}));
    if (factor >= 1)
        return image;
    const int w = std::max(1, int(std::round(image.width() * factor)));
    const int h = std::max(1, int(std::round(image.height() * factor)));
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied: // what the renderer draws
        break;
    default:
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    }
    while (image.width() / 2 >= 2 * w && image.height() / 2 >= 2 * h)
        image = halve(image);
    const QImage out = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out.isNull() ? image : out;
}

} // namespace

std::optional<QImage> makeThumbnail(const QString &imagePath, const std::optional<Annotations> &annotations,
                                    const StepNumbers &steps, double scale)
{
    if (annotations) {
        auto original = ImageReading::read(imagePath);
        if (original) {
            const LayerPictures layers = LayerImages::load(annotations, QFileInfo(imagePath).absolutePath());
            auto drawn = AnnotationRenderer::render(*original, *annotations, steps, layers, scale);
            if (!drawn)
                return std::nullopt;
            return atOnePixelPerPoint(shrinkToFit(std::move(drawn).value()));
        }
        // An original that cannot be decoded whole may still give a small copy.
    }
    auto small = ImageReading::readScaled(imagePath, kThumbnailMaxSide);
    if (!small)
        return std::nullopt;
    return atOnePixelPerPoint(shrinkToFit(std::move(small).value()));
}
