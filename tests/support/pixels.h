#pragma once

// Questions asked of pixels read from the screen or from a file: where a
// colour is, how much of it there is, whether a pixel is near it.

#include <QImage>
#include <QRect>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace testsupport {

// The pixel's red, green and blue, without alpha.
[[nodiscard]] inline std::uint32_t rgbOf(QRgb pixel)
{
    return pixel & 0xFFFFFF;
}

// Each channel of `pixel` is within `tolerance` of `rgb`'s.
[[nodiscard]] inline bool near(QRgb pixel, std::uint32_t rgb, int tolerance)
{
    return std::abs(qRed(pixel) - int((rgb >> 16) & 0xFF)) <= tolerance
           && std::abs(qGreen(pixel) - int((rgb >> 8) & 0xFF)) <= tolerance
           && std::abs(qBlue(pixel) - int(rgb & 0xFF)) <= tolerance;
}

// How many pixels of `image` are within `tolerance` of `rgb`.
// Two pixels within `tolerance` in every channel.
[[nodiscard]] inline bool nearColour(QRgb a, QRgb b, int tolerance = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// `c` under the review's backdrop: black at 0.72 over it.
[[nodiscard]] inline QRgb dimmedUnderReview(QRgb c)
{
    const auto d = [](int v) { return int(std::lround(v * 0.28)); };
    return qRgb(d(qRed(c)), d(qGreen(c)), d(qBlue(c)));
}

[[nodiscard]] inline int countNear(const QImage &image, std::uint32_t rgb, int tolerance = 0)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += near(image.pixel(x, y), rgb, tolerance);
    return n;
}

// The box around every pixel of `image` within `tolerance` of `rgb`, in the
// image's coordinates; none when there is none.
[[nodiscard]] inline std::optional<QRect> boxOf(const QImage &image, std::uint32_t rgb, int tolerance = 0)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixel(x, y), rgb, tolerance))
                box = box.united(QRect(x, y, 1, 1));
    return box.isNull() ? std::nullopt : std::optional(box);
}

// The pixels of `image` that differ from `background` by more than
// `tolerance` in a channel.
[[nodiscard]] inline int countNotNear(const QImage &image, std::uint32_t background, int tolerance = 0)
{
    return image.width() * image.height() - countNear(image, background, tolerance);
}

} // namespace testsupport
