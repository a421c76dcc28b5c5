#include "review/canvas/plateclip.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// One drawing of an image into a rounded plate: where the plate lies (user
// space), the painter's scale, the device's pixel ratio and the image's.
struct PlateCase
{
    const char *name;
    QRectF plate;
    qreal radius;
    qreal scale;
    qreal devicePixelRatio;
    QSize image;
    bool translucent;
    bool antialiased;
};

// Detail in every pixel, so that a shifted, doubled or missing piece shows.
QImage pattern(QSize size, bool translucent)
{
    QImage image(size, translucent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int a = translucent ? 60 + (x * 13 + y * 7) % 196 : 255;
            image.setPixel(x, y, qPremultiply(qRgba((x * 37) % 256, (y * 53) % 256, (x * y) % 256, a)));
        }
    return image;
}

// The target: a grey device of 260 × 200 points at the case's ratio.
QImage device(const PlateCase &c)
{
    QImage out(QSize(260, 200) * c.devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(c.devicePixelRatio);
    out.fill(qRgb(90, 90, 90));
    return out;
}

// The largest difference of one channel between two pixels anywhere.
int largestDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

class PlateClip : public testing::TestWithParam<PlateCase>
{};

} // namespace

// The pieces clipped by rectangles and by the path at the edges give the
// picture one clip to the rounded path gives: nothing drawn twice, nothing
// left out, no pixel shifted.
TEST_P(PlateClip, DrawsThePictureOfTheRoundedPathClip)
{
    const PlateCase &c = GetParam();
    const QImage image = pattern(c.image, c.translucent);
    const auto paint = [&](QImage &target, bool pieces) {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing, c.antialiased);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(3.25, 1.5);
        p.scale(c.scale, c.scale);
        const auto draw = [&] { p.drawImage(c.plate, image); };
        if (pieces) {
            drawInRoundedClip(p, c.plate, c.radius, draw);
        } else {
            QPainterPath path;
            path.addRoundedRect(c.plate, c.radius, c.radius);
            p.setClipPath(path);
            draw();
        }
    };
    QImage expected = device(c);
    paint(expected, false);
    QImage actual = device(c);
    paint(actual, true);
    EXPECT_LE(largestDifference(actual, expected), 1);
    const QPointF middle = (c.plate.center() * c.scale + QPointF(3.25, 1.5)) * c.devicePixelRatio;
    EXPECT_NE(actual.pixel(middle.toPoint()), qRgb(90, 90, 90)) << "the image is drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Plates, PlateClip,
    testing::Values(PlateCase{"Whole", {10, 10, 200, 150}, 4, 1, 1, {200, 150}, false, false},
                    PlateCase{"FractionalAndReduced", {10.3, 7.6, 181.7, 140.2}, 4, 1, 1, {182, 140}, false, false},
                    PlateCase{"Translucent", {10.3, 7.6, 181.7, 140.2}, 4, 1, 1, {182, 140}, true, false},
                    PlateCase{"Antialiased", {10.3, 7.6, 181.7, 140.2}, 4, 1, 1, {182, 140}, true, true},
                    PlateCase{"Scaled", {5.5, 4.25, 120.4, 90.3}, 4, 1.7, 1, {205, 154}, true, false},
                    PlateCase{"TwoPixelsAPoint", {10.3, 7.6, 181.7, 140.2}, 4, 1, 2, {363, 280}, false, true},
                    PlateCase{"ARatioOfOneAndAQuarter", {10.3, 7.6, 181.7, 140.2}, 4, 1, 1.25, {227, 175}, true, false},
                    PlateCase{"SmallerThanItsCorners", {20.4, 30.6, 6.3, 5.2}, 4, 1, 1, {6, 5}, false, false},
                    PlateCase{"LargerThanTheDevice", {-40.5, -30.2, 400.3, 300.1}, 4, 1, 1, {400, 300}, false, false}),
    [](const testing::TestParamInfo<PlateCase> &info) { return std::string(info.param.name); });
