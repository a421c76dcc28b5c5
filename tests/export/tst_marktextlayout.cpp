/*
 * Checks where the label of a mark is laid out, which colour it takes, how its text is broken into
 * lines and what finally reaches the pixels. The layout tests build a mark with layoutLabel and
 * withLabel, call markTextLayout with a unit u, and compare frame, origins, wrap box and chip with
 * positions worked out by hand. Where a position depends on text widths, brokenAgain breaks the
 * same text with the layout's own font, so the expectations do not hang on one font's metrics. The
 * drawing tests at the end paint onto a clear canvas and count inked pixels.
 */
#include "export/marktextlayout.h"

#include "export/annotationrenderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>
#include <string>

using namespace AnnotationRenderer;

namespace {

using Style = MarkTextStyle;

// The defaults give the plainest label: centred both ways, inside the mark and in the mark's own
// ink.
MarkText layoutLabel(const QString &s, Style::Vertical v = Style::Vertical::middle, Style::Align a = Style::Align::centre,
               std::optional<Style::Outside> outside = {}, Style::Ink ink = Style::Ink::mark,
               MarkWeight size = MarkWeight::medium)
{
    return MarkText{s, Style{v, a, size, ink, outside}};
}

// The weight is fixed at medium; the arrow test below expects a stroke of 3.5 units for it.
Mark withLabel(MarkKind kind, const MarkText &text, MarkColor color = MarkColor::red)
{
    Mark m = Mark::make(QUuid::createUuid(), std::move(kind), color, MarkWeight::medium);
    m.text = text;
    return m;
}

Mark rectMark(const Rect &r, const MarkText &text) { return withLabel(MarkKind::Rect{r}, text); }

// Where the layout's transform puts a point of its own coordinates.
Point mapped(const MarkTextLayout &l, Point p) { return Point::fromQt(l.transform.map(p.toQt())); }

// Maps both ends of a unit step along the text and measures the direction between them, which
// cancels the translation. The result is in radians, positive clockwise because y grows downwards.
double angleOf(const MarkTextLayout &l)
{
    const Point a = mapped(l, {0, 0});
    const Point b = mapped(l, {1, 0});
    return std::atan2(b.y - a.y, b.x - a.x);
}

// Visible widths of the lines a layout was made of, by breaking them again.
QList<LabelLine> brokenAgain(const MarkTextLayout &l, const QString &s, std::optional<double> wrap)
{
    // wrap must be the width the layout itself used, or nullopt where it does not wrap; otherwise
    // these lines would not match the layout's one to one.
    return breakLabelLines(s, l.font, l.color, wrap);
}

// Long enough to wrap at the widths used here and to run out of a small box.
const QString kWords = QStringLiteral("the quick brown fox jumps over the lazy dog again");

} // namespace

// Inside a rectangle: the wrap box, its vertical place and the alignment.
struct InsideCase
{
    const char *name;
    Style::Vertical vertical;
    Style::Align align;
};

class InsideRect : public testing::TestWithParam<InsideCase> {};

