/*
 * Pins down the geometry, colours and drawing of the labels that annotations carry: text chips,
 * callout connectors, ruler readings and colour swatches. Layout tests compute the expected boxes
 * from the font's own metrics, so they hold for whatever font is found. Drawing tests paint a mark
 * on mid-grey through drawn() and sample single pixels, or compare the whole image with a stored
 * PNG. The mark helpers put text at (10, 10), and the sampled coordinates depend on that.
 */
#include "export/labelchips.h"
#include "support/testpaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <ostream>
#include <string>

using namespace AnnotationRenderer;

namespace {

Mark textMark(const QString &s, MarkColor color = MarkColor::red, std::optional<MarkLook> look = {})
{
    return Mark::make(QUuid::createUuid(), MarkKind::Text{{10, 10}, s}, color, MarkWeight::medium, {}, {}, {},
                      {}, look);
}

Mark calloutMark(Point chip, Point anchor, const QString &s)
{
    return Mark::make(QUuid::createUuid(), MarkKind::Callout{chip, anchor, s}, MarkColor::blue,
                      MarkWeight::medium);
}

Mark rulerMark(Point from, Point to)
{
    return Mark::make(QUuid::createUuid(), MarkKind::Ruler{from, to}, MarkColor::red, MarkWeight::medium);
}

// Truncates to whole pixels: x = 9.5 reads column 9.
QColor at(const QImage &img, double x, double y) { return img.pixelColor(int(x), int(y)); }

} // namespace

TEST(LabelLayout, OneLineStandardMediumAtUnitOne)
{
    const LabelLayout l = labelLayout(textMark("Hello"), "Hello", {10, 10}, 1);
    EXPECT_DOUBLE_EQ(l.padX, 10);
    EXPECT_DOUBLE_EQ(l.padY, 6);
    EXPECT_DOUBLE_EQ(l.radius, 7);
    EXPECT_DOUBLE_EQ(l.kern, -0.07);
    EXPECT_DOUBLE_EQ(l.font.size, 14);
    EXPECT_NEAR(l.lineHeight, l.font.naturalHeight(), 1e-9);
    EXPECT_DOUBLE_EQ(l.textKitBaselineShift, 0);
    ASSERT_EQ(l.lines.size(), 1);
    EXPECT_GT(l.lines[0].width, 20);
    EXPECT_DOUBLE_EQ(l.box.minX(), 10);
    // Width is the text plus padX on both sides, 2 x 10; height is one line plus padY twice, 2 x
    // 6.
    EXPECT_NEAR(l.box.width(), l.lines[0].width + 20, 1e-9);
    EXPECT_NEAR(l.box.height(), l.lineHeight + 12, 1e-9);
    EXPECT_LE(std::abs(l.opticalShift), 3.5);
}

TEST(LabelLayout, TwoLinesUseOnePointThreeTimesTheSize)
{
    const LabelLayout l = labelLayout(textMark("a\nbb"), "a\nbb", {0, 0}, 1);
    ASSERT_EQ(l.lines.size(), 2);
    // 1.3 x 14 = 18.2 replaces the font's natural height once there is more than one line. The
    // baseline shift below is half the difference between the two.
    EXPECT_DOUBLE_EQ(l.lineHeight, 18.2);
    EXPECT_NEAR(l.box.height(), 2 * 18.2 + 12, 1e-9);
    EXPECT_NEAR(l.textKitBaselineShift, (18.2 - l.font.naturalHeight()) / 2, 1e-9);
}

TEST(LabelLayout, EmptyStringGivesOneEmptyLineHalfTheSizeWide)
{
    const LabelLayout l = labelLayout(textMark(""), "", {0, 0}, 2);
    ASSERT_EQ(l.lines.size(), 1);
    EXPECT_TRUE(l.lines[0].isEmpty());
    // At unit 2 the font size is 28, so the empty line counts as 14 wide, and the padding of 20 on
    // each side makes the box 54.
    EXPECT_NEAR(l.box.width(), 14 + 2 * 20, 1e-9);
    // No ink: the x-height stands for the ink top.
    const double v = 2 * (l.padY + l.baseline) - l.font.xHeight;
    // The limit of 7 is a quarter of the font size 28.
    EXPECT_NEAR(l.opticalShift, std::clamp((l.box.height() - v) / 2, -7.0, 7.0), 1e-9);
}

