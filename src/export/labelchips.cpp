/*
 * Measures and draws the labels of marks: text chips, callouts with their connectors and colour
 * swatches; for rulers it works out the readout's chip. Strings become TextLine outlines through a
 * cache kept per thread, and a LabelLayout adds the box, padding and baseline around them. The
 * drawing functions take their positions from that same layout, so what is measured is what is
 * painted. Painting runs from back to front: connector, then chip, then text. Sizes are multiplied
 * by a unit (`u` or `s`) handed down by the caller.
 */
#include "export/labelchips.h"

#include "export/shapedline.h"
#include "model/toolgeometry.h"

#include <QColorSpace>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace AnnotationRenderer {

namespace {

// Text is shaped at this pixel size without hinting and scaled to the wanted
// size: QFont takes only whole pixel sizes, and unhinted outlines scale exactly.
constexpr double kLayoutPixelSize = 256;

const QColor kDarkChipText = QColor(22, 23, 27);
// Replaces bright mark colours in minimal labels, and is the text colour of swatch chips.
const QColor kDarkPlainText = QColor(28, 28, 30);
const QColor kLeader = QColor(30, 31, 36);

QRectF toQ(const Rect &r) { return {r.minX(), r.minY(), r.width(), r.height()}; }

// The cuts lie midway between neighbouring steps: 0.115 between 0 and 0.23, 0.265 between 0.23 and
// 0.3, 0.35 between 0.3 and 0.4. Exactly 0.35 fails the last `<` and becomes Bold.
QFont::Weight qtWeight(double weight)
{
    // The weight scale's steps: 0 regular, 0.23 medium, 0.3 semibold, 0.4 bold.
    // 0.35 lies between the last two; Bold keeps step numbers visibly heavier
    // than the semibold chips next to them.
    if (weight < 0.115)
        return QFont::Normal;
    if (weight < 0.265)
        return QFont::Medium;
    if (weight < 0.35)
        return QFont::DemiBold;
    return QFont::Bold;
}

// The QFont stays at the layout size while the metrics are stored at the wanted size: for size 12
// the factor is 12 / 256 = 0.046875. A size that is not finite and positive becomes 0, for which
// shapeLine returns an empty line.
LabelFont makeFont(QFont font, double size)
{
    font.setPixelSize(int(kLayoutPixelSize));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    LabelFont f;
    f.font = font;
    f.size = std::isfinite(size) && size > 0 ? size : 0;
    const QFontMetricsF metrics(font);
    const double k = f.size / kLayoutPixelSize;
    f.ascent = metrics.ascent() * k;
    f.descent = metrics.descent() * k;
    // A font may report a negative leading; it counts as none.
    f.leading = std::max(0.0, metrics.leading()) * k;
    f.xHeight = metrics.xHeight() * k;
    return f;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

// The bounds are relative to the start of the baseline, so ink above it has a negative y. The
// rectangle is null when the line has neither outlines nor colour glyphs.
QRectF TextLine::inkBounds() const
{
    QRectF r = glyphs.isEmpty() ? QRectF() : glyphs.boundingRect();
    for (const ColourGlyphs &c : colourGlyphs)
        r = r.isNull() ? c.box : r.united(c.box);
    return r;
}

// The outlines already have their final size and need only a move to the baseline. Colour glyphs
// are not part of that path and are painted as glyph runs afterwards.
void TextLine::draw(QPainter &painter, Point baselineStart) const
{
    if (!glyphs.isEmpty()) {
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.translate(baselineStart.x, baselineStart.y);
        painter.drawPath(glyphs);
        painter.restore();
    }
    drawColourGlyphs(painter, baselineStart);
}

// `reach` is compared with the boxes before any translation, so it must be given relative to the
// start of the baseline, not in the painter's coordinates. Without it no glyphs are skipped for
// their position.
void TextLine::drawColourGlyphs(QPainter &painter, Point baselineStart, const std::optional<QRectF> &reach) const
{
    for (const ColourGlyphs &c : colourGlyphs) {
        if (c.indexes.isEmpty() || (reach && !c.box.intersects(*reach)))
            continue;
        // The font as it was asked for when the line was laid out, on this
        // thread's font cache.
        QFont font;
        font.setFamilies({c.family});
        font.setWeight(QFont::Weight(c.weight));
        font.setStyle(c.italic ? QFont::StyleItalic : QFont::StyleNormal);
        font.setPixelSize(std::max(1, c.pixelSize));
        font.setHintingPreference(QFont::PreferNoHinting);
        // Merging would let Qt take glyphs from another font, but the stored indexes have a
        // meaning in one font only.
        font.setStyleStrategy(QFont::NoFontMerging);
        const QRawFont raw = QRawFont::fromFont(font);
        // If the system resolves the request to another family, the same indexes would show
        // unrelated glyphs, so the run is left out.
        if (!raw.isValid() || raw.familyName() != c.family)
            continue;
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(c.indexes);
        run.setPositions(c.positions);
        painter.save();
        painter.translate(baselineStart.x, baselineStart.y);
        // Scaling comes after the translation: the positions and the font's pixel size are in
        // layout units, while the baseline start is already in the painter's.
        painter.scale(c.scale, c.scale);
        painter.setPen(color);
        painter.drawGlyphRun(QPointF(0, 0), run);
        painter.restore();
    }
}

LabelFont labelFont(double size, double weight)
{
    QFont font(QStringLiteral("Inter"));
    font.setWeight(qtWeight(weight));
    return makeFont(font, size);
}

LabelFont monospacedFont(double size)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    // If the family is not installed, the hint steers Qt towards another fixed-width face.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return makeFont(font, size);
}

// With `monoDigits` set, shapeLine gives each digit an equal cell, so a reading keeps its width
// while its digits change, as long as their number stays the same.
LabelFont rulerFont(double size, double weight)
{
    LabelFont font = labelFont(size, weight);
    font.monoDigits = true;
    return font;
}

namespace {

TextLine shapeLine(const QString &text, const LabelFont &font, const QColor &color, double kern);

// The lines laid out last on this thread: a text being typed lays out its
// unchanged lines again on every key, and shaping and outlining are most of
// the cost. Per thread, since exports lay text out on workers.
struct LineCache
{
    // The fields before `line` are the key and hold each input of shapeLine. A new input has to be
    // added here and to the comparison in lookUp, or a line shaped for another value would be
    // returned.
    struct Entry
    {
        QString text;
        QString fontKey;
        double size = 0;
        double kern = 0;
        bool monoDigits = false;
        QRgba64 color;
        TextLine line;
    };
    static constexpr qsizetype kEntries = 32;
    QList<Entry> entries;  // most recent last