TEST_P(InsideRect, WrapsInTheInsetBoxPlacedByStyle)
{
    const InsideCase &c = GetParam();
    // A quarter of the sides would be 50 and 25, both above 8u = 12, so 12 is taken off all round
    // and the box runs from (22, 32) to (198, 108).
    const Rect r(10, 20, 200, 100);
    const double u = 1.5;
    const QString s = QStringLiteral("one two\nthree");
    const auto l = markTextLayout(rectMark(r, layoutLabel(s, c.vertical, c.align)), u);
    ASSERT_TRUE(l);
    // min(¼ side, 8u) = 12 on both axes.
    ASSERT_TRUE(l->wrapBox);
    EXPECT_EQ(*l->wrapBox, Rect(22, 32, 176, 76));
    EXPECT_TRUE(l->transform.isIdentity());
    EXPECT_FALSE(l->chip);
    EXPECT_DOUBLE_EQ(l->font.size, 14 * u);
    EXPECT_DOUBLE_EQ(l->lineHeight, 1.3 * 14 * u);
    ASSERT_EQ(l->lines.size(), 2);
    // With font size 21 the line height is 27.3 and two lines take 54.6. The block starts at 32
    // for top, at 70 - 27.3 = 42.7 for middle and at 108 - 54.6 = 53.4 for bottom.
    const double t = 2 * l->lineHeight;
    const double top = c.vertical == Style::Vertical::top      ? 32
                       : c.vertical == Style::Vertical::middle ? 70 - t / 2
                                                               : 108 - t;
    EXPECT_NEAR(l->frame.minY(), top, 1e-9);
    // The frame spans the full width of the box; alignment moves the lines inside it, not the
    // frame.
    EXPECT_DOUBLE_EQ(l->frame.minX(), 22);
    EXPECT_DOUBLE_EQ(l->frame.width(), 176);
    EXPECT_NEAR(l->frame.height(), t, 1e-9);
    // The line height left over beyond ascent and descent is split evenly above and below the
    // glyphs, so the baseline lies that half plus the ascent under the line's top.
    const double baselineOffset = l->font.ascent + (l->lineHeight - l->font.ascent - l->font.descent) / 2;
    const QList<LabelLine> lines = brokenAgain(*l, s, 176);
    for (qsizetype i = 0; i < 2; ++i) {
        const double w = lines[i].visibleWidth;
        // The anchors are the box's left edge 22, its centre 110 and its right edge 198.
        const double x = c.align == Style::Align::left ? 22 : c.align == Style::Align::centre ? 110 - w / 2 : 198 - w;
        EXPECT_NEAR(l->origins[i].x, x, 1e-9) << i;
        EXPECT_NEAR(l->origins[i].y, top + double(i) * l->lineHeight + baselineOffset, 1e-9) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, InsideRect,
    testing::Values(InsideCase{"topLeft", Style::Vertical::top, Style::Align::left},
                    InsideCase{"middleCentre", Style::Vertical::middle, Style::Align::centre},
                    InsideCase{"bottomRight", Style::Vertical::bottom, Style::Align::right},
                    InsideCase{"topRight", Style::Vertical::top, Style::Align::right},
                    InsideCase{"bottomCentre", Style::Vertical::bottom, Style::Align::centre}),
    [](const testing::TestParamInfo<InsideCase> &info) { return std::string(info.param.name); });

TEST(MarkTextLayout, SmallRectInsetsByAQuarterAndTextRunsOut)
{
    // The quarter sides, 5 and 3, are below 8u = 8 here, so they win and leave a box of 10 by 6,
    // narrower than the font size of 14.
    const Rect r(0, 0, 20, 12);
    const auto l = markTextLayout(rectMark(r, layoutLabel(kWords, Style::Vertical::top, Style::Align::left)), 1);
    ASSERT_TRUE(l);
    EXPECT_EQ(*l->wrapBox, Rect(5, 3, 10, 6));
    // Wrapped at the font size (wider than the box), many lines, not clipped.
    EXPECT_GT(l->lines.size(), 5);
    EXPECT_GT(l->frame.maxY(), r.maxY());
}

TEST(MarkTextLayout, RightAlignUsesVisibleWidths)
{
    const Rect r(0, 0, 300, 60);
    // The trailing spaces tell the two widths apart: aligning by the typographic width would leave
    // the letters short of the right edge.
    const QString s = QStringLiteral("ab   ");
    const auto l = markTextLayout(rectMark(r, layoutLabel(s, Style::Vertical::top, Style::Align::right)), 1);
    ASSERT_TRUE(l);
    const LabelLine line = brokenAgain(*l, s, l->wrapBox->width()).front();
    EXPECT_GT(line.line.width, line.visibleWidth + 5);  // the spaces count typographically only
    EXPECT_NEAR(l->origins[0].x + line.visibleWidth, l->wrapBox->maxX(), 1e-9);
    // The ink ends at the box's edge (within the last glyph's side bearing).
    EXPECT_NEAR(l->lines[0].glyphs.boundingRect().right() + l->origins[0].x, l->wrapBox->maxX(), 1.5);
}

TEST(MarkTextLayout, EllipseWrapsInItsInscribedSquareLessTwoUnits)
{
    // The negative width puts the ellipse at x from 20 to 100, and the expectations below start
    // from that normalised extent.
    Mark m = withLabel(MarkKind::Ellipse{Rect(100, 50, -80, 40)}, layoutLabel("x"));
    const auto l = markTextLayout(m, 2);
    ASSERT_TRUE(l);
    // (1 - 1/√2) / 2, the share of a side that the inscribed square leaves over at either end.
    // With a width of 80 and a further inset of 2u = 4, minX is 20 + 11.72 + 4 = 35.72.
    const double k = 0.14644660940672627;
    EXPECT_NEAR(l->wrapBox->minX(), 20 + 80 * k + 4, 1e-9);
    EXPECT_NEAR(l->wrapBox->minY(), 50 + 40 * k + 4, 1e-9);
    EXPECT_NEAR(l->wrapBox->width(), 80 - 160 * k - 8, 1e-9);
    EXPECT_NEAR(l->wrapBox->height(), 40 - 80 * k - 8, 1e-9);
}

TEST(MarkTextLayout, TooSmallEllipseCollapsesItsBoxOntoItsCentre)
{
    // The insets exceed the ellipse: the box shrinks to its centre instead of
    // turning into a null box with no place at all.
    Mark m = withLabel(MarkKind::Ellipse{Rect(10, 10, 4, 4)}, layoutLabel("hi"));
    // A side of 4 loses 4 × 0.146 + 2 = 2.59 at either end, more than half its length, so both
    // lengths clamp to 0 at the centre (12, 12).
    const auto l = markTextLayout(m, 1);
    ASSERT_TRUE(l);
    EXPECT_EQ(*l->wrapBox, Rect(12, 12, 0, 0));
    EXPECT_TRUE(l->frame.isFinite());
    EXPECT_TRUE(l->origins[0].isFinite());
}

TEST(MarkTextLayout, OutsideLeftIsOneLineRightAlignedSixUnitsAway)
{
    const Rect r(300, 100, 40, 40);
    const double u = 2;
    const QString s = kWords + QStringLiteral("\nshort");
    // Left alignment is asked for and overridden: the lines end at 300 - 6u = 288, facing the
    // rectangle, and the block is centred on the rectangle's middle, y 120.
    const auto l = markTextLayout(rectMark(r, layoutLabel(s, Style::Vertical::top, Style::Align::left, Style::Outside::left)), u);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->lines.size(), 2);  // one per paragraph, however long
    EXPECT_FALSE(l->wrapBox);
    const QList<LabelLine> lines = brokenAgain(*l, s, std::nullopt);
    EXPECT_NEAR(l->frame.maxX(), 300 - 12, 1e-9);
    for (qsizetype i = 0; i < 2; ++i)
        EXPECT_NEAR(l->origins[i].x + lines[i].visibleWidth, 288, 1e-9) << i;
    EXPECT_NEAR(l->frame.midY(), 120, 1e-9);
}