TEST(LabelLayout, OpticalShiftFollowsTheInkTopAndStaysWithinAQuarter)
{
    // The samples cover a low letter, an accent above a capital, ink that stays below the
    // x-height, several lines and tall accents. The units show that the limit scales with the
    // font.
    for (const QString &s : {QString("x"), QString("Ég"), QString("...."), QString("H\nH\nH"), QString("ÅÅ")}) {
        for (double u : {0.5, 1.0, 3.0}) {
            const LabelLayout l = labelLayout(textMark(s), s, {0, 0}, u);
            const double fs = 14 * u;
            // Glyph bounds are measured from the baseline with y pointing down, so the ink above
            // it has a negative top. The x-height is the least value, which is what the row of
            // dots falls back to.
            const double inkTop = std::max(l.font.xHeight, -l.lines[0].glyphs.boundingRect().top());
            // v is the y of the first line's ink top plus the y of the last line's baseline, so v
            // / 2 is the middle between them. Half of height minus v is therefore the move that
            // brings that middle to the box's middle. Descenders don't count.
            const double v = double(l.lines.size() - 1) * l.lineHeight + 2 * (l.padY + l.baseline) - inkTop;
            EXPECT_NEAR(l.opticalShift, std::clamp((l.box.height() - v) / 2, -fs / 4, fs / 4), 1e-9)
                << s.toStdString();
            EXPECT_LE(std::abs(l.opticalShift), fs / 4 + 1e-12);
        }
    }
    // A taller first letter moves the text down less than a short one.
    const LabelLayout tall = labelLayout(textMark("H"), "H", {0, 0}, 1);
    const LabelLayout low = labelLayout(textMark("x"), "x", {0, 0}, 1);
    EXPECT_GT(tall.opticalShift, low.opticalShift);
}

TEST(LabelLayout, MinimalLookPadsToTwentyTwoAtTwelve)
{
    Mark m = Mark::make(QUuid::createUuid(), MarkKind::Text{{0, 0}, "a"}, MarkColor::red, MarkWeight::small, {},
                        {}, {}, {}, MarkLook::minimal);
    const LabelLayout l = labelLayout(m, "a", {0, 0}, 1);
    EXPECT_DOUBLE_EQ(l.padX, 8);
    EXPECT_DOUBLE_EQ(l.radius, 4);
    // 22 is a minimum: a font with a taller natural line sets the height itself.
    EXPECT_NEAR(l.box.height(), std::max(22.0, l.font.naturalHeight()), 1e-9);
}

TEST(LabelTextColor, ByLookAndPlainness)
{
    Mark plain = textMark("a", MarkColor::white);
    // A plain mark has no chip behind it, so its text takes the mark's own colour, even white.
    plain.plain = true;
    EXPECT_EQ(labelTextColor(plain), cgColor(plain.rgb(), 1));
    const Mark minimalYellow = textMark("a", MarkColor::yellow, MarkLook::minimal);
    // Yellow is the exception in the minimal look: its text goes dark, while blue below keeps the
    // mark's colour. In the standard look the text contrasts with a coloured chip instead, dark on
    // yellow and white on blue.
    EXPECT_EQ(labelTextColor(minimalYellow), QColor(28, 28, 30));
    const Mark minimalBlue = textMark("a", MarkColor::blue, MarkLook::minimal);
    EXPECT_EQ(labelTextColor(minimalBlue), cgColor(minimalBlue.rgb(), 1));
    EXPECT_EQ(labelTextColor(textMark("a", MarkColor::yellow)), QColor(22, 23, 27));
    EXPECT_EQ(labelTextColor(textMark("a", MarkColor::blue)), QColor(Qt::white));
}

