/*
 * Tests the drawing helpers: bitmap creation with its size limits, colours, reading pixels into
 * buffers, brightness and border colour, picture drawing, and layers with shadows. Solid or
 * two-coloured images are used so that the expected values can be worked out by hand. Layers draw
 * when they are destroyed and report through a RenderStatus, so their tests close a scope before
 * looking at the canvas. The chip tests at the end compare cached shadows with the same shadows
 * drawn through a Layer.
 */
#include "export/drawingkit.h"
#include "export/imagecompare.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

using namespace AnnotationRenderer;
using testsupport::samePixels;

namespace {

QImage solidImage(int w, int h, QColor c, QImage::Format format = QImage::Format_ARGB32)
{
    QImage img(w, h, format);
    img.fill(c);
    return img;
}

// Reads the whole image. On failure it reports and returns an empty buffer, since the optional
// must not be dereferenced then.
PixelBuffer bufferOf(const QImage &img)
{
    std::optional<PixelBuffer> b = pixels(img, Rect(0, 0, img.width(), img.height()));
    EXPECT_TRUE(b);
    return b ? *b : PixelBuffer{};
}

QRgb at(const QImage &img, int x, int y) { return img.pixel(x, y); }

} // namespace

TEST(DrawingKit, BitmapsArePremultipliedRgbaClearedAndTaggedWithTheCapturesColourSpace)
{
    QImage capture = solidImage(4, 4, Qt::red);
    capture.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const Result<QImage, RenderFailure> b = newBitmap(QSize(30, 20), bitmapColorSpace(capture), QStringLiteral("t"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(b->size(), QSize(30, 20));
    // The last pixel being zero shows that the bitmap comes back cleared to its end.
    EXPECT_EQ(b->pixel(29, 19), 0u);
    EXPECT_EQ(b->colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    // A capture without a colour space of its own counts as sRGB.
    EXPECT_EQ(bitmapColorSpace(solidImage(2, 2, Qt::red)), QColorSpace(QColorSpace::SRgb));
}

// The sides are doubles, so that NaN and infinity can be passed before anything is turned into
// whole pixels.
struct SizeCase
{
    const char *name;
    double w;
    double h;
    RenderError error;
};

void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.name; }

class RefusedBitmap : public testing::TestWithParam<SizeCase> {};

TEST_P(RefusedBitmap, ReportsWhy)
{
    const SizeCase c = GetParam();
    // The label passed last opens the failure's detail, which tells the reader which bitmap was
    // refused.
    const Result<QImage, RenderFailure> b = newBitmap(c.w, c.h, QColorSpace(QColorSpace::SRgb), QStringLiteral("canvas"));
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().reason, c.error);
    EXPECT_TRUE(b.error().detail.startsWith(QStringLiteral("canvas of "))) << b.error().detail.toStdString();
}

// Sides that are zero, negative or not finite are invalid; real sizes beyond the limits are too
// large. 40000 by 10 breaks the limit on a side with few pixels, and 20000 by 20000 breaks the one
// on memory.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RefusedBitmap,
    testing::Values(SizeCase{"Zero", 0, 10, RenderError::InvalidSize}, SizeCase{"Negative", 10, -4, RenderError::InvalidSize},
                    SizeCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), 10, RenderError::InvalidSize},
                    SizeCase{"Infinite", std::numeric_limits<double>::infinity(), 10, RenderError::InvalidSize},
                    SizeCase{"SideTooLong", 40000, 10, RenderError::TooLarge},
                    SizeCase{"OverOneGibibyte", 20000, 20000, RenderError::TooLarge}),
    [](const testing::TestParamInfo<SizeCase> &info) { return std::string(info.param.name); });

