/*
 * Checks the arithmetic that places a capture in the view and converts points between the two,
 * without any widget. The results build on one another: bounds and tray edge give the viewport,
 * viewport and image the fit, fit or zoom the scale, and these with the centre the image's
 * rectangle. Zooming and panning leave the geometry as it is and return a new zoom and centre,
 * which the tests store back before measuring again. Layouts and pans run from tables; the other
 * tests cover anchors, limits and absent values.
 */
#include "review/canvas/canvasgeometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "nearrect.h"

namespace {

using testsupport::expectRect;

// Without a zoom the capture is shown at fit, and without a centre it lies in the middle of the
// viewport.
CanvasGeometry capture(Size bounds, TrayEdge edge, Size image, double scale = 1,
                       std::optional<double> zoom = std::nullopt, std::optional<Point> centre = std::nullopt)
{
    CanvasGeometry g;
    g.bounds = bounds;
    g.holdEdge = edge;
    g.image = image;
    g.captureScale = scale;
    g.zoom = zoom;
    g.viewCentre = centre;
    return g;
}

// Expected values for one geometry, in the order they are derived, so the first failing check
// points at the step that went wrong.
struct LayoutCase
{
    const char *name;
    CanvasGeometry geometry;
    Rect viewport;
    double fit;
    double viewScale;
    Rect image;
};

class CanvasLayout : public testing::TestWithParam<LayoutCase>
{
};

// For trayLeft the tray takes 300 of the 1600, and the 800 × 600 image is centred in what remains:
// x = (1300 − 800) / 2 = 250, y = 64 + (924 − 600) / 2 = 226. At capture scale 2, zoom 1 means
// half a view point per pixel, hence 400 × 300.
const LayoutCase kLayouts[] = {
    {"trayLeft", capture({1600, 1000}, TrayEdge::left, {800, 600}), Rect(0, 64, 1300, 924), 1, 1,
     Rect(250, 226, 800, 600)},
    {"trayRight", capture({1600, 1000}, TrayEdge::right, {800, 600}), Rect(300, 64, 1300, 924), 1, 1,
     Rect(550, 226, 800, 600)},
    // 340 − 300 is not above 40: the whole bounds.
    {"narrowUsesBounds", capture({340, 1000}, TrayEdge::left, {800, 600}), Rect(0, 0, 340, 1000), 340.0 / 800,
     340.0 / 800, Rect(0, 500 - 300 * 340.0 / 800, 340, 600 * 340.0 / 800)},
    {"scale2AtZoom1", capture({1600, 1000}, TrayEdge::left, {800, 600}, 2, 1.0), Rect(0, 64, 1300, 924), 1, 0.5,
     Rect(450, 376, 400, 300)},
    // A large capture is reduced to fit, never a small one enlarged.
    {"largeFits", capture({1600, 1000}, TrayEdge::left, {2600, 924}), Rect(0, 64, 1300, 924), 0.5, 0.5,
     Rect(0, 295, 1300, 462)},
};

} // namespace

TEST_P(CanvasLayout, ViewportFitScaleAndImage)
{
    const LayoutCase &c = GetParam();
    expectRect(c.geometry.viewportRect(), c.viewport);
    EXPECT_NEAR(c.geometry.fitZoom(*c.geometry.image), c.fit, 1e-12);
    EXPECT_NEAR(c.geometry.viewScale(), c.viewScale, 1e-12);
    expectRect(c.geometry.imageRect(), c.image);
}

