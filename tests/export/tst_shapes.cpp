#include "export/annotationrenderer.h"
#include "export/imagecompare.h"
#include "export/labelchips.h"
#include "export/markdrawers.h"
#include "export/shapes.h"
#include "export/stepbadge.h"
#include "export/strokes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <ostream>
#include <string>

using namespace AnnotationRenderer;

namespace {

Mark markOf(MarkKind kind, MarkColor color = MarkColor::red, MarkWeight weight = MarkWeight::medium)
{
    return Mark::make(QUuid::createUuid(), std::move(kind), color, weight);
}

QImage blank(int w, int h, QColor fill = Qt::transparent)
{
    QImage img(w, h, kBitmapFormat);
    img.fill(fill);
    return img;
}

// The mark drawn as drawMarks draws it, on canvas, with base and source.
QImage drawn(const QList<Mark> &marks, QImage canvas, double scale = 1, const StepNumbers &steps = {},
             const QImage *source = nullptr)
{
    const QImage base = canvas;
    QPainter p(&canvas);
    const Result<void, RenderFailure> ok = drawMarks(marks, p, &base, steps, {}, source, scale);
    EXPECT_TRUE(ok);
    p.end();
    return canvas;
}

// Bounding box of the pixels whose alpha is above a threshold.
QRect inkBox(const QImage &img, int threshold = 0)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > threshold)
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

} // namespace

// ---- step badges -----------------------------------------------------------

struct BadgeCase
{
    const char *name;
    qint64 number;
    MarkWeight weight;
    double u;
    Point centre;
    Rect want;
};

void PrintTo(const BadgeCase &c, std::ostream *os) { *os << c.name; }

class StepBadge : public testing::TestWithParam<BadgeCase>
{};

