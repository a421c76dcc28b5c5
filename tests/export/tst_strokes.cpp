/*
 * Checks how arrows, lines, paths and rectangles get their widths, heads, dashes and outlines,
 * first as numbers and then as pixels. The numeric tests call the geometry functions directly; for
 * a shaft, the mark is turned into a spec, the spec into the directions of its ends, and both into
 * the path to stroke. The pixel tests paint a single mark onto a small canvas through a shared
 * helper and probe chosen points. Sizes scale with the unit u, so the expected values hold only
 * for the weight, look and unit that a test sets.
 */
#include "export/imagecompare.h"
#include "export/markdrawers.h"
#include "export/shapes.h"
#include "export/strokes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <ostream>
#include <string>

using namespace AnnotationRenderer;

namespace {

Mark strokeMark(MarkKind kind, MarkColor color = MarkColor::red, MarkWeight weight = MarkWeight::medium,
                std::optional<MarkLook> look = {})
{
    // A mark without a look is drawn in the standard one, so leaving out the last argument picks
    // that.
    return Mark::make(QUuid::createUuid(), std::move(kind), color, weight, {}, {}, {}, {}, look);
}

QImage blankCanvas(int w, int h, QColor fill = Qt::transparent)
{
    // The default fill is transparent, so that on such a canvas alpha alone tells where a mark has
    // left ink.
    QImage img(w, h, kBitmapFormat);
    img.fill(fill);
    return img;
}

// Draws one mark the way the renderer's mark pass does.
QImage drawn(const Mark &mark, double u, QImage canvas, RenderStatus *status = nullptr)
{
    // Takes the status when the caller doesn't ask for it, so the pass has one to refer to either
    // way.
    RenderStatus own;
    RenderStatus &st = status ? *status : own;
    // The canvas came in by value, so the painting changes this copy alone. A test can hand the
    // same background to two calls and compare the results.
    QPainter p(&canvas);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.save();
    const MarkPass pass{p, mark, u, 1, &canvas, nullptr, 1, st};
    // Both are called whatever the mark's kind, so a test need not know which of them draws it.
    drawStroke(pass);
    drawShape(pass);
    p.restore();
    // The painter must let go of the image before it is returned.
    p.end();
    return canvas;
}

int alphaAt(const QImage &img, int x, int y) { return qAlpha(img.pixel(x, y)); }

bool isBlank(const QImage &img)
{
    // Looks at alpha only, so it makes sense for a canvas that began transparent; on an opaque one
    // it is false at the first pixel.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0)
                return false;
    return true;
}

} // namespace

// ---- widths and head sizes ------------------------------------------------

struct WidthCase
{
    const char *name;
    MarkWeight weight;
    std::optional<MarkLook> look;
    // Counted in units of u: 4.0 at u = 1.5 gives a stroke 6 wide. The standard look ignores it.
    std::optional<double> lineWidth;
    // Thins the minimal look's stroke to half a unit, unless a line width is set, which wins over
    // it.
    std::optional<bool> hairline;
    double u;
    double width;  // strokeWidth
    double h;      // headBase
};

// GoogleTest finds this by the argument's type and shows the case's name when a test fails,
// instead of the bytes of the struct.
void PrintTo(const WidthCase &c, std::ostream *os) { *os << c.name; }

class StrokeWidths : public testing::TestWithParam<WidthCase>
{};

TEST_P(StrokeWidths, FollowTheLookAndTheUnit)
{
    const WidthCase &c = GetParam();
    // The arrow's length plays no part here; weight, look, the two overrides and u decide both
    // results.
    Mark m = strokeMark(MarkKind::Arrow{{0, 0}, {10, 0}}, MarkColor::red, c.weight, c.look);
    m.lineWidth = c.lineWidth;
    m.hairline = c.hairline;
    EXPECT_DOUBLE_EQ(strokeWidth(m, c.u), c.width);
    EXPECT_DOUBLE_EQ(headBase(m, c.u), c.h);
}