TEST(DrawingKit, ColoursAreMadeFromTwentyFourBitValues)
{
    // The value splits into the bytes 0C, C8 and 5A, which are 12, 200 and 90. Alpha is 0.5 × 255
    // = 127.5, rounded up to 128.
    const QColor c = cgColor(0x0CC85A, 0.5);
    EXPECT_EQ(c.red(), 12);
    EXPECT_EQ(c.green(), 200);
    EXPECT_EQ(c.blue(), 90);
    EXPECT_EQ(c.alpha(), 128);
    // An alpha above 1 is clamped to opaque, while NaN ends up fully transparent.
    EXPECT_EQ(cgColor(0xFFFFFF, 7).alpha(), 255);
    EXPECT_EQ(cgColor(0xFFFFFF, std::nan("")).alpha(), 0);

    const QColor &halo = haloColor();
    EXPECT_EQ(halo.rgb(), qRgb(10, 11, 14));
    EXPECT_EQ(halo.alpha(), qRound(0.55 * 255));
    // The same address twice: the function returns a reference to one lasting object.
    EXPECT_EQ(&haloColor(), &halo);
}

TEST(DrawingKit, PixelsOfARectanglePartlyOutsideAreZeroOutside)
{
    QImage img = solidImage(10, 10, QColor(200, 100, 50));
    img.setPixel(0, 0, qRgb(1, 2, 3));
    const std::optional<PixelBuffer> b = pixels(img, Rect(-2.5, -1, 5, 3));  // integral: (-3, -1, 6, 3)
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width, 6);
    EXPECT_EQ(b->height, 3);
    ASSERT_EQ(b->bytes.size(), 6u * 3u * 4u);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 6; ++x) {
            const std::uint8_t *p = b->pixel(x, y);
            // The buffer starts at image position (-3, -1), so its pixel (3, 1) is the image's (0,
            // 0).
            const bool inside = x >= 3 && y >= 1;
            if (!inside) {
                EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << "," << y;
            } else if (x == 3 && y == 1) {
                // Bytes run red, green, blue, alpha, so index 2 is the blue value 3.
                EXPECT_EQ(p[0], 1);
                EXPECT_EQ(p[2], 3);
            } else {
                EXPECT_EQ(p[0], 200);
                EXPECT_EQ(p[1], 100);
                EXPECT_EQ(p[2], 50);
                EXPECT_EQ(p[3], 255);
            }
        }
    }
    // Wholly outside: all zeros; nothing for no area or a corrupt rectangle.
    const std::optional<PixelBuffer> away = pixels(img, Rect(50, 50, 2, 2));
    ASSERT_TRUE(away);
    // Two by two pixels of four bytes are 16 bytes, and each of them is zero.
    EXPECT_EQ(std::count(away->bytes.begin(), away->bytes.end(), 0), 16);
    EXPECT_FALSE(pixels(img, Rect(1, 1, 0, 4)));
    EXPECT_FALSE(pixels(img, Rect(std::nan(""), 0, 2, 2)));
    // A finite but enormous rectangle is refused as well.
    EXPECT_FALSE(pixels(img, Rect(0, 0, 1e9, 1e9)));
}

TEST(DrawingKit, PixelBufferRoundTripsThroughAnImage)
{
    // Half-transparent, so the trip covers premultiplied values, which are no different from plain
    // ones in opaque pixels.
    QImage img = solidImage(3, 2, QColor(10, 20, 30, 128));
    const PixelBuffer b = bufferOf(img);
    const QImage back = b.toImage();
    ASSERT_FALSE(back.isNull());
    EXPECT_TRUE(samePixels(back, img));
    EXPECT_EQ(back.colorSpace(), QColorSpace(QColorSpace::SRgb));
}

TEST(DrawingKit, LightAroundAPoint)
{
    // Columns 0 to 19 are white and 20 to 39 black. The square around a point reaches four pixels
    // to each side, nine columns in total.
    QImage img = solidImage(40, 40, Qt::white);
    {
        QPainter p(&img);
        p.fillRect(20, 0, 20, 40, Qt::black);
    }
    EXPECT_TRUE(isLightAround(img, {5, 20}));
    EXPECT_FALSE(isLightAround(img, {30, 20}));
    // With no pixel to average, the answer is light; a NaN position gets the same answer.
    EXPECT_TRUE(isLightAround(img, {-10, 20}));  // outside
    // Just past the corner the square still reaches in: only that part counts.
    EXPECT_FALSE(isLightAround(img, {40, 40}));
    EXPECT_FALSE(isLightAround(img, {39.9, 0}));
    EXPECT_TRUE(isLightAround(img, {std::nan(""), 3}));
    // At the left edge the four columns beyond it do not count as dark.
    EXPECT_TRUE(isLightAround(img, {0.5, 20}));
    // Four white and five black columns: dark on average.
    EXPECT_FALSE(isLightAround(img, {20, 20}));
}

