/*
 * Checks how hide marks and spotlights change a picture, mostly pixel by pixel. The lower steps
 * (pixelating, blurring, laying out bars) are called directly on small inputs whose results can be
 * worked out by hand. Whole marks are painted onto a copy of a base picture, and the canvas is
 * compared with known colours, with the same scene painted plainly through QPainter, or with a
 * stored picture. Painters are closed in their own blocks before a canvas is read, and marks that
 * must come out alike share an id, since the marker style draws its outline from it.
 */
#include "export/hideeffects.h"
#include "export/imagecompare.h"
#include "export/markdrawers.h"
#include "export/textlinefinder.h"
#include "support/testpaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <random>

using namespace AnnotationRenderer;

namespace {

// Fills four bytes a pixel in the order red, green, blue, alpha, taking the colour's channels
// unchanged, without multiplying by alpha. Colours made with qRgb are opaque; a test that needs
// another alpha must use qRgba.
PixelBuffer bufferOf(int w, int h, const std::function<QRgb(int, int)> &at)
{
    PixelBuffer b{w, h, QColorSpace::SRgb, std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h) * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = at(x, y);
            std::uint8_t *p = b.pixel(x, y);
            p[0] = std::uint8_t(qRed(c));
            p[1] = std::uint8_t(qGreen(c));
            p[2] = std::uint8_t(qBlue(c));
            p[3] = std::uint8_t(qAlpha(c));
        }
    return b;
}

// Largest difference of a single channel, alpha included. Both buffers must have the same size, as
// the loop runs over the bytes of the first and uses the same index in the second.
int maxDifference(const PixelBuffer &a, const PixelBuffer &b)
{
    int worst = 0;
    for (std::size_t i = 0; i < a.bytes.size(); ++i)
        worst = std::max(worst, std::abs(int(a.bytes[i]) - int(b.bytes[i])));
    return worst;
}

// Noise smoothed over about 20 pixels: values that change slowly but everywhere.
PixelBuffer smoothNoise(int w, int h)
{
    // The fixed seed gives the same phases on each run, so the limits in the tests meet the same
    // picture every time.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> phase(0, 6.283);
    const double a = phase(rng), b = phase(rng), c = phase(rng), d = phase(rng);
    return bufferOf(w, h, [&](int x, int y) {
        const auto wave = [&](double p, double q) {
            // Two waves of 60 around 127.5 stay between 7.5 and 247.5, so the value fits a byte
            // without clamping.
            return int(127.5 + 60 * std::sin(x / 23.0 + p) + 60 * std::cos(y / 19.0 + q));
        };
        return qRgb(wave(a, b), wave(c, d), wave(b, c));
    });
}

// The result may share its data with the picture at first; QImage makes its own copy once a
// painter starts on it, so the base stays as it was for later comparison.
QImage canvasOf(const QImage &picture)
{
    return picture.convertToFormat(kBitmapFormat);
}

// No value for the lines and an empty list are different inputs: the first gives one rounded bar,
// the second a fully covered rectangle. The default id is new on each call, so two marks made with
// the same arguments still differ in their marker outline.
Mark hideMark(const Rect &r, HideStyle style, std::optional<QList<Rect>> lines = {},
              MarkWeight weight = MarkWeight::medium, QUuid id = QUuid::createUuid())
{
    return Mark::make(id, MarkKind::Hide{r, style}, MarkColor::red, weight, {}, std::move(lines));
}

// The base picture with the hide mark drawn over it, as the first pass draws it.
QImage hidden(const QImage &base, const Mark &mark, double u = 1, bool withBase = true)
{
    QImage canvas = canvasOf(base);
    RenderStatus status;
    {
        QPainter p(&canvas);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // The base goes in separately from the canvas because styles such as blur read the picture
        // they conceal. Without it a null pointer is passed, which the frosted test uses to see
        // the plain fill.
        drawHide({p, mark, u, 1, withBase ? &base : nullptr, nullptr, 1, status});
    }
    EXPECT_TRUE(status.ok());
    return canvas;
}

QColor colourAt(const QImage &img, int x, int y) { return img.pixelColor(x, y).toRgb(); }

// Compares alpha as well, so a half-transparent pixel of the right colour doesn't pass.
bool near(QColor a, QColor b, int tolerance = 1)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

std::string text(QColor c)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()).toStdString();
}

// Written out here and not taken from the drawing code, so that a change of the bar colour there
// makes these tests fail.
const QColor kRedaction(30, 31, 36);

} // namespace

TEST(Pixelate, ABlockUnderOneAndAHalfLeavesThePixels)
{
    const PixelBuffer b = smoothNoise(9, 7);
    EXPECT_EQ(pixelate(b, 1.4).bytes, b.bytes);
    // NaN is neither below nor above 1.5, so a plain "less than" test would let it through as a
    // block size; the pixels must come back unchanged here too.
    EXPECT_EQ(pixelate(b, std::nan("")).bytes, b.bytes);
}