// In the standard look stroke and head share one size: 2.5, 3.5 or 5 times u by weight. In the
// minimal look the head stays at 2.5u while the stroke is thinner, and grows with a thicker one:
// for a line width of 4 at u = 1.5 it is 6, not 3.75.
INSTANTIATE_TEST_SUITE_P(
    All, StrokeWidths,
    testing::Values(WidthCase{"StandardSmall", MarkWeight::small, {}, {}, {}, 1, 2.5, 2.5},
                    WidthCase{"StandardMediumU2", MarkWeight::medium, MarkLook::standard, {}, {}, 2, 7, 7},
                    WidthCase{"StandardLargeIgnoresLineWidth", MarkWeight::large, {}, 9.0, {}, 1, 5, 5},
                    WidthCase{"MinimalMedium", MarkWeight::medium, MarkLook::minimal, {}, {}, 2, 3, 5},
                    WidthCase{"MinimalHairlineKeepsHeads", MarkWeight::large, MarkLook::minimal, {}, true, 2, 1, 5},
                    WidthCase{"MinimalThickLineWidth", MarkWeight::small, MarkLook::minimal, 4.0, true, 1.5, 6, 6}),
    [](const testing::TestParamInfo<WidthCase> &info) { return std::string(info.param.name); });

TEST(HeadSizes, SpreadDotAndShorteningFollowTheTable)
{
    // The flag stands for the minimal look, whose heads are a little smaller: 2 h against 2.2 h
    // for the spread, 1.5 h against 1.65 h for the dot.
    EXPECT_DOUBLE_EQ(headSpread(true, 4), 8);
    EXPECT_DOUBLE_EQ(headSpread(false, 4), 8.8);
    EXPECT_DOUBLE_EQ(dotRadius(true, 4), 6);
    EXPECT_DOUBLE_EQ(dotRadius(false, 4), 6.6);
    // Two different values, so that a factor applied to the wrong one shows: the open head
    // shortens by 0.4 w = 1.2, where 0.4 h would be 2.
    const double w = 3, h = 5;
    EXPECT_DOUBLE_EQ(headShortening(ArrowHead::none, w, h, false), 0);
    EXPECT_DOUBLE_EQ(headShortening(ArrowHead::classic, w, h, false), 2.97 * h);
    EXPECT_DOUBLE_EQ(headShortening(ArrowHead::triangle, w, h, false), 3.6 * h);
    EXPECT_DOUBLE_EQ(headShortening(ArrowHead::open, w, h, false), 0.4 * w);
    // Four fifths of the dot's radius, so the shaft ends inside the dot and no gap opens between
    // them.
    EXPECT_DOUBLE_EQ(headShortening(ArrowHead::dot, w, h, false), 0.8 * 1.65 * h);
    EXPECT_DOUBLE_EQ(headShortening(ArrowHead::dot, w, h, true), 0.8 * 1.5 * h);
    EXPECT_DOUBLE_EQ(headShortening(ArrowHead::bar, w, h, false), 0);
}

TEST(StrokeDashes, DotsWinAndTheStandardLookIgnoresBoth)
{
    Mark m = strokeMark(MarkKind::Line{{0, 0}, {10, 0}}, MarkColor::red, MarkWeight::medium, MarkLook::minimal);
    EXPECT_FALSE(strokeDash(m, 3, 2));
    m.dashed = true;
    // The longer of two lengths counts, for the dash as for the gap. At w = 3 and u = 2 the dash
    // is 9 from the width against 8 from the unit; at w = 1 the unit's 8 and 6 beat 3 and 2, which
    // keeps thin dashes visible.
    EXPECT_EQ(strokeDash(m, 3, 2), (StrokeDash{{9, 6}, Qt::FlatCap}));        // 3w, 2w
    EXPECT_EQ(strokeDash(m, 1, 2), (StrokeDash{{8, 6}, Qt::FlatCap}));        // 4u, 3u
    m.dotted = true;
    // A dash of almost no length is painted as its two round caps, which makes a dot as wide as
    // the stroke. The dashed flag is still set here, so dots take precedence.
    EXPECT_EQ(strokeDash(m, 3, 2), (StrokeDash{{0.001, 7.5}, Qt::RoundCap}));  // dots 2.5w apart
    m.dotted = false;
    m.dashed = false;
    EXPECT_FALSE(strokeDash(m, 3, 2));
    Mark standard = m;
    standard.look.reset();
    standard.dotted = true;
    standard.dashed = true;
    EXPECT_FALSE(strokeDash(standard, 3, 2));
}

