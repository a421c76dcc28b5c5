/*
 * Blurs an image by running three box filters, each over the rows and then the columns. boxRadii
 * turns sigma into the three radii, and boxLine does one pass; its step lets the same code walk a
 * row (4 bytes) or a column (one stride). The scratch buffer is shared by the passes, so its
 * memory is reused.
 */
#include "ui/blur.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Widths of three boxes whose repeated application matches a Gaussian of the
// given sigma (the variance of a box of width w is (w² − 1) / 12).
std::array<int, 3> boxRadii(qreal sigma)
{
    // Widths stay odd so that each box has a centre pixel. For sigma 2, ideal is about 4.12, lower
    // 3 and upper 5; m is 1.5, which rounds to 2, giving radii 1, 1 and 2.
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n)
                     / (-4.0 * lower - 4.0);
    const int lowerCount = int(std::lround(m));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i)
        radii[size_t(i)] = ((i < lowerCount ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass over `count` pixels of four bytes, `step` bytes apart.
void boxLine(uchar *line, int count, qsizetype step, int radius, BlurEdges edges,
             std::vector<uchar> &scratch)
{
    if (radius <= 0 || count <= 0)
        return;
    // Results overwrite the line while later windows still need the old pixels, so they are read
    // from a copy.
    scratch.resize(size_t(count) * 4);
    for (int i = 0; i < count; ++i)
        std::copy_n(line + i * step, 4, scratch.begin() + i * 4);
    const int width = 2 * radius + 1;
    auto at = [&](int i, int c) -> int {
        if (i < 0 || i >= count) {
            if (edges == BlurEdges::Transparent)
                return 0;
            i = std::clamp(i, 0, count - 1);
        }
        return scratch[size_t(i) * 4 + size_t(c)];
    };
    for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += at(i, c);
        for (int i = 0; i < count; ++i) {
            line[i * step + c] = uchar((sum + width / 2) / width);
            // The window slides by one pixel, so the cost does not grow with the radius.
            sum += at(i + radius + 1, c) - at(i - radius, c);
        }
    }
}

} // namespace

void blurImage(QImage &image, qreal sigma, BlurEdges edges)
{
    // The negated test also turns away a NaN sigma.
    if (image.isNull() || !(sigma > 0))
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto radii = boxRadii(sigma);
    const int w = image.width();
    const int h = image.height();
    const qsizetype stride = image.bytesPerLine();
    // Fetched after the conversion, which replaces the pixel buffer.
    uchar *bits = image.bits();
    std::vector<uchar> scratch;
    for (int radius : radii) {
        for (int y = 0; y < h; ++y)
            boxLine(bits + y * stride, w, 4, radius, edges, scratch);
        for (int x = 0; x < w; ++x)
            boxLine(bits + x * 4, h, stride, radius, edges, scratch);
    }
}
