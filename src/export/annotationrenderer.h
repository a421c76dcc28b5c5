#pragma once

#include "export/drawingkit.h"
#include "model/annotations.h"
#include "model/mark.h"
#include "model/result.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

class QPainter;

// The pictures of a capture's picture marks, by asset name.
using LayerPictures = QHash<QString, QImage>;
// Step-mark id to its number (StepNumbering::numbers).
using StepNumbers = QHash<QUuid, qint64>;

// Draws a capture's marks. No state: every entry may run on several threads
// at once, each call on its own bitmap.
//
// Unlike a drawing that may quietly come out with less, a render that cannot
// make its canvas or a layer fails with the reason: handing back the plain
// capture would export hidden regions and uncropped content as if finished.
namespace AnnotationRenderer {

// The finished image: canvas grown for every mark, background, pictures
// behind and in front, every other mark, the crop. Empty annotations give the
// very image passed in.
[[nodiscard]] Result<QImage, RenderFailure> render(const QImage &image, const Annotations &annotations,
                                                   const StepNumbers &steps, const LayerPictures &layers,
                                                   double scale);
// The same, drawing on `image`'s own pixels where it fills the canvas and
// nothing else shares them (a capture just read for an export): no second
// bitmap of its size. `image` is left empty or as it was.
[[nodiscard]] Result<QImage, RenderFailure> render(QImage &&image, const Annotations &annotations,
                                                   const StepNumbers &steps, const LayerPictures &layers,
                                                   double scale);

// The composed canvas (background, pictures and image, no other marks).
[[nodiscard]] Result<QImage, RenderFailure> canvasImage(const QImage &image, const Annotations &annotations,
                                                        const LayerPictures &layers);

// The composed canvas bitmap of rebased annotations, for drawing on: a
// QPainter begun on it detaches it from any copy taken before, so such a copy
// stays the picture before the marks.
[[nodiscard]] Result<QImage, RenderFailure> composeCanvas(const QImage &image, const Annotations &annotations,
                                                          const LayerPictures &layers);

// Draws marks, in drawing order, in four passes: hides (reading base, never
// the painter), the magnifier source, spotlights, then every mark with its
// label. base and magnifierSource may be null (a live drawing). The source
// may be a piece of the canvas: sourceOrigin is where its top-left sits.
[[nodiscard]] Result<void, RenderFailure> drawMarks(const QList<Mark> &marks, QPainter &painter,
                                                    const QImage *base, const StepNumbers &steps,
                                                    const LayerPictures &layers, const QImage *magnifierSource,
                                                    double scale, Point sourceOrigin = {});

} // namespace AnnotationRenderer
