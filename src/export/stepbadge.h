#pragma once

#include "export/markdrawers.h"
#include "model/geometry.h"
#include "model/mark.h"

#include <optional>

class QPainter;

// Numbered step badges: a round badge (a pill from 10 on) with a white ring
// and two soft shadows, the number centred by its ink.
namespace AnnotationRenderer {

struct TextLine;

// The badge of number n centred on c: H = the weight's step diameter × u,
// rounded; as wide as high up to 9, 1.42 × H (rounded) from 10; its origin on
// whole pixels.
[[nodiscard]] Rect stepBadgeRect(qint64 number, const Mark &mark, Point centre, double u);
void drawStep(qint64 number, const Mark &mark, QPainter &painter, Point centre, double u,
              RenderStatus &status);
// The x of the centre of the line's glyph ink (from an 8× raster), in the
// line's own coordinates; none when it has no ink.
[[nodiscard]] std::optional<double> inkCentreX(const TextLine &line);

} // namespace AnnotationRenderer