TEST(ClassicHead, OutlineSitsBehindTheTipInHeadUnits)
{
    // Pointing up (y down), h = 10: the head spans 4.45 h back and ±2.52 h across at most.
    const HeadFrame f{{100, 100}, {0, -1}, 10};
    const QPainterPath path = classicHeadOutline(f);
    EXPECT_EQ(path.elementAt(0).x, f.at(-0.98, 0.61).x);
    EXPECT_EQ(path.elementAt(0).y, f.at(-0.98, 0.61).y);
    const QRectF box = path.boundingRect();
    EXPECT_GE(box.top(), 100 - 0.0001);      // nothing beyond the tip
    EXPECT_LE(box.bottom(), 100 + 44.5 + 1e-9);
    EXPECT_NEAR(box.center().x(), 100, 1e-9);  // symmetric about the axis
    EXPECT_TRUE(path.contains(QPointF(100, 100 + 20)));   // filled in front of the notch
    // 3.6 h behind the tip lies past the notch but before the barbs' ends at 4.45 h, so a head
    // closed straight across the back would fail here.
    EXPECT_FALSE(path.contains(QPointF(100, 100 + 36)));  // the notch at 3.31 h
}

// ---- stroke geometry -------------------------------------------------------

struct ShortenCase
{
    const char *name;
    ArrowHead head;
    double factor;  // of h; the open head's is of w
};

void PrintTo(const ShortenCase &c, std::ostream *os) { *os << c.name; }

class ShaftShortening : public testing::TestWithParam<ShortenCase>
{};

TEST_P(ShaftShortening, StopsBeforeTheTipByTheHead)
{
    const ShortenCase &c = GetParam();
    Mark m = strokeMark(MarkKind::Arrow{{10, 20}, {110, 20}});
    m.head = c.head;
    // At the standard medium weight and u = 2 both w and h are 7, so one factor serves the open
    // head, measured in w, and the others, measured in h. The classic head stops the shaft at 110
    // - 2.97 × 7 = 89.21.
    const std::optional<StrokeSpec> spec = strokeSpec(m, 2);
    ASSERT_TRUE(spec);
    const std::optional<StrokeEnds> ends = strokeEnds(*spec);
    ASSERT_TRUE(ends);
    const QPainterPath shaft = strokeShaft(*spec, *ends);
    const QPointF end = shaft.currentPosition();
    EXPECT_NEAR(end.x(), 110 - c.factor * 7, 1e-9);
    EXPECT_NEAR(end.y(), 20, 1e-9);
    EXPECT_NEAR(shaft.elementAt(0).x, 10, 1e-9);  // no start head
}

INSTANTIATE_TEST_SUITE_P(All, ShaftShortening,
                         testing::Values(ShortenCase{"Classic", ArrowHead::classic, 2.97},
                                         ShortenCase{"Triangle", ArrowHead::triangle, 3.6},
                                         ShortenCase{"Dot", ArrowHead::dot, 0.8 * 1.65},
                                         ShortenCase{"Open", ArrowHead::open, 0.4},
                                         ShortenCase{"Bar", ArrowHead::bar, 0},
                                         ShortenCase{"None", ArrowHead::none, 0}),
                         [](const testing::TestParamInfo<ShortenCase> &info) { return std::string(info.param.name); });

