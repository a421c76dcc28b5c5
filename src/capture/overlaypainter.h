#pragma once

#include "capture/overlayhighlight.h"

class QImage;
class QPainter;

// Paints a panel: the frozen image stretched over the panel, then the shapes.
namespace OverlayPainter {

// `backdrop` may be null: the panel is clear there (the live screen shows
// where a compositor runs).
void paint(QPainter &p, const QImage &backdrop, const Rect &bounds, const OverlayHighlight::Shapes &shapes);

} // namespace OverlayPainter
