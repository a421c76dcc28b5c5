/*
 * Paints the inspector's small preview drawings into images and checks sizes, chosen pixels and
 * counts of pixels. Head and dash samples share a helper that paints white on black, which lets
 * two brightness tests tell a drawn pixel from an empty one. The look glyph and the hide samples
 * are checked against their own colours. The grid of hide styles is tested for layout, labels,
 * rings and clicks; it reports a click through its callback and leaves its own selection as it
 * was.
 */
#include "review/inspector/hidesamples.h"
#include "review/inspector/looksamples.h"
#include "ui/theme.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A sample drawn white on black into an image at scale 1.
template<typename Sample>
QImage drawn(const Sample &sample, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    sample.paint(p, QRectF(QPointF(0, 0), QSizeF(size)), Qt::white);
    return image;
}

// Together with clear this leaves a gap: a lightness from 30 to 200, as on a smoothed edge, counts
// as neither, so tests pick pixels well inside or outside a shape.
bool lit(const QImage &image, int x, int y) { return QColor(image.pixel(x, y)).lightness() > 200; }
bool clear(const QImage &image, int x, int y) { return QColor(image.pixel(x, y)).lightness() < 30; }

} // namespace

TEST(HeadSample, ScalesByWidthAndMirrors)
{
    // Both heights must give the same picture around y 10, since the scale comes from the width
    // alone. A sample centred in the 40 high image would lie at y 20 and fail.
    for (const int height : {20, 40}) {
        const QImage none = drawn(HeadSample{ArrowHead::none, false}, QSize(36, height));
        const int y = 10;
        EXPECT_TRUE(lit(none, 4, y) && lit(none, 20, y) && lit(none, 35, y)) << height;
        EXPECT_TRUE(clear(none, 1, y)) << "starts at x 4";
        EXPECT_TRUE(clear(none, 20, y + 3)) << "a line 2.8 wide on y 10";
    }
    const QImage mirrored = drawn(HeadSample{ArrowHead::none, true}, QSize(36, 20));
    // Mirroring in a width of 36 turns the start at x 4 into an end at 36 - 4 = 32.
    EXPECT_TRUE(lit(mirrored, 0, 10) && lit(mirrored, 31, 10));
    EXPECT_TRUE(clear(mirrored, 34, 10)) << "ends at x 32";

    const QImage classic = drawn(HeadSample{ArrowHead::classic, false}, QSize(36, 20));
    EXPECT_TRUE(lit(classic, 26, 10));
    EXPECT_TRUE(clear(classic, 26, 3));
    const QImage dot = drawn(HeadSample{ArrowHead::dot, false}, QSize(36, 20));
    EXPECT_TRUE(lit(dot, 30, 10)) << "the dot is filled";
    // Either row will do, as smoothing may put the rim's brightest part in one or the other.
    EXPECT_TRUE(lit(dot, 30, 6) || lit(dot, 30, 7)) << "its rim";
}

TEST(HeadSample, EveryHeadHasItsPieces)
{
    // Goes through allCases, so a head added there without pieces fails here.
    for (const ArrowHead head : ArrowHead::allCases()) {
        EXPECT_FALSE(HeadSample::pieces(head).isEmpty());
        const QImage image = drawn(HeadSample{head, false}, QSize(36, 20));
        EXPECT_TRUE(lit(image, 8, 10)) << head.rawValue().toStdString() << ": the shaft";
    }
    // QPointF compares with a tolerance, so 16.6 need not come out exactly.
    EXPECT_EQ(HeadSample::pieces(ArrowHead::classic)[1].transform.map(QPointF(180, 52)), QPointF(16.6, 5));
}