TEST_P(StepBadge, IsRoundUpToNineAndAPillFromTenOnWholePixels)
{
    const BadgeCase &c = GetParam();
    const Mark m = markOf(MarkKind::Step{c.centre}, MarkColor::red, c.weight);
    EXPECT_EQ(stepBadgeRect(c.number, m, c.centre, c.u), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    All, StepBadge,
    testing::Values(
        // medium: H = 26; 10 → round(1.42 × 26) = round(36.92) = 37.
        BadgeCase{"NineSquare", 9, MarkWeight::medium, 1, {50, 50}, Rect(37, 37, 26, 26)},
        BadgeCase{"TenPill", 10, MarkWeight::medium, 1, {50, 50}, Rect(32, 37, 37, 26)},  // 31.5 → 32
        // small at u = 1.25: H = round(25) = 25; 1.42 × 25 = 35.5 → 36.
        BadgeCase{"FractionalCentre", 3, MarkWeight::small, 1.25, {10.3, 20.7}, Rect(-2, 8, 25, 25)},
        BadgeCase{"FractionalUnitPill", 123, MarkWeight::small, 1.25, {10.3, 20.7}, Rect(-8, 8, 36, 25)},
        // large at u = 2: H = 68, W = round(96.56) = 97.
        BadgeCase{"LargeU2", 10, MarkWeight::large, 2, {100, 100}, Rect(52, 66, 97, 68)}),
    [](const testing::TestParamInfo<BadgeCase> &info) { return std::string(info.param.name); });

TEST(StepBadgeDrawing, TheNumberIsCentredByItsInk)
{
    // "1" has most of its ink left of its advance's middle: centring by the
    // advance would put the ink visibly off the badge's middle.
    for (qint64 n : {1, 7, 11}) {
        const Mark m = markOf(MarkKind::Step{{60, 40}}, MarkColor::yellow, MarkWeight::large);  // dark text
        const QImage img = drawn({m}, blank(120, 80), 2, {{m.id, n}});
        const Rect badge = stepBadgeRect(n, m, {60, 40}, 2);
        // The dark ink's centre of mass: darkness against the yellow.
        double sum = 0, weight = 0;
        for (int y = int(badge.minY()); y < int(badge.maxY()); ++y)
            for (int x = int(badge.minX()); x < int(badge.maxX()); ++x) {
                const double dark = std::max(0, 150 - qGreen(img.pixel(x, y)));
                sum += (x + 0.5) * dark;
                weight += dark;
            }
        ASSERT_GT(weight, 0) << n;
        EXPECT_NEAR(sum / weight, badge.midX(), 0.6) << n;
    }
}

TEST(StepBadgeDrawing, InkCentreIsMeasuredAtAnEighthOfAPixel)
{
    // A bar from x = 2 to 5 (centre 3.5) of glyph-like outlines.
    TextLine line;
    line.glyphs.addRect(2, -10, 3, 10);
    const std::optional<double> x = inkCentreX(line);
    ASSERT_TRUE(x);
    EXPECT_NEAR(*x, 3.5, 0.07);
    EXPECT_FALSE(inkCentreX(TextLine{}));
}

TEST(StepBadgeDrawing, WhiteWithoutHexGetsADarkRing)
{
    const Mark white = markOf(MarkKind::Step{{40, 40}}, MarkColor::white);
    Mark custom = white;
    custom.hex = 0xFFFFFF;
    const QImage bg = blank(80, 80, QColor(255, 255, 255));
    const Rect b = stepBadgeRect(1, white, {40, 40}, 1);
    // The ring is u wide just outside the badge: at its top, (midX, minY − 0.5).
    const QRgb ringWhite = drawn({white}, bg).pixel(int(b.midX()), int(b.minY()) - 1);
    const QRgb ringCustom = drawn({custom}, bg).pixel(int(b.midX()), int(b.minY()) - 1);
    EXPECT_LT(qRed(ringWhite), 160);
    EXPECT_GT(qRed(ringCustom), 225);
}

// ---- highlights and scribbles ---------------------------------------------

TEST(HighlightMark, MultipliesWhatIsUnder)
{
    const Mark m = markOf(MarkKind::Highlight{Rect(10, 10, 60, 40)}, MarkColor::yellow);
    QImage bg = blank(80, 60, Qt::white);
    {
        QPainter p(&bg);
        p.fillRect(0, 0, 40, 60, Qt::black);
    }
    const QImage img = drawn({m}, bg);
    EXPECT_EQ(img.pixel(20, 30), qRgb(0, 0, 0));  // black stays black
    const QColor want = cgColor(MarkColor(MarkColor::yellow).rgb(), 1);
    const QColor got = img.pixelColor(60, 30);
    // Over white: the colour at 0.9 over white.
    EXPECT_NEAR(got.red(), 0.9 * want.red() + 25.5, 1.5);
    EXPECT_NEAR(got.green(), 0.9 * want.green() + 25.5, 1.5);
    EXPECT_NEAR(got.blue(), 0.9 * want.blue() + 25.5, 1.5);
    EXPECT_EQ(img.pixel(75, 30), qRgb(255, 255, 255));  // outside untouched
}

TEST(ScribbleMark, LinesAreClippedToTheRectAndKeptInOrder)
{
    Mark m = markOf(MarkKind::Scribble{Rect(0, 0, 100, 100)});
    EXPECT_EQ(scribbleLines(m, Rect(0, 0, 100, 100)), QList<Rect>{Rect(0, 0, 100, 100)});
    m.lines = QList<Rect>{Rect(50, 90, 100, 20), Rect(200, 0, 10, 10), Rect(10, 100, 50, 10), Rect(-10, 10, 30, 5)};
    EXPECT_EQ(scribbleLines(m, Rect(0, 0, 100, 100)), (QList<Rect>{Rect(50, 90, 50, 10), Rect(0, 10, 20, 5)}));
    m.lines = QList<Rect>{};
    EXPECT_TRUE(scribbleLines(m, Rect(0, 0, 100, 100)).isEmpty());
}

TEST(ScribbleMark, ZigzagStartsAFifthBeforeTheLineAndBowsUpFirst)
{
    const QPainterPath z = scribbleZigzag(Rect(10, 20, 35, 10), -INFINITY, INFINITY);
    // h = 10: from x = 8, curves of 10 while x < 45: 8, 18, 28, 38 → 4 curves
    // (Qt keeps each quadratic curve as a cubic: three elements).
    ASSERT_EQ(z.elementCount(), 1 + 4 * 3);
    EXPECT_DOUBLE_EQ(z.elementAt(0).x, 8);
    EXPECT_DOUBLE_EQ(z.elementAt(0).y, 25);
    // The cubic's controls lie 2/3 of the way to the quadratic's: bow 9 → 6.
    EXPECT_DOUBLE_EQ(z.elementAt(1).y, 25 - 6);  // first curve bows up
    EXPECT_DOUBLE_EQ(z.elementAt(4).y, 25 + 6);  // then down
    EXPECT_DOUBLE_EQ(z.currentPosition().x(), 48);
    // A line lower than 2 still bows by 0.9 × 2.
    const QPainterPath thin = scribbleZigzag(Rect(0, 0, 3, 1), -INFINITY, INFINITY);
    EXPECT_DOUBLE_EQ(thin.elementAt(1).y, 0.5 - 1.2);
}

TEST(ScribbleMark, AMarkFarWiderThanTheCanvasDrawsOnlyWhatShows)
{
    // A corrupt, enormous width: only the visible curves are made, in phase.
    const QPainterPath full = scribbleZigzag(Rect(0, 0, 400, 10), -INFINITY, INFINITY);
    const QPainterPath cut = scribbleZigzag(Rect(0, 0, 400, 10), 100, 200);
    EXPECT_LT(cut.elementCount(), full.elementCount());
    // The curves kept are the very curves of the whole zigzag.
    const double startX = cut.elementAt(0).x;
    for (int i = 0; i < full.elementCount(); ++i) {
        if (full.elementAt(i).isMoveTo() || full.elementAt(i).x != startX || full.elementAt(i).y != 5)
            continue;
        EXPECT_EQ(full.elementAt(i + 1).y, cut.elementAt(1).y);
    }
    const QPainterPath huge = scribbleZigzag(Rect(0, 0, 1e12, 10), 0, 1000);
    EXPECT_LT(huge.elementCount(), 400);
    EXPECT_TRUE(scribbleZigzag(Rect(0, 0, INFINITY, 10), 0, 1000).isEmpty());
}

TEST(ScribbleMark, UsesThePaletteColourEvenWithAHex)
{
    Mark m = markOf(MarkKind::Scribble{Rect(10, 10, 80, 20)}, MarkColor::blue);
    m.hex = 0xFF0000;
    const QImage img = drawn({m}, blank(100, 40));
    int red = 0, blue = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            red += qRed(img.pixel(x, y));
            blue += qBlue(img.pixel(x, y));
        }
    EXPECT_GT(blue, 0);
    EXPECT_GT(blue, 2 * red);
}

