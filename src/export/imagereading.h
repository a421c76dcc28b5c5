#pragma once

#include "model/result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

// Reading stored images: originals, layer pictures, the tray icon's menu
// thumbnail. Only PNG, JPEG and TIFF are read, each by its own signature and
// only through its own decoder: a file named ".png" that is really one of the
// other formats Qt's plugins know (MNG, GIF, ...) is refused, whatever its
// name says. Stitched captures can be far larger than Qt's default 256 MiB
// allocation limit; anything above the cap below is refused with a clear
// reason before any pixel is decoded, and checked again after decoding.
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

// The format named by the bytes' own signature ("png", "jpeg" or "tiff"), or
// empty for anything else.
[[nodiscard]] QByteArray formatOf(const QByteArray &head);
// Why a PNG on `device` cannot be decoded safely (a chunk whose length runs
// past the end of the data, a chunk header cut short), or empty when its
// chunks up to "IEND" all lie inside the data. Leaves the position at 0.
[[nodiscard]] QString pngChunkProblem(QIODevice &device);

} // namespace ImageReading