TEST(DrawingKit, MeanLuminanceWeighsTheChannels)
{
    PixelBuffer b;
    b.width = 2;
    b.height = 1;
    // One pure red and one pure blue pixel. Their luminances are 0.2126 and 0.0722, so the mean is
    // 0.1424.
    b.bytes = {255, 0, 0, 255, 0, 0, 255, 255};
    EXPECT_NEAR(meanLuminance(b), (0.2126 + 0.0722) / 2, 1e-9);
}

TEST(DrawingKit, BorderColourIsThePerChannelMedianOfTheBorder)
{
    // 4 × 3: border of 10 pixels, taken 2 × (4 + 3) = 14 times (corners twice).
    QImage img = solidImage(4, 3, QColor(10, 20, 30));
    // Neither of these two is a corner, so they make 2 of the 14 samples and cannot move the
    // median.
    img.setPixel(1, 0, qRgb(250, 250, 250));
    img.setPixel(2, 0, qRgb(250, 250, 250));
    img.setPixel(1, 1, qRgb(0, 0, 0));  // inside: never read
    const QColor c = borderColor(bufferOf(img));
    EXPECT_EQ(c.rgb(), qRgb(10, 20, 30));
    EXPECT_EQ(c.alpha(), 255);

    // Even counts take the upper middle: four light and four dark samples give light.
    QImage two = solidImage(2, 2, QColor(0, 0, 0));
    two.setPixel(0, 0, qRgb(100, 100, 100));
    two.setPixel(1, 0, qRgb(100, 100, 100));
    EXPECT_EQ(borderColor(bufferOf(two)).rgb(), qRgb(100, 100, 100));

    // Half-transparent ground is un-premultiplied and clamped.
    const QColor half = borderColor(bufferOf(solidImage(3, 3, QColor(200, 100, 40, 128))));
    EXPECT_NEAR(half.red(), 200, 1);
    EXPECT_NEAR(half.green(), 100, 1);
    EXPECT_EQ(half.alpha(), 255);
    // Fully transparent: alpha counted as 0.001, every channel of zero stays zero.
    EXPECT_EQ(borderColor(bufferOf(solidImage(3, 3, QColor(0, 0, 0, 0)))).rgb(), qRgb(0, 0, 0));
    // An empty buffer has no border and gives a fixed light grey, the same one matchColor gives
    // for a null image.
    EXPECT_EQ(borderColor(PixelBuffer{}).rgb(), qRgb(244, 245, 247));
}

TEST(DrawingKit, MatchColourReadsTheBorderOfASmallCopy)
{
    // An outer band a tenth of each side wide, a busy middle.
    QImage img = solidImage(1000, 600, QColor(12, 200, 90));
    {
        QPainter p(&img);
        // The stripes cover x 100 to 890 and y 60 to 540, leaving the band around them in the
        // plain colour that must be found.
        for (int i = 0; i < 40; ++i)
            p.fillRect(100 + i * 20, 60, 10, 480, QColor::fromHsv(i * 9, 255, 200));
    }
    EXPECT_EQ(matchColor(img).rgb(), qRgb(12, 200, 90));
    EXPECT_EQ(matchColor(QImage()).rgb(), qRgb(244, 245, 247));
}

TEST(DrawingKit, CopyImageGivesAFreshBitmapOfTheSamePixels)
{
    QImage img = solidImage(5, 5, QColor(1, 2, 3), QImage::Format_RGBA8888_Premultiplied);
    const std::optional<QImage> copy = copyImage(img);
    ASSERT_TRUE(copy);
    // Different addresses show that the pixels were really copied, where a QImage assignment would
    // share them.
    EXPECT_NE(copy->constBits(), img.constBits());
    EXPECT_TRUE(samePixels(*copy, img));
    // The source is ARGB32 here, so the copy has to change the format too.
    const std::optional<QImage> converted = copyImage(solidImage(5, 5, QColor(1, 2, 3)));
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->format(), kBitmapFormat);
    EXPECT_FALSE(copyImage(QImage()));
}

