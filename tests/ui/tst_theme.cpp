/*
 * Checks the theme's colours, its materials, the rounded outline and the shadows under surfaces.
 * Most drawing tests paint into an image in memory and sample single pixels at spots where fill,
 * edge, shadow or backdrop must or must not show. The shadow tests compare cached shadows with a
 * full blur of the whole shape, and count blurs with shadowBlursMade(). That counter and the
 * shadow cache outlast a single test, so counts are taken as differences and a test that needs a
 * fresh shadow must use a look of its own.
 */
#include <gtest/gtest.h>

#include "ui/material.h"
#include "ui/theme.h"

#include "support/spinuntil.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

namespace {

struct Swatch
{
    const char *name;
    // A function rather than a colour, so the table asks for no colour while it is being built,
    // and the test can compare the addresses of two calls.
    const QColor &(*colour)();
    int r, g, b;
    double alpha;
};

void PrintTo(const Swatch &s, std::ostream *os)
{
    *os << s.name;
}

class Palette : public testing::TestWithParam<Swatch> {};

TEST_P(Palette, HoldsItsValue)
{
    const QColor c = GetParam().colour();
    EXPECT_EQ(c.red(), GetParam().r);
    EXPECT_EQ(c.green(), GetParam().g);
    EXPECT_EQ(c.blue(), GetParam().b);
    // Tight enough to need more than 8 bits of alpha: 0.10 stored as 26/255 would be 0.102, off by
    // 0.002.
    EXPECT_NEAR(c.alphaF(), GetParam().alpha, 1e-3);
    EXPECT_EQ(&GetParam().colour(), &GetParam().colour());  // made once, shared
}

INSTANTIATE_TEST_SUITE_P(
    All, Palette,
    testing::Values(Swatch{"foreground", Theme::foreground, 0xF5, 0xF5, 0xF7, 1},
                    Swatch{"secondary", Theme::secondary, 0xC7, 0xC7, 0xCC, 1},
                    Swatch{"tertiary", Theme::tertiary, 0x98, 0x98, 0x9D, 1},
                    Swatch{"ink", Theme::ink, 0x1C, 0x1C, 0x1E, 1},
                    Swatch{"divider", Theme::divider, 255, 255, 255, 0.10},
                    Swatch{"control", Theme::control, 255, 255, 255, 0.10},
                    Swatch{"edge", Theme::edge, 255, 255, 255, 0.16},
                    Swatch{"accent", Theme::accent, 0x2E, 0x7B, 0xFF, 1},
                    Swatch{"guide", Theme::guide, 0xFF, 0x2D, 0x78, 1},
                    Swatch{"danger", Theme::danger, 0xFF, 0x69, 0x61, 1},
                    Swatch{"warning", Theme::warning, 0xFF, 0x8A, 0x00, 1},
                    Swatch{"success", Theme::success, 125, 240, 190, 1},
                    Swatch{"scrim", Theme::scrim, 0x08, 0x0A, 0x0E, 0.5},
                    Swatch{"glass", Theme::glass, 0x1C, 0x1C, 0x1E, 0.86},
                    Swatch{"window", Theme::window, 0x23, 0x23, 0x25, 1},
                    Swatch{"toastFill", Theme::toastFill, 0x3A, 0x3A, 0x3C, 1},
                    Swatch{"tileChrome", Theme::tileChrome, 0x1C, 0x1C, 0x1E, 1},
                    Swatch{"thumbPlaceholder", Theme::thumbPlaceholder, 255, 255, 255, 0.14},
                    Swatch{"returnHint", Theme::returnHint, 0x55, 0x55, 0x5A, 1},
                    Swatch{"tagText", Theme::tagText, 0xFF, 0xB4, 0x5C, 1}),
    [](const testing::TestParamInfo<Swatch> &info) { return std::string(info.param.name); });

TEST(ThemeMaterial, PresetsAndShadowInsets)
{
    // The margins are left, top, right, bottom. With an offset y of 18 and a blur of 50 the shadow
    // reaches 50 to the sides, 50 - 18 = 32 up and 50 + 18 = 68 down.
    EXPECT_EQ(ThemeMaterial::tray().shadow->insets(), QMarginsF(50, 32, 50, 68));
    EXPECT_EQ(ThemeMaterial::preview().shadow->insets(), QMarginsF(40, 26, 40, 54));
    // The fields are y, blur and opacity, so the top would be 40 - 60 = -20 and is held at 0.
    EXPECT_EQ((ThemeShadow{60, 40, 1}.insets()), QMarginsF(40, 0, 40, 100));  // never negative
    EXPECT_TRUE(ThemeMaterial::panel().blursBehind);
    EXPECT_TRUE(ThemeMaterial::tray().blursBehind);
    EXPECT_FALSE(ThemeMaterial::preview().blursBehind);
    EXPECT_FALSE(ThemeMaterial::toast().blursBehind);
    EXPECT_FALSE(ThemeMaterial::toast().edge.has_value());
    EXPECT_EQ(ThemeMaterial::toast().fill, Theme::toastFill());
    EXPECT_EQ(&ThemeMaterial::tray(), &ThemeMaterial::tray());
    // A background told not to draw its shadow asks for no margins, even though the tray material
    // has one.
    EXPECT_EQ((MaterialBackground{ThemeMaterial::tray(), 16, false}.shadowInsets()), QMarginsF());
}

TEST(ContinuousRoundedRect, CornersAreRoundedAndEdgesStraight)
{
    const QRectF r(0, 0, 100, 60);
    const QPainterPath path = continuousRoundedRect(r, 10);
    EXPECT_EQ(path.boundingRect(), r);
    EXPECT_FALSE(path.contains(QPointF(0.5, 0.5)));  // the corner is cut
    EXPECT_TRUE(path.contains(QPointF(50, 0.5)));    // edges run straight
    EXPECT_TRUE(path.contains(QPointF(0.5, 30)));
    // Smoother than a circular corner: it leaves the edge earlier.
    QPainterPath circular;
    circular.addRoundedRect(r, 10, 10);
    // A circular corner of radius 10 is back on the edge at x = 12, so a point just below the edge
    // is inside. The continuous corner is still curving there.
    EXPECT_TRUE(circular.contains(QPointF(12, 0.01)));
    EXPECT_FALSE(path.contains(QPointF(12, 0.01)));
}

TEST(ContinuousRoundedRect, ZeroRadiusIsSquareAndHugeRadiusFits)
{
    const QRectF r(2, 3, 40, 20);
    EXPECT_TRUE(continuousRoundedRect(r, 0).contains(QPointF(2.01, 3.01)));
    // A radius of 100 can't fit in 40 by 20; the outline must still fill the rectangle exactly and
    // not fold over itself.
    const QPainterPath capsule = continuousRoundedRect(r, 100);
    EXPECT_EQ(capsule.boundingRect(), r);
    EXPECT_TRUE(capsule.contains(r.center()));
}

// A surface drawn over a known background, sampled afterwards.
struct Drawn
{
    QImage image;
    QRectF surface;
};

// Paints on a plain grey of 200. The surface covers x from 50 to 150 and y from 40 to 120, and the
// sample points in the tests below are worked out from those numbers.
Drawn draw(const MaterialBackground &background, const std::function<void(QPainter &)> &content = {})
{
    Drawn d{QImage(200, 200, QImage::Format_ARGB32_Premultiplied), QRectF(50, 40, 100, 80)};
    d.image.fill(QColor(200, 200, 200));
    QPainter p(&d.image);
    background.paint(p, d.surface, content);
    return d;
}

TEST(MaterialBackground, ShadowOnlyWhenAskedAndPresent)
{
    const QColor bg(200, 200, 200);
    const QPoint below(100, 40 + 80 + 12);  // under the surface, where a shadow falls
    // The shadow has to darken the grey of 200 by more than 10, which rounding alone can't do.
    EXPECT_LT(qRed(draw({ThemeMaterial::toast(), 11, true}).image.pixel(below)), 190);
    EXPECT_EQ(QColor(draw({ThemeMaterial::toast(), 11, false}).image.pixel(below)), bg);
    ThemeMaterial flat = ThemeMaterial::toast();
    flat.shadow.reset();
    // Asking for a shadow has no effect when the material has none.
    EXPECT_EQ(QColor(draw({flat, 11, true}).image.pixel(below)), bg);
    // The surface itself is the same with or without shadow.
    EXPECT_EQ(draw({ThemeMaterial::toast(), 11, true}).image.pixel(100, 80),
              draw({ThemeMaterial::toast(), 11, false}).image.pixel(100, 80));
}

TEST(MaterialBackground, EdgeDrawnInsideOnlyWhenTheMaterialHasOne)
{
    // The toast has no edge: its outermost row is the plain fill.
    const Drawn toast = draw({ThemeMaterial::toast(), 11, false});
    EXPECT_EQ(QColor(toast.image.pixel(100, 40)), Theme::toastFill());
    // A white hairline on a clear surface: inside, it lightens the outermost
    // row of the surface and nothing outside it; outside, the row just beyond.
    ThemeMaterial inside{Qt::transparent, false, QColor(Qt::white), true, std::nullopt};
    const Drawn in = draw({inside, 11, false});
    // The surface's top edge lies at y = 40, so row 40 is the first inside and row 39 the last
    // outside. White can lift the grey by at most 55; a lead of 10 over both neighbours shows that
    // the line is in this row.
    EXPECT_GT(qRed(in.image.pixel(100, 40)), qRed(in.image.pixel(100, 39)) + 10);
    EXPECT_GT(qRed(in.image.pixel(100, 40)), qRed(in.image.pixel(100, 41)) + 10);
    ThemeMaterial outside = inside;
    outside.edgeInset = false;
    const Drawn out = draw({outside, 11, false});
    EXPECT_GT(qRed(out.image.pixel(100, 39)), qRed(out.image.pixel(100, 40)) + 10);
    EXPECT_GT(qRed(out.image.pixel(100, 39)), qRed(out.image.pixel(100, 38)) + 10);
}

TEST(MaterialBackground, ContentIsCutAtTheRoundedOutline)
{
    // The content tries to paint the whole image, so whatever stays grey was kept by the clip.
    const Drawn d = draw({ThemeMaterial::toast(), 16, false}, [](QPainter &p) { p.fillRect(0, 0, 200, 200, Qt::red); });
    EXPECT_EQ(QColor(d.image.pixel(100, 80)), QColor(Qt::red));
    // One pixel in from the surface's corner at (50, 40), well within the part that a radius of 16
    // cuts off.
    EXPECT_EQ(QColor(d.image.pixel(51, 41)), QColor(200, 200, 200));  // the corner is cut
    EXPECT_EQ(QColor(d.image.pixel(100, 30)), QColor(200, 200, 200));
}

TEST(MaterialBackground, BlurredBackdropOnlyForBlurringMaterials)
{
    // A striped backdrop: blurred behind the tray material, untouched behind the toast.
    QImage stripes(200, 200, QImage::Format_ARGB32_Premultiplied);
    // Stripes 4 pixels wide, alternating black and white, which average to about 127 once blurred.
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 200; ++y)
            stripes.setPixel(x, y, (x / 4) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    auto paintWith = [&](const ThemeMaterial &m) {
        QImage image = stripes.copy();
        QPainter p(&image);
        const Backdrop backdrop{stripes, QRectF(0, 0, 200, 200)};
        ThemeMaterial clear = m;
        // Fill and edge are removed so that the sampled pixels show the backdrop alone.
        clear.fill = Qt::transparent;
        clear.edge.reset();
        MaterialBackground{clear, 8, false}.paintBehind(p, QRectF(40, 40, 120, 120), &backdrop);
        return image;
    };
    const QImage blurred = paintWith(ThemeMaterial::tray());
    // Column 100 lies in a white stripe (100 / 4 = 25, odd), so without a blur this would read 255
    // and fail the upper limit.
    const int grey = qRed(blurred.pixel(100, 100));
    EXPECT_GT(grey, 90);
    EXPECT_LT(grey, 165);
    EXPECT_EQ(blurred.pixel(10, 100), stripes.pixel(10, 100));  // outside the surface
    const QImage plain = paintWith(ThemeMaterial::toast());
    // The toast material doesn't blur, so the stripes must come through unchanged.
    EXPECT_EQ(plain.pixel(100, 100), stripes.pixel(100, 100));
}

} // namespace

