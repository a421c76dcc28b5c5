#pragma once

#include "export/filenamer.h"
#include "export/imagereading.h"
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

// `threads` is the PNG writer's (0: one per core).
[[nodiscard]] Result<QByteArray, ImageEncoderError> encode(const QImage &image, ImageFormat format,
                                                           double scale, double quality, int threads = 0);
// Redrawn from scale `from` to scale `to`; unchanged unless from > to > 0.
[[nodiscard]] QImage downscale(const QImage &image, double from, double to);
// Composited onto opaque white; images without alpha come back as they are.
[[nodiscard]] QImage flattenOnWhite(const QImage &image);

} // namespace ImageEncoder