namespace {
// Paints one mark on mid-grey, against which both lighter and darker parts show up. The mark's
// unit comes from markUnit, so a size step enlarges the drawing even at scale 1.
QImage drawn(const Mark &mark, QSize size = {140, 60}, double scale = 1)
{
    QImage img(size, QImage::Format_RGBA8888_Premultiplied);
    img.fill(QColor(128, 128, 128));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    RenderStatus status;
    const MarkPass pass{p, mark, markUnit(mark, scale), scale, &img, nullptr, 1, status};
    // Anything that is neither text nor a callout goes to drawSwatch, so pass only those two kinds
    // and swatches.
    if (mark.kind.is<MarkKind::Text>())
        drawText(pass);
    else if (mark.kind.is<MarkKind::Callout>())
        drawCallout(pass);
    else
        drawSwatch(pass);
    // The painter must let go of the image before it is returned.
    p.end();
    EXPECT_TRUE(status.ok());
    return img;
}
} // namespace

TEST(LabelChip, PlainTextHasNoChip)
{
    Mark m = textMark("Hi", MarkColor::red);
    m.plain = true;
    const QImage img = drawn(m);
    // The chip's corner area stays the background.
    EXPECT_EQ(at(img, 12, 12), QColor(128, 128, 128));
}

TEST(LabelChip, MinimalYellowIsATranslucentWhiteChip)
{
    const Mark m = textMark("Hi", MarkColor::yellow, MarkLook::minimal);
    const QImage img = drawn(m);
    const QColor c = at(img, 13, 20);  // inside the chip, left of the text
    // 86% white over the grey background: 219.3 + 17.9, rounded to 237.
    const int expected = int(std::lround(0.86 * 255 + 0.14 * 128));
    EXPECT_NEAR(c.red(), expected, 2);
    EXPECT_NEAR(c.blue(), expected, 2);
    // No ring outside the chip.
    EXPECT_EQ(at(img, 9, 20), QColor(128, 128, 128));
}

TEST(LabelChip, StandardRingIsWhiteOrHalo)
{
    struct Case { const char *name; std::optional<quint32> hex; bool dark; };
    // MarkColor::white without a hex value gets a dark ring. The same mark with hex 0xFFFFFF keeps
    // the light one, so the choice doesn't rest on the final colour alone.
    for (const Case &c : {Case{"white", std::nullopt, true}, Case{"hexWhite", 0xFFFFFFu, false}}) {
        Mark m = textMark("Hi", MarkColor::white);
        m.hex = c.hex;
        const QImage img = drawn(m);
        const QColor ring = at(img, 9.5, 25);  // the ring, one unit left of the chip
        if (c.dark)
            EXPECT_LT(ring.lightness(), 110) << c.name;
        else
            EXPECT_GT(ring.lightness(), 200) << c.name;
    }
}

TEST(ChipRect, OnlyChipKinds)
{
    Mark arrow = Mark::make(QUuid::createUuid(), MarkKind::Arrow{{0, 0}, {9, 9}}, MarkColor::red,
                            MarkWeight::medium);
    // The result is optional and empty for kinds without a chip, so callers must test it before
    // dereferencing.
    EXPECT_FALSE(chipRect(arrow, 1));
    Mark swatch = Mark::make(QUuid::createUuid(), MarkKind::Swatch{{3, 4}, {0, 0}, 0x112233}, MarkColor::red,
                             MarkWeight::large);
    const Rect heavy = *chipRect(swatch, 1);
    // A swatch's chip ignores the weight: going from large to small leaves the rectangle
    // unchanged.
    swatch.weight = MarkWeight::small;
    EXPECT_EQ(*chipRect(swatch, 1), heavy);
    EXPECT_EQ(heavy, swatchChipRect(0x112233, ColorFormat::hex, {3, 4}, 1));
    const Mark text = textMark("abc");
    EXPECT_EQ(*chipRect(text, 1), labelLayout(text, "abc", {10, 10}, 1).box);
    EXPECT_EQ(*rotationCenter(text, 1), chipRect(text, 1)->center());
}