#include "ui/blur.h"

namespace {

struct ShadowShape
{
    const char *name;
    QRectF surface;  // points
    qreal radius;
    qreal dpr;
};

void PrintTo(const ShadowShape &shape, std::ostream *os)
{
    *os << shape.name;
}

// One shadow look is painted for each shape, at one or two pixels a point, and compared pixel by
// pixel with a reference made without the cache.
class ShadowFromCache : public ::testing::TestWithParam<ShadowShape>
{
};

// The cached pieces, stretched or drawn whole, must give the same shadow as
// blurring the whole shape, along the edges and around the corners, for wide
// cards, narrow bars and small chips alike.
TEST_P(ShadowFromCache, MatchesAFullBlur)
{
    const ShadowShape shape = GetParam();
    const ThemeShadow shadow{18, 50, 0.45};
    // The margins must hold the whole shadow: it reaches 50 to the right and 50 + 18 = 68 down,
    // within the 60 and 80 added here. The shapes start at 60 and 40, which covers the 50 to the
    // left and 32 above.
    const QSize points(int(shape.surface.right()) + 60, int(shape.surface.bottom()) + 80);
    QImage patched(points * shape.dpr, QImage::Format_ARGB32_Premultiplied);
    // The ratio lets the painter work in points here. The reference image has no ratio and is
    // scaled by hand instead, so both hold the same number of pixels.
    patched.setDevicePixelRatio(shape.dpr);
    patched.fill(Qt::transparent);
    {
        QPainter p(&patched);
        // The comparison includes the pixels under the surface, so the shadow has to be painted
        // there as well.
        paintShadow(p, shape.surface, shape.radius, shadow, false);
    }
    QImage full(patched.size(), QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::transparent);
    {
        // The painter has its own scope because it must finish before the image is blurred and
        // read.
        QPainter p(&full);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.45f));
        p.scale(shape.dpr, shape.dpr);
        p.drawPath(continuousRoundedRect(shape.surface.translated(0, shadow.y), shape.radius));
    }
    // The blur works in pixels: 50 / 4 = 12.5 at a ratio of 1, and 25 at 2.
    blurImage(full, shadow.blur / 4 * shape.dpr, BlurEdges::Transparent);
    int worst = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            worst = std::max(worst, std::abs(qAlpha(full.pixel(x, y)) - qAlpha(patched.pixel(x, y))));
    EXPECT_LE(worst, 3);
    const QPointF below(shape.surface.center().x(), shape.surface.bottom() + shadow.y);
    // Rules out a pass in which hardly any shadow was painted.
    EXPECT_GT(qAlpha(patched.pixel((below * shape.dpr).toPoint())), 30);  // it is there below the surface
}