TEST(DashSample, NoPatternAndAnEmptyOneAreSolid)
{
    const QImage none = drawn(DashSample{}, QSize(22, 8));
    // A pattern that is present but empty must paint the same as no pattern at all.
    const QImage empty = drawn(DashSample{QList<qreal>{}}, QSize(22, 8));
    EXPECT_EQ(none, empty);
    EXPECT_TRUE(lit(none, 7, 4));
    const QImage dashed = drawn(DashSample{QList<qreal>{4, 3}}, QSize(22, 8));
    EXPECT_TRUE(lit(dashed, 4, 4));
    EXPECT_TRUE(clear(dashed, 7, 4));
    // Pen patterns are in units of the pen's width, so 1, 2, 3 at width 2 become 0.5, 1, 1.5. QPen
    // needs an even number of entries, so an odd list is repeated once.
    EXPECT_EQ(DashSample::penPattern({1, 2, 3}, 2), (QList<qreal>{0.5, 1, 1.5, 0.5, 1, 1.5}));
}

TEST(LookGlyph, StandardHasADarkEdgeMinimalIsThin)
{
    QImage standard(16, 16, QImage::Format_ARGB32_Premultiplied);
    standard.fill(Qt::white);
    // Copies the white image; QImage shares the data until painting on one of the two detaches it.
    QImage minimal = standard;
    {
        // The inner scope ends both painters before the pixels are read.
        QPainter p(&standard);
        LookGlyph{false}.paint(p, QRectF(0, 0, 16, 16), Qt::white);
        QPainter q(&minimal);
        LookGlyph{true}.paint(q, QRectF(0, 0, 16, 16), Qt::black);
    }
    // Pixel (8, 7) lies on the segment: the standard look is white there
    // with a darker edge beside it; the minimal one is dark only near the line.
    EXPECT_GT(QColor(standard.pixel(8, 7)).lightness(), 240);
    // Looks for the darkest of the four pixels to the right, so the test does not fix the exact
    // column of the edge.
    int darkest = 255;
    for (int d = 1; d < 5; ++d)
        darkest = std::min(darkest, QColor(standard.pixel(8 + d, 7)).lightness());
    EXPECT_LT(darkest, 200);
    EXPECT_LT(QColor(minimal.pixel(8, 7)).lightness(), 150);
    EXPECT_GT(QColor(minimal.pixel(10, 10)).lightness(), 240);
}

TEST(HideSample, DrawsEachStyle)
{
    const QColor page(0xF4, 0xF5, 0xF7);
    const QImage redact = HideSample{HideStyle::redact}.image();
    EXPECT_EQ(redact.size(), QSize(44, 28));
    EXPECT_EQ(redact.pixelColor(22, 14), QColor(0x1C, 0x1C, 0x1E));
    EXPECT_EQ(redact.pixelColor(1, 1), page);

    const QImage pixelate = HideSample{HideStyle::pixelate}.image();
    EXPECT_EQ(pixelate.pixelColor(4, 6), QColor(0xA7, 0xAC, 0xB8));
    EXPECT_EQ(pixelate.pixelColor(9, 6), QColor(0xC4, 0xC8, 0xD0));
    EXPECT_EQ(pixelate.pixelColor(29, 6), page);

    const QList<QLineF> lines = HideSample::hatchLines();
    ASSERT_EQ(lines.size(), 23);
    EXPECT_EQ(lines.first(), QLineF(-24, 28, 4, 0));
    // The 23 lines begin 3.2 apart, from -24 to -24 + 22 × 3.2 = 46.4. Starting left of the sample
    // lets the slanted lines reach its left side as well.
    EXPECT_NEAR(lines.last().x1(), -24 + 22 * 3.2, 1e-9);
    const QImage hatch = HideSample{HideStyle::hatch}.image();
    int outside = 0;
    int darkInside = 0;
    for (int y = 0; y < 28; ++y) {
        for (int x = 0; x < 44; ++x) {
            // The panel is 38 by 20 with its corner at (3, 4), which makes 760 pixels inside.
            const bool inPanel = x >= 3 && x < 41 && y >= 4 && y < 24;
            if (!inPanel && hatch.pixelColor(x, y) != page)
                ++outside;
            if (inPanel && hatch.pixelColor(x, y).lightness() < 80)
                ++darkInside;
        }
    }
    EXPECT_EQ(outside, 0) << "the page outside the panel stays plain";
    EXPECT_GT(darkInside, 100);

    const QImage blur = HideSample{HideStyle::blur}.image();
    // Blurring mixes the word's colour with the page, so the result must lie strictly between the
    // two.
    const QColor middleOfWord = blur.pixelColor(10, 9);
    EXPECT_GT(middleOfWord.lightness(), QColor(0x8A, 0x90, 0xA0).lightness()) << "the words are blurred";
    EXPECT_LT(middleOfWord.lightness(), page.lightness());
    // The argument is a pixel scale: at 2 the 44 by 28 sample becomes 88 by 56.
    EXPECT_EQ(HideSample{HideStyle::blur}.image(2).size(), QSize(88, 56));
}