TEST(Pixelate, EdgeSquaresAverageTheirOwnPixelsRoundedHalfUp)
{
    // Values 0..15 in row order, red only: squares of 3 cut at the edges.
    const PixelBuffer b = bufferOf(4, 4, [](int x, int y) { return qRgba(4 * y + x, 0, 0, 255); });
    // Squares start at the top left, so a width of 4 splits into 3 and 1, and the same downwards.
    // Each average divides by the pixels really in the square (9, 3, 3 and 1), not by 9
    // throughout.
    const PixelBuffer p = pixelate(b, 3);
    const auto red = [&](int x, int y) { return int(p.pixel(x, y)[0]); };
    // Top-left 3 × 3: (0+1+2+4+5+6+8+9+10)/9 = 5.
    EXPECT_EQ(red(0, 0), 5);
    EXPECT_EQ(red(2, 2), 5);
    // Right column: 3, 7, 11 → 21 / 3 = 7.
    EXPECT_EQ(red(3, 0), 7);
    EXPECT_EQ(red(3, 2), 7);
    // Bottom row: 12, 13, 14 → 13.
    EXPECT_EQ(red(1, 3), 13);
    // The corner square is the pixel alone.
    EXPECT_EQ(red(3, 3), 15);
    // Rounding: pixels 0 and 1 give (1 + 1) / 2 = 1 (half rounds up).
    const PixelBuffer two = pixelate(bufferOf(2, 1, [](int x, int) { return qRgba(x, 0, 0, 255); }), 2);
    EXPECT_EQ(int(two.pixel(0, 0)[0]), 1);
    EXPECT_EQ(int(two.pixel(0, 0)[3]), 255);
}

TEST(Blur, MediumWeightOverAOnePixelCheckerboardIsNearlyUniform)
{
    // Medium weight with u = 2: radius 12 after 24-pixel blocks.
    const PixelBuffer board = bufferOf(100, 80, [](int x, int y) { return (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); });
    // The radius of 12 gives blocks of 24, so the 100 × 80 board ends in blocks cut to 4 wide and
    // 8 high, which go through the averaging as well.
    const std::optional<PixelBuffer> b = blurredPixels(board, 6 * 2);
    ASSERT_TRUE(b);
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) {
            const std::uint8_t *p = b->pixel(x, y);
            // A block of 24 × 24 holds as many white as black pixels, and so do the cut ones, all
            // having even sides. Their average of 127.5 rounds to 128, and blurring equal blocks
            // changes nothing beyond rounding.
            ASSERT_NEAR(p[0], 128, 2) << x << "," << y;
            ASSERT_EQ(p[3], 255);
            if (x > 0) {  // no block edges: neighbours differ by at most a rounding step
                ASSERT_LE(std::abs(int(p[0]) - int(b->pixel(x - 1, y)[0])), 1);
            }
        }
}

TEST(Blur, StaysCloseToAPlainGaussianOnSmoothNoise)
{
    const PixelBuffer noise = smoothNoise(230, 170);
    // The sizes give blocks of 6, 12 and 14, none of which divides 230 or 170, so cut blocks at
    // the edges are compared too. With 7.4 only the block is rounded (7, doubled to 14); the
    // Gaussian keeps the radius of 7.4.
    for (double radius : {3.0, 6.0, 7.4}) {
        const std::optional<PixelBuffer> fast = blurredPixels(noise, radius);
        ASSERT_TRUE(fast);
        const int block = 2 * int(std::round(radius));
        // Exactly the Gaussian of the pixelated picture…
        EXPECT_LE(maxDifference(*fast, gaussianOfBlocks(pixelate(noise, block), radius, 1)), 1) << radius;
        // …and close to the Gaussian of the picture itself: the blocks move
        // each value by at most half a block along the slope, about 5 % here.
        EXPECT_LE(maxDifference(*fast, gaussianOfBlocks(noise, radius, 1)), 16) << radius;
    }
}

TEST(Blur, KeepsAnEvenPictureAndItsAlpha)
{
    const PixelBuffer even = bufferOf(37, 23, [](int, int) { return qRgba(40, 20, 10, 128); });
    const std::optional<PixelBuffer> b = blurredPixels(even, 8);
    ASSERT_TRUE(b);
    // Equality is exact on purpose. If the blur counted the space beyond the picture as
    // transparent, colour or alpha would drop near the edges, and at 37 × 23 with a radius of 8
    // that would reach far into the picture.
    EXPECT_EQ(b->bytes, even.bytes);
}

