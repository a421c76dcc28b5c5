#pragma once

#include "export/drawingkit.h"
#include "model/geometry.h"
#include "model/mark.h"

#include <QList>

#include <optional>

class QImage;
class QPainter;

// The drawers of each kind of mark, called by AnnotationRenderer::drawMarks.
// Each draws one mark into the painter as it is handed over: in canvas
// pixels (origin top-left, y down), in the mark's own saved graphics state,
// already turned for rotated kinds. A drawer that needs an offscreen layer
// makes it with Layer and the pass's status, so a layer that cannot be made
// fails the render instead of leaving the mark out unnoticed.
namespace AnnotationRenderer {

// Everything one mark's drawer may read.
struct MarkPass
{
    QPainter &painter;
    const Mark &mark;
    double u = 1;      // the mark unit: sizeScale × the capture's scale
    double scale = 1;  // image pixels per point of the capture
    // The picture the hide marks conceal (the composed canvas when rendering);
    // null in a live drawing that has none. Only hide drawers read its
    // pixels: when no hide mark is drawn, render hands over the bitmap being
    // drawn on, for its size.
    const QImage *base = nullptr;
    // What magnifiers enlarge; null when there is none.
    const QImage *magnifierSource = nullptr;
    qint64 stepNumber = 1;
    RenderStatus &status;
    // Where the magnifier source's top-left sits on the canvas (a piece of it).
    Point sourceOrigin{};
};

// The unit of a mark: 2 to its size step, times the capture's scale.
[[nodiscard]] double markUnit(const Mark &mark, double scale);

// Pass 1: conceals the mark's rectangle, reading pass.base, never the painter.
void drawHide(const MarkPass &pass);
// Pass 3: dims everything in bounds outside the spotlights' rectangles.
void drawSpotlights(const QList<Mark> &spotlights, QPainter &painter, const Rect &bounds, double scale,
                    RenderStatus &status);

// Pass 4, by kind.
void drawStroke(const MarkPass &pass);          // arrow, curvedArrow, line, path
void drawShape(const MarkPass &pass);           // rect, ellipse (standard or minimal look)
void drawHighlight(const MarkPass &pass);
void drawScribble(const MarkPass &pass);
void drawStep(const MarkPass &pass);
void drawText(const MarkPass &pass);
void drawCallout(const MarkPass &pass);
void drawRuler(const MarkPass &pass);
void drawSwatch(const MarkPass &pass);
void drawMagnifier(const MarkPass &pass);
// The mark's attached label, after the mark, in the same graphics state.
void drawLabel(const MarkPass &pass);

// The point a text mark turns about (the centre of its chip); none when the
// chip cannot be laid out.
[[nodiscard]] std::optional<Point> textRotationCenter(const Mark &mark, double u);

} // namespace AnnotationRenderer
