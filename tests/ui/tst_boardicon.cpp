/*
 * Checks how the board glyphs are drawn, from their paths up to finished pixels. The pixel tests
 * paint a BoardIcon on a clear canvas and read the alpha back, while the path tests ask
 * glyphStroke() and glyphFill() without painting. The last test draws the whole set on one sheet
 * and compares it with a kept image. A glyph added to allBoardGlyphs is picked up by the box, fill
 * and sheet tests, and it changes the sheet, so the kept image must then be renewed.
 */
#include <gtest/gtest.h>

#include "support/iconsheet.h"
#include "ui/boardicon.h"
#include "ui/theme.h"
#include "support/testpaths.h"

#include <QImage>
#include <QPainter>

namespace {

QImage canvas(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without the fill the alpha checks would read noise.
    image.fill(Qt::transparent);
    return image;
}

QRect paintedBounds(const QImage &image)
{
    // Starts empty and grows by each pixel with any alpha, so faint antialiased edges count too
    // and a blank image gives an empty rectangle.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

class EveryGlyph : public testing::TestWithParam<BoardGlyph> {};

// Each glyph draws something at 16, 32 and 64 points, inside its own box.
TEST_P(EveryGlyph, RendersInsideItsBoxAtEverySize)
{
    for (int size : {16, 32, 64}) {
        // Leaves 4 pixels on each side, so a stroke that spills out of the box lands on the canvas
        // and is noticed instead of being cut off.
        QImage image = canvas(size + 8);
        {
            // The block ends the painter before the image is read.
            QPainter p(&image);
            BoardIcon{GetParam(), qreal(size), 1.4}.paint(p, QPointF(4, 4), Theme::foreground());
        }
        const QRect bounds = paintedBounds(image);
        ASSERT_FALSE(bounds.isEmpty()) << size;
        EXPECT_TRUE(QRect(4, 4, size, size).contains(bounds)) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(All, EveryGlyph, testing::ValuesIn(allBoardGlyphs),
                         [](const testing::TestParamInfo<BoardGlyph> &info) {
                             return boardGlyphName(info.param).toStdString();
                         });

TEST(BoardIcon, StrokeScalesWithSize)
{
    const BoardIcon icon{BoardGlyph::check, 32, 1.4};
    // The given width holds at 16 points and grows in proportion: 1.4 * 32 / 16 = 2.8.
    EXPECT_DOUBLE_EQ(icon.strokeWidth(), 2.8);
    EXPECT_DOUBLE_EQ((BoardIcon{BoardGlyph::check, 16, 1.4}.strokeWidth()), 1.4);
}

// A vertical stroke of the panel glyph at size 32 (x = 10.2 units) is 2.8
// points wide: three columns across it are covered, the outer two in part.
TEST(BoardIcon, DrawnStrokeIsTwoPointEightWide)
{
    QImage image = canvas(32);
    {
        QPainter p(&image);
        BoardIcon{BoardGlyph::panelRight, 32, 1.4}.paint(p, {0, 0}, Qt::white);
    }
    // Glyphs use a 16-unit grid, so 10.2 units lie at 20.4 here. Summing alpha over columns 17 to
    // 23 gives the stroke's width, since a partly covered column adds just its share.
    const qreal centre = 10.2 * 2;
    qreal coverage = 0;
    for (int x = int(centre) - 3; x <= int(centre) + 3; ++x)
        coverage += qAlpha(image.pixel(x, 16)) / 255.0;
    EXPECT_NEAR(coverage, 2.8, 0.15);
}

TEST(BoardIcon, GlyphFillsItsSquare)
{
    const QRectF stroke = glyphStroke(BoardGlyph::expand, QSizeF(32, 32)).boundingRect();
    EXPECT_NEAR(stroke.left(), 2.5 * 2, 1e-9);
    EXPECT_NEAR(stroke.right(), 13.5 * 2, 1e-9);
    // Each axis scales on its own: 13.5 units become 54 across the 64-wide box but 27 down the
    // 32-high one.
    const QRectF wide = glyphStroke(BoardGlyph::expand, QSizeF(64, 32)).boundingRect();
    EXPECT_NEAR(wide.right(), 13.5 * 4, 1e-9);
    EXPECT_NEAR(wide.bottom(), 13.5 * 2, 1e-9);
}

TEST(BoardIcon, EllipsisAndDotHaveNoStrokedParts)
{
    for (BoardGlyph g : {BoardGlyph::ellipsis, BoardGlyph::dot}) {
        EXPECT_TRUE(boardGlyphPaths(g).isEmpty());
        EXPECT_TRUE(glyphStroke(g, QSizeF(16, 16)).isEmpty());
        EXPECT_FALSE(glyphFill(g, QSizeF(16, 16)).isEmpty());
    }
}

TEST(BoardIcon, PinOnIsPinWithItsHeadFilled)
{
    EXPECT_EQ(boardGlyphPaths(BoardGlyph::pinOn), boardGlyphPaths(BoardGlyph::pin));
    EXPECT_EQ(glyphStroke(BoardGlyph::pinOn, QSizeF(16, 16)), glyphStroke(BoardGlyph::pin, QSizeF(16, 16)));
    EXPECT_TRUE(glyphFill(BoardGlyph::pin, QSizeF(16, 16)).isEmpty());
    const QPainterPath head = glyphFill(BoardGlyph::pinOn, QSizeF(16, 16));
    EXPECT_TRUE(head.contains(QPointF(8, 7)));
    EXPECT_FALSE(head.contains(QPointF(8, 12)));  // the needle stays a line
}

TEST(BoardIcon, OnlyThreeGlyphsHaveFilledParts)
{
    for (BoardGlyph g : allBoardGlyphs) {
        // Compared both ways, so a new glyph with a filled part fails here until it is added to
        // this condition.
        const bool filled = g == BoardGlyph::ellipsis || g == BoardGlyph::dot || g == BoardGlyph::pinOn;
        EXPECT_EQ(!glyphFill(g, QSizeF(16, 16)).isEmpty(), filled) << boardGlyphName(g).toStdString();
    }
}

// Every glyph at 16, 32 and 64 points, seven to a row; compared with the
// sheet kept beside this test (looked at by eye when it was made). Set
// TOBRINEL_UPDATE_ICON_SHEET=1 to write a new one after a deliberate change.
QImage contactSheet()
{
    constexpr int cellWidth = 16 + 32 + 64 + 4 * 8;
    constexpr int cellHeight = 64 + 16;
    constexpr int columns = 7;
    // Rounds up so that a part-filled last row gets its space: 15 glyphs would give (15 + 6) / 7 =
    // 3 rows.
    const int rows = int((allBoardGlyphs.size() + columns - 1) / columns);
    QImage sheet(columns * cellWidth, rows * cellHeight, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Theme::window());
    QPainter p(&sheet);
    for (size_t i = 0; i < allBoardGlyphs.size(); ++i) {
        const QPoint cell(int(i % columns) * cellWidth, int(i / columns) * cellHeight);
        p.setPen(QPen(Theme::edge(), 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the one-wide line on pixel centres, which keeps it sharp and
        // inside its own cell.
        p.drawRect(QRectF(cell, QSizeF(cellWidth, cellHeight)).adjusted(0.5, 0.5, -0.5, -0.5));
        qreal x = cell.x() + 8;
        for (int size : {16, 32, 64}) {
            // The three sizes start 8, 32 and 72 from the cell's left, and each is centred in
            // height, the 16-point one 32 below the top.
            BoardIcon{allBoardGlyphs[i], qreal(size), 1.4}.paint(
                p, QPointF(x, cell.y() + (cellHeight - size) / 2.0), Theme::foreground());
            x += size + 8;
        }
    }
    return sheet;
}

TEST(BoardIcon, ContactSheetMatches)
{
    testsupport::expectSheetMatchesKept(contactSheet(), testsupport::sourcePath(QStringLiteral("tests/ui/data/board-icons.png")),
                                        testsupport::binaryPath(QStringLiteral("tests/ui/board-icons.png")));
}

} // namespace