TEST(LineBars, LinesFourUnitsApartLeaveFacingMarginsOfOneUnit)
{
    const double u = 2;
    const Rect r(0, 0, 200, 100);
    const Mark m = hideMark(r, HideStyle::lineRedact, QList<Rect>{Rect(20, 40, 100, 10), Rect(20, 10, 100, 10 + 0)});
    // Sorted by top: (20, 10)–(20, 20) then (20, 40); gap 20 here, so margins are the pad.
    const QList<LineBar> far = lineBars(m, r, 3 * u, u);
    ASSERT_EQ(far.size(), 2);
    EXPECT_EQ(far[0].line, Rect(20, 10, 100, 10));
    // The pad is 3u = 6 on each side: left 20 - 6 = 14, top 10 - 6 = 4, width 100 + 12 = 112,
    // height 10 + 12 = 22.
    EXPECT_EQ(far[0].bar, Rect(14, 4, 112, 22));

    // The first line ends at 20 and the second starts at 28, a gap of 8 or 4u. Two full pads of 6
    // would overlap, so the facing margins shrink to 2 each and the bars end at 22 and start at
    // 26, with 4 between them.
    const Mark close = hideMark(r, HideStyle::lineRedact, QList<Rect>{Rect(20, 10, 100, 10), Rect(20, 28, 100, 10)});
    const QList<LineBar> bars = lineBars(close, r, 3 * u, u);
    ASSERT_EQ(bars.size(), 2);
    EXPECT_DOUBLE_EQ(bars[0].bar.maxY(), 20 + u);
    EXPECT_DOUBLE_EQ(bars[1].bar.minY(), 28 - u);

    // These lines overlap by 2, from 18 to 20. The facing margins fall to zero but don't turn
    // negative, as that would uncover part of a line.
    const Mark touching = hideMark(r, HideStyle::lineRedact, QList<Rect>{Rect(20, 10, 100, 10), Rect(20, 18, 100, 10)});
    const QList<LineBar> t = lineBars(touching, r, 3 * u, u);
    EXPECT_DOUBLE_EQ(t[0].bar.maxY(), 20);
    EXPECT_DOUBLE_EQ(t[1].bar.minY(), 18);
}

TEST(WordBars, ShortWordsMergeWithTheirNearerNeighbours)
{
    // Row height 10: words under 35 wide are narrow.
    const QList<Rect> words{Rect(0, 0, 40, 10), Rect(44, 0, 8, 10), Rect(60, 0, 50, 10), Rect(113, 0, 5, 10)};
    // The limit is a factor of the row height: 3.5 × 10 = 35. The word of 8 lies 4 from its left
    // neighbour and 8 from its right one, so it joins the left and that bar reaches to 52. The
    // last word has only a left neighbour and stretches it from 60 to 118, a width of 58.
    const QList<Rect> merged = mergeNarrowWords(words, 3.5);
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0], Rect(0, 0, 52, 10));
    EXPECT_EQ(merged[1], Rect(60, 0, 58, 10));
    // One word stays, however narrow.
    EXPECT_EQ(mergeNarrowWords({Rect(0, 0, 3, 10)}, 3.5).size(), 1);

    // Words with different tops fall into different rows.
    const Rect r(0, 0, 300, 100);
    const Mark m = hideMark(r, HideStyle::wordRedact,
                            QList<Rect>{Rect(10, 10, 60, 10), Rect(100, 11, 60, 10), Rect(200, 10, 60, 10)});
    // Bars come back row by row, not in the order given or from left to right alone: the two words
    // with top 10 first, then the one with top 11, although it stands between them.
    const QList<Rect> bars = wordBars(m, r, 3, 1);
    ASSERT_EQ(bars.size(), 3);
    EXPECT_EQ(bars[0].minY(), bars[1].minY());  // 10 and 200 share a row
    EXPECT_NE(bars[0].minY(), bars[2].minY());
}

TEST(LineRedact, WithoutLinesOneRoundedBarOverTheBorderFill)
{
    QImage base(60, 40, QImage::Format_ARGB32);
    // On an even picture the fill taken from the border has the picture's own colour, so a corner
    // left free by the rounded bar can be told from the bar.
    base.fill(QColor(200, 100, 50));
    const QImage out = hidden(base, hideMark(Rect(10, 10, 40, 20), HideStyle::lineRedact), 2);
    EXPECT_TRUE(near(colourAt(out, 30, 20), kRedaction)) << text(colourAt(out, 30, 20));
    EXPECT_TRUE(near(colourAt(out, 10, 10), QColor(200, 100, 50))) << text(colourAt(out, 10, 10));  // the rounded corner
    EXPECT_TRUE(near(colourAt(out, 15, 20), kRedaction));  // a pill: radius 5u is half its height
    EXPECT_TRUE(near(colourAt(out, 5, 5), QColor(200, 100, 50)));
}

TEST(LineRedact, LinesThatGiveNoBarsStillCoverTheRectangle)
{
    QImage base(60, 40, QImage::Format_ARGB32);
    base.fill(QColor(250, 250, 250));
    // The painter is a temporary that ends with this statement, so the picture is finished before
    // it is read below.
    QPainter(&base).fillRect(20, 15, 20, 5, Qt::black);  // "text" the finder missed
    for (const HideStyle style : {HideStyle::lineRedact, HideStyle::wordRedact, HideStyle::marker}) {
        // One list is empty, the other holds a line wholly outside the mark. In both cases no bar
        // would result, and each pixel of the rectangle must be covered, corners included, unlike
        // the rounded bar drawn when no list is given.
        for (const QList<Rect> &lines : {QList<Rect>{}, QList<Rect>{Rect(200, 200, 10, 10)}}) {
            const QImage out = hidden(base, hideMark(Rect(10, 10, 40, 20), style, lines));
            for (int y = 10; y < 30; ++y)
                for (int x = 10; x < 50; ++x)
                    ASSERT_TRUE(near(colourAt(out, x, y), kRedaction)) << style.title().toStdString() << " " << x << "," << y;
        }
    }
}