// One position with the placement expected for it. horizontal is read in two ways: with beside set
// it picks the side of the rectangle the block stands on, otherwise the edge the block lines up
// with.
struct OutsideCase
{
    const char *name;
    Style::Outside position;
    // Expected block top and left edge as functions of R, gap, M and T.
    int vertical;    // -1 above, 0 middle, 1 below
    int horizontal;  // -1 left edge/left of, 0 centred, 1 right edge/right of
    bool beside;     // left or right of the rectangle
    // Beside the rectangle the lines align towards it, so the left position has 1 and the right
    // one -1.
    int lineAlign;   // -1 left, 0 centred on R, 1 right
};

class OutsidePositions : public testing::TestWithParam<OutsideCase> {};

TEST_P(OutsidePositions, BlockAndLinesHugTheMark)
{
    const OutsideCase &c = GetParam();
    const Rect r(200, 200, 50, 30);  // narrower than 4f = 56
    const double u = 1;
    const double gap = 6 * u;
    const QString s = kWords;
    // The style's alignment is ignored outside.
    const auto l = markTextLayout(rectMark(r, layoutLabel(s, Style::Vertical::top, Style::Align::right, c.position)), u);
    ASSERT_TRUE(l);
    // Beside the rectangle the paragraph stays on one line. Above and below it wraps at 56, since
    // 4 × 14 exceeds the rectangle's width of 50.
    const std::optional<double> wrap = c.beside ? std::nullopt : std::optional<double>(56);
    const QList<LabelLine> lines = brokenAgain(*l, s, wrap);
    ASSERT_EQ(l->lines.size(), lines.size());
    if (c.beside) {
        EXPECT_EQ(lines.size(), 1);
    } else {
        EXPECT_GT(lines.size(), 3);  // wrapped at 4f, not at the 50-wide rectangle
        // One line has to be wider than 50, or a layout that wrapped at the rectangle's own width
        // would pass as well.
        bool widerThanR = false;
        for (const LabelLine &line : lines) {
            EXPECT_LE(line.visibleWidth, 56 + 1e-6);
            widerThanR = widerThanR || line.visibleWidth > 50;
        }
        EXPECT_TRUE(widerThanR);
    }
    double m = 0;
    for (const LabelLine &line : lines)
        m = std::max(m, line.visibleWidth);
    const double t = double(lines.size()) * l->lineHeight;
    // With a gap of 6, a block above ends at y 194 and one below starts at 236; beside the
    // rectangle the block is centred on 215.
    const double top = c.vertical < 0 ? 200 - gap - t : c.vertical > 0 ? 230 + gap : 215 - t / 2;
    double x = 0;
    // The block is as wide as its widest visible line, m. Beside the rectangle it ends at 194 or
    // starts at 256; otherwise it lines up with x 200 or 250, or is centred on 225.
    if (c.beside)
        x = c.horizontal < 0 ? 200 - gap - m : 250 + gap;
    else
        x = c.horizontal < 0 ? 200 : c.horizontal > 0 ? 250 - m : 225 - m / 2;
    EXPECT_NEAR(l->frame.minY(), top, 1e-9);
    EXPECT_NEAR(l->frame.minX(), x, 1e-9);
    EXPECT_NEAR(l->frame.width(), m, 1e-9);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double w = lines[i].visibleWidth;
        const double lx = c.lineAlign < 0 ? x : c.lineAlign > 0 ? x + m - w : 225 - w / 2;
        EXPECT_NEAR(l->origins[i].x, lx, 1e-9) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, OutsidePositions,
    testing::Values(OutsideCase{"topLeft", Style::Outside::topLeft, -1, -1, false, -1},
                    OutsideCase{"top", Style::Outside::top, -1, 0, false, 0},
                    OutsideCase{"topRight", Style::Outside::topRight, -1, 1, false, 1},
                    OutsideCase{"left", Style::Outside::left, 0, -1, true, 1},
                    OutsideCase{"right", Style::Outside::right, 0, 1, true, -1},
                    OutsideCase{"bottomLeft", Style::Outside::bottomLeft, 1, -1, false, -1},
                    OutsideCase{"bottom", Style::Outside::bottom, 1, 0, false, 0},
                    OutsideCase{"bottomRight", Style::Outside::bottomRight, 1, 1, false, 1}),
    [](const testing::TestParamInfo<OutsideCase> &info) { return std::string(info.param.name); });

