#pragma once

#include "export/annotationrenderer.h"
#include "model/annotations.h"

#include <QImage>
#include <QString>

#include <optional>

// The longest side of a tray thumbnail, in pixels.
inline constexpr int kThumbnailMaxSide = 528;

// What one thumbnail is made from, copied on the main thread.
struct ThumbnailInputs
{
    QString imagePath; // the stored original; its folder holds the layer pictures
    std::optional<Annotations> annotations;
    StepNumbers steps; // empty without annotations
    double scale = 1; // the capture's pixels per point
    // The stored original as the review window already decoded it
    // (ImageReading::read of imagePath; QImage shares its pixels), or null.
    QImage original;
    // The longer side wanted, in pixels: the device size a view draws it at.
    int maxSide = kThumbnailMaxSide;
    // A larger thumbnail of the same capture, as it is, to scale down
    // instead of reading the file again; or null.
    QImage larger;
};

// The small picture of a capture that the tray's cells show, with its marks
// drawn in: at most `maxSide` (itself at most kThumbnailMaxSide) pixels on
// its longer side, never larger than the picture, one pixel per point.
// None when the image cannot be read or its marks cannot be drawn (the plain
// picture would show what the marks hide). Touches no shared state: safe on
// any thread.
// `original`: the picture at imagePath already decoded, or null to read it.
// Only a marked thumbnail uses it: decoding a 5K PNG costs about what
// drawing its marks does.
[[nodiscard]] std::optional<QImage> makeThumbnail(const QString &imagePath,
                                                  const std::optional<Annotations> &annotations,
                                                  const StepNumbers &steps, double scale,
                                                  const QImage &original = {}, int maxSide = kThumbnailMaxSide);
// The image at most `maxSide` (and kThumbnailMaxSide) pixels on its longer
// side, each side rounded to the nearest pixel, one pixel per point; as it
// is when it is no larger.
[[nodiscard]] QImage scaledThumbnail(QImage image, int maxSide);
[[nodiscard]] inline std::optional<QImage> makeThumbnail(const ThumbnailInputs &in)
{
    if (!in.larger.isNull())
        return scaledThumbnail(in.larger, in.maxSide);
    return makeThumbnail(in.imagePath, in.annotations, in.steps, in.scale, in.original, in.maxSide);
}