TEST(MarkerSeed, IsTheHashOfTheIdAndLine)
{
    const QUuid id(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    const Mark m = hideMark(Rect(0, 0, 10, 10), HideStyle::marker, {}, MarkWeight::medium, id);
    // The seed decides the marker's outline, so a change in how it is computed would redraw
    // existing marks differently. The literal value catches that, which comparing two calls would
    // not.
    EXPECT_EQ(markerSeed(m, 0), 0xbee55750b44b5e92ull);
    EXPECT_NE(markerSeed(m, 1), markerSeed(m, 0));
}

TEST(Marker, SameMarkSameOutlineOtherMarkOtherOutline)
{
    QImage base(200, 60, QImage::Format_ARGB32);
    base.fill(Qt::white);
    const QList<Rect> lines{Rect(20, 20, 160, 14)};
    // The two marks are equal except for their random ids. Drawing the first twice also shows that
    // no random state is carried from one drawing to the next.
    const Mark one = hideMark(Rect(5, 5, 190, 50), HideStyle::marker, lines);
    const Mark other = hideMark(Rect(5, 5, 190, 50), HideStyle::marker, lines);
    EXPECT_EQ(hidden(base, one, 2), hidden(base, one, 2));
    EXPECT_NE(hidden(base, one, 2), hidden(base, other, 2));
}

TEST(Hatch, UsesThePaletteColourNotTheCustomOne)
{
    QImage base(60, 60, QImage::Format_ARGB32);
    base.fill(Qt::white);
    Mark m = hideMark(Rect(0, 0, 60, 60), HideStyle::hatch);
    const QImage palette = hidden(base, m);
    // A custom colour set on the mark afterwards must leave the picture exactly as it was drawn
    // from the palette colour.
    m.hex = 0x00ff00;
    EXPECT_EQ(hidden(base, m), palette);
    for (int y = 0; y < 60; y += 7)
        EXPECT_EQ(colourAt(palette, 30, y).alpha(), 255);
}

TEST(Frosted, WithoutABaseShowsTheFillAndBothRims)
{
    QImage base(60, 60, QImage::Format_ARGB32);
    base.fill(Qt::transparent);
    const QImage out = hidden(base, hideMark(Rect(10, 10, 40, 40), HideStyle::frosted), 4, false);
    // The canvas starts transparent and no base is passed, so this colour comes from the mark
    // alone. Its red of 244 is the reference for the rims below: more than 247 needs white laid
    // over it, less than 244 needs black.
    EXPECT_TRUE(near(colourAt(out, 30, 30), QColor(244, 245, 247)));
    // The white rim: u wide, u/2 in from the edge.
    EXPECT_GT(colourAt(out, 30, 12).red(), 247);
    // The outer black rim darkens the outermost pixel.
    EXPECT_LT(colourAt(out, 30, 10).red(), 244);
}

TEST(Blur, ConcealsAndStaysInsideTheRectangle)
{
    // Black and white cells 2 wide and 3 high, fine enough that a working blur evens them out,
    // with the full contrast of 255 to start from.
    const PixelBuffer noise = bufferOf(80, 60, [](int x, int y) { return (x / 2 + y / 3) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); });
    const QImage base = *makeImage(noise);
    for (const HideStyle style : {HideStyle::blur, HideStyle::pixelate, HideStyle::frosted}) {
        const QImage out = hidden(base, hideMark(Rect(10, 10, 60, 40), style), 2);
        // Both points lie outside the rectangle, which spans 10 to 70 across and 10 to 50 down; a
        // blur that spilled over would change them.
        EXPECT_EQ(colourAt(out, 5, 5), colourAt(base, 5, 5));
        EXPECT_EQ(colourAt(out, 75, 55), colourAt(base, 75, 55));
        // Inside, away from the rounded corners, the stripes are gone.
        int lo = 255, hi = 0;
        for (int x = 20; x < 60; ++x) {
            lo = std::min(lo, colourAt(out, x, 30).red());
            hi = std::max(hi, colourAt(out, x, 30).red());
        }
        EXPECT_LT(hi - lo, style == HideStyle::pixelate ? 256 : 60) << style.title().toStdString();
    }
}

