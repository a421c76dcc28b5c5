/*
 * Checks a font that can have a fractional size, such as 12.5, by using a larger whole-sized font
 * under a scale and dividing its measures back. The first tests compare magnification and metrics
 * with the plain theme font. The others draw black text on a white image and use inkBox() to find
 * where pixels really landed, so that measuring and drawing are held to each other. The wrapping
 * tests do the same for several lines: wrap() gives the line count and height, drawWrapped() the
 * picture.
 */
#include <gtest/gtest.h>

#include "ui/sizedfont.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

const QString kText = QStringLiteral("Discard all");

// The box of every pixel darker than white in an image drawn black on white.
QRect inkBox(const QImage &image)
{
    // Starts null, and uniting with a null rectangle gives the other one, so an image without ink
    // returns an empty box. The limit of 250 ignores the faintest antialiasing. The box's right
    // and bottom are the last inked pixels, not the edges past them.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 250)
                box |= QRect(x, y, 1, 1);
    return box;
}

QImage drawn(const SizedFont &font)
{
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    // The tests that measure this text pass the same rectangle and flags; change them together.
    font.draw(p, QRectF(10, 0, 180, 40), Qt::AlignLeft | Qt::AlignVCenter, kText);
    return image;
}

struct Whole
{
    qreal size;
    QFont::Weight weight;
};

class WholeSize : public testing::TestWithParam<Whole> {};

TEST_P(WholeSize, IsTheThemeFontUnscaled)
{
    const SizedFont font(GetParam().size, GetParam().weight);
    // A whole size needs no scale, so font and widths must equal the theme's exactly.
    EXPECT_EQ(font.magnification(), 1);
    EXPECT_EQ(font.font(), Theme::font(GetParam().size, GetParam().weight));
    EXPECT_DOUBLE_EQ(font.horizontalAdvance(kText),
                     QFontMetricsF(Theme::font(GetParam().size, GetParam().weight)).horizontalAdvance(kText));
}

INSTANTIATE_TEST_SUITE_P(All, WholeSize,
                         testing::Values(Whole{11, QFont::Normal}, Whole{12, QFont::DemiBold},
                                         Whole{13, QFont::Normal}, Whole{13, QFont::DemiBold}));

struct Fraction
{
    qreal size;
    // The smallest of 1, 2, 4 and 8 that makes the size whole: 12.5 × 2 = 25, 11.25 × 4 = 45,
    // 9.125 × 8 = 73. For 9.3 none does, so it stays at 8 and 74.4 is rounded to 74.
    int magnification;
};

class FractionalSize : public testing::TestWithParam<Fraction> {};