TEST(ConnectorStart, InsideGivesCentreAndCornersAreAvoided)
{
    const Rect box(0, 0, 100, 40);
    // A target inside the box, here (90, 30), gives the centre (50, 20) instead of a point on the
    // edge.
    EXPECT_EQ(connectorStart(box, {90, 30}, 9), (Point{50, 20}));
    // Straight below the bottom-right corner.
    const Point below = connectorStart(box, {100, 300}, 9);
    EXPECT_DOUBLE_EQ(below.y, 40);
    // The start keeps a radius away from the corner, 100 - 9 = 91, so the line leaves from the
    // straight part of the edge and not from where the corner is rounded off.
    EXPECT_LE(below.x, 91);
    // Far to the left at the top corner's height.
    const Point left = connectorStart(box, {-300, 0}, 9);
    EXPECT_DOUBLE_EQ(left.x, 0);
    EXPECT_GE(left.y, 9);
    // A radius larger than the half side keeps the middle.
    EXPECT_EQ(connectorStart(box, {-300, -1}, 50), (Point{0, 20}));
}

struct StyleCase
{
    const char *name;
    std::optional<MarkLook> look;
    // Unset means the look's own width: 1.5 for standard, 1.2 per unit for minimal.
    std::optional<double> leaderWidth;
    bool dotted = false;
    bool dashed = false;
    double u = 1;
    ConnectorStyle expected;
};

class ConnectorStyles : public testing::TestWithParam<StyleCase> {};

TEST_P(ConnectorStyles, WidthDashesAndCap)
{
    const StyleCase &c = GetParam();
    Mark m = calloutMark({0, 0}, {50, 50}, "a");
    m.look = c.look;
    m.leaderWidth = c.leaderWidth;
    if (c.dotted)
        m.dotted = true;
    if (c.dashed)
        m.dashed = true;
    const ConnectorStyle s = connectorStyle(m, c.u);
    EXPECT_DOUBLE_EQ(s.width, c.expected.width);
    // Stops here on a length mismatch, since the loop indexes both lists.
    ASSERT_EQ(s.dashes.size(), c.expected.dashes.size());
    for (qsizetype i = 0; i < s.dashes.size(); ++i)
        EXPECT_DOUBLE_EQ(s.dashes[i], c.expected.dashes[i]);
    EXPECT_EQ(s.cap, c.expected.cap);
}

// Dots are dashes of almost no length whose round caps draw them as wide as the line. Their gap is
// 2.5 times the width, but never based on less than one unit: width 4 gives 10, while 0.5 gives
// 2.5 and not 1.25. Standard dashes are 3 and 2 widths, 4.5 and 3 at width 1.5; minimal ones are 4
// and 3 units, 8 and 6 at unit 2. Flat caps keep dashes from growing into their gaps. With both
// flags set, dotted wins.
INSTANTIATE_TEST_SUITE_P(
    Callout, ConnectorStyles,
    testing::Values(StyleCase{"standardSolid", {}, {}, false, false, 1, {1.5, {}, Qt::RoundCap}},
                    StyleCase{"minimalSolidAtTwo", MarkLook::minimal, {}, false, false, 2, {2.4, {}, Qt::RoundCap}},
                    StyleCase{"thinDottedKeepsUnitGap", {}, 0.5, true, false, 1, {0.5, {0.001, 2.5}, Qt::RoundCap}},
                    StyleCase{"thickDotted", {}, 4, true, false, 1, {4, {0.001, 10}, Qt::RoundCap}},
                    StyleCase{"minimalDotted", MarkLook::minimal, {}, true, false, 1,
                              {1.2, {0.001, 3}, Qt::RoundCap}},
                    StyleCase{"standardDashed", {}, {}, false, true, 1, {1.5, {4.5, 3}, Qt::FlatCap}},
                    StyleCase{"minimalDashedAtTwo", MarkLook::minimal, {}, false, true, 2,
                              {2.4, {8, 6}, Qt::FlatCap}},
                    StyleCase{"dottedWins", {}, {}, true, true, 1, {1.5, {0.001, 3.75}, Qt::RoundCap}}),
    [](const testing::TestParamInfo<StyleCase> &info) { return std::string(info.param.name); });