INSTANTIATE_TEST_SUITE_P(Cases, CanvasLayout, testing::ValuesIn(kLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

// The image starts at (250, 226) with scale 1, so view point (650, 526) is pixel (400, 300).
TEST(CanvasGeometry, ConvertsBothWays)
{
    const CanvasGeometry g = capture({1600, 1000}, TrayEdge::left, {800, 600});
    const Point c = g.toCanvas({650, 526});
    EXPECT_NEAR(c.x, 400, 1e-9);
    EXPECT_NEAR(c.y, 300, 1e-9);
    const Point v = g.toView(c);
    EXPECT_NEAR(v.x, 650, 1e-9);
    EXPECT_NEAR(v.y, 526, 1e-9);
}

// A zoom left over from an earlier image must not show: the scale is 1 in spite of the 3.0. Zoom
// and pan return nothing, so callers have to test the result before using it.
TEST(CanvasGeometry, WithoutImageScaleIsOneAndRectZero)
{
    CanvasGeometry g = capture({1600, 1000}, TrayEdge::left, {800, 600}, 2, 3.0);
    g.image.reset();
    EXPECT_EQ(g.viewScale(), 1);
    EXPECT_EQ(g.imageRect(), Rect(0, 0, 0, 0));
    EXPECT_FALSE(g.zoomedAt(2, {10, 10}));
    EXPECT_FALSE(g.panned({10, 10}));
}

// Dividing the empty viewport by the image would give a fit of 0, a scale that cannot be inverted
// to get back to pixels.
TEST(CanvasGeometry, EmptyViewportFitsAtOne)
{
    const CanvasGeometry g = capture({0, 0}, TrayEdge::left, {800, 600});
    EXPECT_EQ(g.fitZoom({800, 600}), 1);
}

TEST(CanvasGeometry, ZoomKeepsThePixelUnderTheAnchor)
{
    CanvasGeometry g = capture({1600, 1000}, TrayEdge::left, {800, 600});
    const auto view = g.zoomedAt(2, {650, 526});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->zoom, 2.0);
    ASSERT_TRUE(view->viewCentre);
    EXPECT_NEAR(view->viewCentre->x, 400, 1e-9);
    EXPECT_NEAR(view->viewCentre->y, 300, 1e-9);
    g.zoom = view->zoom;
    g.viewCentre = view->viewCentre;
    // Pixel (400, 300) stays at (650, 526): 650 − 400 × 2 = −150 and 526 − 300 × 2 = −74.
    expectRect(g.imageRect(), Rect(-150, -74, 1600, 1200));

    // Off-centre: the pixel under the anchor stays under it.
    const Point anchor{200, 300};
    // The anchor is over pixel ((200 + 150) / 2, (300 + 74) / 2) = (175, 187). At zoom 4 the image
    // starts at (−500, −448) and still covers the viewport, so no edge limit shifts it.
    const Point before = g.toCanvas(anchor);
    const auto closer = g.zoomedAt(4, anchor);
    g.zoom = closer->zoom;
    g.viewCentre = closer->viewCentre;
    const Point after = g.toCanvas(anchor);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
}

// The limits are 0.05 and 16; a request beyond them gives the nearest limit instead of failing.
TEST(CanvasGeometry, ZoomIsClamped)
{
    const CanvasGeometry g = capture({1600, 1000}, TrayEdge::left, {800, 600});
    EXPECT_EQ(g.zoomedAt(20, {650, 526})->zoom, 16.0);
    EXPECT_EQ(g.zoomedAt(0.01, {650, 526})->zoom, 0.05);
}

namespace {

struct PanCase
{
    const char *name;
    double zoom;
    Point delta;
    Rect image;  // expected image rectangle after the pan
};

class CanvasPan : public testing::TestWithParam<PanCase>
{
};

// 800 × 600 in the viewport (0, 64, 1300, 924).
const PanCase kPans[] = {
    {"smallStopsAtLeftEdge", 0.5, {-5000, 0}, Rect(0, 376, 400, 300)},
    {"smallStopsAtRightEdge", 0.5, {5000, 0}, Rect(900, 376, 400, 300)},
    {"smallStopsAtBottomEdge", 0.5, {0, 5000}, Rect(450, 688, 400, 300)},
    {"smallMovesFreely", 0.5, {100, -50}, Rect(550, 326, 400, 300)},
    {"largeStopsAtRightEdge", 2, {-5000, 0}, Rect(-300, -74, 1600, 1200)},
    {"largeStopsAtLeftEdge", 2, {5000, 0}, Rect(0, -74, 1600, 1200)},
    {"largeStopsAtBottomEdge", 2, {0, -5000}, Rect(-150, -212, 1600, 1200)},
    {"largeMoves", 2, {20, 30}, Rect(-130, -44, 1600, 1200)},
};

} // namespace

// An image smaller than the viewport stops when it touches an edge: at zoom 0.5 its x stays within
// 0 and 1300 − 400 = 900. A larger one stops before a gap opens: at zoom 2 its x stays within 1300
// − 1600 = −300 and 0.
TEST_P(CanvasPan, StaysInsideAndCentreFollows)
{
    const PanCase &c = GetParam();
    CanvasGeometry g = capture({1600, 1000}, TrayEdge::left, {800, 600}, 1, c.zoom);
    const auto view = g.panned(c.delta);
    ASSERT_TRUE(view);
    g.zoom = view->zoom;
    g.viewCentre = view->viewCentre;
    expectRect(g.imageRect(), c.image);
    // The stored centre is the pixel at the viewport's middle.
    const Point mid = g.toCanvas(g.viewportRect().center());
    // The centre may lie outside the image: in smallStopsAtLeftEdge it is x = 650 / 0.5 = 1300 of
    // an image 800 wide.
    EXPECT_NEAR(view->viewCentre->x, mid.x, 1e-9);
    EXPECT_NEAR(view->viewCentre->y, mid.y, 1e-9);
    // A second identical pan from the clamped state starts from what is shown.
    EXPECT_EQ(g.synced(), *view);
}

INSTANTIATE_TEST_SUITE_P(Cases, CanvasPan, testing::ValuesIn(kPans),
                         [](const auto &info) { return std::string(info.param.name); });

// At fit there is no zoom to pan, even with free room around the image, and both values stay unset
// so that the view keeps following the fit.
TEST(CanvasGeometry, NoPanAtFit)
{
    const CanvasGeometry g = capture({1600, 1000}, TrayEdge::left, {800, 600});
    EXPECT_FALSE(g.panned({10, 10}));
    EXPECT_EQ(g.synced(), (CanvasGeometry::View{std::nullopt, std::nullopt}));
}
