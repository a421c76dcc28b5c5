#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

class QImage;

// A fast PNG writer for screenshots. Qt's writer takes about a second for a
// 5K capture; this one filters and deflates horizontal bands of the image on
// all cores and joins them into one valid zlib stream (the way parallel gzip
// tools do: each band ends on a byte boundary with a sync flush and is primed
// with the 32 KiB before it, so the file stays about as small as a serial one).
namespace PngWriter {

struct Options
{
    double dotsPerInch = 72; // written as a pHYs chunk, both axes
    int compressionLevel = 3; // zlib level; 1 is fastest
    int threads = 0; // 0: one per core
    // Written as tEXt chunks before the pixels, in this order: keys of 1 to
    // 79 Latin-1 characters, values of Latin-1 text without NUL. A pair
    // outside those rules is left out.
    QList<std::pair<QByteArray, QByteArray>> text = {};
};

// Straight-alpha RGBA when the image has an alpha channel, RGB otherwise.
// Returns empty bytes only for a null image.
[[nodiscard]] QByteArray encode(const QImage &image, const Options &options = {});

} // namespace PngWriter