TEST(MarkTextLayout, LineKindsIgnoreOutside)
{
    Mark m = withLabel(MarkKind::Arrow{{0, 0}, {100, 0}}, layoutLabel("a", Style::Vertical::top, Style::Align::left,
                                                                Style::Outside::left));
    const auto l = markTextLayout(m, 1);
    ASSERT_TRUE(l);
    // The chip comes with labels laid along an arrow, so its presence shows that the outside
    // position was passed over.
    EXPECT_TRUE(l->chip);  // along the stroke
}

struct AngleCase
{
    const char *name;
    Point from;
    Point to;
    // Direction expected of the text, not of the stroke; two strokes drawn in opposite directions
    // share it.
    double angle;
};

class AlongAngles : public testing::TestWithParam<AngleCase> {};

// Where the stroke points left, the text is turned by half a turn. From (100, 0) to (0, 100) the
// stroke runs at 3π/4, and taking off π gives the expected -π/4. A vertical stroke reads at π/2
// whether it was drawn up or down.
TEST_P(AlongAngles, TextNeverStandsUpsideDown)
{
    const AngleCase &c = GetParam();
    const auto l = markTextLayout(withLabel(MarkKind::Arrow{c.from, c.to}, layoutLabel("label")), 1);
    ASSERT_TRUE(l);
    EXPECT_NEAR(angleOf(*l), c.angle, 1e-9);
    // The layout's origin lies on the stroke's midpoint, so y in the layout's own coordinates is
    // the distance from the stroke, negative above it.
    const Point mid = mapped(*l, {0, 0});
    EXPECT_NEAR(mid.x, (c.from.x + c.to.x) / 2, 1e-9);
    EXPECT_NEAR(mid.y, (c.from.y + c.to.y) / 2, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    All, AlongAngles,
    testing::Values(AngleCase{"leftToRight", {0, 0}, {100, 0}, 0},
                    AngleCase{"rightToLeft", {100, 0}, {0, 0}, 0},
                    AngleCase{"straightDown", {0, 0}, {0, 100}, std::numbers::pi / 2},
                    AngleCase{"straightUp", {0, 100}, {0, 0}, std::numbers::pi / 2},
                    AngleCase{"downLeft", {100, 0}, {0, 100}, -std::numbers::pi / 4},
                    AngleCase{"upLeft", {100, 100}, {0, 0}, std::numbers::pi / 4},
                    AngleCase{"upRight", {0, 100}, {100, 0}, -std::numbers::pi / 4}),
    [](const testing::TestParamInfo<AngleCase> &info) { return std::string(info.param.name); });

TEST(MarkTextLayout, ArrowLabelSitsOnAChipAboveTheStroke)
{
    const double u = 2;
    // The spaces after ab make its typographic width exceed its visible width, so the origins
    // below reveal which of the two centres the line.
    const QString s = QStringLiteral("ab  \nc");
    Mark m = withLabel(MarkKind::Arrow{{0, 50}, {200, 50}}, layoutLabel(s));
    const auto l = markTextLayout(m, u);
    ASSERT_TRUE(l);
    const QList<LabelLine> lines = brokenAgain(*l, s, std::nullopt);
    const double w = std::max(lines[0].line.width, lines[1].line.width);  // typographic: spaces count
    EXPECT_GT(lines[0].line.width, lines[0].visibleWidth);
    const double t = 2 * 1.3 * 28;
    // Measured from the stroke's centre line: half the 3.5u stroke, 3u of clearance and 1u of chip
    // padding, or 3.5 + 6 + 2 = 11.5 at u 2. The text takes 72.8 above that, so its top is at
    // -84.3.
    const double g = 3.5 * u / 2 + 3 * u + u;
    EXPECT_NEAR(l->frame.minX(), -w / 2, 1e-9);
    EXPECT_NEAR(l->frame.width(), w, 1e-9);
    EXPECT_NEAR(l->frame.minY(), -g - t, 1e-9);
    EXPECT_NEAR(l->frame.maxY(), -g, 1e-9);
    EXPECT_NEAR(l->origins[0].x, -lines[0].line.width / 2, 1e-9);
    EXPECT_NEAR(l->origins[1].x, -lines[1].line.width / 2, 1e-9);
    ASSERT_TRUE(l->chip);
    // The chip pads the text by 5u at the sides and by 1u at top and bottom, so it reaches from
    // -86.3 to -9.5 in height.
    EXPECT_NEAR(l->chip->minX(), -w / 2 - 5 * u, 1e-9);
    EXPECT_NEAR(l->chip->width(), w + 10 * u, 1e-9);
    EXPECT_NEAR(l->chip->minY(), -g - t - u, 1e-9);
    // Its lower edge keeps 3u clear of the stroke's edge.
    EXPECT_NEAR(l->chip->maxY(), -(3.5 * u / 2 + 3 * u), 1e-9);
    EXPECT_FALSE(l->wrapBox);
}

TEST(MarkTextLayout, ShortLabelIsAtLeastHalfTheFontSizeWide)
{
    const auto l = markTextLayout(withLabel(MarkKind::Arrow{{0, 0}, {100, 0}}, layoutLabel("")), 1);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->lines.size(), 1);
    EXPECT_TRUE(l->lines[0].isEmpty());
    // An empty text has no width of its own, so the floor applies: 14 / 2 = 7.
    EXPECT_DOUBLE_EQ(l->frame.width(), 7);
}

