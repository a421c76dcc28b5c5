#pragma once

#include "capture/captureerror.h"
#include "model/geometry.h"
#include "model/result.h"

#include <QDateTime>
#include <QImage>
#include <QSet>

#include <cstdint>

namespace QCoro {
template<typename T>
class Task;
}

class ScreenCapturer;

// A whole display captured once when the overlay opens; the user picks an
// area on it and the confirmed area is cut out of it.
struct FrozenScreen
{
    QImage image;
    double scale = 1; // pixels per point of the capture
    QDateTime takenAt; // when the capture was started

    // The whole display (the area (0, 0, size) in points) at `scale`, now.
    // Each display is frozen in its own task; they share one content fetch.
    [[nodiscard]] static QCoro::Task<Result<FrozenScreen, CaptureFailure>>
    capture(ScreenCapturer &capturer, std::uint32_t display, QSet<std::uint32_t> kept, Size size,
            double scale);

    // The pixels an area (points, display space) touches: the origin rounds
    // down and the far edges up, then the rect is clipped to the image. Fails
    // with emptyArea when nothing of it is left. The piece shares the still's
    // pixels where it can.
    [[nodiscard]] Result<QImage, CaptureFailure> crop(const Rect &area) const;
    // The pixel rect `crop` cuts, before clipping to the image.
    [[nodiscard]] static QRect pixelRect(const Rect &area, double scale);
};
