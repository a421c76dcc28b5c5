#pragma once

#include "capture/captureerror.h"
#include "model/geometry.h"
#include "model/result.h"

#include <QDateTime>
#include <QImage>

// A whole display captured once when the overlay opens; the user picks an
// area on it and the confirmed area is cut out of it.
struct FrozenScreen
{
    QImage image;
    double scale = 1; // pixels per point of the capture
    QDateTime takenAt; // when the capture was started

    // The pixels an area (points, display space) touches: the origin rounds
    // down and the far edges up, then the rect is clipped to the image. Fails
    // with emptyArea when nothing of it is left. The piece shares the still's
    // pixels where it can.
    [[nodiscard]] Result<QImage, CaptureFailure> crop(const Rect &area) const;
    // The pixel rect `crop` cuts, before clipping to the image.
    [[nodiscard]] static QRect pixelRect(const Rect &area, double scale);
};
