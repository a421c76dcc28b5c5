/*
 * Turns a mark's label into positioned lines of text, then paints or measures them. markTextLayout
 * fixes the font, colour and line metrics first, then hands over to one of three placements:
 * beside the mark, inside its wrap box, or along its stroke. Each placement breaks the string with
 * breakLabelLines and fills lines, ranges and origins in step, so one index serves all three.
 * drawLabel and drawnLabelRect both work from that layout, which keeps the painted label and its
 * measured box in agreement. Nothing is kept between calls: everything follows from the mark and
 * the unit u.
 */
#include "export/marktextlayout.h"

#include "export/drawingkit.h"
#include "export/shapedline.h"
#include "export/strokes.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace AnnotationRenderer {

namespace {

// (1 − 1/√2) / 2: the corner of the square inscribed in an ellipse, per side.
constexpr double kInscribedInset = 0.14644660940672627;

const QColor kDarkInk = QColor(28, 28, 30);

// A paragraph's lines as laid out by Qt, at the reference size.
QList<LabelLine> breakParagraph(const QString &paragraph, const LabelFont &font, const QColor &color,
                                std::optional<double> wrapWidth)
{
    // The font is shaped at its own (large, whole) pixel size and scaled.
    const int shaped = font.font.pixelSize();
    // Scale from shaping units to the label's real size. It is 0 when the font has no pixel size,
    // which also turns wrapping off below and avoids a division by zero.
    const double k = shaped > 0 ? font.size / shaped : 0;
    const QFont shaping = shapingFont(font, 0);
    QTextLayout layout(paragraph, shaping);
    layout.setFormats(scriptFaces(paragraph, shaping));
    QTextOption option;
    const bool wraps = wrapWidth && std::isfinite(*wrapWidth) && k > 0;
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    // The layout works in shaping units, so the wrap width is divided by k: at k = 0.25 a width of
    // 100 becomes 400. Without wrapping the line gets a huge but finite width.
    const double width = wraps ? std::max(0.0, *wrapWidth / k) : double(std::numeric_limits<float>::max() / 4);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how many characters this line takes, so it must be set before the next
        // createLine, which starts where this line ends.
        line.setLineWidth(width);
    }
    layout.endLayout();

    QList<LabelLine> out;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine qline = layout.lineAt(i);
        LabelLine l;
        l.line = shapedLine(layout, qline, k, color);
        // Qt's widths both count trailing spaces: measure them by the caret.
        const int start = qline.textStart();
        const int end = start + qline.textLength();
        l.range = LineRange{start, end - start};
        // Stops at the line's start, so a line of nothing but spaces ends with a visible width of
        // about 0.
        int visibleEnd = end;
        while (visibleEnd > start && paragraph.at(visibleEnd - 1).isSpace())
            --visibleEnd;
        // The caret moves leftwards over trailing spaces in right-to-left text, hence the absolute
        // value.
        const double trailing = std::abs(qline.cursorToX(end) - qline.cursorToX(visibleEnd));
        l.visibleWidth = std::max(0.0, qline.horizontalAdvance() - trailing) * k;
        out.push_back(std::move(l));
    }
    // Callers count lines to get the block's height, so there is at least one line even if Qt made
    // none.
    if (out.isEmpty()) {
        LabelLine empty;
        empty.line.color = color;
        out.push_back(empty);
    }
    return out;
}

double widest(const QList<LabelLine> &lines, bool visible)
{
    double w = 0;
    for (const LabelLine &l : lines)
        w = std::max(w, visible ? l.visibleWidth : l.line.width);
    return w;
}

// The segment a label runs along: a path's longest, else the mark's ends.
std::optional<Segment> labelSegment(const Mark &mark)
{
    // The strict comparison keeps the first of equally long segments, and starting from -1 lets a
    // zero-length one count. A path with fewer than two points has no segment and so no label.
    if (const auto *path = mark.kind.get<MarkKind::Path>()) {
        std::optional<Segment> best;
        double bestLength = -1;
        for (qsizetype i = 1; i < path->points.size(); ++i) {
            const double length = path->points[i - 1].distance(path->points[i]);
            if (length > bestLength) {
                bestLength = length;
                best = Segment{path->points[i - 1], path->points[i]};
            }
        }
        return best;
    }
    switch (mark.kind.type()) {
    case MarkKind::arrow:
    case MarkKind::curvedArrow:
    case MarkKind::line:
    case MarkKind::ruler:
        return mark.endpoints();
    default:
        return std::nullopt;
    }
}