TEST(MarkTextLayout, MinimalArrowMeasuresItsGapByItsLineWidth)
{
    Mark m = withLabel(MarkKind::Arrow{{0, 0}, {100, 0}}, layoutLabel("a"));
    m.look = MarkLook::minimal;
    m.lineWidth = 6;
    const auto l = markTextLayout(m, 1);
    // Half the line width of 6 takes the place of half the 3.5-unit stroke; the 4 is the 3 of
    // clearance plus the 1 of padding.
    EXPECT_NEAR(l->frame.maxY(), -(3 + 4), 1e-9);
}

TEST(MarkTextLayout, LinesAndRulersSitFourUnitsAboveWithoutChip)
{
    for (MarkKind kind : {MarkKind(MarkKind::Line{{0, 0}, {100, 0}}), MarkKind(MarkKind::Ruler{{0, 0}, {100, 0}})}) {
        // The doubled words make a label longer than the 100-unit stroke, so wrapping at the
        // stroke's length would show as a second line.
        const auto l = markTextLayout(withLabel(kind, layoutLabel(kWords + kWords)), 1.5);
        ASSERT_TRUE(l);
        EXPECT_FALSE(l->chip);
        EXPECT_EQ(l->lines.size(), 1);  // never wrapped
        // 4 × 1.5 = 6, negative because up is towards smaller y.
        EXPECT_NEAR(l->frame.maxY(), -6, 1e-9);
    }
}

