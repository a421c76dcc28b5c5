/*
 * Checks the icon drawings at two levels: the geometry an IconShape makes of its elements, and the
 * pixels a ReviewIcon paints. The geometry tests compare bounds or points of paths laid into given
 * rectangles. The pixel tests paint into an image and read the alpha back. Several tests go
 * through ReviewIcon::allDrawings(), so a drawing added to that list is covered without a change
 * here, though the kept contact sheet then has to be renewed.
 */
#include <gtest/gtest.h>

#include "review/chrome/iconshape.h"
#include "review/chrome/reviewicon.h"
#include "review/chrome/reviewpalette.h"
#include "support/iconsheet.h"
#include "support/testpaths.h"

#include <QImage>
#include <QPainter>

namespace {

// Unites one-pixel rectangles, starting from a null one that adds nothing, so an image without
// paint gives an empty result. The image must start out transparent, as the faintest alpha counts.
QRect paintedBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(IconShape, WideRectScalesByHeightAtTopLeft)
{
    // The line lies inside the rectangle from 1 to 15, so the rectangle alone decides the bounds.
    const IconShape shape{{IconElement::pathData(QStringLiteral("M2 8h11")), IconElement::roundRect(1, 1, 14, 14, 0)}};
    // The shorter side sets the scale and the top left corner stays put. Here that side is the
    // height, 16, so the scale is 1 and the corner (1, 1) lands on (11, 21).
    const QRectF in(10, 20, 32, 16);
    const QRectF bounds = shape.path(in).boundingRect();
    EXPECT_EQ(bounds, QRectF(11, 21, 14, 14));
    // Now the width is the shorter side. Scaling by the height of 64 would give a square of 56
    // instead of 14.
    const QRectF tall = shape.path(QRectF(0, 0, 16, 64)).boundingRect();
    EXPECT_EQ(tall, QRectF(1, 1, 14, 14));
}

TEST(IconShape, StrokedAndFilledKindsApart)
{
    const std::vector<IconElement> list{IconElement::pathData(QStringLiteral("M2 2h4")),
                                        IconElement::fillRect(8, 8, 4, 4, 0)};
    // The flag picks the kind: false takes the stroked elements, true the filled ones. A level
    // line has bounds of height 0. The extra parentheses keep the macro from splitting its
    // arguments at the commas in the braces.
    EXPECT_EQ((IconShape{list, false}.path(QRectF(0, 0, 16, 16)).boundingRect()), QRectF(2, 2, 4, 0));
    EXPECT_EQ((IconShape{list, true}.path(QRectF(0, 0, 16, 16)).boundingRect()), QRectF(8, 8, 4, 4));
}

// The picker's pieces turn 45° clockwise on screen about the grid centre:
// a point straight above the centre moves up and to the right.
TEST(IconShape, RotatedTurnsClockwiseAboutTheCentre)
{
    const IconShape shape{{IconElement::rotated(45, {IconElement::pathData(QStringLiteral("M8 8V0"))})}};
    const QPainterPath p = shape.path(QRectF(0, 0, 16, 16));
    ASSERT_EQ(p.elementCount(), 2);
    EXPECT_NEAR(p.elementAt(0).x, 8, 1e-9);
    EXPECT_NEAR(p.elementAt(0).y, 8, 1e-9);
    // The end starts 8 above the centre. Turned by 45° it is 8/√2, about 5.66, to the right and as
    // much up, near (13.66, 2.34).
    EXPECT_NEAR(p.elementAt(1).x, 8 + 8 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(p.elementAt(1).y, 8 - 8 / std::sqrt(2.0), 1e-9);

    const QPainterPath picker = IconShape{ReviewIcon::elements(ReviewIcon::Icon::picker)}.path(QRectF(0, 0, 16, 16));
    // The tip (8, 14.6) of the upright dropper ends lower left of the centre.
    const QPointF tip(8 - 6.6 / std::sqrt(2.0), 8 + 6.6 / std::sqrt(2.0));
    // The tip's index in the path is not fixed, so a match at any element will do. It began 6.6
    // below the centre and should now be near (3.33, 12.67).
    bool found = false;
    for (int i = 0; i < picker.elementCount(); ++i)
        found = found || QLineF(picker.elementAt(i), tip).length() < 1e-9;
    EXPECT_TRUE(found);
}

class EveryIcon : public testing::TestWithParam<ReviewIcon::Icon> {};

// Each drawing shows something inside its square at 13, 16 and 32 points.
TEST_P(EveryIcon, DrawsInsideItsSquareAtEachSize)
{
    for (int size : {13, 16, 32}) {
        // A margin of 4 on each side lets paint outside the square show up instead of being cut
        // off. Half of the 1.4 stroke is 0.7, hence the one extra pixel a side allowed below.
        QImage image(size + 8, size + 8, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The block ends the painter before the image is read.
            QPainter p(&image);
            ReviewIcon(GetParam(), size, 1.4).paint(p, QPointF(4, 4), reviewPrimary());
        }
        const QRect bounds = paintedBounds(image);
        ASSERT_FALSE(bounds.isEmpty()) << size;
        // Strokes may reach half a line width past the grid's edge.
        EXPECT_TRUE(QRect(3, 3, size + 2, size + 2).contains(bounds)) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(All, EveryIcon, testing::ValuesIn(ReviewIcon::allDrawings()),
                         [](const testing::TestParamInfo<ReviewIcon::Icon> &info) {
                             // Drawing names may hold a point, which a googletest name must not.
                             return ReviewIcon::name(info.param).replace(u'.', u'_').toStdString();
                         });

TEST(ReviewIcon, EveryCaseHasADrawing)
{
    QList<ReviewIcon::Icon::Case> cases;
    for (const ReviewIcon::Icon &icon : ReviewIcon::allDrawings()) {
        EXPECT_FALSE(ReviewIcon::elements(icon).empty()) << ReviewIcon::name(icon).toStdString();
        // The arrow head case comes up once for each head, so repeats are skipped before counting.
        if (!cases.contains(icon.kind))
            cases.append(icon.kind);
    }
    EXPECT_EQ(cases.size(), ReviewIcon::Icon::caseCount);
    // The arrow head case is replaced by one drawing for each head: ten cases and three heads
    // would make 9 + 3 = 12.
    EXPECT_EQ(ReviewIcon::allDrawings().size(), ReviewIcon::Icon::caseCount - 1 + ArrowHead::caseCount);
}

// Only the hide icon has a solid part; the stroke is as wide in points at
// every size.
TEST(ReviewIcon, StrokeWidthIsInPoints)
{
    for (int size : {16, 32}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            ReviewIcon(ReviewIcon::Icon::arrowHead(ArrowHead::none), size, 2).paint(p, QPointF(0, 0), Qt::white);
        }
        const int column = size / 2;
        // Summing alpha down one column gives the stroke's width even where its edges are blurred:
        // 0.5 + 1 + 0.5 is 2. A stroke that grew with the icon would give different sums at 16 and
        // 32.
        qreal coverage = 0;
        for (int y = 0; y < size; ++y)
            coverage += qAlpha(image.pixel(column, y)) / 255.0;
        EXPECT_NEAR(coverage, 2, 0.15) << size;
    }
    for (const ReviewIcon::Icon &icon : ReviewIcon::allDrawings()) {
        const bool solid = !IconShape{ReviewIcon::elements(icon), true}.path(QRectF(0, 0, 16, 16)).isEmpty();
        EXPECT_EQ(solid, icon == ReviewIcon::Icon::hide) << ReviewIcon::name(icon).toStdString();
    }
}

// Every drawing at 13, 16 and 32 points, six to a row, compared with the
// sheet kept beside this test (looked at by eye when it was made). Set
// TOBRINEL_UPDATE_ICON_SHEET=1 to write a new one after a deliberate change.
QImage contactSheet()
{
    const QList<ReviewIcon::Icon> all = ReviewIcon::allDrawings();
    // The three sizes side by side with gaps of 8 before, between and after them: 93.
    constexpr int cellWidth = 13 + 16 + 32 + 4 * 8;
    constexpr int cellHeight = 32 + 16;
    constexpr int columns = 6;
    // Rounds up so that a part-filled last row gets its space: 20 drawings make 25 / 6 = 4 rows.
    const int rows = int((all.size() + columns - 1) / columns);
    QImage sheet(columns * cellWidth, rows * cellHeight, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x232325));
    QPainter p(&sheet);
    for (int i = 0; i < all.size(); ++i) {
        const QPoint cell(i % columns * cellWidth, i / columns * cellHeight);
        p.setPen(QPen(whiteTint(0.16), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(cell, QSizeF(cellWidth, cellHeight)).adjusted(0.5, 0.5, -0.5, -0.5));
        qreal x = cell.x() + 8;
        for (int size : {13, 16, 32}) {
            // Each size is centred on the cell's height; 13 starts (48 - 13) / 2 = 17.5 below its
            // top.
            ReviewIcon(all[i], size, 1.4).paint(p, QPointF(x, cell.y() + (cellHeight - size) / 2.0), reviewPrimary());
            x += size + 8;
        }
    }
    return sheet;
}

TEST(ReviewIcon, ContactSheetMatches)
{
    testsupport::expectSheetMatchesKept(contactSheet(),
                                        testsupport::sourcePath(QStringLiteral("tests/review/data/review-icons.png")),
                                        testsupport::binaryPath(QStringLiteral("tests/review/review-icons.png")));
}

} // namespace