TEST(StrokeEnds, PathHeadsFollowTheirFirstAndLastLongSegments)
{
    StrokeSpec spec;
    // A tiny segment lies at each end. The second point is about 0.22 from the first, and the last
    // is 0.3 from the one before; taken as they are, such steps would turn the heads almost at
    // random.
    spec.points = {{0, 0}, {0.2, 0.1}, {10, 0}, {10, 10}, {10.3, 10}};
    const std::optional<StrokeEnds> ends = strokeEnds(spec);
    ASSERT_TRUE(ends);
    // End: from (10, 0) into (10.3, 10), the nearest earlier point more than 0.5 away.
    const Point want = Point{0.3, 10} / Point{0.3, 10}.length();
    EXPECT_NEAR(ends->end.x, want.x, 1e-12);
    EXPECT_NEAR(ends->end.y, want.y, 1e-12);
    // Start: out of (0, 0), away from (10, 0).
    EXPECT_NEAR(ends->start.x, -1, 1e-12);
    // Both directions point outwards, away from the path, so the start's is the reverse of the way
    // the path sets off.
    EXPECT_NEAR(ends->start.y, 0, 1e-12);
}

TEST(StrokeEnds, CurvedArrowOfNoLengthFacesAlongX)
{
    StrokeSpec spec;
    spec.points = {{5, 5}, {5, 5}};
    // The control point falls on both ends, so there is no difference to take a direction from. A
    // fixed one is needed, as dividing by the length of zero would give no usable numbers.
    spec.control = {5, 5};
    spec.straight = false;
    const std::optional<StrokeEnds> ends = strokeEnds(spec);
    ASSERT_TRUE(ends);
    EXPECT_EQ(ends->end, (Point{1, 0}));
    EXPECT_EQ(ends->start, (Point{1, 0}));
}

TEST(StrokeDrawing, PointsHalfAPixelApartDrawNothing)
{
    for (auto look : {std::optional<MarkLook>{}, std::optional<MarkLook>{MarkLook::minimal}}) {
        // The distance is exactly 0.5, which still counts as no length; a head is not drawn by
        // itself either, not even the dot set below.
        Mark arrow = strokeMark(MarkKind::Arrow{{30, 30}, {30.5, 30}}, MarkColor::white, MarkWeight::large, look);
        arrow.startHead = ArrowHead::dot;
        EXPECT_TRUE(isBlank(drawn(arrow, 2, blankCanvas(60, 60))));
        // The later points are about 0.36 and 0.41 from the first, so no pair here is far enough
        // apart to give a direction.
        const Mark path = strokeMark(MarkKind::Path{{{30, 30}, {30.3, 30.2}, {30.1, 30.4}}}, MarkColor::red,
                                     MarkWeight::large, look);
        EXPECT_TRUE(isBlank(drawn(path, 2, blankCanvas(60, 60))));
    }
    // A curved arrow of length 0 is drawn, its head facing along +x (ink to the left).
    const Mark curve = strokeMark(MarkKind::CurvedArrow{{40, 30}, {40, 30}, {40, 30}});
    const QImage img = drawn(curve, 2, blankCanvas(60, 60));
    EXPECT_GT(alphaAt(img, 40 - 10, 30), 200);
    EXPECT_LT(alphaAt(img, 40 + 6, 30), 40);
}

TEST(StrokeDrawing, LineWithoutHeadEndsHalfAWidthPastItsPoint)
{
    // Horizontal line, u = 2, medium: w = 7; round caps reach 3.5 past the end.
    for (auto look : {std::optional<MarkLook>{}, std::optional<MarkLook>{MarkLook::minimal}}) {
        const Mark line = strokeMark(MarkKind::Line{{20, 40}, {100, 40}}, MarkColor::blue, MarkWeight::medium, look);
        // 7 in the standard look but 3 in the minimal one, so the probes are worked out from the
        // width and not written as fixed pixels.
        const double w = strokeWidth(line, 2);
        const QImage img = drawn(line, 2, blankCanvas(140, 80));
        // Above the axis no shadow falls: the ink's own end is seen alone.
        const int row = 40 - int(w / 2) + 1;
        EXPECT_EQ(alphaAt(img, 100 + int(std::ceil(w / 2)) + 1, row), 0) << "look " << (look ? 1 : 0);
        EXPECT_GT(alphaAt(img, 99, 40), 250);
        // For w = 7 this looks at x = 105, past the cap's end at 103.5. On the axis a faint shadow
        // may remain, so the limit is low but not zero.
        EXPECT_LT(alphaAt(img, 100 + int(std::ceil(w / 2)) + 1, 40), 40);
    }
}

