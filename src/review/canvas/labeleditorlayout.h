#pragma once

#include "export/labelchips.h"
#include "model/geometry.h"
#include "model/mark.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// Where the in-place text editor stands and how its lines lie, from the
// renderer's own layout of the string typed so far, so that the editor's
// letters are the committed label's letters. Lengths are canvas pixels in the
// editor's bounds (its top-left is 0, 0), the frame is in view points.
namespace LabelEditorLayout {

struct Line
{
    AnnotationRenderer::TextLine text;
    Point baseline;       // the start of the line's baseline
    double top = 0;       // the line's box, where the caret is centred
    double height = 0;
    qsizetype start = 0;  // its characters in the string (UTF-16 units)
    qsizetype length = 0;

    [[nodiscard]] qsizetype end() const { return start + length; }
};

struct Placement
{
    QList<Line> lines;
    AnnotationRenderer::LabelFont font;
    double kern = 0;
    Size bounds;
    Rect frame;            // view points
    double lineHeight = 0;
    double caretWidth = 0;
    double caretHeight = 0;
    QColor colour;         // of the letters and the caret
};

// The view the editor lies in.
struct View
{
    Point imageOrigin;     // the image rectangle's origin, view points
    double viewScale = 1;  // view points per canvas pixel
    double captureScale = 1;
};

// A text or callout mark with `string` in its place; none for other kinds.
[[nodiscard]] std::optional<Placement> forText(const Mark &mark, const QString &string, const View &view);
// The label of `mark` (which carries its text with the string typed so far);
// none when the mark has no place for it.
[[nodiscard]] std::optional<Placement> forLabel(const Mark &mark, const View &view);

// The colour a text or callout editor starts with: the first line's, else the
// label's, else white.
[[nodiscard]] QColor textColour(const Mark &mark, const QString &string, double captureScale);

// The own text of a text or callout mark; none for other kinds.
[[nodiscard]] std::optional<QString> ownText(const Mark &mark);
// The mark with another string as its own text; its place stays.
[[nodiscard]] Mark withOwnText(Mark mark, const QString &string);

} // namespace LabelEditorLayout