TEST(DrawingKit, DrawImageFillsTheRectangleUpright)
{
    QImage picture = solidImage(2, 2, Qt::red);
    // One corner in another colour shows whether the picture is drawn flipped or turned.
    picture.setPixel(0, 0, qRgb(0, 0, 255));  // top-left
    QImage canvas = solidImage(10, 10, Qt::white);
    {
        QPainter p(&canvas);
        drawImage(picture, Rect(8, 6, -4, -4), p);  // standardized: (4, 2, 4, 4)
    }
    // Each source pixel covers 2 by 2 canvas pixels, so blue fills columns 4 and 5 and rows 2 and
    // 3 with a hard edge. Column 3 lies just outside the rectangle and stays white.
    EXPECT_EQ(at(canvas, 4, 2), qRgb(0, 0, 255));
    EXPECT_EQ(at(canvas, 5, 3), qRgb(0, 0, 255));
    EXPECT_EQ(at(canvas, 7, 5), qRgb(255, 0, 0));
    EXPECT_EQ(at(canvas, 3, 2), qRgb(255, 255, 255));
}

// The canvas starts transparent, so the alpha of a pixel shows what a layer put there. The status
// collects failures, as a constructor and a destructor have no result to return.
class LayerTest : public testing::Test
{
protected:
    QImage canvas = [] {
        QImage c(60, 60, QImage::Format_RGBA8888_Premultiplied);
        c.fill(Qt::transparent);
        return c;
    }();
    RenderStatus status;
};

TEST_F(LayerTest, CastsOneShadowUnderAllItHolds)
{
    {
        QPainter p(&canvas);
        // Declared after the painter and so destroyed before it, which puts the layer's contents
        // on the canvas while the painter is still active.
        Layer layer(p, status, Shadow::black({0, 5}, 0, 0.5), QRectF(10, 10, 30, 20));
        ASSERT_TRUE(layer.isOffscreen());
        // Two overlapping squares: one shadow, not two stacked where they overlap.
        layer.painter().fillRect(QRectF(10, 10, 20, 20), Qt::white);
        layer.painter().fillRect(QRectF(20, 10, 20, 20), Qt::white);
    }
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(canvas.pixelColor(15, 15), QColor(Qt::white));
    // The squares end at y 30 and the shadow, moved down by 5, at y 35. Column 25 is under both
    // squares: one shadow has alpha 128, two stacked would reach about 191.
    const QColor shadow = canvas.pixelColor(25, 32);
    EXPECT_EQ(shadow.rgb() & 0xffffff, 0u);
    EXPECT_NEAR(shadow.alpha(), 128, 1);
    EXPECT_EQ(canvas.pixelColor(25, 36).alpha(), 0);
}

TEST_F(LayerTest, BlurSpreadsTheShadowAndKeepsItsWeight)
{
    {
        QPainter p(&canvas);
        // With no offset, the shadow shows outside the square through the blur alone.
        Layer layer(p, status, Shadow::black({0, 0}, 8, 1), QRectF(20, 20, 20, 20));
        layer.painter().fillRect(QRectF(20, 20, 20, 20), Qt::black);
    }
    // Outside the square the blurred shadow shows; far away nothing.
    EXPECT_GT(canvas.pixelColor(17, 30).alpha(), 20);
    EXPECT_LT(canvas.pixelColor(17, 30).alpha(), 200);
    EXPECT_EQ(canvas.pixelColor(2, 2).alpha(), 0);
}

TEST_F(LayerTest, FollowsThePaintersTransformAndClip)
{
    {
        QPainter p(&canvas);
        p.translate(30, 30);
        // After both steps a user point (x, y) lands at (30 - y, 30 + x) on the canvas.
        p.rotate(90);
        p.setClipRect(QRectF(-30, -30, 60, 30));  // the upper half, turned: the right half of the canvas
        Layer layer(p, status, std::nullopt, QRectF(-20, -5, 40, 10));
        layer.painter().fillRect(QRectF(-20, -5, 40, 10), Qt::green);
    }
    // The bar stands upright after the turn (x 25 .. 35) and only its clipped
    // half (x from 30) shows.
    EXPECT_EQ(canvas.pixelColor(27, 15).alpha(), 0);
    EXPECT_EQ(canvas.pixelColor(32, 45), QColor(Qt::green));
    EXPECT_EQ(canvas.pixelColor(38, 45).alpha(), 0);
}

