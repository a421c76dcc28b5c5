#include "export/markdrawers.h"

// Kinds whose drawers are still to come draw nothing. Each is replaced by its
// own file as the kind is built; remove its line here when you add it.
namespace AnnotationRenderer {

void drawLabel(const MarkPass &) {}

} // namespace AnnotationRenderer