TEST(MarkTextLayout, PathLabelSitsOnItsLongestSegment)
{
    // Segments 10, 50, 50, 20 long: the first of the two longest.
    const QList<Point> points{{0, 0}, {10, 0}, {10, 50}, {60, 50}, {60, 30}};
    const auto l = markTextLayout(withLabel(MarkKind::Path{points}, layoutLabel("p")), 1);
    ASSERT_TRUE(l);
    const Point mid = mapped(*l, {0, 0});
    // (10, 25) is the middle of the segment from (10, 0) to (10, 50); picking the next, equally
    // long one would give (35, 50).
    EXPECT_NEAR(mid.x, 10, 1e-9);
    EXPECT_NEAR(mid.y, 25, 1e-9);
    EXPECT_NEAR(angleOf(*l), std::numbers::pi / 2, 1e-9);
    EXPECT_TRUE(l->chip);
    // A single point has no segment to carry a label, so there is no layout.
    EXPECT_FALSE(markTextLayout(withLabel(MarkKind::Path{{{3, 3}}}, layoutLabel("p")), 1));
}

TEST(MarkTextLayout, CurvedArrowLabelSitsOnItsChord)
{
    // The curve's middle point (50, -80) plays no part: the text follows the straight line from
    // (0, 0) to (100, 40), whose middle is (50, 20).
    const auto l = markTextLayout(withLabel(MarkKind::CurvedArrow{{0, 0}, {50, -80}, {100, 40}}, layoutLabel("c")), 1);
    ASSERT_TRUE(l);
    const Point mid = mapped(*l, {0, 0});
    EXPECT_NEAR(mid.x, 50, 1e-9);
    EXPECT_NEAR(mid.y, 20, 1e-9);
    EXPECT_NEAR(angleOf(*l), std::atan2(40.0, 100.0), 1e-9);
}

// For the listed kinds the label yields no layout whether it is placed inside or outside. Hide is
// split by style: the three redact styles take a label, while blur, pixelate and marker do not.
TEST(MarkTextLayout, NoneWithoutTextOrForKindsWithoutLabels)
{
    const MarkText t = layoutLabel("x");
    EXPECT_FALSE(markTextLayout(Mark::make(QUuid::createUuid(), MarkKind::Arrow{{0, 0}, {9, 9}}, MarkColor::red,
                                           MarkWeight::medium),
                                1));
    const Rect r(0, 0, 50, 50);
    const QList<MarkKind> without{MarkKind::Spotlight{r},
                                  MarkKind::Highlight{r},
                                  MarkKind::Scribble{r},
                                  MarkKind::Hide{r, HideStyle::blur},
                                  MarkKind::Hide{r, HideStyle::pixelate},
                                  MarkKind::Hide{r, HideStyle::marker},
                                  MarkKind::Step{{5, 5}},
                                  MarkKind::Text{{0, 0}, "t"},
                                  MarkKind::Image{r, "a.png", false},
                                  MarkKind::Callout{{0, 0}, {9, 9}, "c"},
                                  MarkKind::Swatch{{0, 0}, {9, 9}, 0x123456},
                                  MarkKind::Magnifier{{0, 0}, 5, {50, 50}, 20}};
    for (const MarkKind &k : without) {
        EXPECT_FALSE(markTextLayout(withLabel(k, t), 1)) << k.name().toStdString();
        EXPECT_FALSE(markTextLayout(withLabel(k, layoutLabel("x", Style::Vertical::top, Style::Align::left,
                                                       Style::Outside::bottom)),
                                    1))
            << k.name().toStdString();
    }
    for (HideStyle s : {HideStyle::redact, HideStyle::lineRedact, HideStyle::wordRedact})
        EXPECT_TRUE(markTextLayout(withLabel(MarkKind::Hide{r, s}, t), 1)) << s.rawValue().toStdString();
    // No size to lay out at.
    EXPECT_FALSE(markTextLayout(rectMark(r, t), 0));
    // NaN makes a comparison such as u <= 0 false, so it needs a case of its own beside zero.
    EXPECT_FALSE(markTextLayout(rectMark(r, t), std::nan("")));
}

TEST(MarkTextLayout, EmptyStringStillGetsOneEmptyLine)
{
    const auto l = markTextLayout(rectMark(Rect(0, 0, 80, 80), layoutLabel("")), 1);
    ASSERT_TRUE(l);
    // One line for an empty text keeps lines[0] valid, so a reader of the first line needs no
    // special case.
    ASSERT_EQ(l->lines.size(), 1);
    EXPECT_TRUE(l->lines[0].isEmpty());
}

