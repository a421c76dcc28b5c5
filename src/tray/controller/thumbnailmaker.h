#pragma once

#include "export/annotationrenderer.h"
#include "model/annotations.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

// The longest side of a tray thumbnail, in pixels.
inline constexpr int kThumbnailMaxSide = 528;

// What one thumbnail is made from, copied on the main thread.
struct ThumbnailInputs
{
    QString imagePath; // the stored original; its folder holds the layer pictures
    QString recordPath; // the capture's record, which holds its marks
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
    // The desktop's thumbnail cache (SharedThumbnails), or empty to keep
    // none: what is made is stored there, and what is stored there and
    // still shows the capture as it is now is used instead of making it.
    QString sharedCache;
    // False once the capture's look was said to have changed: then only a
    // stored thumbnail whose own key proves it shows the capture as it is
    // now (a marked one's) is used; else it is made afresh and stored again.
    bool useStored = true;
    // The picture's size in pixels as its record says, or empty.
    QSize pictureSize;
    // Counts the thumbnails taken from the desktop's cache, or null.
    std::shared_ptr<std::atomic<int>> takenStored;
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
// The thumbnail the inputs ask for: scaled from `larger` when there is one;
// else taken from the desktop's cache when a thumbnail stored there still
// shows the capture as it is, else made (at the cache's size) and stored.
// A capture without marks is stored as its picture, under the picture's
// own name, which the file manager shares; a marked one under the name of
// its record (the file its marks live in), with a key of our own that
// fingerprints everything the marks are drawn from (the marks, their step
// numbers, the scale, the picture and its layer pictures): a thumbnail made
// from anything else, or before any of it changed, is made again.
[[nodiscard]] std::optional<QImage> makeThumbnail(const ThumbnailInputs &in);
