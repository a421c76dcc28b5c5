#pragma once

#include "export/labelchips.h"

class QTextLayout;
class QTextLine;

// The renderer's side of Qt's text layout, shared by the chips and the
// labels: a line of a layout made in `shapingFont` becomes a `TextLine`.
namespace AnnotationRenderer {

// `line` of `layout`, scaled by `scale` to the size it is drawn at: the
// outlines of its glyphs, its glyphs without outlines, its width and its
// carets. Glyphs of fonts that come as pictures are never asked for their
// outlines: for such a font Qt then keeps wrong advances, and the same text
// would lay out narrower afterwards.
[[nodiscard]] TextLine shapedLine(const QTextLayout &layout, const QTextLine &line, double scale,
                                  const QColor &color);

} // namespace AnnotationRenderer