TEST(RulerChip, UnitsAndPlacement)
{
    Mark m = rulerMark({0, 100}, {100, 100});
    m.rulerUnits = RulerUnits::pt;
    const RulerChip pt = rulerChip(m, {0, 100}, {100, 100}, 1, 2);
    // With a single unit the one reading sits in px, even when that unit is points, and pt stays
    // empty. The box is then that text plus 14.
    EXPECT_TRUE(pt.pt.isEmpty());
    EXPECT_EQ(pt.pt.width, 0);
    EXPECT_NEAR(pt.box.width(), 14 + pt.px.width, 1e-9);

    m.rulerUnits.reset();  // absent shows both
    const RulerChip both = rulerChip(m, {0, 100}, {100, 100}, 1, 2);
    EXPECT_FALSE(both.pt.isEmpty());
    // The second reading starts 13 after the first one's width and the box ends 20 after both
    // widths, which leaves 7 to the right of the text.
    EXPECT_NEAR(both.ptX, 13 + both.px.width, 1e-9);
    EXPECT_NEAR(both.box.width(), 20 + both.px.width + both.pt.width, 1e-9);
    EXPECT_DOUBLE_EQ(both.box.height(), 22);
    EXPECT_NEAR(both.box.maxY(), 94, 1e-9);  // 6 above the ruler
    EXPECT_NEAR(both.box.midX(), 50, 1e-9);
    EXPECT_LT(both.pt.color.alphaF(), 0.61);

    // 45° counts as horizontal; steeper goes to the left.
    const RulerChip diagonal = rulerChip(m, {0, 0}, {50, 50}, 1, 1);
    EXPECT_NEAR(diagonal.box.maxY(), -6, 1e-9);
    // This ruler runs 30 across and 50 down, so it counts as vertical. The chip ends 8 left of its
    // leftmost point, 10 - 8 = 2, and is centred on its height at 25.
    const RulerChip steep = rulerChip(m, {10, 0}, {40, 50}, 1, 1);
    EXPECT_NEAR(steep.box.maxX(), 2, 1e-9);
    EXPECT_NEAR(steep.box.midY(), 25, 1e-9);

    // With label text the chip moves below the ruler.
    m.text = MarkText{"width", {}};
    const RulerChip labelled = rulerChip(m, {0, 100}, {100, 104}, 1, 1);
    // 6 below the lower end: 104 + 6 = 110.
    EXPECT_NEAR(labelled.box.minY(), 110, 1e-9);
    m.text = MarkText{"", {}};
    // An empty label counts as none, so the chip returns to 6 above the higher end, 100 - 6 = 94.
    EXPECT_NEAR(rulerChip(m, {0, 100}, {100, 104}, 1, 1).box.maxY(), 94, 1e-9);
}

// In many fonts a 1 is narrower than an 8. Equal advances keep the chip's width the same for
// readings with the same number of digits.
TEST(RulerChip, DigitsShareOneAdvance)
{
    const LabelFont f = rulerFont(11, 0.3);
    const TextLine ones = layoutLine("111 px", f, Qt::white, 0);
    const TextLine eights = layoutLine("888 px", f, Qt::white, 0);
    EXPECT_NEAR(ones.width, eights.width, 1e-9);
    EXPECT_GT(ones.width, 0);
}

TEST(Swatch, ChipWidthIsFortyTwoPlusTheText)
{
    for (double s : {1.0, 2.0}) {
        const Rect r = swatchChipRect(0xE5484D, ColorFormat::hex, {5, 6}, s);
        // The font size scales along with the fixed 42, so at scale 2 the chip is 84 plus the text
        // set at 23. The origin below is not scaled.
        const TextLine text = layoutLine("#E5484D", monospacedFont(11.5 * s), Qt::black, 0);
        EXPECT_NEAR(r.width(), 42 * s + text.width, 1e-9);
        EXPECT_DOUBLE_EQ(r.height(), 26 * s);
        EXPECT_EQ(r.origin, (Point{5, 6}));
    }
    // A wider format makes a wider chip.
    EXPECT_GT(swatchChipRect(0xE5484D, ColorFormat::rgb, {}, 1).width(),
              swatchChipRect(0xE5484D, ColorFormat::hex, {}, 1).width());
}