TEST(Blur, ReadInPlaceOrCopiedTheSame)
{
    // A base of our own format is read in place and, being opaque, only its
    // corners get the border fill; another format, a rectangle reaching past
    // the picture and a translucent base take the copying road. All must draw
    // what the plain road draws: the border fill everywhere, then the blur.
    const PixelBuffer noise = bufferOf(90, 70, [](int x, int y) { return qRgb((x * 37) % 256, (y * 53) % 256, (x ^ y) & 255); });
    const QImage own = *makeImage(noise);
    const QImage other = own.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // One rectangle lies inside the 90 × 70 picture, one covers it exactly, and the last runs to
    // 110 across and 90 down, beyond both far edges.
    for (const Rect &r : {Rect(7, 5, 60, 50), Rect(0, 0, 90, 70), Rect(50, 40, 60, 50)}) {
        const Mark m = hideMark(r, HideStyle::blur, {}, MarkWeight::large);
        const QImage inPlace = hidden(own, m, 2);
        const QImage copied = hidden(other, m, 2);
        EXPECT_EQ(inPlace, copied) << r.minX() << "," << r.minY();
        // A canvas of another format, and a painter already clipped, are drawn
        // through the painter.
        QImage otherCanvas = own.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage clippedCanvas = canvasOf(own);
        for (QImage *canvas : {&otherCanvas, &clippedCanvas}) {
            RenderStatus status;
            QPainter p(canvas);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            // The clip covers the whole picture, so it changes no pixel but still gives the
            // painter a clip that drawing directly into the canvas would have to respect.
            if (canvas == &clippedCanvas)
                p.setClipRect(QRect(0, 0, 90, 70));
            drawHide({p, m, 2, 1, &own, nullptr, 1, status});
        }
        EXPECT_EQ(testsupport::pixelsDiffering(otherCanvas.convertToFormat(kBitmapFormat), inPlace, 1), 0);
        EXPECT_EQ(testsupport::pixelsDiffering(clippedCanvas, inPlace, 1), 0);
        // By hand: fill, then the blurred picture clipped to its rounded rectangle.
        const Rect clip = r.intersected(Rect(0, 0, 90, 70));
        QImage expected = canvasOf(own);
        {
            const std::optional<PixelBuffer> px = pixels(own, r);
            ASSERT_TRUE(px);
            QPainter p(&expected);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            p.setClipRect(r.toQt());
            // The fill goes down before the rounded clip is set, since it must also colour the
            // corners that the blurred picture leaves free.
            p.fillRect(r.toQt(), borderColor(*px));
            p.setClipPath(QPainterPath([&] {
                QPainterPath path;
                path.addRoundedRect(r.toQt(), 8, 8);
                return path;
            }()), Qt::IntersectClip);
            // The radius of 16 is what the large weight gives at u = 2, and the corner radius of 8
            // above is 4u.
            p.drawImage(r.toQt(), *blur(*px, 16));
        }
        EXPECT_EQ(testsupport::pixelsDiffering(inPlace, expected, 1), 0) << clip.minX();
    }
}

namespace {

struct SpotlightScene
{
    QImage base;
    QImage out;
};

SpotlightScene spotlit(const QList<Rect> &rects)
{
    QImage base(80, 80, QImage::Format_ARGB32);
    // Neighbouring pixels differ in colour, so a result that is shifted by a pixel or taken from
    // the wrong place doesn't match.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            base.setPixel(x, y, qRgb(60 + x * 2, 200 - y, (x * y) % 256));
    QList<Mark> marks;
    for (const Rect &r : rects)
        marks.push_back(Mark::make(QUuid::createUuid(), MarkKind::Spotlight{r}, MarkColor::red, MarkWeight::medium));
    QImage canvas = canvasOf(base);
    RenderStatus status;
    {
        QPainter p(&canvas);
        p.setRenderHints(QPainter::Antialiasing);
        drawSpotlights(marks, p, Rect(0, 0, 80, 80), 1, status);
    }
    EXPECT_TRUE(status.ok());
    return {base, canvas};
}

// Half the pixel and half the dark tone (10, 11, 14). The base pixel at (5, 5) is (70, 195, 25),
// which gives 35 + 5 = 40, 97.5 + 5.5 = 103 and 12.5 + 7 = 19.5, rounded to 20.
QColor dimmed(QColor c)
{
    return QColor(int(std::lround(c.red() * 0.5 + 10 * 0.5)), int(std::lround(c.green() * 0.5 + 11 * 0.5)),
                  int(std::lround(c.blue() * 0.5 + 14 * 0.5)));
}

// The rim is white at 85 %, so 15 % of the pixel remains: a red of 130 gives 19.5 + 216.75 =
// 236.25, so 236.
QColor rimmed(QColor c)
{
    return QColor(int(std::lround(c.red() * 0.15 + 255 * 0.85)), int(std::lround(c.green() * 0.15 + 255 * 0.85)),
                  int(std::lround(c.blue() * 0.15 + 255 * 0.85)));
}

} // namespace