TEST_F(LayerTest, CanClearWhatItHolds)
{
    {
        QPainter p(&canvas);
        p.fillRect(canvas.rect(), Qt::blue);
        Layer layer(p, status);
        layer.painter().fillRect(QRectF(0, 0, 60, 60), QColor(0, 0, 0, 128));
        // Clearing applies to the layer's own pixels. Directly on the canvas it would have erased
        // the blue below as well.
        layer.painter().setCompositionMode(QPainter::CompositionMode_Clear);
        layer.painter().fillRect(QRectF(10, 10, 10, 10), Qt::black);
    }
    EXPECT_EQ(canvas.pixelColor(15, 15), QColor(Qt::blue));
    // Black at half alpha over full blue leaves about 127.
    EXPECT_LT(canvas.pixelColor(40, 40).blue(), 140);
}

TEST(DrawingKit, KitCallsRunOnManyThreadsAtOnce)
{
    QImage img = solidImage(300, 200, QColor(12, 200, 90));
    std::vector<std::thread> threads;
    // One slot for each thread, sized before they start, so the writes need no lock.
    std::vector<QRgb> seen(8);
    for (std::size_t i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            QRgb c = 0;
            for (int k = 0; k < 20; ++k)
                c = matchColor(img).rgb() ^ haloColor().rgb() ^ qRgb(isLightAround(img, {50, 50}), 0, 0);
            seen[i] = c;
        });
    }
    for (auto &t : threads)
        t.join();
    for (QRgb c : seen)
        EXPECT_EQ(c, seen.front());
}

// A chip's two shadows drawn from the cache against the same drawn with a
// Layer each (the plain blur), on a white bitmap like an export's. Each chip
// is drawn twice, the second time wider, as typing grows it: the cached left
// end must still fit the new right end.
struct ChipShadowCase
{
    const char *name;
    QPointF origin;  // where the chip's corner lands, in logical pixels
    QSizeF chip;     // user units, before the zoom
    double radius;
    double zoom;
    double dpr;
};

void PrintTo(const ChipShadowCase &c, std::ostream *os) { *os << c.name; }

class ChipShadowTest : public testing::TestWithParam<ChipShadowCase>
{
protected:
    static QImage canvas(double dpr)
    {
        // The size is 320 by 200 logical pixels, so a ratio of 2 gives 640 by 400 real ones. With
        // the ratio set on the image, painting still uses logical coordinates.
        QImage c(int(std::ceil(320 * dpr)), int(std::ceil(200 * dpr)), QImage::Format_RGBA8888_Premultiplied);
        c.setDevicePixelRatio(dpr);
        c.fill(Qt::white);
        return c;
    }

    // The width is passed apart from the case so that the same chip can be drawn again wider.
    static QImage draw(const ChipShadowCase &c, double width, bool cached)
    {
        QImage img = canvas(c.dpr);
        RenderStatus status;
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(c.origin);
            p.scale(c.zoom, c.zoom);
            // The fractional corner keeps the edges off whole pixels, so anti-aliasing takes part
            // in the comparison.
            const QRectF box(0.3, 0.45, width, c.chip.height());
            // Shadow offset and blur do not follow the painter's scale, so they are multiplied
            // here: an offset of 3 and a blur of 8 at zoom 2 become 6 and 16.
            const double t = c.zoom * c.dpr;
            // Each pass draws the fill again, covering what the second shadow casts on the first
            // fill. The plain and cached ways must both do so to stay comparable.
            for (const auto &[dy, blur, alpha] : {std::tuple{0.5, 1.0, 0.25}, std::tuple{3.0, 8.0, 0.14}}) {
                const Shadow shadow = Shadow::black(QPointF(0, dy * t), blur * t, alpha);
                const QColor fill(200, 40, 60);
                if (cached) {
                    fillRoundedRectWithShadow(p, status, shadow, box, c.radius, fill);
                } else {
                    // The layer is destroyed at the end of its pass, so the first shadow is on the
                    // bitmap before the second is drawn.
                    Layer layer(p, status, shadow, box);
                    // Without this the default pen would outline the chip and widen its shape.
                    layer.painter().setPen(Qt::NoPen);
                    layer.painter().setBrush(fill);
                    layer.painter().drawRoundedRect(box, c.radius, c.radius);
                }
            }
        }
        EXPECT_TRUE(status.ok());
        return img;
    }
};