    // Searches from the newest entry backwards and moves a hit to the end, so the front holds the
    // line unused for longest. That one is dropped when a 33rd line arrives.
    TextLine lookUp(const QString &text, const LabelFont &font, const QColor &color, double kern)
    {
        const QString key = font.font.key();
        const QRgba64 rgba = color.rgba64();
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            const Entry &e = entries[i];
            if (e.text == text && e.size == font.size && e.kern == kern && e.monoDigits == font.monoDigits
                && e.color == rgba && e.fontKey == key) {
                // Copied before the move: `e` refers to a slot of the list, which may hold a
                // different entry afterwards.
                const TextLine found = e.line;
                entries.move(i, entries.size() - 1);
                return found;
            }
        }
        TextLine line = shapeLine(text, font, color, kern);
        if (entries.size() >= kEntries)
            entries.removeFirst();
        entries.append(Entry{text, key, font.size, kern, font.monoDigits, rgba, line});
        return line;
    }
};

} // namespace

TextLine layoutLine(const QString &text, const LabelFont &font, const QColor &color, double kern)
{
    thread_local LineCache cache;
    return cache.lookUp(text, font, color, kern);
}

// `kern` is given at the wanted size, but the font is at the layout size, so it is divided by the
// scale. For size 14 and kern -0.07 the scale is 0.0546875 and the spacing -1.28 pixels. The test
// for k > 0 also keeps size 0 from dividing by zero.
QFont shapingFont(const LabelFont &font, double kern)
{
    QFont f = font.font;
    const double k = font.size / kLayoutPixelSize;
    if (std::isfinite(kern) && kern != 0 && k > 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, kern / k);
    return f;
}

