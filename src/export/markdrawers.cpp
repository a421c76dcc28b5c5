#include "export/markdrawers.h"

// Kinds whose drawers are still to come draw nothing. Each is replaced by its
// own file as the kind is built; remove its line here when you add it.
namespace AnnotationRenderer {

void drawStroke(const MarkPass &) {}
void drawShape(const MarkPass &) {}
void drawHighlight(const MarkPass &) {}
void drawScribble(const MarkPass &) {}
void drawStep(const MarkPass &) {}
void drawRuler(const MarkPass &) {}
void drawMagnifier(const MarkPass &) {}

} // namespace AnnotationRenderer
