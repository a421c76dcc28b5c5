// The notch tray's outline between folded and open.
#include "tray/views/compactmeasures.h"
#include "tray/views/notchshape.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

// A progress and a panel rectangle `in`, with the frame and corner radius the outline must have
// there.
struct OutlineCase
{
    const char *name;
    qreal progress;
    QRectF in;
    QRectF frame;
    qreal corner;
};

class NotchOutline : public testing::TestWithParam<OutlineCase>
{
};

const QRectF panel(0, 0, 400, 86);

} // namespace

TEST_P(NotchOutline, GrowsFromTheNotchToThePanel)
{
    const OutlineCase &c = GetParam();
    // A notch of 200 × 27 that opens to a corner radius of 18. The folded radius, 8, is not passed
    // in but belongs to the shape itself.
    const NotchShape shape{c.progress, QSizeF(200, 27), 18};
    const NotchShape::Outline o = shape.outline(c.in);
    EXPECT_EQ(o.frame, c.frame);
    EXPECT_DOUBLE_EQ(o.corner, c.corner);
    // The path is checked as well as the outline, so the drawn shape cannot stray from the
    // reported frame.
    EXPECT_EQ(shape.path(c.in).boundingRect(), c.frame);
}

// Halfway, the width is midway between 200 and 400, so 300, centred at x = 50; the height is (27 +
// 86) / 2 = 56.5 and the corner (8 + 18) / 2 = 13. Progress outside 0 to 1 is clamped. A panel
// smaller than the notch limits it to 150 wide or 20 high, and a 10 × 6 panel cuts the radius to
// half its shorter side, 3.
INSTANTIATE_TEST_SUITE_P(
    Progress, NotchOutline,
    testing::Values(OutlineCase{"folded", 0, panel, QRectF(100, 0, 200, 27), 8},
                    OutlineCase{"halfway", 0.5, panel, QRectF(50, 0, 300, 56.5), 13},
                    OutlineCase{"open", 1, panel, panel, 18},
                    OutlineCase{"overshoot", 1.3, panel, panel, 18},
                    OutlineCase{"undershoot", -0.2, panel, QRectF(100, 0, 200, 27), 8},
                    OutlineCase{"narrowPanel", 0, QRectF(0, 0, 150, 86), QRectF(0, 0, 150, 27), 8},
                    OutlineCase{"lowPanel", 0, QRectF(0, 0, 400, 20), QRectF(100, 0, 200, 20), 8},
                    OutlineCase{"tinyPanel", 1, QRectF(10, 5, 10, 6), QRectF(10, 5, 10, 6), 3}),
    [](const testing::TestParamInfo<OutlineCase> &info) { return std::string(info.param.name); });

TEST(NotchShape, TopCornersAreSquareAndBottomCornersRounded)
{
    const NotchShape open{1, QSizeF(200, 27), 18};
    const QPainterPath p = open.path(panel);
    EXPECT_TRUE(p.contains(QPointF(0.5, 0.5)));
    EXPECT_TRUE(p.contains(QPointF(399.5, 0.5)));
    // The left corner's circle is centred at (18, 68) with radius 18. (1, 85) is about 24 away
    // from there and so cut off, while (1, 68), checked below, is 17 away and inside.
    EXPECT_FALSE(p.contains(QPointF(1, 85)));
    EXPECT_FALSE(p.contains(QPointF(399, 85)));
    EXPECT_TRUE(p.contains(QPointF(18, 85))) << "the bottom edge runs between the corners";
    EXPECT_TRUE(p.contains(QPointF(1, 86 - 18)));
}

// The backdrop and the row painted into a 400 × 86 panel with 40 below it.
namespace {

QImage panelImage()
{
    QImage image(400, 126, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

TEST(NotchBackdrop, FoldedIsABlackLipWithoutShadowOpenFillsThePanelAndCastsIt)
{
    QImage folded = panelImage();
    {
        QPainter p(&folded);
        NotchTrayView::paintBackdrop(p, panel, QSizeF(200, 27), 0);
    }
    EXPECT_EQ(folded.pixelColor(200, 10), QColor(Qt::black));
    // The folded lip is 200 wide and centred, from x = 100 to 300, and 27 deep. So x = 50 lies
    // beside it and y = 40 below it.
    EXPECT_EQ(folded.pixelColor(50, 10).alpha(), 0) << "outside the lip";
    EXPECT_EQ(folded.pixelColor(200, 40).alpha(), 0) << "no shadow below the lip";

    QImage open = panelImage();
    {
        QPainter p(&open);
        NotchTrayView::paintBackdrop(p, panel, QSizeF(200, 27), 1);
    }
    EXPECT_EQ(open.pixelColor(50, 10), QColor(Qt::black));
    EXPECT_EQ(open.pixelColor(200, 80), QColor(Qt::black));
    // The card ends at y = 86, so a pixel at 95 can get its colour from the shadow alone.
    EXPECT_GT(open.pixelColor(200, 95).alpha(), 0) << "the shadow falls below the card";
}

TEST(NotchBackdrop, TheRowIsClearFoldedAndDrawnAsItIsOpen)
{
    QImage row(400, 86, QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::transparent);
    // The temporary painter is destroyed at the end of the statement, so the row is complete
    // before it is painted anywhere. The white block spans x 100 to 140 and y 40 to 60.
    QPainter(&row).fillRect(QRectF(100, 40, 40, 20), Qt::white);
    for (const qreal progress : {0.0, 1.0, 0.5}) {
        QImage out = panelImage();
        {
            QPainter p(&out);
            NotchTrayView::paintRow(p, panel, row, progress);
        }
        if (progress == 0) {
            EXPECT_EQ(out.pixelColor(120, 50).alpha(), 0);
        } else if (progress == 1) {
            EXPECT_EQ(out.pixelColor(120, 50), QColor(Qt::white));
            EXPECT_EQ(out.pixelColor(99, 50).alpha(), 0) << "sharp";
        } else {
            // Halfway open the row is drawn at 0.95 of its size, scaled about the panel's top
            // centre (200, 0). The point (120, 50) moves to x = 120 × 0.95 + 200 × 0.05 = 124 and
            // y = 47.5, still inside the block.
            const QColor mid = out.pixelColor(120 * 0.95 + 10, 50 * 0.95);
            EXPECT_GT(mid.alpha(), 0);
            EXPECT_LT(mid.alpha(), 255) << "faded in halfway";
        }
    }
}