namespace {

// Shapes at the layout size and returns the line at the wanted size. There are two ways: fixed
// digit cells placed by hand, or a QTextLayout for everything else. On an early return the line
// has its colour but no glyphs.
TextLine shapeLine(const QString &text, const LabelFont &font, const QColor &color, double kern)
{
    TextLine line;
    line.color = color;
    if (font.size <= 0)
        return line;
    const double k = font.size / kLayoutPixelSize;
    const QFont f = shapingFont(font, kern);

    if (font.monoDigits) {
        // Character by character: digits centred in cells of the widest digit.
        const QFontMetricsF metrics(f);
        double cell = 0;
        for (char16_t d = u'0'; d <= u'9'; ++d)
            cell = std::max(cell, metrics.horizontalAdvance(QChar(d)));
        double x = 0;
        QList<double> carets{0};
        for (const QChar c : text) {
            const double advance = metrics.horizontalAdvance(c);
            // With a cell of 160 and a digit 120 wide, the glyph starts 20 to the right and x
            // moves on by 160. Other characters keep their own advance.
            const double left = isDigit(c) ? x + (cell - advance) / 2 : x;
            QPainterPath glyph;
            glyph.addText(QPointF(left, 0), f, QString(c));
            line.glyphs.addPath(glyph);
            x += isDigit(c) ? cell : advance;
            // One caret position follows each character, and with the leading 0 a text of n
            // characters has n + 1 of them.
            carets.append(x * k);
        }
        line.width = x * k;
        if (!line.glyphs.isEmpty()) {
            line.glyphs = QTransform::fromScale(k, k).map(line.glyphs);
            // QPainterPath fills by the odd-even rule by default, which would punch holes where
            // contours overlap; the winding rule keeps them solid.
            line.glyphs.setFillRule(Qt::WindingFill);
        }
        line.carets = LineCarets::leftToRight(carets, k);
        return line;
    }

    QTextLayout layout(text, f);
    layout.setFormats(scriptFaces(text, f));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    // With a width this large and wrapping off, the single createLine call takes in the whole
    // string.
    if (textLine.isValid())
        textLine.setLineWidth(std::numeric_limits<float>::max() / 4);
    layout.endLayout();
    if (!textLine.isValid())
        return line;
    // Typographic width: trailing spaces count, as they do in the chip's editor.
    return shapedLine(layout, textLine, k, color);
}

} // namespace

// Bright colours would be hard to read on the pale minimal chip, so they give way to a dark ink.
QColor plainTextColor(const Mark &mark)
{
    return mark.isBright() ? kDarkPlainText : cgColor(mark.rgb(), 1);
}

// `plain` is tested first: a mark that is both plain and minimal keeps its own colour, even a
// bright one.
QColor labelTextColor(const Mark &mark)
{
    if (mark.plain.value_or(false))
        return cgColor(mark.rgb(), 1);
    if (mark.isMinimal())
        return plainTextColor(mark);
    return mark.prefersDarkText() ? kDarkChipText : QColor(Qt::white);
}

