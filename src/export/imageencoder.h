#pragma once

#include "export/filenamer.h"
#include "model/result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

enum class ImageEncoderError { cannotCreateDestination, cannotFinalize };

// Turns a bitmap into PNG or JPEG bytes that record its resolution (72 dpi per
// point of scale). PNG goes through our parallel writer and keeps alpha; JPEG
// goes through Qt after flattening onto white, since Qt's JPEG writer would
// turn transparent pixels black.
namespace ImageEncoder {

[[nodiscard]] Result<QByteArray, ImageEncoderError> encode(const QImage &image, ImageFormat format,
                                                           double scale, double quality);
// Redrawn from scale `from` to scale `to`; unchanged unless from > to > 0.
[[nodiscard]] QImage downscale(const QImage &image, double from, double to);
// Composited onto opaque white; images without alpha come back as they are.
[[nodiscard]] QImage flattenOnWhite(const QImage &image);

} // namespace ImageEncoder

// Reading stored images. Stitched captures can be far larger than Qt's default
// 256 MiB allocation limit; anything above the cap below is refused with a
// clear reason instead.
namespace ImageReading {

inline constexpr int kMaxSide = 32768;
inline constexpr qint64 kMaxBytes = qint64(1) << 30;

// Decodes the first image of a file, in the format it decodes to.
[[nodiscard]] Result<QImage, QString> read(const QString &path);
[[nodiscard]] Result<QImage, QString> decode(const QByteArray &bytes);
// A small copy of the first image of a file, turned upright as its
// orientation tag says, its longer side min(maxSide, the image's own). Qt
// decodes a PNG whole before scaling it; JPEG scales while decoding.
[[nodiscard]] Result<QImage, QString> readScaled(const QString &path, int maxSide);

} // namespace ImageReading
