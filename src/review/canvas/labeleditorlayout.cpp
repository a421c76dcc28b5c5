/*
 * Turns a mark and its text into a Placement: a frame in view points, and lines whose boxes and
 * baselines are in canvas pixels from the editor's top left. forText lays out the string it is
 * handed, while forLabel reads the text the mark already carries. Both take the renderer's layout,
 * divide lengths meant in view points by the view scale, and leave the step to the view to
 * frameIn.
 */
#include "review/canvas/labeleditorlayout.h"

#include "export/marktextlayout.h"

#include <QTransform>

#include <algorithm>

namespace LabelEditorLayout {

namespace {

// The caret's width in view points at size step 0.
constexpr double kCaretPoints = 1.5;
// Room for the caret after the last character of a text, in view points.
constexpr double kTextSlack = 2;
// A label editor is a little wider than its text, and never very narrow (view points).
constexpr double kLabelSlack = 4;
constexpr double kLabelMinWidth = 40;

// Other kinds give the zero point, which textColour can meet; forText has turned them away by
// then.
Point originOf(const Mark &mark)
{
    if (const auto *text = mark.kind.get<Mark::Kind::Text>())
        return text->origin;
    if (const auto *callout = mark.kind.get<Mark::Kind::Callout>())
        return callout->chip;
    return {};
}

// With a view scale of 0.5 and the image at 10, 20, a 200 by 60 rectangle at 100, 40 becomes 100
// by 30 at 60, 40.
Rect frameIn(const View &view, const Rect &canvasRect)
{
    const double v = view.viewScale;
    return Rect(view.imageOrigin.x + canvasRect.minX() * v, view.imageOrigin.y + canvasRect.minY() * v,
                canvasRect.width() * v, canvasRect.height() * v);
}

} // namespace

namespace {

QColor colourOf(const Mark &mark, const AnnotationRenderer::LabelLayout &l)
{
    if (!l.lines.isEmpty() && l.lines.front().color.isValid())
        return l.lines.front().color;
    const QColor label = AnnotationRenderer::labelTextColor(mark);
    return label.isValid() ? label : QColor(Qt::white);
}

} // namespace

QColor textColour(const Mark &mark, const QString &string, double captureScale)
{
    const double u = captureScale * mark.sizeScale();
    return colourOf(mark, AnnotationRenderer::labelLayout(mark, string, originOf(mark), u));
}

std::optional<Placement> forText(const Mark &mark, const QString &string, const View &view)
{
    if (!mark.kind.is<Mark::Kind::Text>() && !mark.kind.is<Mark::Kind::Callout>())
        return std::nullopt;
    // A scale of zero or less counts as 1, so the divisions below hold.
    const double v = view.viewScale > 0 ? view.viewScale : 1;
    const double u = view.captureScale * mark.sizeScale();
    const AnnotationRenderer::LabelLayout l = AnnotationRenderer::labelLayout(mark, string, originOf(mark), u);

    Placement p;
    p.font = l.font;
    p.kern = l.kern;
    p.lineHeight = l.lineHeight;
    // Divided by the view scale so that zooming doesn't change the width seen: at size scale 1 and
    // view scale 0.5 it is 3 canvas pixels, shown as 1.5 points.
    p.caretWidth = mark.sizeScale() * kCaretPoints / v;
    // The multiplication by 17 comes before the division, so 17 / 14 isn't cut to 1 as integers.
    // The caret is never taller than its line.
    p.caretHeight = std::min(l.lineHeight, mark.weight.fontSize() * mark.sizeScale() * view.captureScale * 17 / 14);
    p.colour = colourOf(mark, l);
    // The slack is added on the right only; the frame keeps the box's origin, so the letters stay
    // in place.
    p.bounds = Size{l.box.width() + kTextSlack / v, l.box.height()};
    p.frame = frameIn(view, Rect(l.box.origin, p.bounds));

    qsizetype start = 0;
    const QStringList pieces = string.split(u'\n');
    for (qsizetype i = 0; i < pieces.size() && i < l.lines.size(); ++i) {
        Line line;
        line.text = l.lines[i];
        line.top = l.padY + double(i) * l.lineHeight;
        line.height = l.lineHeight;
        line.baseline = Point{l.padX, l.padY + l.baseline + l.opticalShift + double(i) * l.lineHeight};
        line.start = start;
        line.length = pieces[i].size();
        // The 1 steps over the newline, which belongs to no line: "ab\ncd" gives starts 0 and 3,
        // both of length 2.
        start += pieces[i].size() + 1;
        p.lines.append(line);
    }
    return p;
}

std::optional<Placement> forLabel(const Mark &mark, const View &view)
{
    const double v = view.viewScale > 0 ? view.viewScale : 1;
    const double u = view.captureScale * mark.sizeScale();
    const std::optional<AnnotationRenderer::MarkTextLayout> t = AnnotationRenderer::markTextLayout(mark, u);
    if (!t)
        return std::nullopt;

    Placement p;
    p.font = t->font;
    p.lineHeight = t->lineHeight;
    p.caretWidth = mark.sizeScale() * kCaretPoints / v;
    p.caretHeight = 0.85 * t->lineHeight;
    p.colour = t->color.isValid() ? t->color : QColor(Qt::black);

    const bool wraps = t->wrapBox.has_value();
    // A wrapping label keeps its box's width; others grow with the text. At view scale 2 a frame
    // 10 wide asks for 12 and gets the minimum, 20.
    const double w = wraps ? t->wrapBox->width()
                           : std::max(t->frame.width() + kLabelSlack / v, kLabelMinWidth / v);
    // At least one line high, so that a label with little or no text has room for the caret.
    const double h = std::max(t->frame.height(), t->lineHeight);
    // The point of the layout the editor is centred on, and where it lands on the canvas.
    Point reference = t->frame.center();
    Point centre = Point::fromQt(t->transform.map(reference.toQt()));
    if (wraps) {
        // Measured from the frame's top, so a height raised to one line grows downwards and the
        // first line stays put.
        reference = Point{t->frame.midX(), t->frame.minY() + h / 2};
        centre = reference;
        const double turn = mark.rotation.value_or(0);
        const std::optional<Point> pivot = AnnotationRenderer::rotationCenter(mark, view.captureScale);
        if (turn != 0 && pivot) {
            // QTransform applies the last call first: the pivot goes to the origin, the turn is
            // made, and the pivot goes back. Just the centre is turned; the frame built from it
            // stays upright.
            QTransform about;
            about.translate(pivot->x, pivot->y);
            about.rotateRadians(turn);
            about.translate(-pivot->x, -pivot->y);
            centre = Point::fromQt(about.map(reference.toQt()));
        }
    }
    p.bounds = Size{w, h};
    p.frame = frameIn(view, Rect(centre.x - w / 2, centre.y - h / 2, w, h));

    // The line's spare height is split evenly above and below: a height of 20 with ascent 12 and
    // descent 4 puts the baseline 14 below the top.
    const double baselineOffset = t->font.ascent + (t->lineHeight - t->font.ascent - t->font.descent) / 2;
    // Carries layout coordinates into the editor's bounds, with the reference point landing in
    // their middle.
    const Point shift{w / 2 - reference.x, h / 2 - reference.y};
    for (qsizetype i = 0; i < t->lines.size() && i < t->origins.size(); ++i) {
        Line line;
        line.text = t->lines[i];
        line.baseline = t->origins[i] + shift;
        line.top = line.baseline.y - baselineOffset;
        line.height = t->lineHeight;
        // A line without a range keeps start 0 and length 0.
        if (i < t->ranges.size()) {
            line.start = t->ranges[i].start;
            line.length = t->ranges[i].length;
        }
        p.lines.append(line);
    }
    return p;
}

std::optional<QString> ownText(const Mark &mark)
{
    if (const auto *text = mark.kind.get<Mark::Kind::Text>())
        return text->string;
    if (const auto *callout = mark.kind.get<Mark::Kind::Callout>())
        return callout->string;
    return std::nullopt;
}

// Works on its own copy, so the caller's mark is untouched; kinds without own text come back as
// they were. The new value is built in full before the assignment replaces what the pointer refers
// to.
Mark withOwnText(Mark mark, const QString &string)
{
    if (auto *text = mark.kind.get<Mark::Kind::Text>())
        mark.kind = Mark::Kind::Text{text->origin, string};
    else if (auto *callout = mark.kind.get<Mark::Kind::Callout>())
        mark.kind = Mark::Kind::Callout{callout->chip, callout->anchor, string};
    return mark;
}

} // namespace LabelEditorLayout