// `origin` is the top-left corner of the chip, not of the text. Measures each line, takes padding
// and radius in proportion to the font size, then builds the box and the shift that centres the
// ink.
LabelLayout labelLayout(const QString &string, MarkWeight weight, const QColor &textColor, bool minimal,
                        Point origin, double u)
{
    LabelLayout l;
    const double fs = weight.fontSize() * u;
    l.font = labelFont(fs, 0.3);
    l.kern = -0.005 * fs;
    // The split keeps empty pieces, so an empty string still gives one line and a blank line keeps
    // its height. `lines` therefore has at least one entry.
    const QStringList pieces = string.split(u'\n');
    double maxW = 0;
    for (const QString &piece : pieces) {
        l.lines.append(layoutLine(piece, l.font, textColor, l.kern));
        maxW = std::max(maxW, l.lines.back().width);
    }
    const double natural = l.font.naturalHeight();
    if (minimal) {
        l.padX = 8 * fs / 12;
        // Pads a single line to a height of 22/12 of the font size: at size 12 and a natural
        // height of 15 the padding is 3.5 above and below, 22 in all. A taller font gets no
        // padding instead of a negative one.
        l.padY = std::max(0.0, (22 * fs / 12 - natural) / 2);
        l.radius = 4 * fs / 12;
    } else {
        l.padX = 10 * fs / 14;
        l.padY = 6 * fs / 14;
        l.radius = 7 * fs / 14;
    }
    const auto n = double(l.lines.size());
    l.lineHeight = pieces.size() >= 2 ? 1.3 * fs : natural;
    l.textKitBaselineShift = std::max(0.0, (l.lineHeight - natural) / 2);
    // Centres ascent plus descent in the line height, measured from the top of the line: ascent 13
    // and descent 4 in a height of 18 put the baseline at 13.5.
    l.baseline = l.font.ascent + (l.lineHeight - l.font.ascent - l.font.descent) / 2;
    // Half the font size is the least text width, so a chip without text does not shrink to its
    // padding.
    l.box = Rect(origin, Size{std::max(maxW, fs / 2) + 2 * l.padX, n * l.lineHeight + 2 * l.padY});

    // Centre the ink, from the top of the first line's letters (at least the
    // x-height) to the last baseline, in the chip.
    double inkTop = l.font.xHeight;
    // The baseline is at y 0 and the top of the letters above it is negative, hence the minus
    // sign.
    if (!l.lines.isEmpty() && !l.lines.front().glyphs.isEmpty())
        inkTop = std::max(inkTop, -l.lines.front().glyphs.boundingRect().top());
    // `v` is the sum of the ink's top and bottom, so v / 2 is its middle. For one line with padY
    // 6, baseline 13, inkTop 10 and a box 29 high, v is 38 - 10 = 28 and the text moves down by
    // 0.5.
    const double v = (n - 1) * l.lineHeight + 2 * (l.padY + l.baseline) - inkTop;
    // The limit of a quarter of the font size stops unusually tall ink from pushing the text far
    // off its place.
    l.opticalShift = std::clamp((l.box.height() - v) / 2, -fs / 4, fs / 4);
    return l;
}

LabelLayout labelLayout(const Mark &mark, const QString &string, Point origin, double u)
{
    return labelLayout(string, mark.weight, labelTextColor(mark), mark.isMinimal(), origin, u);
}

// Plain marks get no chip. Minimal ones get a white one, slightly see-through unless it belongs to
// a callout. The others are built up as two shadows, a light ring and the coloured fill. `status`
// may be null.
void drawLabelChip(const LabelLayout &layout, const Mark &mark, QPainter &painter, double u, RenderStatus *status)
{
    if (mark.plain.value_or(false))
        return;
    const QRectF box = toQ(layout.box);
    QPainterPath chip;
    chip.addRoundedRect(box, layout.radius, layout.radius);
    painter.save();
    painter.setPen(Qt::NoPen);
    if (mark.isMinimal()) {
        const bool callout = mark.kind.is<MarkKind::Callout>();
        painter.setBrush(cgColor(0xFFFFFF, callout ? 1 : 0.86));
        painter.drawPath(chip);
        if (callout) {
            // A stroke straddles its path, so the rectangle is inset by half the line width to
            // keep the rim inside the box. The radius shrinks by the same amount to stay parallel
            // to the chip's corner.
            const double r = std::max(0.0, layout.radius - u / 2);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(cgColor(mark.rgb(), 0.35), u));
            painter.drawRoundedRect(box.adjusted(u / 2, u / 2, -u / 2, -u / 2), r, r);
        }
        painter.restore();
        return;
    }
    const QColor c = cgColor(mark.rgb(), 1);
    RenderStatus scratch;
    RenderStatus &st = status ? *status : scratch;
    // Shadow sizes are in device pixels; the painter may carry a zoom.
    const double det = std::abs(painter.deviceTransform().determinant());
    // The square root of the determinant is the linear zoom: a zoom of 2 has determinant 4 and
    // gives 2. A degenerate transform falls back to 1.
    const double t = std::isfinite(det) && det > 0 ? std::sqrt(det) : 1;
    // A tight, darker shadow and a wide, faint one. Each call also fills the box, which the last
    // fill below covers again.
    for (const auto &[dy, blur, alpha] : {std::tuple{0.5 * u, u, 0.25}, std::tuple{3 * u, 8 * u, 0.14}}) {
        fillRoundedRectWithShadow(painter, st, Shadow::black(QPointF(0, dy * t), blur * t, alpha), box,
                                  layout.radius, c);
    }
    const QRectF outer = box.adjusted(-u, -u, u, u);
    const double rx = std::min(outer.width() / 2, layout.radius + u);
    const double ry = std::min(outer.height() / 2, layout.radius + u);
    QPainterPath ring;
    ring.addRoundedRect(outer, rx, ry);
    ring.addPath(chip);
    // Under the odd-even rule the chip's outline cuts a hole in the larger one, leaving a band `u`
    // wide around the chip.
    ring.setFillRule(Qt::OddEvenFill);
    // A light ring would be lost around a white chip, so white marks without a custom colour use
    // the halo colour.
    const bool halo = mark.color == MarkColor::white && !mark.hex;
    painter.setBrush(halo ? haloColor() : cgColor(0xFFFFFF, 0.9));
    painter.drawPath(ring);
    painter.setBrush(c);
    // Filled after the ring, so the chip's colour lies over the ring's softened inner edge.
    painter.drawPath(chip);
    painter.restore();
}

