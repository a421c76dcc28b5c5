#pragma once

#include "export/labelchips.h"

#include <QTextLayout>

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

// Where `text` holds letters of a script that the face of `font` lacks and
// that cannot be drawn without the shaping tables of a face made for it
// (Devanagari and the other Indic scripts, Syriac, Thaana, Khmer, N'Ko), a
// format that lays those letters out in such a face, at the font's size,
// weight and spacing. Left to itself Qt first tries the look's face for them
// (and says so in the log, "OpenType support missing", at every layout on
// every thread) and then takes whatever face the system offers first, which
// changes from one machine to the next. Nothing for text the face covers.
[[nodiscard]] QList<QTextLayout::FormatRange> scriptFaces(const QString &text, const QFont &font);

// The face `scriptFaces` lays a script's letters out in, or empty when no
// installed face has the script or none is needed.
[[nodiscard]] QString faceForScript(QChar::Script script, const QString &lookFamily);

} // namespace AnnotationRenderer
