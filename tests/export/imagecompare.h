#pragma once

#include <QImage>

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

} // namespace testsupport
