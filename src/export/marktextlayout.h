#pragma once

#include "export/labelchips.h"
#include "model/geometry.h"
#include "model/mark.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTransform>

#include <optional>

class QPainter;

// The label that arrows, lines, paths, rulers, rectangles, ellipses and
// redactions carry: laid out inside the mark's box, beside it, or along its
// stroke. The renderer draws it after the mark; the review canvas reads the
// same layout to put its text editor over the label.
namespace AnnotationRenderer {

// Where a laid-out line's characters stand in the label's string (UTF-16
// units); the line breaks between paragraphs belong to no line.
struct LineRange
{
    qsizetype start = 0;
    qsizetype length = 0;

    [[nodiscard]] qsizetype end() const { return start + length; }
    friend bool operator==(const LineRange &, const LineRange &) = default;
};

struct MarkTextLayout
{
    LabelFont font;
    QList<TextLine> lines;   // top first
    QList<LineRange> ranges; // each line's characters, parallel to `lines`
    QList<Point> origins;    // each line's baseline start, in the layout's own coordinates
    Rect frame;              // the text block, in the layout's own coordinates
    double lineHeight = 0;   // baseline to baseline
    QTransform transform;    // layout → mark coordinates; a turn and a move for labels along a stroke
    std::optional<Rect> chip;  // the white chip behind labels along arrows and paths
    QColor color;
    std::optional<Rect> wrapBox;  // labels inside a mark: the box the text was wrapped into
};

// One line of a broken label with its visible width (trailing white space left out).
struct LabelLine
{
    TextLine line;
    double visibleWidth = 0;
    LineRange range;  // in the whole string, the spaces a wrap ends on included
};

// Splits at every "\n", then wraps each paragraph at wrapWidth when given:
// at word boundaries, between characters in a word wider than the width, and
// never fewer than one character a line.
[[nodiscard]] QList<LabelLine> breakLabelLines(const QString &string, const LabelFont &font, const QColor &color,
                                               std::optional<double> wrapWidth);

// The label's text colour by its ink.
[[nodiscard]] QColor markTextColor(const Mark &mark);

// The box a label inside the mark is wrapped into; none for kinds that hold no text inside.
[[nodiscard]] std::optional<Rect> labelWrapBox(const Mark &mark, double u);

// None when the mark has no label, takes none, or has no place for it. An
// empty string still gets a layout of one empty line.
[[nodiscard]] std::optional<MarkTextLayout> markTextLayout(const Mark &mark, double u);

// The box of everything the layout draws, in the mark's coordinates: its chip,
// else its frame together with the ink of lines wider than the frame.
[[nodiscard]] Rect drawnLabelRect(const MarkTextLayout &layout);

// Draws the mark's label, if any: nothing for an empty string.
void drawLabel(const Mark &mark, QPainter &painter, double u);

} // namespace AnnotationRenderer