// ---- rulers ----------------------------------------------------------------

TEST(RulerMark, OfNoLengthHasTicksOfFourteenUnitsAndNoChip)
{
    const Mark m = markOf(MarkKind::Ruler{{50, 50}, {50, 50}});
    const QImage img = drawn({m}, blank(100, 100), 2);  // u = 2: ticks 28 long
    const QRect ink = inkBox(img, 10);
    EXPECT_EQ(ink.top(), 50 - 14);
    EXPECT_EQ(ink.bottom(), 50 + 14 - 1);
    EXPECT_LE(ink.width(), 4);
}

TEST(RulerMark, UnitsNoneNeverShowAChip)
{
    Mark m = markOf(MarkKind::Ruler{{20, 80}, {180, 80}});
    const QImage withChip = drawn({m}, blank(200, 120), 1);
    EXPECT_LT(inkBox(withChip, 10).top(), 60);  // the chip above the line
    m.rulerUnits = RulerUnits::none;
    const QImage without = drawn({m}, blank(200, 120), 1);
    // The line and its ticks of 7u, 1.5 wide (a pixel of anti-aliasing each side).
    const QRect box = inkBox(without, 10);
    EXPECT_EQ(box.top(), 73);
    EXPECT_EQ(box.bottom(), 86);
    EXPECT_EQ(box.left(), 19);
    EXPECT_EQ(box.right(), 180);
    m.rulerUnits = RulerUnits::px;
    EXPECT_LT(inkBox(drawn({m}, blank(200, 120), 1), 10).top(), 60);
}

// ---- magnifiers ------------------------------------------------------------

namespace {

// A source where every pixel has its own colour: red = x, green = y.
QImage coordinateSource(int w, int h)
{
    QImage img(w, h, kBitmapFormat);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x, y, 77));
    return img;
}

} // namespace

struct ZoomCase
{
    const char *name;
    double spotRadius;
    double radius;
    double zoom;
};

void PrintTo(const ZoomCase &c, std::ostream *os) { *os << c.name; }

class MagnifierZoom : public testing::TestWithParam<ZoomCase>
{};