TEST(MarkTextColor, ByInk)
{
    const Rect r(0, 0, 50, 50);
    struct Case
    {
        const char *name;
        MarkKind kind;
        MarkColor color;
        // When set, this overrides color: darkHex below is white by color, yet its text takes
        // 0x202080.
        std::optional<quint32> hex;
        Style::Ink ink;
        QColor expected;
    };
    const QColor dark(28, 28, 30);
    // The ink and white settings give fixed colours whatever the mark's own. Under the mark
    // setting a redacting hide gets white, the bright white and yellow marks get the dark colour,
    // and blue and the dark hex keep their own.
    const QList<Case> cases{
        {"inkOnBlue", MarkKind::Rect{r}, MarkColor::blue, {}, Style::Ink::ink, dark},
        {"whiteOnYellow", MarkKind::Rect{r}, MarkColor::yellow, {}, Style::Ink::white, QColor(Qt::white)},
        {"hideIsWhite", MarkKind::Hide{r, HideStyle::redact}, MarkColor::yellow, {}, Style::Ink::mark,
         QColor(Qt::white)},
        {"brightWhiteArrow", MarkKind::Arrow{{0, 0}, {9, 9}}, MarkColor::white, {}, Style::Ink::mark, dark},
        {"brightYellow", MarkKind::Rect{r}, MarkColor::yellow, {}, Style::Ink::mark, dark},
        {"blueKeepsItsColour", MarkKind::Rect{r}, MarkColor::blue, {}, Style::Ink::mark,
         cgColor(MarkColor(MarkColor::blue).rgb(), 1)},
        {"darkHex", MarkKind::Rect{r}, MarkColor::white, 0x202080u, Style::Ink::mark, cgColor(0x202080, 1)},
    };
    for (const Case &c : cases) {
        Mark m = withLabel(c.kind, layoutLabel("x", Style::Vertical::top, Style::Align::left, {}, c.ink), c.color);
        m.hex = c.hex;
        // The function, the layout and the laid-out line each give a colour, and the three have to
        // agree.
        EXPECT_EQ(markTextColor(m), c.expected) << c.name;
        const auto l = markTextLayout(m, 1);
        ASSERT_TRUE(l) << c.name;
        EXPECT_EQ(l->color, c.expected) << c.name;
        EXPECT_EQ(l->lines[0].color, c.expected) << c.name;
    }
}

TEST(BreakLabelLines, LongWordBreaksBetweenCharactersAtLeastOneALine)
{
    const LabelFont font = labelFont(14, 0.3);
    const QString word = QStringLiteral("Supercalifragilisticexpialidocious");
    const QList<LabelLine> one = breakLabelLines(word, font, Qt::black, std::nullopt);
    ASSERT_EQ(one.size(), 1);
    const QList<LabelLine> wrapped = breakLabelLines(word, font, Qt::black, 60);
    // Lines of at most 60 cannot hold the word in fewer than its width / 60, rounded up. This is a
    // floor, not an exact count, as breaks fall between characters and leave some room unused.
    EXPECT_GE(wrapped.size(), int(std::ceil(one[0].line.width / 60)));
    double total = 0;
    for (const LabelLine &l : wrapped) {
        EXPECT_FALSE(l.line.isEmpty());
        EXPECT_LE(l.line.width, 60 + 1e-6);
        total += l.line.width;
    }
    // The half-unit slack leaves room for kerning between two letters that a break has separated.
    EXPECT_NEAR(total, one[0].line.width, 0.5);  // nothing lost, nothing doubled
    // Narrower than any character: one character a line.
    const QList<LabelLine> tiny = breakLabelLines(QStringLiteral("abc"), font, Qt::black, 1);
    ASSERT_EQ(tiny.size(), 3);
    for (const LabelLine &l : tiny)
        EXPECT_FALSE(l.line.isEmpty());
}

TEST(BreakLabelLines, ParagraphsAndEmptyLinesStay)
{
    const LabelFont font = labelFont(12, 0.3);
    const QList<LabelLine> lines = breakLabelLines(QStringLiteral("a\n\nb\n"), font, Qt::black, 100);
    // The text gives a, an empty line, b and one more empty line after the final newline, so blank
    // paragraphs keep their height.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_FALSE(lines[0].line.isEmpty());
    EXPECT_TRUE(lines[1].line.isEmpty());
    EXPECT_FALSE(lines[2].line.isEmpty());
    EXPECT_TRUE(lines[3].line.isEmpty());
    // A null string yields one line too, in keeping with the empty label in the layout tests.
    EXPECT_EQ(breakLabelLines(QString(), font, Qt::black, std::nullopt).size(), 1);
}

TEST(BreakLabelLines, WordsWrapAtSpacesWhichHang)
{
    const LabelFont font = labelFont(14, 0.3);
    const QList<LabelLine> lines = breakLabelLines(kWords, font, Qt::black, 80);
    ASSERT_GT(lines.size(), 3);
    // The last line is left out: no break follows it, so it has no hanging space.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_LE(lines[i].visibleWidth, 80 + 1e-6) << i;
        EXPECT_GT(lines[i].line.width, lines[i].visibleWidth) << i;  // the space it broke after
    }
}

