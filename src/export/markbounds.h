#pragma once

#include "model/geometry.h"
#include "model/mark.h"

#include <QtGlobal>

namespace AnnotationRenderer {

// The rectangle a mark covers when drawn, in canvas pixels: its geometry with
// strokes, heads, chips, badges and label, after its rotation. Soft shadows
// reach a little further. stepNumber is the number a step badge shows (it
// decides the badge's width); other kinds ignore it.
[[nodiscard]] Rect markBounds(const Mark &mark, double scale, qint64 stepNumber);

} // namespace AnnotationRenderer
