#pragma once

#include <QImage>

#include <cstdlib>
#include <cstring>

namespace testsupport {

// The same premultiplied pixels, whatever the formats and colour-space tags.
inline bool samePixels(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (x.size() != y.size())
        return false;
    for (int row = 0; row < x.height(); ++row) {
        if (std::memcmp(x.constScanLine(row), y.constScanLine(row), std::size_t(x.width()) * 4) != 0)
            return false;
    }
    return true;
}

// How many pixels differ by more than `tolerance` in some premultiplied
// channel; -1 when the sizes differ.
inline int pixelsDiffering(const QImage &a, const QImage &b, int tolerance)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (x.size() != y.size())
        return -1;
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int i = 0; i < x.width(); ++i, p += 4, q += 4) {
            for (int c = 0; c < 4; ++c) {
                if (std::abs(int(p[c]) - int(q[c])) > tolerance) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

} // namespace testsupport