// Drawing.

namespace {

// Starts fully transparent, so any alpha above zero was put there by the drawing under test.
QImage canvas(QSize size = {240, 160})
{
    QImage img(size, QImage::Format_RGBA8888_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// The area is clipped to the image, so callers may pass rectangles that run past its edge. QRect's
// bottom and right name the last row and column inside it, hence the <=.
int inkedPixels(const QImage &img, const QRect &area)
{
    int n = 0;
    for (int y = std::max(0, area.top()); y <= std::min(img.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(img.width() - 1, area.right()); ++x)
            n += qAlpha(img.pixel(x, y)) > 0 ? 1 : 0;
    return n;
}

} // namespace

TEST(DrawLabel, ArrowLabelOnAWhiteChipAboveTheArrow)
{
    QImage img = canvas();
    const Mark m = withLabel(MarkKind::Arrow{{20, 100}, {220, 100}}, layoutLabel("Label"), MarkColor::blue);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // drawLabel is called on its own, so the arrow leaves no ink to disturb the counts below.
        drawLabel(m, p, 1);
    }
    const auto l = markTextLayout(m, 1);
    const QRectF chip = l->transform.mapRect(l->chip->toQt());
    // A chip corner area inside the rounded corner's reach but off the text: white at 0.9.
    const QColor c = img.pixelColor(int(chip.left() + 2), int(chip.center().y()));
    // 0.9 × 255 = 229.5, which rounds to 230. The chip pads the text by 5 pixels at the sides, so
    // a point 2 pixels in is clear of the letters.
    EXPECT_EQ(c.alpha(), 230);
    EXPECT_EQ(c.red(), 255);
    // The text is the blue mark colour, drawn inside the chip.
    bool blue = false;
    for (int x = int(chip.left()); x < int(chip.right()) && !blue; ++x)
        for (int y = int(chip.top()); y < int(chip.bottom()) && !blue; ++y) {
            const QColor px = img.pixelColor(x, y);
            // Full alpha tells the text from the bare chip, which stays at 230, and blue well
            // above red tells it from white.
            blue = px.alpha() == 255 && px.blue() > px.red() + 60;
        }
    EXPECT_TRUE(blue);
    // Nothing outside the chip, the stroke is not the label's.
    EXPECT_EQ(inkedPixels(img, QRect(0, int(chip.bottom()) + 1, 240, 160)), 0);
    EXPECT_EQ(inkedPixels(img, QRect(0, 0, 240, int(chip.top()) - 1)), 0);
}

TEST(DrawLabel, EmptyStringAndNoLabelDrawNothing)
{
    // Two ways to have nothing to draw: the first pass keeps a label with an empty string, the
    // second removes the label.
    for (const QString &s : {QString(), QStringLiteral("x")}) {
        QImage img = canvas();
        Mark m = withLabel(MarkKind::Rect{Rect(10, 10, 100, 100)}, layoutLabel(s));
        if (!s.isEmpty())
            m.text.reset();
        QPainter p(&img);
        drawLabel(m, p, 1);
        p.end();
        EXPECT_EQ(inkedPixels(img, img.rect()), 0);
    }
}

TEST(DrawLabel, TurnsWithARotatedRectangle)
{
    // A label pinned right of a rectangle, turned a quarter turn about its centre, lands below it.
    const Rect r(80, 40, 80, 40);
    Mark m = rectMark(r, layoutLabel("WWW", Style::Vertical::top, Style::Align::left, Style::Outside::right, Style::Ink::ink));
    m.rotation = std::numbers::pi / 2;
    QImage img = canvas({240, 240});
    {
        QPainter p(&img);
        // drawMarks strokes the rectangle as well. Its turned box spans x 100 to 140 and y 20 to
        // 100, so both areas counted below lie clear of it and ink there is the label's.
        const Result<void, RenderFailure> drawn = drawMarks({m}, p, nullptr, {}, {}, nullptr, 1);
        ASSERT_TRUE(drawn);
    }
    // Unturned the label would sit at x > 166, y around 60; turned about (120, 60) it is
    // below the rectangle's turned box, around x = 120, y > 106.
    EXPECT_EQ(inkedPixels(img, QRect(166, 40, 74, 40)), 0);
    // The label's near edge starts at (166, 60), an offset of (46, 0) from the centre. The quarter
    // turn carries that to (0, 46), which is (120, 106), the top of this area.
    EXPECT_GT(inkedPixels(img, QRect(100, 106, 40, 80)), 20);
}
