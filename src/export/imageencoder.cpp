#include "export/imageencoder.h"

#include "export/pngwriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ImageEncoder {

Result<QByteArray, ImageEncoderError> encode(const QImage &image, ImageFormat format, double scale,
                                             double quality)
{
    if (image.isNull() || !(scale > 0) || !std::isfinite(scale))
        return Failure{ImageEncoderError::cannotCreateDestination};
    const double dpi = 72.0 * scale;
    if (format == ImageFormat::png) {
        QByteArray bytes = PngWriter::encode(image, {.dotsPerInch = dpi});
        if (bytes.isEmpty())
            return Failure{ImageEncoderError::cannotFinalize};
        return bytes;
    }
    QImage flat = flattenOnWhite(image);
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

namespace ImageReading {

namespace {

Result<QImage, QString> readFrom(QImageReader &reader, const QString &what, int maxSide = 0)
{
    // Qt refuses images over its own allocation limit; ours is the cap above.
    QImageReader::setAllocationLimit(int(kMaxBytes >> 20) + 64);
    const QSize size = reader.size();
    if (size.isValid()
        && (size.width() > kMaxSide || size.height() > kMaxSide
            || qint64(size.width()) * size.height() * 4 > kMaxBytes))
        return Failure{QStringLiteral("The image %1 is too large (%2 × %3 pixels).")
                           .arg(what)
                           .arg(size.width())
                           .arg(size.height())};
    // Only JPEG scales while it decodes; Qt's PNG reader, say, decodes whole
    // and then scales, which the caller does faster.
    if (maxSide > 0 && size.isValid() && reader.format() == "jpeg") {
        // The stored size: a turn from the orientation tag comes after scaling.
        const double factor = std::min(1.0, double(maxSide) / std::max(size.width(), size.height()));
        if (factor < 1)
            reader.setScaledSize(QSize(std::max(1, int(std::round(size.width() * factor))),
                                       std::max(1, int(std::round(size.height() * factor)))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return Failure{QStringLiteral("The image %1 could not be read: %2")
                           .arg(what, reader.errorString())};
    return image;
}

} // namespace

Result<QImage, QString> read(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return readFrom(reader, QStringLiteral("“%1”").arg(path));
}

Result<QImage, QString> readScaled(const QString &path, int maxSide)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return readFrom(reader, QStringLiteral("“%1”").arg(path), maxSide);
}

Result<QImage, QString> decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readFrom(reader, QStringLiteral("data"));
}

} // namespace ImageReading