TEST_P(MagnifierZoom, ShowsTheSpotEnlargedButNeverMoreThanEightTimes)
{
    const ZoomCase &c = GetParam();
    const QImage source = coordinateSource(200, 200);
    const Mark m = markOf(MarkKind::Magnifier{{60, 50}, c.spotRadius, {120, 120}, c.radius}, MarkColor::ink);
    const QImage img = drawn({m}, blank(200, 200), 1, {}, &source);
    // Lens point (120 + k, 120 + j) shows source pixel floor(60 + k / zoom), floor(50 + j / zoom).
    for (const auto &[k, j] : {std::pair{0.5, 0.5}, std::pair{20.5, -10.5}, std::pair{-25.5, 17.5}}) {
        const QRgb got = img.pixel(int(120 + k), int(120 + j));
        EXPECT_EQ(qRed(got), int(std::floor(60 + k / c.zoom))) << k << "," << j;
        EXPECT_EQ(qGreen(got), int(std::floor(50 + j / c.zoom))) << k << "," << j;
    }
}

INSTANTIATE_TEST_SUITE_P(All, MagnifierZoom,
                         testing::Values(ZoomCase{"SpotRadiusZero", 0, 40, 8}, ZoomCase{"Ratio", 10, 40, 4},
                                         ZoomCase{"CappedAtEight", 2, 40, 8}),
                         [](const testing::TestParamInfo<ZoomCase> &info) { return std::string(info.param.name); });

TEST(MagnifierMark, WithoutASourceTheLensIsWhite)
{
    const Mark m = markOf(MarkKind::Magnifier{{20, 20}, 5, {100, 60}, 30}, MarkColor::red);
    QImage canvas = blank(160, 120, QColor(20, 20, 20));
    QPainter p(&canvas);
    RenderStatus status;
    drawMagnifier({p, m, 1, 1, nullptr, nullptr, 1, status});
    p.end();
    EXPECT_EQ(canvas.pixel(100, 60), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(100, 60 - 31), cgColor(MarkColor(MarkColor::red).rgb(), 1).rgb());  // the rim
}

TEST(MagnifierMark, ConnectorOnlyBetweenApartCirclesAndUnlessHidden)
{
    const auto withAndWithout = [](Mark m) {
        const QImage shown = drawn({m}, blank(320, 160), 1);
        m.hidesConnector = true;
        return testsupport::pixelsDiffering(shown, drawn({m}, blank(320, 160), 1), 0);
    };
    // Apart: the dashes between the spot and the lens.
    EXPECT_GT(withAndWithout(markOf(MarkKind::Magnifier{{30, 60}, 8, {250, 60}, 40}, MarkColor::ink)), 40);
    // Spot ring and rim 5 apart: less than a gap each side, so no connector.
    EXPECT_EQ(withAndWithout(markOf(MarkKind::Magnifier{{60, 60}, 8, {140, 60}, 65}, MarkColor::ink)), 0);
    // The lens over the spot.
    EXPECT_EQ(withAndWithout(markOf(MarkKind::Magnifier{{120, 60}, 8, {140, 60}, 40}, MarkColor::ink)), 0);
}

// ---- the standard look's shadow -------------------------------------------