// Kinds that honour the style's outside position; for others markTextLayout ignores it. A kind
// added here must have a rect(), because markTextLayout dereferences it on the strength of this
// answer.
bool hasOutsidePlace(const Mark &mark)
{
    switch (mark.kind.type()) {
    case MarkKind::rect:
    case MarkKind::spotlight:
    case MarkKind::ellipse:
    case MarkKind::highlight:
    case MarkKind::scribble:
    case MarkKind::hide:
    case MarkKind::image:
        return true;
    default:
        return false;
    }
}

// A box shrunk by dx and dy on each side, collapsing onto its centre rather
// than turning inside out when it is too small for the inset.
Rect shrunk(const Rect &r, double dx, double dy)
{
    // A box 10 wide with dx = 8 would come out at -6; it becomes 0 wide at its middle instead.
    const double w = std::max(0.0, r.width() - 2 * dx);
    const double h = std::max(0.0, r.height() - 2 * dy);
    return Rect(r.midX() - w / 2, r.midY() - h / 2, w, h);
}

struct Metrics
{
    double f = 0;
    double lineHeight = 0;
    double baselineOffset = 0;
};

Metrics metricsOf(const LabelFont &font)
{
    Metrics m;
    m.f = font.size;
    m.lineHeight = 1.3 * font.size;
    // Centres ascent plus descent within the line height. At size 20 the line is 26 high; with
    // ascent 19 and descent 5 the spare 2 is split evenly, putting the baseline 20 below the
    // line's top.
    m.baselineOffset = font.ascent + (m.lineHeight - font.ascent - font.descent) / 2;
    return m;
}

// Works in mark coordinates and leaves the layout's transform at identity.
void layInside(MarkTextLayout &layout, const MarkTextStyle &style, const Rect &box, const QString &string,
               const Metrics &m)
{
    // Wrapping never goes narrower than one font size, so in a very narrow box the lines may stick
    // out of its sides.
    const QList<LabelLine> lines =
        breakLabelLines(string, layout.font, layout.color, std::max(box.width(), m.f));
    const double t = double(lines.size()) * m.lineHeight;
    // Text is not clipped or shrunk to fit. Two lines of 26 in a box 40 high start 6 above the box
    // when centred, 12 above it when bottom-aligned, and run 12 below it when top-aligned.
    double top = box.minY();
    if (style.vertical == MarkTextStyle::Vertical::middle)
        top = box.midY() - t / 2;
    else if (style.vertical == MarkTextStyle::Vertical::bottom)
        top = box.maxY() - t;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Aligning by visible width keeps the space a wrap ends on from pushing the line off
        // centre or away from the right edge.
        const double w = lines[i].visibleWidth;
        double x = box.minX();
        if (style.align == MarkTextStyle::Align::centre)
            x = box.midX() - w / 2;
        else if (style.align == MarkTextStyle::Align::right)
            x = box.maxX() - w;
        layout.lines.push_back(lines[i].line);
        layout.ranges.push_back(lines[i].range);
        layout.origins.push_back({x, top + double(i) * m.lineHeight + m.baselineOffset});
    }
    // The frame spans the whole box's width, not just the text's; drawnLabelRect adds the ink of
    // lines that reach beyond it.
    layout.frame = Rect(box.minX(), top, box.width(), t);
    layout.wrapBox = box;
}

// Lays the text out in local coordinates, with the origin at the segment's middle, x along the
// segment and negative y above it. The transform then carries everything, chip included, onto the
// mark.
void layAlong(MarkTextLayout &layout, const Mark &mark, const Segment &segment, const QString &string,
              const Metrics &m, double u)
{
    // Folds the angle into the range above -90 up to and including 90 degrees, so text is not
    // upside down. A segment pointing left has angle 180 and becomes 0; both vertical directions
    // end at 90 and read downwards.
    double angle = std::atan2(segment.to.y - segment.from.y, segment.to.x - segment.from.x);
    if (angle > std::numbers::pi / 2)
        angle -= std::numbers::pi;
    else if (angle <= -std::numbers::pi / 2)
        angle += std::numbers::pi;

    const QList<LabelLine> lines = breakLabelLines(string, layout.font, layout.color, std::nullopt);
    // The minimum of half a font size gives an empty label a frame, and a chip where there is one,
    // with some width.
    const double w = std::max(widest(lines, false), m.f / 2);
    const double t = double(lines.size()) * m.lineHeight;
    const bool chipped = !mark.kind.is<MarkKind::Line>() && !mark.kind.is<MarkKind::Ruler>();
    // Distance from the segment to the frame's bottom. The chip reaches u below the frame, so the
    // last u leaves 3u clear between chip and stroke: with u = 1 and a stroke 4 wide, g is 6, the
    // chip ends 5 away and the stroke's edge is at 2.
    const double g = chipped ? strokeWidth(mark, u) / 2 + 3 * u + u : 4 * u;

    layout.frame = Rect(-w / 2, -g - t, w, t);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        layout.lines.push_back(lines[i].line);
        layout.ranges.push_back(lines[i].range);
        layout.origins.push_back(
            {-lines[i].line.width / 2, layout.frame.minY() + double(i) * m.lineHeight + m.baselineOffset});
    }
    if (chipped) {
        const Rect &f = layout.frame;
        layout.chip = Rect(f.minX() - 5 * u, f.minY() - u, f.width() + 10 * u, f.height() + 2 * u);
    }
    const Point mid{(segment.from.x + segment.to.x) / 2, (segment.from.y + segment.to.y) / 2};
    layout.transform = QTransform();
    // Points are turned about the local origin first and then moved to the middle; swapping the
    // two calls would swing the label away from the segment.
    layout.transform.translate(mid.x, mid.y);
    layout.transform.rotateRadians(angle);
}