// The fractional panel starts at 60.5 and 40.25, which at twice the scale is 121 and 80.5 pixels,
// so its top edge falls between two pixels. The chip is smaller than the shadow's reach in both
// directions.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShadowFromCache,
    ::testing::Values(ShadowShape{"card", QRectF(60, 40, 240, 320), 16, 1},
                      ShadowShape{"cardAtTwice", QRectF(60, 40, 240, 320), 16, 2},
                      ShadowShape{"narrowToolBar", QRectF(60, 40, 48, 420), 12, 1},
                      ShadowShape{"narrowToolBarAtTwice", QRectF(60, 40, 48, 420), 12, 2},
                      ShadowShape{"flatPanel", QRectF(60, 40, 400, 44), 12, 1},
                      ShadowShape{"flatPanelAtTwice", QRectF(60.5, 40.25, 400, 44.5), 12, 2},
                      ShadowShape{"chip", QRectF(60, 40, 40, 28), 8, 1},
                      ShadowShape{"chipAtTwice", QRectF(60, 40, 40, 28), 8, 2}),
    [](const ::testing::TestParamInfo<ShadowShape> &info) { return std::string(info.param.name); });

// A panel painted again, at any shape, draws its shadow from the cache:
// only the first paint of a shape blurs.
TEST(Shadow, RepaintsDoNotBlurAgain)
{
    const ThemeShadow shadow{12, 40, 0.3};
    const QRectF shapes[] = {QRectF(30, 30, 48, 700), QRectF(30, 30, 700, 44), QRectF(30, 30, 36, 24),
                             QRectF(30, 30, 500, 400)};
    // Left unfilled, as the blur counter is read and the pixels are not.
    QImage image(800, 800, QImage::Format_ARGB32_Premultiplied);
    for (const QRectF &surface : shapes) {
        // Ends with each pass of the loop; an image takes one active painter at a time, and
        // another is opened on it below.
        QPainter p(&image);
        paintShadow(p, surface, 12, shadow);
        const int blurs = shadowBlursMade();
        // Moves by (0, 0), (7, 3) and (14, 6): a new position must not count as a new shadow.
        for (int i = 0; i < 3; ++i)
            paintShadow(p, surface.translated(i * 7, i * 3), 12, shadow);
        EXPECT_EQ(shadowBlursMade(), blurs) << surface.width() << "x" << surface.height();
    }
    // A long panel that grows along its length keeps its picture.
    QPainter p(&image);
    paintShadow(p, QRectF(30, 30, 48, 300), 12, shadow);
    const int blurs = shadowBlursMade();
    // Same width, radius and look as the bar before, 220 points longer.
    paintShadow(p, QRectF(30, 30, 48, 520), 12, shadow);
    EXPECT_EQ(shadowBlursMade(), blurs);
}

