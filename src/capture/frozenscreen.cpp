/*
 * Takes a still of a display and cuts pieces out of it. capture awaits the capturer and stores the
 * image it returns with its scale and start time; crop later turns an area in points into pixels
 * through pixelRect, clips it to the image and hands back that piece. A piece may point into the
 * still's own pixels, so it holds a shared copy of the still and can outlive the FrozenScreen.
 */
#include "capture/frozenscreen.h"

#include "capture/screencapturer.h"
#include "platform/clock.h"
#include "platform/platform.h"

#include <QColorSpace>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>
#include <limits>

QRect FrozenScreen::pixelRect(const Rect &area, double s)
{
    // Clamped so that a huge or broken area cannot overflow int.
    const auto edge = [](double v) {
        constexpr double lim = 1 << 30;
        return int(std::isfinite(v) ? std::clamp(v, -lim, lim) : 0.0);
    };
    // At scale 2 an area from 10.25 to 15.75 runs from pixel 20 (20.5 down) to 32 (31.5 up), so it
    // is 12 pixels wide.
    const int left = edge(std::floor(area.minX() * s));
    const int top = edge(std::floor(area.minY() * s));
    const int right = edge(std::ceil(area.maxX() * s));
    const int bottom = edge(std::ceil(area.maxY() * s));
    return QRect(left, top, right - left, bottom - top);
}

Result<QImage, CaptureFailure> FrozenScreen::crop(const Rect &area) const
{
    const QRect r = pixelRect(area, scale).intersected(image.rect());
    if (r.isEmpty() || r.width() < 1 || r.height() < 1)
        return Failure{CaptureFailure{CaptureError::emptyArea, {}}};
    if (r == image.rect())
        return image;
    if (image.depth() % 8 == 0) {
        // A view into the still's pixels, as the still stays unchanged; writing
        // to the piece detaches it. The copy of the still keeps them alive.
        auto *keep = new QImage(image);
        const uchar *bits = keep->constBits() + qsizetype(r.y()) * keep->bytesPerLine()
                            + qsizetype(r.x()) * (keep->depth() / 8);
        // The piece keeps the still's line length, as its rows lie one full image row apart; the
        // cleanup deletes the shared copy when the last user of the piece goes.
        QImage piece(
            bits, r.width(), r.height(), keep->bytesPerLine(), keep->format(),
            [](void *p) { delete static_cast<QImage *>(p); }, keep);
        if (piece.isNull())
            return Failure{CaptureFailure{CaptureError::emptyArea, {}}};
        piece.setColorSpace(image.colorSpace());
        piece.setDevicePixelRatio(image.devicePixelRatio());
        return piece;
    }
    QImage piece = image.copy(r);
    if (piece.isNull())
        return Failure{CaptureFailure{CaptureError::emptyArea, {}}};
    return piece;
}

QCoro::Task<Result<FrozenScreen, CaptureFailure>> FrozenScreen::capture(ScreenCapturer &capturer,
                                                                       std::uint32_t display,
                                                                       QSet<std::uint32_t> kept, Size size,
                                                                       double scale)
{
    const QDateTime takenAt = capturer.platform().clock().wallTime();
    ImageResult image = co_await capturer.captureDisplay(display, std::move(kept),
                                                         Rect(0, 0, size.width, size.height), scale);
    if (!image)
        co_return Failure(image.error());
    co_return FrozenScreen{std::move(image).value(), scale, takenAt};
}
