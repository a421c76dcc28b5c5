// The tray's small components and the compact trays' measures.
#include "cellfixture.h"

#include "tray/views/compactmeasures.h"
#include "tray/views/traycomponents.h"
#include "ui/capturethumb.h"
#include "ui/theme.h"

#include <QAccessibleInterface>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

using namespace scenefixture;
using namespace TrayComponents;

using cellfixture::click;
using cellfixture::mouse;

// Capture thumbnails -------------------------------------------------------------

struct ThumbCase
{
    const char *name;
    QSizeF image;
    QRectF frame;
    // True covers the frame and lets the drawn rectangle reach outside it; false keeps the whole
    // image inside.
    bool fills;
    QRectF drawn;
};

class ThumbGeometry : public testing::TestWithParam<ThumbCase>
{};

TEST_P(ThumbGeometry, FitsInsideOrFillsAndCrops)
{
    const ThumbCase &c = GetParam();
    // One factor scales both sides, the smaller ratio to fit and the larger to fill, and the
    // result is centred. 200 × 100 filling 40 × 80 takes 80 / 100 = 0.8, not 40 / 200, and becomes
    // 160 × 80 with its left at (40 − 160) / 2 = −60.
    EXPECT_EQ(CaptureThumb::imageRect(c.image, c.frame, c.fills), c.drawn);
}

INSTANTIATE_TEST_SUITE_P(
    All, ThumbGeometry,
    testing::Values(ThumbCase{"FittedLandscapeInASquare", {200, 100}, {0, 0, 80, 80}, false, {0, 20, 80, 40}},
                    ThumbCase{"FilledLandscapeInAPortrait", {200, 100}, {0, 0, 40, 80}, true, {-60, 0, 160, 80}},
                    ThumbCase{"FittedPortraitInALandscape", {100, 200}, {10, 10, 80, 40}, false, {40, 10, 20, 40}}),
    [](const testing::TestParamInfo<ThumbCase> &info) { return std::string(info.param.name); });

struct SideCase
{
    const char *name;
    QSizeF shape;
    CaptureThumb::Use use;
    int side;
};

class ThumbDeviceSide : public testing::TestWithParam<SideCase>
{};

TEST_P(ThumbDeviceSide, IsTheLongerSideDrawnInDevicePixelsRoundedUp)
{
    // The image's longer side is scaled as it would be drawn, multiplied by the pixels per point
    // and rounded up. For 3024 × 1964 fitted in 264 × 120 the factor is 120 / 1964, giving 184.8
    // and so 185; at two pixels a point 369.5 becomes 370.
    EXPECT_EQ(CaptureThumb::deviceSide(GetParam().shape, GetParam().use), GetParam().side);
}

// An image or a frame without a size gives 0 instead of a side worked out from a division by zero.
// A small image is scaled up for its frame: 10 × 5 in 100 × 100 asks for 100.
INSTANTIATE_TEST_SUITE_P(
    All, ThumbDeviceSide,
    testing::Values(SideCase{"FittedCell", {3024, 1964}, {{264, 120}, false, 1}, 185},
                    SideCase{"FittedCellAtTwice", {3024, 1964}, {{264, 120}, false, 2}, 370},
                    SideCase{"CoveredTile", {3024, 1964}, {{36, 24}, true, 1}, 37},
                    SideCase{"CoveredTileAtTwice", {5120, 2880}, {{36, 24}, true, 2}, 86},
                    SideCase{"FittedPortrait", {1000, 2000}, {{250, 250}, false, 1}, 250},
                    SideCase{"OnlyTheProportionsCount", {10, 5}, {{100, 100}, false, 1}, 100},
                    SideCase{"NoShape", {0, 0}, {{100, 100}, false, 1}, 0},
                    SideCase{"NoFrame", {10, 5}, {{0, 100}, false, 1}, 0}),
    [](const testing::TestParamInfo<SideCase> &info) { return std::string(info.param.name); });

TEST(CaptureThumbPaint, WithoutAnImageOnlyThePlaceholderAndAHairlineJustOutside)
{
    // Four pixels a point, so that the half-point hairline covers two of them.
    QImage canvas(400, 400, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read.
        QPainter p(&canvas);
        p.scale(4, 4);
        CaptureThumb::paint(p, QRectF(10, 10, 80, 80), 8, nullptr, false);
    }
    const QColor inside = canvas.pixelColor(200, 200);
    EXPECT_NEAR(inside.alphaF(), Theme::control().alphaF(), 0.01);
    EXPECT_EQ(inside.red(), 255);
    // Just outside the left edge: the hairline; beyond it nothing.
    EXPECT_NEAR(canvas.pixelColor(39, 200).alphaF(), Theme::thumbPlaceholder().alphaF(), 0.02);
    // The frame's left edge at 10 is column 40. The hairline takes columns 38 and 39, and 37 lies
    // beyond it.
    EXPECT_EQ(canvas.pixelColor(37, 200).alpha(), 0);
}