void layOutside(MarkTextLayout &layout, MarkTextStyle::Outside position, const Rect &r, const QString &string,
                const Metrics &m, double u)
{
    using O = MarkTextStyle::Outside;
    const bool sideways = position == O::left || position == O::right;
    // Beside the mark, lines break only at line breaks in the string. Above or below, they wrap at
    // the mark's width but not under four font sizes: at size 20 a mark 30 wide still gets lines
    // of 80.
    const QList<LabelLine> lines = breakLabelLines(
        string, layout.font, layout.color, sideways ? std::nullopt : std::optional(std::max(r.width(), 4 * m.f)));
    const double widestLine = widest(lines, true);
    const double t = double(lines.size()) * m.lineHeight;
    const double gap = 6 * u;

    // Centred vertically for left and right; the positions above and below replace it.
    double top = r.midY() - t / 2;
    double x = 0;
    switch (position) {
    case O::topLeft:
    case O::top:
    case O::topRight:
        top = r.minY() - gap - t;
        break;
    case O::bottomLeft:
    case O::bottom:
    case O::bottomRight:
        top = r.maxY() + gap;
        break;
    case O::left:
    case O::right:
        break;
    }
    switch (position) {
    case O::topLeft:
    case O::bottomLeft:
        x = r.minX();
        break;
    case O::top:
    case O::bottom:
        x = r.midX() - widestLine / 2;
        break;
    case O::topRight:
    case O::bottomRight:
        x = r.maxX() - widestLine;
        break;
    case O::left:
        x = r.minX() - gap - widestLine;
        break;
    case O::right:
        x = r.maxX() + gap;
        break;
    }
    // The text hugs the side that faces the mark, whatever the style's alignment.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double w = lines[i].visibleWidth;
        double lineX = x;
        if (position == O::top || position == O::bottom)
            lineX = r.midX() - w / 2;
        else if (position == O::topRight || position == O::bottomRight || position == O::left)
            lineX = x + widestLine - w;
        layout.lines.push_back(lines[i].line);
        layout.ranges.push_back(lines[i].range);
        layout.origins.push_back({lineX, top + double(i) * m.lineHeight + m.baselineOffset});
    }
    layout.frame = Rect(x, top, widestLine, t);
}

} // namespace

QList<LabelLine> breakLabelLines(const QString &string, const LabelFont &font, const QColor &color,
                                 std::optional<double> wrapWidth)
{
    QList<LabelLine> out;
    const QStringList paragraphs = string.split(u'\n');
    qsizetype paragraphStart = 0;
    for (const QString &paragraph : paragraphs) {
        if (paragraph.isEmpty()) {
            LabelLine empty;
            empty.line.color = color;
            empty.range.start = paragraphStart;
            out.push_back(empty);
        } else {
            QList<LabelLine> lines = breakParagraph(paragraph, font, color, wrapWidth);
            for (LabelLine &l : lines)
                l.range.start += paragraphStart;
            out.append(std::move(lines));
        }
        // The extra 1 is the line break itself. In "ab\n\ncd" the paragraphs start at 0, 3 and 4.
        paragraphStart += paragraph.size() + 1;
    }
    return out;
}

