#include "review/canvas/canvaspainter.h"

#include <QPainter>

// The editing overlays and readouts drawn over the changing marks.

void CanvasPainter::drawLitEdgesAndGrowth(QPainter &, const CanvasPass &) {}
void CanvasPainter::drawSelection(QPainter &, const CanvasPass &, const Mark &) {}
void CanvasPainter::drawGuides(QPainter &, const CanvasPass &) {}
void CanvasPainter::drawTypingOutline(QPainter &, const CanvasPass &) {}
void CanvasPainter::drawLabelEditorOutline(QPainter &, const CanvasPass &) {}
void CanvasPainter::drawCropOverlay(QPainter &, const CanvasPass &) {}
void CanvasPainter::drawRotationReadout(QPainter &, const CanvasPass &, const Mark &) {}
void CanvasPainter::drawPickerLoupe(QPainter &, CanvasPass &, Point) {}