TEST(CaptureThumbPaint, AFittedImageLeavesPlaceholderBands)
{
    // Fitted into 80 × 80 the image is 80 × 40, from y 20 to 60. Row 40 is therefore red, and rows
    // 10 and 70 lie in the bands.
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    QImage canvas(80, 80, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        CaptureThumb::paint(p, QRectF(0, 0, 80, 80), 0, &image, false);
    }
    EXPECT_EQ(canvas.pixelColor(40, 40), QColor(Qt::red));
    EXPECT_NEAR(canvas.pixelColor(40, 10).alphaF(), Theme::control().alphaF(), 0.02);
    EXPECT_NEAR(canvas.pixelColor(40, 70).alphaF(), Theme::control().alphaF(), 0.02);
}

// Rings ----------------------------------------------------------------------------

TEST(Rings, SelectionRingLiesOutsideTheTile)
{
    const QRectF tile(0, 0, 100, 60);
    for (bool active : {true, false}) {
        const QList<RingStroke> ring = selectionRing(tile, 8, active);
        ASSERT_EQ(ring.size(), 2);
        EXPECT_EQ(ring[0].outline, QRectF(-4, -4, 108, 68));
        // The corner radius grows by the distance from the tile, 8 + 4 here and 8 + 2 for the
        // second stroke, so the ring's corners stay parallel to the tile's.
        EXPECT_EQ(ring[0].radius, 12);
        EXPECT_EQ(ring[0].width, 2);
        EXPECT_NEAR(ring[0].color.alphaF(), active ? 1.0 : 0.45, 0.001);
        EXPECT_EQ(ring[1].outline, QRectF(-2, -2, 104, 64));
        EXPECT_EQ(ring[1].radius, 10);
        EXPECT_EQ(ring[1].color, Theme::tileChrome());
    }
}

TEST(Rings, InnerRingHairlineWithRadiusOneIsSquare)
{
    const QList<RingStroke> ring = innerRing(QRectF(0, 0, 100, 60), 1, false);
    ASSERT_EQ(ring.size(), 2);
    EXPECT_EQ(ring[0].outline, QRectF(0, 0, 100, 60));
    EXPECT_NEAR(ring[0].color.alphaF(), 0.55, 0.01);
    EXPECT_EQ(ring[1].outline, QRectF(1.5, 1.5, 97, 57));
    // An inset of 1.5 is more than the radius of 1; the corner stops at 0 instead of turning
    // negative.
    EXPECT_EQ(ring[1].radius, 0);
    EXPECT_EQ(ring[1].width, 0.5);
}

TEST_F(SceneTest, RingsLeaveTheTileAloneAndLetClicksThrough)
{
    int below = 0, tileClicks = 0;
    TrayElement back = element(QStringLiteral("back"), QRectF(0, 0, 300, 300));
    back.onClick = [&] { ++below; };
    TrayElement tile = element(QStringLiteral("tile"), QRectF(50, 50, 100, 60));
    tile.onClick = [&] { ++tileClicks; };
    // Rings are added as children, so the tile's frame stays as it was.
    addSelectionRing(tile, true, true, 8);
    addInnerRing(tile, true, true, 8);
    addSelectionRing(tile, false, true, 8); // not shown: nothing
    EXPECT_EQ(tile.frame, QRectF(50, 50, 100, 60));
    EXPECT_EQ(tile.children.size(), 2u);
    show(tree({back, tile}));

    // x 47 is three outside the tile's left edge at 50, yet the element behind gets the click: the
    // ring takes no input and does not widen the tile's own area.
    click(scene.get(), {47, 80}); // on the selection ring, outside the tile
    EXPECT_EQ(below, 1);
    click(scene.get(), {51, 80}); // on the inner ring, inside the tile
    EXPECT_EQ(tileClicks, 1);
}

// Buttons, key caps and the current tag ------------------------------------------------

TEST_F(SceneTest, AnIconButtonActsOnAReleaseInsideItsRoundedSquare)
{
    int runs = 0;
    show(tree({iconButton(QStringLiteral("menu"), {10, 10}, BoardGlyph::ellipsis, true, 28,
                          QStringLiteral("Tray menu"), [&] { ++runs; })}));
    click(scene.get(), {24, 24});
    EXPECT_EQ(runs, 1);

    mouse(scene.get(), QEvent::MouseButtonPress, {24, 24});
    mouse(scene.get(), QEvent::MouseButtonRelease, {60, 60});
    EXPECT_EQ(runs, 1);

    EXPECT_NE(scene->elementAt({11, 24}), nullptr); // the middle of an edge
    EXPECT_NE(scene->elementAt({24, 37.5}), nullptr);
    // The button spans 10 to 38 both ways, so 37.5 is still inside and 38.5 is out.
    EXPECT_EQ(scene->elementAt({38.5, 24}), nullptr);
    EXPECT_EQ(scene->elementAt({10.2, 10.2}), nullptr); // outside the rounded corner

    const TrayElement *button = scene->element(QStringLiteral("menu"));
    EXPECT_EQ(button->help, QStringLiteral("Tray menu"));
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(scene.get());
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->childCount(), 1);
    EXPECT_EQ(a->child(0)->text(QAccessible::Name), QStringLiteral("Tray menu"));
    EXPECT_EQ(a->child(0)->role(), QAccessible::Button);
}