TEST_P(FractionalSize, IsDrawnLargerUnderAScale)
{
    const SizedFont font(GetParam().size);
    EXPECT_EQ(font.magnification(), GetParam().magnification);
    EXPECT_EQ(font.font().pixelSize(), qRound(GetParam().size * GetParam().magnification));
    // height() is in the unscaled size, so multiplying by the magnification must give back the
    // large font's own height.
    EXPECT_NEAR(font.height() * font.magnification(), QFontMetricsF(font.font()).height(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(All, FractionalSize,
                         testing::Values(Fraction{12.5, 2}, Fraction{11.25, 4}, Fraction{10.75, 4},
                                         Fraction{9.125, 8}, Fraction{9.3, 8}));

TEST(SizedFont, TwelveAndAHalfMeasuresBetweenTwelveAndThirteen)
{
    const qreal w12 = SizedFont(12).horizontalAdvance(kText);
    const qreal w125 = SizedFont(12.5).horizontalAdvance(kText);
    const qreal w13 = SizedFont(13).horizontalAdvance(kText);
    // The half-point margin proves a real difference in width, not a rounding error.
    EXPECT_GT(w125, w12 + 0.5) << w12 << " " << w125;
    EXPECT_LT(w125, w13 - 0.5) << w125 << " " << w13;
    // A QFont of 12.5 points is rounded to 13 by Qt; the reason this exists.
    QFont rounded = Theme::font(13);
    rounded.setPointSizeF(12.5);
    EXPECT_NE(w125, QFontMetricsF(rounded).horizontalAdvance(kText));
}

TEST(SizedFont, TwelveAndAHalfDrawsNarrowerThanThirteenAndWithinItsMeasure)
{
    const SizedFont half(12.5);
    const SizedFont thirteen(13);
    const QRect inkHalf = inkBox(drawn(half));
    const QRect inkThirteen = inkBox(drawn(thirteen));
    ASSERT_FALSE(inkHalf.isEmpty());
    ASSERT_FALSE(inkThirteen.isEmpty());
    EXPECT_LT(inkHalf.width(), inkThirteen.width());
    // The ink should shrink in proportion to the size; 2 pixels allow for antialiased edges at
    // both ends.
    EXPECT_NEAR(inkHalf.width(), inkThirteen.width() * 12.5 / 13, 2.0);

    const QRectF measured = half.boundingRect(QRectF(10, 0, 180, 40), Qt::AlignLeft | Qt::AlignVCenter, kText);
    EXPECT_NEAR(measured.width(), half.horizontalAdvance(kText), 1.0);
    // The measured box is rounded outwards and widened by one pixel, since antialiasing can touch
    // the neighbouring pixel.
    EXPECT_GE(inkHalf.left(), std::floor(measured.left()) - 1);
    EXPECT_LE(inkHalf.right(), std::ceil(measured.right()) + 1);
    EXPECT_GE(inkHalf.top(), std::floor(measured.top()) - 1);
    EXPECT_LE(inkHalf.bottom(), std::ceil(measured.bottom()) + 1);
}

TEST(SizedFont, DrawingAtABaselineLeavesThePainterAsItWas)
{
    QImage image(100, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    const QFont before = p.font();
    const QTransform transform = p.transform();
    SizedFont(12.5).draw(p, QPointF(5, 20), kText);
    // The draw sets a larger font and a scale for itself; if either stayed behind, whatever the
    // caller paints next would come out wrong.
    EXPECT_EQ(p.font(), before);
    EXPECT_EQ(p.transform(), transform);
    p.end();
    const QRect ink = inkBox(image);
    ASSERT_FALSE(ink.isEmpty());
    // The y of the point is the baseline, so ink may pass 20 only by a small allowance.
    EXPECT_LE(ink.bottom(), 20 + 4);  // "Discard all" has no descender
    EXPECT_GE(ink.left(), 5);
}

} // namespace

// Wrapped text: lines within the width, the spacing between them.
struct WrapCase
{
    const char *name;
    qreal size;
    qreal spacing;
    // 0 means no limit.
    int maxLines;
    int lines;
};

class Wrapping : public testing::TestWithParam<WrapCase> {};

// Three words that fit one to a line in 62 points, never two ("Elsewhere"
// at 12.5 points is a little over 60).
const QString kThreeWords = QStringLiteral("Discarded Captures Elsewhere");
constexpr qreal kLineWidth = 62;

TEST_P(Wrapping, TakesItsLinesAndTheSpacingBetweenThem)
{
    const WrapCase &c = GetParam();
    const SizedFont font(c.size);
    // These assertions check the premise in the font actually installed: two words are too wide
    // for a line and each single word fits. Otherwise the line counts in the table would mean
    // nothing.
    ASSERT_GT(font.horizontalAdvance(QStringLiteral("Discarded Captures")), kLineWidth);
    for (const QString &word : kThreeWords.split(u' '))
        ASSERT_LE(font.horizontalAdvance(word), kLineWidth) << word.toStdString();
    const SizedFont::Wrapped w = font.wrap(kThreeWords, kLineWidth, c.spacing, c.maxLines);
    EXPECT_EQ(w.lines, c.lines);
    // Spacing falls between lines, not after the last: three lines with spacing 2 add 4, a single
    // line adds nothing.
    EXPECT_NEAR(w.height, c.lines * font.height() + (c.lines - 1) * c.spacing, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, Wrapping,
                         testing::Values(WrapCase{"whole", 12, 2, 0, 3}, WrapCase{"half", 12.5, 2, 0, 3},
                                         WrapCase{"noSpacing", 12.5, 0, 0, 3}, WrapCase{"cutAtTwo", 12.5, 2, 2, 2},
                                         WrapCase{"oneLineHasNoSpacing", 12.5, 2, 1, 1}),
                         [](const testing::TestParamInfo<WrapCase> &i) { return std::string(i.param.name); });

TEST(Wrapping, DrawsItsLastLineLowerByTheSpacingBetweenLines)
{
    const auto inkBottom = [](qreal spacing) {
        QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(Qt::black);
        SizedFont(12.5).drawWrapped(p, QPointF(4, 4), kThreeWords, kLineWidth, spacing);
        p.end();
        return inkBox(image).bottom();
    };
    // Three lines have two gaps, so a spacing of 4 lowers the last line by 2 × 4 = 8 pixels.
    EXPECT_NEAR(inkBottom(4) - inkBottom(0), 8, 1);
}

// A word wider than the line (a long file name) breaks inside itself rather
// than running past the width, where a clip would cut its end off.
TEST(Wrapping, AWordWiderThanTheLineStaysWithinIt)
{
    const QString text = QStringLiteral("1 not saved: “TOBRINEL-2026-12-17-AT-07.36.57-08.png”");
    // One size drawn directly and one drawn under a scale.
    for (const qreal size : {12.0, 12.5}) {
        const SizedFont font(size, QFont::Medium);
        constexpr qreal width = 90;
        ASSERT_GT(font.horizontalAdvance(QStringLiteral("“TOBRINEL-2026-12-17-AT-07.36.57-08.png”")), width);
        const SizedFont::Wrapped w = font.wrap(text, width, 2);
        // Much wider than the 90-point line and taller than the text, so ink that runs over stays
        // visible to inkBox() instead of being lost at the image's border.
        QImage image(300, int(std::ceil(w.height)) + 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(Qt::black);
        font.drawWrapped(p, QPointF(4, 4), text, width, 2);
        p.end();
        const QRect ink = inkBox(image);
        EXPECT_LE(ink.right(), 4 + width) << size;
        // Every line was drawn: the ink reaches the last line.
        EXPECT_GT(ink.bottom(), 4 + w.height - font.height()) << size;
        EXPECT_GE(w.lines, 3) << size;
    }
}