// Call after drawLabelChip, which would otherwise paint over the text. The optical shift moves all
// lines alike. Text of a plain mark sits at the same padding as if it had a chip.
void drawLabelText(const LabelLayout &layout, QPainter &painter)
{
    for (qsizetype i = 0; i < layout.lines.size(); ++i) {
        layout.lines[i].draw(painter, {layout.box.minX() + layout.padX,
                                       layout.box.minY() + layout.padY + layout.baseline + layout.opticalShift
                                           + double(i) * layout.lineHeight});
    }
}

// Lays the label out again from the mark, so the box matches the drawn one when `u` is the same.
// Rulers give no value here; their box comes from rulerChip, which needs the end points.
std::optional<Rect> chipRect(const Mark &mark, double u)
{
    if (const auto *text = mark.kind.get<MarkKind::Text>())
        return labelLayout(mark, text->string, text->origin, u).box;
    if (const auto *callout = mark.kind.get<MarkKind::Callout>())
        return labelLayout(mark, callout->string, callout->chip, u).box;
    if (const auto *swatch = mark.kind.get<MarkKind::Swatch>())
        return swatchChipRect(swatch->hex, mark.colorFormat.value_or(ColorFormat::hex), swatch->chip, u);
    return std::nullopt;
}

std::optional<Point> rotationCenter(const Mark &mark, double scale)
{
    if (mark.kind.is<MarkKind::Rect>() || mark.kind.is<MarkKind::Ellipse>())
        return mark.rect()->standardized().center();
    // A text's box grows with its font, so its centre depends on the scale; the centre of a
    // rectangle or ellipse does not.
    if (mark.kind.is<MarkKind::Text>())
        return textRotationCenter(mark, mark.sizeScale() * scale);
    return std::nullopt;
}

std::optional<Point> textRotationCenter(const Mark &mark, double u)
{
    const auto *text = mark.kind.get<MarkKind::Text>();
    if (!text)
        return std::nullopt;
    const Rect box = labelLayout(mark, text->string, text->origin, u).box;
    if (!box.isFinite())
        return std::nullopt;
    return box.center();
}

// Dash lengths are in drawing units here and become line widths in connectorPen. `dotted` wins
// when both flags are set.
ConnectorStyle connectorStyle(const Mark &mark, double u)
{
    ConnectorStyle style;
    style.width = mark.leaderWidth.value_or(mark.isMinimal() ? 1.2 : 1.5) * u;
    if (mark.dotted.value_or(false)) {
        // A nearly zero dash with round caps shows as a dot as wide as the line. At width 1.5 and
        // u 1 the dots are about 3.75 apart.
        style.dashes = {0.001, std::max(2.5 * style.width, 2.5 * u)};
        style.cap = Qt::RoundCap;
    } else if (mark.dashed.value_or(false)) {
        // At width 1.5 and u 1 this gives dashes of 4.5 with gaps of 3; thin lines fall back to at
        // least 4 u and 3 u.
        style.dashes = {std::max(4 * u, 3 * style.width), std::max(3 * u, 2 * style.width)};
        style.cap = Qt::FlatCap;
    }
    return style;
}