// The tray's card after a launch: its shadow made ahead on a worker is
// drawn by the first paint without a blur on the GUI thread, and is the
// shadow a full blur gives.
TEST(Shadow, OneMadeAheadOnAWorkerIsDrawnWithoutABlurAndMatchesAFullBlur)
{
    const ThemeShadow shadow{18, 50, 0.4}; // a look nothing here has drawn before
    const QRectF surface(60, 40, 300, 420);
    for (const qreal dpr : {1.0, 2.0}) {
        // Read again for each ratio, since each one needs its own picture and so adds one blur.
        const int before = shadowBlursMade();
        // No surface size is given: what is prepared depends on radius, look and ratio, and must
        // serve the 300 by 420 card painted below.
        prepareShadow(16, shadow, dpr);
        // The blur runs on a worker, so the test waits for the counter to move. Had this look been
        // cached already, no blur would come and the wait would fail.
        ASSERT_TRUE(testsupport::spinUntil([&] { return shadowBlursMade() == before + 1; })) << dpr;
        prepareShadow(16, shadow, dpr); // kept: not made again
        QCoreApplication::processEvents();
        EXPECT_EQ(shadowBlursMade(), before + 1) << dpr;

        const QSize points(int(surface.right()) + 60, int(surface.bottom()) + 80);
        QImage drawn(points * dpr, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(dpr);
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            paintShadow(p, surface, 16, shadow, false);
        }
        // The paint has to use the prepared picture; a mismatch in radius, look or ratio between
        // the two calls would show up here as one more blur.
        EXPECT_EQ(shadowBlursMade(), before + 1) << "blurred again in the paint at " << dpr;
        QImage full(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        full.fill(Qt::transparent);
        {
            QPainter p(&full);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            // Must equal the opacity in the shadow above, or the alpha comparison would be against
            // a different look.
            p.setBrush(QColor::fromRgbF(0, 0, 0, 0.4f));
            p.scale(dpr, dpr);
            p.drawPath(continuousRoundedRect(surface.translated(0, shadow.y), 16));
        }
        blurImage(full, shadow.blur / 4 * dpr, BlurEdges::Transparent);
        int worst = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                worst = std::max(worst, std::abs(qAlpha(full.pixel(x, y)) - qAlpha(drawn.pixel(x, y))));
        // Out of 255, so rounding is allowed for but a visible seam or shift is not.
        EXPECT_LE(worst, 3) << dpr;
    }
}

} // namespace
