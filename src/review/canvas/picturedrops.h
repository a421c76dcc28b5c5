#pragma once

#include "model/geometry.h"
#include "review/canvas/canvasstate.h"
#include "review/editor/reviewcontroller.h"

#include <QList>
#include <QSize>
#include <QStringList>

#include <optional>

class QMimeData;

// Pictures dragged onto the review: which dragged data counts as pictures,
// reading them, and where the first one would land. Dragged files and data
// come from other programs, so a file counts as a picture only when its
// content is a readable image, and anything whose size or header claims more
// than the image caps is skipped before its bytes are read.
namespace PictureDrops {

// Larger dragged files are skipped without being opened for reading.
inline constexpr qint64 kMaxFileBytes = qint64(256) << 20;

// The MIME types taken, in order: local files, PNG, TIFF (when this Qt reads
// it), JPEG. Built once.
[[nodiscard]] const QStringList &dropTypes();
// Whether the data offers at least one picture (checks headers only).
[[nodiscard]] bool offersPictures(const QMimeData &data);
// The pictures of the data: every readable image file, in order, with its
// lower-case extension ("png" without one); when no file gives one, the first
// raw data among PNG ("png"), JPEG ("jpg") and TIFF ("tiff"). With `most`
// not negative, reading stops after that many.
[[nodiscard]] QList<ReviewController::Picture> pictures(const QMimeData &data, qsizetype most = -1);
// Where a picture of `pixels` at `pictureScale` pixels per point lands
// centred on `at` (canvas pixels) over a capture of `captureScale`.
[[nodiscard]] Rect landingFrame(Point at, QSize pixels, double pictureScale, double captureScale);
// The canvas growth the frame would cause; none when the canvas grown by
// half a pixel on every side holds it.
[[nodiscard]] std::optional<CanvasState::Growth> growthFor(QSize canvasPixels, const Rect &frame);

} // namespace PictureDrops