TEST(StrokeDrawing, ArrowGetsAFilledClassicHead)
{
    const Mark arrow = strokeMark(MarkKind::Arrow{{20, 40}, {120, 40}});
    const QImage img = drawn(arrow, 2, blankCanvas(160, 80));
    // The standard medium weight at u = 2, as in the table of widths. The shaft reaches 3.5 either
    // side of the axis, so the first probe, 8 pixels below it, can only meet the head.
    const double h = 7;
    // Inside the head, beside the axis (where the shaft is not): opaque red.
    const QRgb inside = img.pixel(int(120 - 2.5 * h), int(40 + 1.2 * h));
    EXPECT_EQ(qAlpha(inside), 255);
    EXPECT_GT(qRed(inside), 200);
    // The barbs reach ±2.29 h across.
    EXPECT_GT(alphaAt(img, int(120 - 3.6 * h), int(40 - 2.1 * h)), 200);
}

TEST(StrokeDrawing, TriangleHeadIsAnOutline)
{
    Mark arrow = strokeMark(MarkKind::Arrow{{20, 60}, {140, 60}}, MarkColor::red, MarkWeight::large,
                            MarkLook::minimal);
    arrow.head = ArrowHead::triangle;
    const QImage img = drawn(arrow, 4, blankCanvas(180, 120));
    // The stroke is 8 wide here, 4 either side of the axis, so the probe 0.6 h = 6 below it misses
    // the shaft and tests the inside of the head alone.
    const double h = headBase(arrow, 4);  // 10
    // Inside the triangle and off the axis: the fill's 10 % shows nothing of the head.
    EXPECT_EQ(alphaAt(img, int(140 - 2.6 * h), int(60 + 0.6 * h)), 0);
    // Its base line is drawn.
    EXPECT_GT(alphaAt(img, int(140 - 3.6 * h), int(60 + 1.2 * h)), 200);
}

// ---- shapes ----------------------------------------------------------------

TEST(RectMark, WhiteWithoutHexHasADarkHaloAndHexWhiteHasNone)
{
    // u = 2, medium: sw = 7; the halo is 7 + 3 wide, 0.75u = 1.5 beyond each side.
    const Rect r(40, 40, 120, 80);
    Mark white = strokeMark(MarkKind::Rect{r}, MarkColor::white);
    Mark custom = white;
    // The same white, but given as a custom colour. The two marks differ in nothing else, so the
    // halo must depend on how the colour was chosen and not on its value.
    custom.hex = 0xFFFFFF;
    // A mid grey lets both a darkening and a lightening be seen, which a transparent or white
    // canvas would not.
    const QImage bg = blankCanvas(200, 160, QColor(128, 128, 128));
    const QImage a = drawn(white, 2, bg);
    const QImage b = drawn(custom, 2, bg);
    // On the top edge's middle the white stroke covers 36.5 … 43.5; 35 … 36.5 is halo.
    const QRgb haloA = a.pixel(100, 35);
    const QRgb haloB = b.pixel(100, 35);
    EXPECT_LT(qRed(haloA), 90);    // darkened by the halo
    EXPECT_GT(qRed(haloB), 120);   // plain background, at most a faint shadow
    EXPECT_EQ(qRed(a.pixel(100, 40)), 255);
    EXPECT_EQ(qRed(b.pixel(100, 40)), 255);
    // No halo inside the shadow's reach above either: beyond 1.5 + AA nothing dark.
    EXPECT_GT(qRed(a.pixel(100, 33)), 120);
}