TEST(KeyCap, ShowsTheDesktopsKeyNameAndIsAtLeastEighteenSquare)
{
    const TrayElement cap = keyCap(QStringLiteral("cap"), {0, 0}, QStringLiteral("⌥"));
    EXPECT_EQ(cap.accessibleName, QStringLiteral("Alt"));
    const qreal text = QFontMetricsF(Theme::font(12, QFont::DemiBold)).horizontalAdvance(QStringLiteral("Alt"));
    // The width is the text and 10 more, held to at least 18. A narrow letter such as x stays
    // under that and gets the minimum.
    EXPECT_DOUBLE_EQ(cap.frame.width(), std::max<qreal>(18, text + 10));
    EXPECT_GE(cap.frame.height(), 18);
    EXPECT_EQ(keyCapSize(QStringLiteral("x")).width(), 18);
}

TEST(CurrentTag, IsEighteenHighAndItsTextPlusTwelveWide)
{
    const QSizeF size = currentTagSize();
    EXPECT_EQ(size.height(), 18);
    EXPECT_DOUBLE_EQ(size.width(),
                     QFontMetricsF(Theme::font(11, QFont::DemiBold)).horizontalAdvance(QStringLiteral("Current")) + 12);
}

// The compact trays' measures ---------------------------------------------------------

namespace {

TrayMiniContent content(std::optional<Batch> current, int tiles, int quick, int older)
{
    // The counts are set apart from the batch: tiles may be 3 while the current batch holds one
    // capture. The older batches are numbered from 10 to stay clear of the current ones below.
    TrayMiniContent c;
    c.current = std::move(current);
    c.tiles = tiles;
    c.quick = quick;
    for (int i = 0; i < older; ++i)
        c.older.append(trayfixture::batch(10 + i, {100 + i}));
    return c;
}

const Batch kCurrent = trayfixture::batch(1, {1});
// It holds no captures, and the third argument sets it apart. Such a batch still takes room in the
// vertical mini tray: 80 against 52 with no batch at all.
const Batch kEmptyStarted = trayfixture::batch(2, {}, true);

} // namespace

struct MeasureCase
{
    const char *name;
    TrayMiniContent content;
    // Read by the mini tray's test; the notch tray's width has no such choice and leaves it aside.
    bool vertical;
    qreal length;
};

class MiniLength : public testing::TestWithParam<MeasureCase>
{};

TEST_P(MiniLength, SumsItsPieces)
{
    EXPECT_EQ(MiniTrayView::length(GetParam().content, GetParam().vertical), GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(
    All, MiniLength,
    testing::Values(MeasureCase{"VerticalThreeCurrent", content(kCurrent, 3, 0, 0), true, 160},
                    MeasureCase{"HorizontalQuickAndOlder", content(std::nullopt, 0, 2, 1), false, 152},
                    MeasureCase{"Empty", content(std::nullopt, 0, 0, 0), true, 52},
                    MeasureCase{"VerticalEmptyStartedBatch", content(kEmptyStarted, 0, 0, 0), true, 80},
                    MeasureCase{"HorizontalEverything", content(kCurrent, 2, 1, 2), false, 340}),
    [](const testing::TestParamInfo<MeasureCase> &info) { return std::string(info.param.name); });

class NotchWidth : public testing::TestWithParam<MeasureCase>
{};

TEST_P(NotchWidth, SumsItsPiecesAndIsNeverUnder220)
{
    // Both cases without tiles come out at the minimum of 220, while two tiles already pass it
    // with 238. Eight tiles with a quick shot and three older batches reach 886, so the width is
    // not capped within this range.
    EXPECT_EQ(NotchTrayView::width(GetParam().content), GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(
    All, NotchWidth,
    testing::Values(MeasureCase{"TwoCurrent", content(kCurrent, 2, 0, 0), false, 238},
                    MeasureCase{"Empty", content(std::nullopt, 0, 0, 0), false, 220},
                    MeasureCase{"EmptyStartedBatch", content(kEmptyStarted, 0, 0, 0), false, 220},
                    MeasureCase{"OneCurrentQuickAndOlder", content(kCurrent, 1, 2, 2), false, 358},
                    MeasureCase{"Many", content(kCurrent, 8, 1, 3), false, 886}),
    [](const testing::TestParamInfo<MeasureCase> &info) { return std::string(info.param.name); });