// The largest difference in any channel, and where it is.
std::pair<int, QPoint> largestChannelDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    QPoint where;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = a.constScanLine(y);
        const auto *pb = b.constScanLine(y);
        // Walks single bytes, so both images must have the same size and four bytes a pixel;
        // dividing by 4 gives back the column. With equal images the result is 0 and a null point.
        for (int x = 0; x < a.width() * 4; ++x) {
            const int d = std::abs(int(pa[x]) - int(pb[x]));
            if (d > largest) {
                largest = d;
                where = QPoint(x / 4, y);
            }
        }
    }
    return {largest, where};
}

TEST_P(ChipShadowTest, CachedShadowsMatchThePlainBlur)
{
    // Within two levels in any channel: the cached way draws the fill
    // straight onto the bitmap instead of through a layer, which may round an
    // anti-aliased edge pixel the other way.
    constexpr int kTolerance = 2;
    const ChipShadowCase &c = GetParam();
    for (const double width : {c.chip.width(), c.chip.width() + 5.37}) {
        const QImage plain = draw(c, width, false);
        const QImage first = draw(c, width, true);
        const QImage again = draw(c, width, true);  // from the cache
        const auto [largest, where] = largestChannelDifference(plain, first);
        EXPECT_LE(largest, kTolerance) << "width " << width << " at " << where.x() << ", " << where.y();
        // Both draws take the cached way, so no rounding difference is allowed between them.
        EXPECT_EQ(largestChannelDifference(first, again).first, 0) << "width " << width;
    }
}

// The quiet release empties the thread's cache; what is drawn after it is
// made again and is the same picture.
TEST_P(ChipShadowTest, ReleasedShadowsAreMadeAgainAlike)
{
    const ChipShadowCase &c = GetParam();
    const QImage first = draw(c, c.chip.width(), true);
    // Makes sure there is something to release; otherwise the zero below would prove nothing.
    ASSERT_GT(cachedChipShadowBytes(), 0);
    releaseChipShadows();
    EXPECT_EQ(cachedChipShadowBytes(), 0);
    const QImage again = draw(c, c.chip.width(), true);
    EXPECT_EQ(largestChannelDifference(first, again).first, 0);
}

// Several chips run past the canvas. At zoom 8, the one 90 wide spans x from about -178 to 542 on
// a canvas 320 wide, so neither of its ends is visible.
INSTANTIATE_TEST_SUITE_P(
    DrawingKit, ChipShadowTest,
    testing::Values(ChipShadowCase{"small_zoom1", {20.25, 30.5}, {40, 22}, 7, 1, 1},
                    ChipShadowCase{"wide_zoom1", {10.4, 40.3}, {260, 22}, 7, 1, 1},
                    ChipShadowCase{"wide_zoom1_dpr2", {10.4, 40.3}, {260, 22}, 7, 1, 2},
                    ChipShadowCase{"multiline_zoom2", {12.1, 10.7}, {140, 70}, 7, 2, 1},
                    ChipShadowCase{"wide_zoom1_5_dpr2", {5.3, 20.6}, {180, 30}, 5, 1.5, 2},
                    ChipShadowCase{"zoom8_past_both_sides", {-180.2, 30.3}, {90, 14}, 7, 8, 1},
                    ChipShadowCase{"zoom16_dpr2_left_end_off", {-900.6, 10.2}, {80, 10}, 5, 16, 2},
                    ChipShadowCase{"zoom16_right_end_off", {40.7, -20.1}, {60, 12}, 7, 16, 1},
                    ChipShadowCase{"tiny_fractional_zoom", {33.3, 44.4}, {9, 6}, 3, 0.37, 2}),
    [](const testing::TestParamInfo<ChipShadowCase> &info) { return std::string(info.param.name); });