TEST(RectMark, CornerRadiusIsCappedByHalfTheSide)
{
    // The short side is 4, so the radius can't exceed 2. A larger one would make the corners
    // overlap.
    const Mark thin = strokeMark(MarkKind::Rect{Rect(10, 10, 100, 4)});
    const QPainterPath outline = shapeOutline(thin, 7);
    // A capsule: radius 2, so the box's corner is outside and the ends are round.
    EXPECT_FALSE(outline.contains(QPointF(10.2, 10.2)));
    EXPECT_TRUE(outline.contains(QPointF(12, 12)));
    EXPECT_TRUE(outline.contains(QPointF(60, 10.5)));
    const Mark big = strokeMark(MarkKind::Rect{Rect(10, 10, 100, 100)});
    const QPainterPath roomy = shapeOutline(big, 4);  // radius 7
    // The corner's circle is centred on (17, 17) with radius 7. (11, 11) is about 8.5 away and so
    // cut off, while (13, 13) at about 5.7 is inside.
    EXPECT_FALSE(roomy.contains(QPointF(11, 11)));
    EXPECT_TRUE(roomy.contains(QPointF(13, 13)));
}

TEST(MinimalShape, FillsAtTenPercentUnlessFillIsSet)
{
    Mark m = strokeMark(MarkKind::Rect{Rect(10, 10, 60, 60)}, MarkColor::red, MarkWeight::medium, MarkLook::minimal);
    // Ten percent of 255 is 25.5; the tolerance of 1 allows for rounding.
    EXPECT_NEAR(alphaAt(drawn(m, 1, blankCanvas(80, 80)), 40, 40), 26, 1);
    // A fill of 0 that was set is not the same as one left unset: it means no fill at all, not the
    // default ten percent.
    m.fill = 0;
    EXPECT_EQ(alphaAt(drawn(m, 1, blankCanvas(80, 80)), 40, 40), 0);
    m.fill = 50;
    // The fill's own colour replaces the mark's for the inside only.
    m.fillHex = 0x0000FF;
    const QImage half = drawn(m, 1, blankCanvas(80, 80));
    EXPECT_NEAR(alphaAt(half, 40, 40), 128, 1);
    EXPECT_GT(qBlue(half.pixel(40, 40)), 120);
    EXPECT_EQ(qRed(half.pixel(40, 40)), 0);
    EXPECT_GT(qRed(half.pixel(40, 10)), 150);  // the outline keeps the mark's colour
    EXPECT_GT(qRed(half.pixel(40, 10)), qBlue(half.pixel(40, 10)));
}

TEST(MinimalStroke, DottedAndDashedGiveDotsTwoAndAHalfWidthsApart)
{
    Mark m = strokeMark(MarkKind::Line{{10, 20}, {210, 20}}, MarkColor::red, MarkWeight::large, MarkLook::minimal);
    m.dotted = true;
    // Both are set to show in pixels that dots win. Dashes at this width would repeat every 12 + 8
    // = 20 pixels, where the dots come every 10.
    m.dashed = true;
    const double u = 2;
    const double w = strokeWidth(m, u);  // 4
    const QImage img = drawn(m, u, blankCanvas(240, 40));
    // The centres of the ink runs along the axis.
    QList<double> centres;
    int start = -1;
    // Goes one step past the last column, where no pixel is read and ink counts as false, so a run
    // that touches the right edge is closed too.
    for (int x = 0; x <= img.width(); ++x) {
        const bool ink = x < img.width() && alphaAt(img, x, 20) > 128;
        if (ink && start < 0)
            start = x;
        if (!ink && start >= 0) {
            // The run covers start to x - 1, so ink in columns 18 to 21 ends at x = 22 and has its
            // centre at 19.5.
            centres.push_back((start + x - 1) / 2.0);
            start = -1;
        }
    }
    // The line is 200 long with a dot every 10 pixels, about 20 in all. Without a lower bound, a
    // blank canvas would leave the loop below nothing to check and the test would pass.
    ASSERT_GE(centres.size(), 15);
    for (qsizetype i = 1; i < centres.size(); ++i)
        EXPECT_NEAR(centres[i] - centres[i - 1], 2.5 * w, 1.01) << i;
}