namespace {

// A pen for a connector: Qt counts dash lengths in line widths.
QPen connectorPen(const ConnectorStyle &style, const QColor &color)
{
    QPen pen(color, style.width, Qt::SolidLine, style.cap);
    // Dashes of 4.5 and 3 at width 1.5 become the pattern 3, 2. Without dashes, or at width 0,
    // where the division would fail, the pen stays solid.
    if (!style.dashes.isEmpty() && style.width > 0) {
        QList<qreal> pattern;
        for (double d : style.dashes)
            pattern.append(d / style.width);
        pen.setDashPattern(pattern);
        pen.setDashOffset(0);
    }
    return pen;
}

// Has to run before drawLabelChip: when the anchor lies inside the box the line starts at the
// centre, and the chip must cover it.
void drawConnector(const Mark &mark, QPainter &painter, const LabelLayout &layout, Point anchor, double u)
{
    painter.save();
    const QColor c = cgColor(mark.rgb(), 1);
    painter.setPen(connectorPen(connectorStyle(mark, u), c));
    // The start keeps clear of the rounded corners by the radius plus 2 u, where the box's edge
    // and the chip's outline part.
    const Point start = connectorStart(layout.box, anchor, 2 * u + layout.radius);
    painter.drawLine(QPointF(start.x, start.y), QPointF(anchor.x, anchor.y));
    painter.setPen(Qt::NoPen);
    painter.setBrush(c);
    painter.drawEllipse(QPointF(anchor.x, anchor.y), 3 * u, 3 * u);
    painter.restore();
}

} // namespace

// Follows the ray from the box's centre to the target up to the edge, then slides the point away
// from the corners. For a 100 × 40 box centred on 0, 0, a target at 200, 90 and radius 9, t is 20
// / 90, the ray leaves at 44.4, 20, and x is held to 41.
Point connectorStart(const Rect &box, Point target, double cornerRadius)
{
    const Point c = box.center();
    const double hw = box.width() / 2;
    const double hh = box.height() / 2;
    const double dx = target.x - c.x;
    const double dy = target.y - c.y;
    // Leaving here for targets inside or on the edge also means dx and dy are not both 0 below, so
    // `t` ends up finite.
    if (std::abs(dx) <= hw && std::abs(dy) <= hh)
        return c;
    double t = dx == 0 ? std::numeric_limits<double>::infinity() : hw / std::abs(dx);
    // The smaller factor belongs to the edge the ray meets first.
    if (dy != 0)
        t = std::min(hh / std::abs(dy), t);
    Point q{c.x + t * dx, c.y + t * dy};
    // The tolerance absorbs rounding when deciding whether the point is on the top or bottom edge;
    // otherwise it is on the left or right one.
    if (std::abs(std::abs(q.y - c.y) - hh) < 0.001) {
        const double k = std::min(hw, cornerRadius);
        // std::clamp requires its lower bound not to exceed the upper. On a narrow box both meet
        // in the middle, and the max keeps rounding from swapping them.
        q.x = std::clamp(q.x, box.minX() + k, std::max(box.minX() + k, box.maxX() - k));
    } else {
        const double k = std::min(hh, cornerRadius);
        q.y = std::clamp(q.y, box.minY() + k, std::max(box.minY() + k, box.maxY() - k));
    }
    return q;
}

// Leaves the text out and returns the layout, from which the caller can place it.
LabelLayout drawCalloutPreview(const QString &string, const Mark &mark, QPainter &painter, Point chip, Point anchor,
                               double u)
{
    const LabelLayout layout = labelLayout(mark, string, chip, u);
    drawConnector(mark, painter, layout, anchor, u);
    drawLabelChip(layout, mark, painter, u);
    return layout;
}