TEST(Spotlights, DimOutsideRimInsideAndKeepTheRest)
{
    const SpotlightScene s = spotlit({Rect(20, 20, 30, 30)});
    // The last two points are inside the rectangle but beyond its rounded corners, so they are
    // dimmed like the rest outside.
    for (const QPoint p : {QPoint(5, 5), QPoint(70, 30), QPoint(30, 75), QPoint(20, 20), QPoint(49, 49)})
        EXPECT_TRUE(near(colourAt(s.out, p.x(), p.y()), dimmed(colourAt(s.base, p.x(), p.y())), 2))
            << p.x() << "," << p.y() << " " << text(colourAt(s.out, p.x(), p.y()));
    // The middle of each side. The spotlight spans 20 up to 50, so its outermost pixels are 20 and
    // 49.
    for (const QPoint p : {QPoint(35, 20), QPoint(20, 35), QPoint(49, 35), QPoint(35, 49)})
        EXPECT_TRUE(near(colourAt(s.out, p.x(), p.y()), rimmed(colourAt(s.base, p.x(), p.y())), 2))
            << p.x() << "," << p.y() << " " << text(colourAt(s.out, p.x(), p.y()));
    // Exact, since neither the dimming nor the rim may touch the inside; the last two points are
    // just two pixels in from the edge.
    for (const QPoint p : {QPoint(35, 35), QPoint(22, 35), QPoint(35, 47)})
        EXPECT_EQ(colourAt(s.out, p.x(), p.y()), colourAt(s.base, p.x(), p.y())) << p.x() << "," << p.y();
}

TEST(Spotlights, OverlappingOnesMakeOneBrightAreaWithBothRims)
{
    const SpotlightScene s = spotlit({Rect(10, 10, 30, 30), Rect(30, 30, 30, 30)});
    // Dimming that cut out the overlap by the even-odd rule would darken this point again.
    EXPECT_EQ(colourAt(s.out, 35, 35), colourAt(s.base, 35, 35));  // where both are
    EXPECT_EQ(colourAt(s.out, 15, 25), colourAt(s.base, 15, 25));  // the first alone
    EXPECT_EQ(colourAt(s.out, 50, 45), colourAt(s.base, 50, 45));  // the second alone
    EXPECT_TRUE(near(colourAt(s.out, 25, 10), rimmed(colourAt(s.base, 25, 10)), 2));
    EXPECT_TRUE(near(colourAt(s.out, 45, 59), rimmed(colourAt(s.base, 45, 59)), 2));
    // This point is within the box around both spotlights but in neither of them, so treating the
    // pair as one rectangle would leave it wrongly bright.
    EXPECT_TRUE(near(colourAt(s.out, 55, 15), dimmed(colourAt(s.base, 55, 15)), 2));
}

// The dimming is drawn in place around groups of nearby spotlights; the
// pixels must be those of one layer over the whole picture, with every
// spotlight cut out of it.
struct SpotlightLayout
{
    const char *name;
    QList<Rect> rects;
};

void PrintTo(const SpotlightLayout &c, std::ostream *os) { *os << c.name; }

class SpotlightPieces : public testing::TestWithParam<SpotlightLayout>
{
};

TEST_P(SpotlightPieces, DrawEveryPixelAsOneWholeLayerWould)
{
    QImage base(160, 120, QImage::Format_ARGB32);
    for (int y = 0; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x)
            base.setPixel(x, y, qRgb((x * 7 + y) % 256, (x ^ y) % 256, (y * 3) % 256));
    QList<Mark> marks;
    QList<QPainterPath> holes;
    for (const Rect &r : GetParam().rects) {
        marks.push_back(Mark::make(QUuid::createUuid(), MarkKind::Spotlight{r}, MarkColor::red, MarkWeight::medium));
        QPainterPath path;
        // The radius of 10 is cut to half the shorter side; the spotlight 75 × 10 in the chained
        // case gets 5.
        const double k = std::min({10.0, r.width() / 2, r.height() / 2});
        path.addRoundedRect(r.toQt(), k, k);
        holes.push_back(path);
    }
    const Rect bounds(0, 0, base.width(), base.height());

    QImage drawn = canvasOf(base);
    RenderStatus status;
    {
        QPainter p(&drawn);
        p.setRenderHints(QPainter::Antialiasing);
        drawSpotlights(marks, p, bounds, 1, status);
    }
    ASSERT_TRUE(status.ok());

    // By hand: the dimming on a layer the size of the picture, the spotlights
    // cleared out of it, laid over; then the rims.
    QImage expected = canvasOf(base);
    {
        QImage layer(expected.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter l(&layer);
            l.setRenderHints(QPainter::Antialiasing);
            l.fillRect(bounds.toQt(), QColor::fromRgbF(10 / 255.f, 11 / 255.f, 14 / 255.f, 0.5f));
            // Clear removes what is in the layer according to the shape's coverage and ignores the
            // brush colour. Clearing an overlap twice is harmless, so the spotlights join into one
            // bright area.
            l.setCompositionMode(QPainter::CompositionMode_Clear);
            for (const QPainterPath &hole : holes)
                l.fillPath(hole, Qt::black);
        }
        QPainter p(&expected);
        p.setRenderHints(QPainter::Antialiasing);
        p.drawImage(0, 0, layer);
        for (const QPainterPath &hole : holes) {
            // Each rim needs its own clip, and restoring drops it again; otherwise the next
            // spotlight's clip would depend on the one before.
            p.save();
            p.setClipPath(hole);
            // The pen of 2 is centred on the outline and the clip removes its outer half, which
            // leaves a rim 1 wide inside.
            QPen rim(QColor::fromRgbF(1, 1, 1, 0.85f), 2);
            rim.setCapStyle(Qt::FlatCap);
            rim.setJoinStyle(Qt::MiterJoin);
            p.strokePath(hole, rim);
            p.restore();
        }
    }
    EXPECT_EQ(testsupport::pixelsDiffering(drawn, expected, 0), 0);
}

