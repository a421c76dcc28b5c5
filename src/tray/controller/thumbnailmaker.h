#pragma once

#include "export/annotationrenderer.h"
#include "model/annotations.h"

#include <QImage>
#include <QString>

#include <optional>

// The longest side of a tray thumbnail, in pixels.
inline constexpr int kThumbnailMaxSide = 528;

// The small picture of a capture that the tray's cells show, with its marks
// drawn in: at most kThumbnailMaxSide pixels on its longer side, one pixel
// per point. None when the image cannot be read or its marks cannot be drawn
// (the plain picture would show what the marks hide). Touches no shared
// state: safe on any thread.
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
};

// `original`: the picture at imagePath already decoded, or null to read it.
// Only a marked thumbnail uses it: decoding a 5K PNG costs about what
// drawing its marks does.
[[nodiscard]] std::optional<QImage> makeThumbnail(const QString &imagePath,
                                                  const std::optional<Annotations> &annotations,
                                                  const StepNumbers &steps, double scale,
                                                  const QImage &original = {});
[[nodiscard]] inline std::optional<QImage> makeThumbnail(const ThumbnailInputs &in)
{
    return makeThumbnail(in.imagePath, in.annotations, in.steps, in.scale, in.original);
}