TEST(PixelColor, EdgesAndTransparency)
{
    QImage img(4, 3, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    img.setPixelColor(3, 0, QColor(10, 200, 30));
    img.setPixelColor(1, 1, QColor(255, 0, 0, 128));
    EXPECT_FALSE(pixelColor(img, {-0.5, 3}));
    // Rows run from 0 to 2 and columns from 0 to 3, so a coordinate equal to the height or width
    // is already outside.
    EXPECT_FALSE(pixelColor(img, {0, 3}));
    EXPECT_FALSE(pixelColor(img, {4, 0}));
    // Coordinates round down to a pixel, 3.5 to column 3. 10, 200 and 30 are 0A, C8 and 1E in hex.
    EXPECT_EQ(pixelColor(img, {3.5, 0}), 0x0AC81Eu);
    // A fully transparent pixel still yields a value, black, and not an empty result.
    EXPECT_EQ(pixelColor(img, {0, 0}), 0x000000u);
    // Alpha is dropped without darkening the colour: half-transparent red reads as full red.
    EXPECT_EQ(pixelColor(img, {1.9, 1.2}), 0xFF0000u);
    // NaN fails every ordered comparison and has no integer value, so it must be turned away
    // before it is used as an index.
    EXPECT_FALSE(pixelColor(img, {std::nan(""), 0}));
}

// Fixtures: the drawing at u = 1 and 2, compared within a small tolerance
// (anti-aliasing may differ by a step between builds of the rasteriser).
namespace {

struct FixtureCase
{
    // Serves as both the test's name and the PNG's file name, so it must be unique and hold only
    // letters, digits and underscores.
    const char *name;
    Mark mark;
    QSize size;
};

void PrintTo(const FixtureCase &c, std::ostream *os) { *os << c.name; }

// Returns the largest difference in any one channel byte, 0 to 255. Images of different sizes give
// 256, which is above any tolerance. Both are converted to one format first, because a loaded PNG
// may arrive in another byte layout.
int worstDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (x.size() != y.size())
        return 256;
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        // Only the width x 4 pixel bytes are compared, since a scan line may end in padding.
        for (int i = 0; i < x.width() * 4; ++i)
            worst = std::max(worst, std::abs(int(p[i]) - int(q[i])));
    }
    return worst;
}

QString fixturePath(const QString &name)
{
    return testsupport::sourcePath(QStringLiteral("tests/export/data/")) + name + QStringLiteral(".png");
}

} // namespace

class ChipFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(ChipFixtures, MatchesTheStoredDrawing)
{
    const FixtureCase &c = GetParam();
    const QImage img = drawn(c.mark, c.size);
    const QString path = fixturePath(QString::fromLatin1(c.name));
    // With this variable set, the current drawing overwrites the stored one before the comparison,
    // so a passing run then proves nothing about the look. Inspect the new PNGs and run again
    // without it.
    if (qEnvironmentVariableIsSet("TOBRINEL_WRITE_FIXTURES")) {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(img.save(path));
    }
    const QImage stored(path);
    ASSERT_FALSE(stored.isNull()) << path.toStdString();
    EXPECT_LE(worstDifference(img, stored), 24) << c.name;
}

namespace {
// Works on its own copy. A size step of 1 doubles the unit, which is what the u2 fixtures use.
Mark scaled(Mark m, qint64 step)
{
    m.sizeStep = step;
    return m;
}
Mark swatchMark(Point pixel = {120, 50})
{
    return Mark::make(QUuid::createUuid(), MarkKind::Swatch{{8, 8}, pixel, 0xE5484D}, MarkColor::red,
                      MarkWeight::medium);
}
} // namespace

// The u2 cases have larger canvases and their far points are moved outwards, so the doubled chips
// don't cover the connector or the pixel ring. Changing a mark or a size here requires its stored
// PNG to be written again.
INSTANTIATE_TEST_SUITE_P(
    Drawing, ChipFixtures,
    testing::Values(FixtureCase{"text_u1", textMark("Ship it\n2×"), {100, 70}},
                    FixtureCase{"text_u2", scaled(textMark("Ship it"), 1), {160, 90}},
                    FixtureCase{"callout_u1", calloutMark({10, 10}, {110, 55}, "Here"), {130, 70}},
                    FixtureCase{"callout_u2", scaled(calloutMark({10, 10}, {150, 90}, "Here"), 1), {170, 110}},
                    FixtureCase{"swatch_u1", swatchMark(), {140, 60}},
                    FixtureCase{"swatch_u2", scaled(swatchMark({230, 100}), 1), {240, 110}}),
    [](const testing::TestParamInfo<FixtureCase> &info) { return std::string(info.param.name); });