// In the chained case the third spotlight, from 30 to 105, meets both of the others, which are far
// apart themselves, so grouping has to carry on through it. The covering case leaves nothing to
// dim and puts the rim outside the picture. The last one has coordinates far beyond the range of a
// 32-bit integer, so they must be cut to the picture before they become pixel positions.
INSTANTIATE_TEST_SUITE_P(
    All, SpotlightPieces,
    testing::Values(SpotlightLayout{"One", {Rect(20.5, 30.25, 40, 30)}},
                    SpotlightLayout{"FarApart", {Rect(5, 5, 30, 20), Rect(110, 80, 40, 30)}},
                    SpotlightLayout{"Overlapping", {Rect(20, 20, 50, 40), Rect(50, 40, 50, 40)}},
                    SpotlightLayout{"NeighboursOnePixelApart", {Rect(10, 10, 40, 40), Rect(51, 10, 40, 40)}},
                    SpotlightLayout{"ChainedThroughAThird",
                                    {Rect(5, 5, 30, 30), Rect(100, 5, 30, 30), Rect(30, 20, 75, 10)}},
                    SpotlightLayout{"PartlyOffThePicture", {Rect(-20, 90, 60, 60), Rect(140, -10, 40, 40)}},
                    SpotlightLayout{"WhollyOffThePicture", {Rect(200, 200, 30, 30)}},
                    SpotlightLayout{"CoveringThePicture", {Rect(-5, -5, 170, 130)}},
                    SpotlightLayout{"FarPastAnyBitmap", {Rect(-1e12, -1e12, 3e12, 3e12), Rect(1e15, 5, 10, 10)}}),
    [](const testing::TestParamInfo<SpotlightLayout> &info) { return std::string(info.param.name); });

// Text under each redaction style: the bars are solid and none of the ink shows.
struct TextStyleCase
{
    HideStyle style;
    // Selects word rectangles from the finder instead of whole lines.
    bool words;
};

void PrintTo(const TextStyleCase &c, std::ostream *os) { *os << c.style.title().toStdString(); }

class OverText : public testing::TestWithParam<TextStyleCase>
{
};