// `px` holds the main reading, which is in points when the units are `pt`; `pt` is filled only
// when both are shown, in a fainter and lighter face.
RulerChip rulerChip(const Mark &mark, Point from, Point to, double u, double scale)
{
    const ToolGeometry::RulerLabels labels = ToolGeometry::rulerLabels(from, to, scale);
    const RulerUnits units = mark.rulerUnits.value_or(RulerUnits::both);
    const QColor ink = mark.prefersDarkText() ? kDarkChipText : QColor(Qt::white);
    QColor faint = ink;
    faint.setAlphaF(0.6f);
    const LabelFont first = rulerFont(11 * u, 0.3);
    const bool both = units == RulerUnits::both;

    RulerChip chip;
    chip.px = layoutLine(units == RulerUnits::pt ? labels.points : labels.pixels, first, ink, 0);
    chip.pt = layoutLine(both ? labels.points : QString(), rulerFont(11 * u, 0.23), faint, 0);
    // Padding of 7 u on each side, and 6 u between the readings. With u 1 and readings 40 and 30
    // wide, the chip is 90 wide, the second reading starts at 53 and ends at 83, 7 before the
    // edge.
    double w = 14 * u + chip.px.width;
    if (both)
        w += 6 * u + chip.pt.width;
    const double h = 22 * u;
    const Point m{(from.x + to.x) / 2, (from.y + to.y) / 2};
    const bool hasLabel = mark.text && !mark.text->string.isEmpty();
    // Rulers at exactly 45° count as horizontal. Their chip sits 6 u above the line, or below it
    // when a label takes that place. Steeper ones have it 8 u to the left, centred on the middle
    // by half its height of 22 u.
    if (std::abs(to.x - from.x) >= std::abs(to.y - from.y)) {
        if (!hasLabel)
            chip.box = Rect(m.x - w / 2, std::min(from.y, to.y) - 6 * u - h, w, h);
        else  // the label sits above the ruler
            chip.box = Rect(m.x - w / 2, std::max(from.y, to.y) + 6 * u, w, h);
    } else {
        chip.box = Rect(std::min(from.x, to.x) - 8 * u - w, m.y - 11 * u, w, h);
    }
    chip.ptX = 13 * u + chip.px.width;
    chip.baseline = first.ascent + (h - first.ascent - first.descent) / 2;
    return chip;
}

// The pixel reading decides, whichever units are shown. Marks without a unit setting count as
// showing both.
bool hasRulerChip(const Mark &mark, Point from, Point to, double scale)
{
    return mark.rulerUnits.value_or(RulerUnits::both) != RulerUnits::none
        && !ToolGeometry::rulerLabels(from, to, scale).pixels.isEmpty();
}

namespace {
TextLine swatchText(quint32 hex, ColorFormat format, double s)
{
    return layoutLine(format.text(hex & 0xFFFFFF), monospacedFont(11.5 * s), kDarkPlainText, 0);
}
} // namespace

Rect swatchChipRect(quint32 hex, ColorFormat format, Point origin, double s)
{
    // The 42 is made up of 10 before the colour square, 16 for the square, 6 up to the text and 10
    // after it, as drawSwatch places them.
    return Rect(origin, Size{42 * s + swatchText(hex, format, s).width, 26 * s});
}