QColor markTextColor(const Mark &mark)
{
    if (!mark.text)
        return kDarkInk;
    switch (mark.text->style.ink) {
    case MarkTextStyle::Ink::ink:
        return kDarkInk;
    case MarkTextStyle::Ink::white:
        return QColor(Qt::white);
    case MarkTextStyle::Ink::mark:
        break;
    }
    // Reached only when the ink follows the mark. Hide marks are settled before brightness is
    // looked at, so their text is white whatever their colour.
    if (mark.kind.is<MarkKind::Hide>())
        return QColor(Qt::white);
    return mark.isBright() ? kDarkInk : cgColor(mark.rgb(), 1);
}

std::optional<Rect> labelWrapBox(const Mark &mark, double u)
{
    const std::optional<Rect> rect = mark.rect();
    if (!rect)
        return std::nullopt;
    const Rect r = rect->standardized();
    // The inset is 8u but at most a quarter of each side, so at least half of the box remains:
    // with u = 1, a width of 100 leaves 84 and a width of 20 leaves 10.
    if (mark.kind.is<MarkKind::Rect>() || mark.kind.is<MarkKind::Hide>())
        return shrunk(r, std::min(r.width() / 4, 8 * u), std::min(r.height() / 4, 8 * u));
    if (mark.kind.is<MarkKind::Ellipse>()) {
        // The largest box with its corners on the ellipse: a width of 100 loses about 14.6 on each
        // side and keeps about 70.7, before the further 2u margin.
        const Rect square = shrunk(r, kInscribedInset * r.width(), kInscribedInset * r.height());
        return shrunk(square, 2 * u, 2 * u);
    }
    return std::nullopt;
}

std::optional<MarkTextLayout> markTextLayout(const Mark &mark, double u)
{
    if (!mark.text || !mark.acceptsLabel())
        return std::nullopt;
    const double f = mark.text->style.size.fontSize() * u;
    if (!std::isfinite(f) || f <= 0)
        return std::nullopt;  // no size to lay text out at

    // Font and colour must be set before any placement runs, since the placements pass them on
    // when breaking the lines.
    MarkTextLayout layout;
    layout.font = labelFont(f, 0.3);
    layout.color = markTextColor(mark);
    const Metrics m = metricsOf(layout.font);
    layout.lineHeight = m.lineHeight;
    const MarkTextStyle &style = mark.text->style;
    const QString &string = mark.text->string;

    // The order matters: an outside position wins over the inside box, which would otherwise claim
    // rectangles, hide marks and ellipses. Kinds with neither fall through to the segment.
    if (style.outside && hasOutsidePlace(mark)) {
        layOutside(layout, *style.outside, mark.rect()->standardized(), string, m, u);
        return layout;
    }
    if (const std::optional<Rect> box = labelWrapBox(mark, u)) {
        layInside(layout, style, *box, string, m);
        return layout;
    }
    if (const std::optional<Segment> segment = labelSegment(mark)) {
        layAlong(layout, mark, *segment, string, m, u);
        return layout;
    }
    return std::nullopt;
}

Rect drawnLabelRect(const MarkTextLayout &layout)
{
    if (layout.chip)
        return Rect::fromQt(layout.transform.mapRect(layout.chip->toQt()));
    // A line wider than its wrap box (one character wider than the box, or a
    // box narrower than the font size) runs out of the frame's sides; glyphs
    // may overhang their advance a little.
    Rect r = layout.frame;
    for (qsizetype i = 0; i < layout.lines.size() && i < layout.origins.size(); ++i) {
        if (layout.lines[i].isEmpty())
            continue;
        r = r.united(Rect::fromQt(layout.lines[i].inkBounds().translated(layout.origins[i].toQt())));
    }
    // For a turned label this is the upright box around the turned rectangle, so it is larger than
    // the text block itself.
    return Rect::fromQt(layout.transform.mapRect(r.toQt()));
}

void drawLabel(const Mark &mark, QPainter &painter, double u)
{
    if (!mark.text || mark.text->string.isEmpty())
        return;
    const std::optional<MarkTextLayout> layout = markTextLayout(mark, u);
    if (!layout)
        return;
    painter.save();
    // Combined with the painter's current transform rather than replacing it, so a turn already
    // applied for the mark carries the label along. The save and restore around it keep the change
    // from the caller.
    painter.setTransform(layout->transform, true);
    if (layout->chip) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(cgColor(0xFFFFFF, 0.9));
        painter.drawRoundedRect(layout->chip->toQt(), 4 * u, 4 * u);
    }
    for (qsizetype i = 0; i < layout->lines.size() && i < layout->origins.size(); ++i)
        layout->lines[i].draw(painter, layout->origins[i]);
    painter.restore();
}

void drawLabel(const MarkPass &pass) { drawLabel(pass.mark, pass.painter, pass.u); }

} // namespace AnnotationRenderer
