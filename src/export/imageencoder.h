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
// The first image of a file, turned upright as its orientation tag says;
// a JPEG, which scales while it decodes, no larger than needed for a longer
// side of maxSide. Other formats come whole: Qt would decode them whole
// before scaling anyway.
[[nodiscard]] Result<QImage, QString> readScaled(const QString &path, int maxSide);

} // namespace ImageReading
