/*
 * Encodes bitmaps and prepares them by shrinking or by removing alpha. `encode` rejects unusable
 * input first, then branches: PNG bytes come straight from PngWriter, while JPEG is flattened,
 * stamped with its resolution and written through Qt into a memory buffer. The two helpers hand
 * back their input when there is nothing to do or no new bitmap can be made.
 */
#include "export/imageencoder.h"

#include "export/pngwriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ImageEncoder {

Result<QByteArray, ImageEncoderError> encode(const QImage &image, ImageFormat format, double scale,
                                             double quality, int threads)
{
    // `!(scale > 0)` also catches NaN, which a plain `scale <= 0` would let through.
    if (image.isNull() || !(scale > 0) || !std::isfinite(scale))
        return Failure{ImageEncoderError::cannotCreateDestination};
    const double dpi = 72.0 * scale;
    if (format == ImageFormat::png) {
        QByteArray bytes = PngWriter::encode(image, {.dotsPerInch = dpi, .threads = threads});
        if (bytes.isEmpty())
            return Failure{ImageEncoderError::cannotFinalize};
        return bytes;
    }
    QImage flat = flattenOnWhite(image);
    // Qt stores dots per metre, and an inch is 0.0254 m: scale 2 gives 144 dpi, stored as 5669.
    const int dpm = int(std::lround(dpi / 0.0254));
    flat.setDotsPerMeterX(dpm);
    flat.setDotsPerMeterY(dpm);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return Failure{ImageEncoderError::cannotCreateDestination};
    QImageWriter writer(&buffer, "jpeg");
    if (!writer.canWrite())
        return Failure{ImageEncoderError::cannotCreateDestination};
    writer.setQuality(std::clamp(int(std::lround(quality * 100)), 0, 100));
    if (!writer.write(flat))
        return Failure{ImageEncoderError::cannotFinalize};
    return bytes;
}

QImage downscale(const QImage &image, double from, double to)
{
    if (!(from > to) || !(to > 0) || image.isNull())
        return image;
    const double factor = to / from;
    // A thin image could round to 0, which is no valid size: 1 pixel at factor 0.4 stays 1.
    const int w = std::max(1, int(std::round(image.width() * factor)));
    const int h = std::max(1, int(std::round(image.height() * factor)));
    QImage out = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out.isNull() ? image : out;
}

QImage flattenOnWhite(const QImage &image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return image;
    QImage out(image.size(), QImage::Format_RGB32);
    if (out.isNull())
        return image;
    out.setColorSpace(image.colorSpace());
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, image);
    p.end();
    return out;
}

} // namespace ImageEncoder