TEST(StandardLook, EachMarkCastsOneShadowThroughItsLayer)
{
    // A white line on a transparent canvas: halo pass then colour pass. One
    // layer gives one shadow of at most 0.16; a shadow per pass would darken
    // beneath the halo more. Compared with the same two passes drawn by hand
    // into one layer.
    const Mark m = markOf(MarkKind::Line{{20, 40}, {120, 40}}, MarkColor::white);
    const QImage got = drawn({m}, blank(140, 80), 2);

    QImage want = blank(140, 80);
    {
        QPainter p(&want);
        p.setRenderHints(QPainter::Antialiasing);
        RenderStatus status;
        Layer layer(p, status, Shadow::black({0, 2}, 3, 0.16), QRectF(0, 0, 140, 80));
        QPainter &lp = layer.painter();
        lp.setPen(QPen(haloColor(), 7 + 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        lp.drawLine(QPointF(20, 40), QPointF(120, 40));
        lp.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        lp.drawLine(QPointF(20, 40), QPointF(120, 40));
    }
    for (int y = 30; y < 60; ++y)
        EXPECT_NEAR(qAlpha(got.pixel(70, y)), qAlpha(want.pixel(70, y)), 2) << y;
    // Below the halo only shadow: never more than the shadow's alpha.
    EXPECT_LE(qAlpha(got.pixel(70, 47)), int(0.16 * 255) + 1);
    EXPECT_GT(qAlpha(got.pixel(70, 47)), 0);
}

TEST(StandardLook, RotatedRectTurnsAboutItsCentre)
{
    Mark m = markOf(MarkKind::Rect{Rect(40, 40, 80, 20)}, MarkColor::red);
    m.rotation = M_PI / 2;
    const QImage img = drawn({m}, blank(160, 160), 1);
    const QRect ink = inkBox(img, 128);
    // Turned a quarter: 20 wide and 80 high about (80, 50), plus the stroke.
    EXPECT_NEAR(ink.center().x(), 80, 1.5);
    EXPECT_NEAR(ink.center().y(), 50, 1.5);
    EXPECT_NEAR(ink.width(), 20 + 3.5, 2);
    EXPECT_NEAR(ink.height(), 80 + 3.5, 2);
}

// ---- pictures --------------------------------------------------------------

TEST(PictureMark, IsDrawnIntoItsRectOnlyWhenItsPictureIsThere)
{
    QImage pic(10, 10, kBitmapFormat);
    pic.fill(QColor(0, 200, 0));
    const Mark m = Mark::make(QUuid::createUuid(), MarkKind::Image{Rect(30, 20, -20, 20), QStringLiteral("a.png"), false},
                              MarkColor::red, MarkWeight::medium);
    QImage canvas = blank(60, 60);
    {
        QPainter p(&canvas);
        ASSERT_TRUE(drawMarks({m}, p, nullptr, {}, {{QStringLiteral("a.png"), pic}}, nullptr, 1));
    }
    EXPECT_EQ(canvas.pixel(15, 30), qRgb(0, 200, 0));  // the standardized rect (10, 20, 20, 20)
    EXPECT_EQ(qAlpha(canvas.pixel(35, 30)), 0);
    QImage none = blank(60, 60);
    {
        QPainter p(&none);
        ASSERT_TRUE(drawMarks({m}, p, nullptr, {}, {{QStringLiteral("b.png"), pic}}, nullptr, 1));
    }
    EXPECT_EQ(inkBox(none), QRect());
}

TEST(MagnifierMark, RenderCopiesOnlyTheLensPieceAndDrawsTheSame)
{
    const QImage source = coordinateSource(220, 200);
    const QList<Mark> marks{markOf(MarkKind::Arrow{{10, 10}, {200, 180}}, MarkColor::blue),
                            markOf(MarkKind::Magnifier{{60, 50}, 10, {150, 120}, 40}, MarkColor::ink),
                            markOf(MarkKind::Magnifier{{190, 20}, 5, {40, 150}, 30}, MarkColor::red)};
    const Result<QImage, RenderFailure> rendered = render(source, Annotations::make(marks), {}, {}, 1);
    ASSERT_TRUE(rendered);
    // The same marks drawn with the whole canvas taken as the source.
    QImage canvas = source.convertToFormat(kBitmapFormat);
    const QImage base = canvas.copy();
    {
        QPainter p(&canvas);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        ASSERT_TRUE(drawMarks(marks, p, &base, {}, {}, nullptr, 1));
    }
    EXPECT_EQ(testsupport::pixelsDiffering(rendered.value(), canvas, 0), 0);
}

TEST(MagnifierMark, ALensNeverShowsWhatAHideConceals)
{
    const QImage source = coordinateSource(200, 200);
    const QList<Mark> marks{markOf(MarkKind::Hide{Rect(40, 30, 40, 40), HideStyle::redact}, MarkColor::ink),
                            markOf(MarkKind::Magnifier{{60, 50}, 10, {140, 140}, 40}, MarkColor::ink)};
    const Result<QImage, RenderFailure> rendered = render(source, Annotations::make(marks), {}, {}, 1);
    ASSERT_TRUE(rendered);
    // The lens's middle shows what the hide mark left at the spot.
    EXPECT_EQ(rendered.value().pixel(140, 140), rendered.value().pixel(60, 50));
    EXPECT_NE(rendered.value().pixel(140, 140), source.pixel(60, 50));
}