TEST_P(OverText, CoversEveryLineOfInk)
{
    const TextStyleCase c = GetParam();
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(16);
    const QFontMetrics fm(font);
    QImage blank(360, 120, QImage::Format_RGB32);
    blank.fill(QColor(252, 252, 250));
    // A copy made before any ink is drawn; the blank page stays as the reference for the second
    // drawing.
    QImage page = blank;
    {
        QPainter p(&page);
        p.setFont(font);
        p.setPen(QColor(20, 20, 30));
        p.drawText(30, 40, QStringLiteral("Account 4421 7789, due by May"));
        p.drawText(30, 70, QStringLiteral("a b c quick lazy dog"));
    }
    const Rect r(20, 15, 320, 80);
    const QList<Rect> lines = c.words ? TextLineFinder::words(page, r) : TextLineFinder::lines(page, r);
    ASSERT_FALSE(lines.isEmpty());
    const double u = 1.5;
    // One mark serves both pages, so lines and id are the same and the marker draws the same
    // outline twice. What differs between the results can then only come from the text.
    const Mark m = hideMark(r, c.style, lines);
    const QImage overText = hidden(page, m, u);
    const QImage overBlank = hidden(blank, m, u);

    // Inside the mark the text leaves no trace: the same picture as over the blank page.
    for (int y = 15; y < 95; ++y)
        for (int x = 20; x < 340; ++x)
            ASSERT_TRUE(near(colourAt(overText, x, y), colourAt(overBlank, x, y), 1)) << x << "," << y;

    // The marker's outline is uneven and depends on its seed, so there is no rounded rectangle to
    // check it against; the comparison above has to do.
    if (c.style == HideStyle::marker)
        return;
    QList<Rect> bars;
    if (c.style == HideStyle::lineRedact) {
        for (const LineBar &lb : lineBars(m, r, 3 * u, u))
            bars.push_back(lb.bar);
    } else if (c.style == HideStyle::wordRedact) {
        bars = wordBars(m, r, 3 * u, u);
    } else {
        bars = {r};
    }
    // At u = 1.5 this is 6 for the plain redaction and 7.5 for bars over lines and words.
    const double radius = c.style == HideStyle::redact ? 4 * u : 5 * u;
    for (const Rect &bar : bars) {
        QPainterPath shape;
        const double k = std::min({radius, bar.width() / 2, bar.height() / 2});
        shape.addRoundedRect(bar.toQt(), k, k);
        for (int y = int(bar.minY()); y < int(std::ceil(bar.maxY())); ++y)
            for (int x = int(bar.minX()); x < int(std::ceil(bar.maxX())); ++x) {
                // Only pixels wholly inside the rounded shape are asked for the exact colour.
                // Those on its edge are blended with what lies below by antialiasing, and the
                // loops do visit them, as their ranges are rounded outwards.
                if (shape.contains(QPointF(x, y)) && shape.contains(QPointF(x + 1, y)) && shape.contains(QPointF(x, y + 1))
                    && shape.contains(QPointF(x + 1, y + 1)) && shape.contains(QRectF(x, y, 1, 1))) {
                    ASSERT_EQ(colourAt(overText, x, y), kRedaction) << x << "," << y;
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, OverText,
                         testing::Values(TextStyleCase{HideStyle::redact, false},
                                         TextStyleCase{HideStyle::lineRedact, false},
                                         TextStyleCase{HideStyle::wordRedact, true},
                                         TextStyleCase{HideStyle::marker, false}),
                         [](const testing::TestParamInfo<TextStyleCase> &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the spaces in the titles have to go.
                             return info.param.style.title().remove(QLatin1Char(' ')).toStdString();
                         });

// Every style and a spotlight over one page of text, kept as a picture that
// was checked by eye; TOBRINEL_UPDATE_FIXTURES=1 writes it anew.
TEST(HideStyles, SheetMatchesTheKeptPicture)
{
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(13);
    QImage page(4 * 130 + 10, 2 * 70 + 10, QImage::Format_RGB32);
    page.fill(QColor(246, 247, 249));
    {
        QPainter p(&page);
        p.setFont(font);
        for (int y = 0; y < page.height(); y += 20) {
            p.setPen(QColor(40 + y, 60, 120));
            p.drawText(8, y + 16, QStringLiteral("Card 4421 7789 0012 due May 3, ok  Card 4421 7789 0012 due May 3, ok"));
        }
    }
    QList<Mark> marks;
    // The position in this list sets both the cell on the sheet and the last digit of the mark's
    // id, so reordering it changes the picture.
    const HideStyle styles[] = {HideStyle::blur,       HideStyle::pixelate, HideStyle::redact, HideStyle::lineRedact,
                                HideStyle::wordRedact, HideStyle::hatch,    HideStyle::frosted, HideStyle::marker};
    QImage sheet = canvasOf(page);
    RenderStatus status;
    {
        QPainter p(&sheet);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        for (int i = 0; i < 8; ++i) {
            // Four cells to a row, each 120 × 60 with 10 between them: number 5 is in the second
            // column of the second row, at (140, 80).
            const Rect r(10 + (i % 4) * 130, 10 + (i / 4) * 70, 120, 60);
            const HideStyle style = styles[i];
            std::optional<QList<Rect>> lines;
            // Asked first because this style needs rectangles of words; the others that use text
            // get those of lines.
            if (style == HideStyle::wordRedact)
                lines = TextLineFinder::words(page, r);
            else if (style.usesTextLines())
                lines = TextLineFinder::lines(page, r);
            // Fixed ids ending in 0 to 7 keep the marker's outline the same on each run; random
            // ones would never match the kept picture.
            const Mark m = Mark::make(QUuid(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964F%1").arg(i)),
                                      MarkKind::Hide{r, style}, MarkColor::blue, MarkWeight::medium, {}, lines);
            p.save();
            // The text page is the base for each mark, not the sheet that is being painted, so no
            // mark reads what another has drawn.
            drawHide({p, m, 1, 1, &page, nullptr, 1, status});
            p.restore();
        }
        // Spans 300 to 450 across and 40 to 110 down, so it reaches into four cells, the last two
        // of both rows. It is drawn last and dims the finished marks around it.
        const Mark spot = Mark::make(QUuid(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")),
                                     MarkKind::Spotlight{Rect(300, 40, 150, 70)}, MarkColor::red, MarkWeight::medium);
        drawSpotlights({spot}, p, Rect(0, 0, sheet.width(), sheet.height()), 1, status);
    }
    ASSERT_TRUE(status.ok());
    const QString kept = testsupport::sourcePath(QStringLiteral("tests/export/data/hide-styles.png"));
    // The new picture is read back and compared like a kept one, so an updating run also shows
    // that the file was written and can be loaded.
    if (qEnvironmentVariableIntValue("TOBRINEL_UPDATE_FIXTURES") == 1) {
        QDir().mkpath(testsupport::sourcePath(QStringLiteral("tests/export/data")));
        ASSERT_TRUE(sheet.save(kept));
    }
    const QImage want(kept);
    ASSERT_FALSE(want.isNull()) << kept.toStdString();
    // Text rasterising may shift a little between font builds; the marks do not.
    EXPECT_LE(testsupport::pixelsDiffering(sheet, want, 3), sheet.width() * sheet.height() / 500);
}