void drawSwatch(quint32 hex, ColorFormat format, QPainter &painter, Point chipOrigin, Point pixel, double s)
{
    const TextLine text = swatchText(hex, format, s);
    // The same formula as in swatchChipRect; the two have to change together, or chipRect would
    // report a box other than the drawn one.
    const Rect c(chipOrigin, Size{42 * s + text.width, 26 * s});
    const QRectF box = toQ(c);
    painter.save();

    QPen leader(kLeader, 1.2 * s, Qt::SolidLine, Qt::RoundCap);
    // Pattern lengths count in pen widths, so dividing by 1.2 gives dashes of 4 s and gaps of 3 s.
    if (s > 0)
        leader.setDashPattern({4 / 1.2, 3 / 1.2});
    painter.setPen(leader);
    const Point start = connectorStart(c, pixel, 8 * s);
    painter.drawLine(QPointF(start.x, start.y), QPointF(pixel.x, pixel.y));
    leader.setStyle(Qt::SolidLine);
    painter.setPen(leader);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(pixel.x, pixel.y), 3 * s, 3 * s);

    painter.setPen(Qt::NoPen);
    // The brush is still the white set for the ring around the pixel.
    painter.drawRoundedRect(box, 6 * s, 6 * s);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(cgColor(0x000000, 0.14), s));
    painter.drawRoundedRect(box.adjusted(0.5 * s, 0.5 * s, -0.5 * s, -0.5 * s), 5.5 * s, 5.5 * s);

    const QRectF dot(c.minX() + 10 * s, c.midY() - 8 * s, 16 * s, 16 * s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(cgColor(hex & 0xFFFFFF, 1));
    painter.drawRoundedRect(dot, 4 * s, 4 * s);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(cgColor(0x000000, 0.15), s));
    painter.drawRoundedRect(dot.adjusted(0.5 * s, 0.5 * s, -0.5 * s, -0.5 * s), 3.5 * s, 3.5 * s);

    const LabelFont font = monospacedFont(11.5 * s);
    // Puts the middle of ascent and descent on the chip's middle: with ascent 11 and descent 3 the
    // baseline is 4 below it, and the text reaches 7 up and 7 down.
    text.draw(painter, {dot.right() + 6 * s, c.midY() + (font.ascent - font.descent) / 2});
    painter.restore();
}

// Gives the pixel's colour as 0xRRGGBB in sRGB with its alpha divided out, or nothing for a point
// outside the image. A bitmap without a colour space is read as it is.
std::optional<quint32> pixelColor(const QImage &image, Point point)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return std::nullopt;
    const double fx = std::floor(point.x);
    const double fy = std::floor(point.y);
    // Compared while still floating point, since converting a value beyond int's range is
    // undefined.
    if (fx < 0 || fy < 0 || fx >= image.width() || fy >= image.height())
        return std::nullopt;
    // Cutting out one pixel first spares converting the whole bitmap.
    QImage one = image.copy(int(fx), int(fy), 1, 1);
    if (one.isNull())
        return std::nullopt;
    one = one.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (one.colorSpace().isValid() && one.colorSpace() != QColorSpace(QColorSpace::SRgb))
        one.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    if (one.isNull())
        return std::nullopt;
    const uchar *p = one.constScanLine(0);
    // Treating alpha 0 as 1 avoids a division by zero; the premultiplied channels are 0 there, so
    // the result is black.
    const unsigned a = p[3] == 0 ? 1u : p[3];
    // Divides with rounding: 64 at alpha 128 is (16320 + 64) / 128 = 128. The cap holds channels
    // that exceed their alpha.
    auto channel = [a](unsigned v) { return std::min(255u, (v * 255u + a / 2) / a); };
    return (channel(p[0]) << 16) | (channel(p[1]) << 8) | channel(p[2]);
}

// The drawers of the chip kinds.

void drawText(const MarkPass &pass)
{
    // Marks of another kind are passed over without drawing, as in the two drawers below.
    const auto *text = pass.mark.kind.get<MarkKind::Text>();
    if (!text)
        return;
    const LabelLayout layout = labelLayout(pass.mark, text->string, text->origin, pass.u);
    drawLabelChip(layout, pass.mark, pass.painter, pass.u, &pass.status);
    drawLabelText(layout, pass.painter);
}

void drawCallout(const MarkPass &pass)
{
    const auto *callout = pass.mark.kind.get<MarkKind::Callout>();
    if (!callout)
        return;
    const LabelLayout layout = labelLayout(pass.mark, callout->string, callout->chip, pass.u);
    // One layout serves all three steps, so the connector meets the edge of the very chip drawn
    // over it.
    drawConnector(pass.mark, pass.painter, layout, callout->anchor, pass.u);
    drawLabelChip(layout, pass.mark, pass.painter, pass.u, &pass.status);
    drawLabelText(layout, pass.painter);
}

void drawSwatch(const MarkPass &pass)
{
    const auto *swatch = pass.mark.kind.get<MarkKind::Swatch>();
    if (!swatch)
        return;
    // Uses the same default format as chipRect, since the text's length sets the chip's width.
    drawSwatch(swatch->hex, pass.mark.colorFormat.value_or(ColorFormat::hex), pass.painter, swatch->chip,
               swatch->pixel, pass.u);
}

} // namespace AnnotationRenderer