TEST(HideStyleGrid, TwoRowsOfFourWithRingsAndLabels)
{
    // Declared before the grid, whose callback holds a reference to it, so it outlives the grid.
    QList<HideStyle> chosen;
    HideStyleGrid grid(HideStyle::hatch, [&](HideStyle s) { chosen.append(s); });
    EXPECT_DOUBLE_EQ(grid.cellRect(HideStyle::redact).left() - grid.cellRect(HideStyle::pixelate).right(), 4);
    // A row of four equal cells with three gaps of 4 leaves (188 - 12) / 4 = 44 for a cell.
    EXPECT_DOUBLE_EQ(grid.cellRect(HideStyle::lineRedact).right() - grid.cellRect(HideStyle::blur).left(), 188);
    EXPECT_DOUBLE_EQ(grid.cellRect(HideStyle::wordRedact).top() - grid.cellRect(HideStyle::blur).bottom(), 10);
    EXPECT_EQ(grid.cellRect(HideStyle::marker).top(), grid.cellRect(HideStyle::wordRedact).top());

    QStringList labels;
    QStringList tips;
    // The labels are compared in the order of allCases, so reordering the styles fails here too.
    for (const HideStyle s : HideStyle::allCases()) {
        labels.append(HideSample::shortLabel(s));
        tips.append(grid.cell(s)->toolTip());
    }
    EXPECT_EQ(labels, (QStringList{"Blur", "Pixelate", "Redact", "Line", "Words", "Hatch", "Frosted", "Marker"}));
    EXPECT_TRUE(tips.contains("Line redact"));
    EXPECT_TRUE(tips.contains("Redact words"));
    // The cell shows the short "Words" but gives assistive tools the full name.
    EXPECT_EQ(grid.cell(HideStyle::wordRedact)->accessibleName(), "Redact words");
    EXPECT_TRUE(grid.cell(HideStyle::hatch)->isChecked());
    EXPECT_FALSE(grid.cell(HideStyle::blur)->isChecked());

    // The rings: ink just outside the selected sample, the foreground beyond it.
    const QImage shot = grid.grab().toImage();
    const QRectF hatch = grid.sampleRect(HideStyle::hatch);
    EXPECT_EQ(shot.pixelColor(int(hatch.center().x()), int(hatch.top()) - 1), Theme::ink());
    EXPECT_EQ(shot.pixelColor(int(hatch.center().x()), int(hatch.top()) - 3), Theme::foreground());
    const QRectF blur = grid.sampleRect(HideStyle::blur);
    EXPECT_NE(shot.pixelColor(int(blur.center().x()), int(blur.top()) - 1), Theme::ink());

    // Clicking the style already selected must still be reported, so the callback gets hatch first
    // and then blur.
    QAbstractButton *selected = grid.cell(HideStyle::hatch);
    QTest::mouseClick(selected, Qt::LeftButton, {}, selected->rect().center());
    QAbstractButton *other = grid.cell(HideStyle::blur);
    QTest::mouseClick(other, Qt::LeftButton, {}, other->rect().center());
    EXPECT_EQ(chosen, (QList<HideStyle>{HideStyle::hatch, HideStyle::blur}));
    EXPECT_EQ(grid.selected(), HideStyle::hatch) << "the owner passes the new style in";
}
