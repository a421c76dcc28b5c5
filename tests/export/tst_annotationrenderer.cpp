/*
 * Renders small synthetic images through render, canvasImage and drawMarks and checks the size,
 * pixels or failure reason that comes back. The helpers build images whose colours tell position
 * or layer apart, and marks that each bring in one effect: a larger canvas, a hidden area or a
 * picture. Tests that need just the finished image go through rendered, which reports a failure
 * and then hands back a null image. Expected positions are in canvas pixels, so where the canvas
 * grew to the left or upward they are mark coordinates plus that growth.
 */
#include "export/annotationrenderer.h"
#include "export/imagecompare.h"
#include "export/markdrawers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <ostream>
#include <thread>

using namespace AnnotationRenderer;
using testsupport::samePixels;

namespace {

// Every pixel different, so a shifted or scaled copy never passes for the original.
QImage gradient(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 5) % 256, (y * 7) % 256, (x + 3 * y) % 256));
    return img;
}

QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// A mark that only grows the canvas: an arrow of no length draws nothing.
Mark arrowReaching(const Rect &reach)
{
    // The reach is overwritten after make, so a test can give it infinity or NaN without regard to
    // the arrow's own points.
    Mark m = Mark::make(QUuid::createUuid(), MarkKind::Arrow{{5, 5}, {5, 5}}, MarkColor::red, MarkWeight::medium);
    m.reach = reach;
    return m;
}

// Callers place this inside the image, so that it does not enlarge the canvas itself.
Mark hideMark(const Rect &r)
{
    return Mark::make(QUuid::createUuid(), MarkKind::Hide{r, HideStyle::redact}, MarkColor::ink, MarkWeight::medium);
}

// The asset is the key looked up in LayerPictures, and behind puts the picture under the image
// instead of over it. The rectangle counts towards the canvas size.
Mark picture(const Rect &r, const QString &asset, bool behind)
{
    return Mark::make(QUuid::createUuid(), MarkKind::Image{r, asset, behind}, MarkColor::red, MarkWeight::medium);
}

Annotations withMarks(QList<Mark> marks) { return Annotations::make(std::move(marks)); }

QImage rendered(const QImage &img, const Annotations &a, const LayerPictures &layers = {})
{
    // The check below is an EXPECT because a fatal assertion can only be used in a function
    // returning void. The caller's size check then fails on the null image.
    const Result<QImage, RenderFailure> r = render(img, a, {}, layers, 1);
    EXPECT_TRUE(r) << (r ? "" : r.error().detail.toStdString());
    return r ? *r : QImage();
}

} // namespace

// Settings that leave nothing to draw by themselves: a background with no grown canvas to fill,
// and a step restart with no marks.
struct EmptyCase
{
    const char *name;
    std::optional<CanvasBackground> background;
    std::optional<qint64> stepRestart;
};

// GoogleTest finds this by the argument's type and prints the case's name instead of its raw
// bytes.
void PrintTo(const EmptyCase &c, std::ostream *os) { *os << c.name; }

class EmptyAnnotations : public testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyAnnotations, GiveTheVerySameImage)
{
    const QImage img = gradient(30, 20);
    Annotations a;
    a.canvasBackground = GetParam().background;
    a.stepRestart = GetParam().stepRestart;

    const Result<QImage, RenderFailure> r = render(img, a, {}, {}, 2);

    ASSERT_TRUE(r);
    // An equal cache key and pixel address mean the result shares the input's data; a copy with
    // equal pixels would fail here.
    EXPECT_EQ(r->cacheKey(), img.cacheKey());
    EXPECT_EQ(r->constBits(), img.constBits());
}

// The last case's step restart of 0 is still a set value in the optional. The names become part of
// the test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, EmptyAnnotations,
                         testing::Values(EmptyCase{"Nothing", {}, {}},
                                         EmptyCase{"WhiteBackground", CanvasBackground::white, {}},
                                         EmptyCase{"StepRestart", {}, 4},
                                         EmptyCase{"Both", CanvasBackground::black, 0}),
                         [](const testing::TestParamInfo<EmptyCase> &info) { return std::string(info.param.name); });

struct CropCase
{
    const char *name;
    Rect crop;
    QRect expected;  // of the 100 × 80 image
};

void PrintTo(const CropCase &c, std::ostream *os) { *os << c.name; }

class Crop : public testing::TestWithParam<CropCase> {};

TEST_P(Crop, CutsTheCanvas)
{
    const QImage img = gradient(100, 80);
    Annotations a;
    a.crop = GetParam().crop;

    const QImage out = rendered(img, a);

    EXPECT_EQ(out.size(), GetParam().expected.size());
    // The expected rectangles lie within the image, because QImage::copy fills whatever lies
    // outside with zeros.
    EXPECT_TRUE(samePixels(out, img.copy(GetParam().expected)));
}

// Rect(10.5, 20.2, 29, 39.5) runs to 39.5 and 59.7, and rounding outward gives 10 to 40 and 20 to
// 60. A crop partly outside is cut to the canvas: -10 to 30 leaves 0 to 30. One that misses the
// canvas altogether is ignored, and the full image comes back.
INSTANTIATE_TEST_SUITE_P(
    Cases, Crop,
    testing::Values(CropCase{"Inside", Rect(10, 20, 30, 40), QRect(10, 20, 30, 40)},
                    CropCase{"FractionalEdgesGrowOutward", Rect(10.5, 20.2, 29, 39.5), QRect(10, 20, 30, 40)},
                    CropCase{"Standardized", Rect(40, 60, -30, -40), QRect(10, 20, 30, 40)},
                    CropCase{"PartlyOutside", Rect(-10, -5, 40, 30), QRect(0, 0, 30, 25)},
                    CropCase{"PastTheFarCorner", Rect(90, 70, 50, 50), QRect(90, 70, 10, 10)},
                    CropCase{"WhollyOutside", Rect(200, 200, 10, 10), QRect(0, 0, 100, 80)},
                    CropCase{"Everything", Rect(0, 0, 100, 80), QRect(0, 0, 100, 80)}),
    [](const testing::TestParamInfo<CropCase> &info) { return std::string(info.param.name); });

// An absent background is a case of its own, expected to act like match.
struct BackgroundCase
{
    const char *name;
    std::optional<CanvasBackground> background;
    QColor expected;
};

void PrintTo(const BackgroundCase &c, std::ostream *os) { *os << c.name; }

class GrownCanvas : public testing::TestWithParam<BackgroundCase> {};

TEST_P(GrownCanvas, IsFilledAroundTheImage)
{
    // A uniform outer band a tenth of each side wide around a busy middle.
    QImage img = solid(200, 100, QColor(12, 200, 90));
    {
        // The inner scope ends the painter before the image is rendered.
        QPainter p(&img);
        p.drawImage(QRect(20, 10, 160, 80), gradient(160, 80));
    }
    // The reach ends at (70, 30), inside the image, so the canvas grows on the left and top sides
    // alone.
    Annotations a = withMarks({arrowReaching(Rect(-30, -10, 100, 40))});
    a.canvasBackground = GetParam().background;

    const QImage out = rendered(img, a);

    // The canvas grew 30 left and 10 up; the image sits at (30, 10).
    ASSERT_EQ(out.size(), QSize(230, 110));
    // The first point lies above and left of the image. The second is beside it, below the reach,
    // which ends at canvas row 40: the fill covers the whole new area, not just the reach.
    EXPECT_EQ(out.pixelColor(3, 3), GetParam().expected);
    EXPECT_EQ(out.pixelColor(5, 100), GetParam().expected);
    EXPECT_TRUE(samePixels(out.copy(30, 10, 200, 100), img));
}

// Match must find the colour of the plain outer band, not one from the gradient in the middle.
INSTANTIATE_TEST_SUITE_P(
    Backgrounds, GrownCanvas,
    testing::Values(BackgroundCase{"Transparent", CanvasBackground::transparent, QColor(0, 0, 0, 0)},
                    BackgroundCase{"White", CanvasBackground::white, QColor(255, 255, 255)},
                    BackgroundCase{"Black", CanvasBackground::black, QColor(0, 0, 0)},
                    BackgroundCase{"Match", CanvasBackground::match, QColor(12, 200, 90)},
                    BackgroundCase{"AbsentMatches", std::nullopt, QColor(12, 200, 90)}),
    [](const testing::TestParamInfo<BackgroundCase> &info) { return std::string(info.param.name); });

TEST(AnnotationRenderer, ACanvasEqualToTheImageIsNeverFilled)
{
    QImage img = solid(40, 30, QColor(0, 0, 0, 0));
    // One opaque pixel shows that the image itself was drawn, which a fully transparent one could
    // not prove.
    img.setPixel(5, 5, qRgba(255, 0, 0, 255));
    Annotations a = withMarks({arrowReaching(Rect(2, 2, 10, 10))});  // reach inside the image
    a.canvasBackground = CanvasBackground::white;

    const QImage out = rendered(img, a);

    ASSERT_EQ(out.size(), img.size());
    // Were the white background applied here, it would show through the transparent pixel.
    EXPECT_EQ(out.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(out.pixelColor(5, 5), QColor(255, 0, 0));
}

TEST(AnnotationRenderer, AHalfPixelOriginGrowsTheCanvasAndFillsIt)
{
    const QImage img = solid(40, 30, QColor(10, 20, 30));
    Annotations a;
    // The image now spans x 0.5 to 40.5, which rounds outward to 0 to 41: one column more than the
    // image can cover.
    a.originalOrigin = Point{0.5, 0};
    a.canvasBackground = CanvasBackground::white;

    const QImage out = rendered(img, a);

    // QPainter places an unscaled image on whole pixels: it lands at x = 1.
    ASSERT_EQ(out.size(), QSize(41, 30));
    EXPECT_EQ(out.pixelColor(0, 10), QColor(Qt::white));
    EXPECT_EQ(out.pixelColor(40, 10), QColor(10, 20, 30));
}

TEST(AnnotationRenderer, PicturesBehindAreDrawnUnderTheImageInMarkOrder)
{
    const QImage img = solid(40, 40, Qt::red);
    // The pictures are solid, so stretching 10 by 10 pixels to a 40 by 40 rectangle leaves the
    // sampled colours exact.
    const LayerPictures layers{{QStringLiteral("a.png"), solid(10, 10, Qt::blue)},
                               {QStringLiteral("b.png"), solid(10, 10, Qt::green)},
                               {QStringLiteral("c.png"), solid(10, 10, Qt::yellow)}};
    const Annotations a = withMarks({
        picture(Rect(-20, -20, 40, 40), QStringLiteral("a.png"), true),
        picture(Rect(-10, -10, 40, 40), QStringLiteral("b.png"), true),
        picture(Rect(30, 30, 20, 20), QStringLiteral("c.png"), false),
        picture(Rect(-20, 0, 10, 10), QStringLiteral("missing.png"), false),
    });

    const QImage out = rendered(img, a, layers);

    // Canvas (-20, -20) .. (50, 50), moved to start at the origin.
    ASSERT_EQ(out.size(), QSize(70, 70));
    // Each point is 20 more than the mark coordinates on both axes. For example (15, 15) is (-5,
    // -5), inside both back pictures but off the image, and (5, 25) is (-15, 5), inside the
    // rectangle of the picture that has no entry in the layers.
    EXPECT_EQ(out.pixelColor(2, 2), QColor(Qt::blue));         // a alone
    EXPECT_EQ(out.pixelColor(15, 15), QColor(Qt::green));      // b over a
    EXPECT_EQ(out.pixelColor(25, 25), QColor(Qt::red));        // the image over both
    EXPECT_EQ(out.pixelColor(55, 55), QColor(Qt::yellow));     // c over the image
    EXPECT_EQ(out.pixelColor(65, 65), QColor(Qt::yellow));     // c past the image
    EXPECT_EQ(out.pixelColor(5, 25), QColor(Qt::blue));       // the missing picture drew nothing over a
}

TEST(AnnotationRenderer, CanvasImageHoldsPicturesButNoOtherMarks)
{
    const QImage img = solid(20, 20, Qt::red);
    const LayerPictures layers{{QStringLiteral("p.png"), solid(4, 4, Qt::blue)}};
    Annotations a = withMarks({picture(Rect(0, 0, 5, 5), QStringLiteral("p.png"), false),
                               hideMark(Rect(10, 10, 5, 5)), arrowReaching(Rect(-5, 0, 10, 10))});
    a.canvasBackground = CanvasBackground::black;

    // The arrow's reach starts at x -5, so the canvas is 5 wider and its contents move right by 5.
    const Result<QImage, RenderFailure> canvas = canvasImage(img, a, layers);

    ASSERT_TRUE(canvas);
    ASSERT_EQ(canvas->size(), QSize(25, 20));
    EXPECT_EQ(canvas->pixelColor(1, 1), QColor(Qt::black));
    EXPECT_EQ(canvas->pixelColor(7, 2), QColor(Qt::blue));
    // This is (12, 12) in image coordinates, inside the hide's rectangle, and still shows the
    // image's red.
    EXPECT_EQ(canvas->pixelColor(17, 17), QColor(Qt::red));
}

TEST(AnnotationRenderer, EightCapturesOnEightThreadsMatchOneByOne)
{
    const LayerPictures layers{{QStringLiteral("p.png"), gradient(30, 30)}};
    struct Job
    {
        QImage image;
        Annotations annotations;
    };
    std::vector<Job> jobs;
    // The index varies the growth, the side of the picture, the background and the image width,
    // and captures 0, 3 and 6 are cropped, so the threads do different work at the same time.
    for (int i = 0; i < 8; ++i) {
        Annotations a = withMarks({arrowReaching(Rect(-5.0 * i, -3, 20, 20)),
                                   picture(Rect(i * 3, 4, 25, 25), QStringLiteral("p.png"), i % 2 == 0),
                                   hideMark(Rect(10, 10, 30, 8))});
        a.canvasBackground = CanvasBackground(CanvasBackground::Value(i % 4));
        if (i % 3 == 0)
            a.crop = Rect(2, 2, 60 + i, 40);
        jobs.push_back({gradient(120 + 10 * i, 90), a});
    }
    // The reference results are made one after another, before the first thread starts.
    std::vector<QImage> alone;
    for (const Job &j : jobs) {
        const Result<QImage, RenderFailure> r = render(j.image, j.annotations, {}, layers, 2);
        ASSERT_TRUE(r);
        alone.push_back(*r);
    }

    // Sized in advance, so each thread assigns its own element and the vector never reallocates
    // under another; no lock is needed.
    std::vector<QImage> together(jobs.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. What is captured by
        // reference outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            const Result<QImage, RenderFailure> r = render(jobs[i].image, jobs[i].annotations, {}, layers, 2);
            // A failure leaves the element null, and the main thread reports it after joining.
            if (r)
                together[i] = *r;
        });
    }
    // Joining comes before the comparison, since the elements may still be written until then.
    for (auto &t : threads)
        t.join();

    for (std::size_t i = 0; i < jobs.size(); ++i) {
        ASSERT_FALSE(together[i].isNull()) << i;
        EXPECT_EQ(together[i].format(), alone[i].format()) << i;
        EXPECT_TRUE(samePixels(together[i], alone[i])) << i;
    }
}

// A capture handed over (an export's freshly read original) is drawn on
// where it lies when it fills the canvas; whichever way, the finished image
// is the one a copy of it gives.
TEST(AnnotationRenderer, ACaptureHandedOverGivesWhatACopyGives)
{
    const LayerPictures layers{{QStringLiteral("p.png"), gradient(30, 30)}};
    struct Case
    {
        const char *name;
        QImage::Format format;
        Annotations annotations;
    };
    // Built apart from the table because the crop is set after the marks are made.
    Annotations cropped = withMarks({hideMark(Rect(10, 10, 30, 8))});
    cropped.crop = Rect(4, 2, 60, 40);
    const Case cases[] = {
        {"a hide, opaque RGB32", QImage::Format_RGB32, withMarks({hideMark(Rect(10, 10, 30, 8))})},
        {"a hide, premultiplied", QImage::Format_ARGB32_Premultiplied, withMarks({hideMark(Rect(10, 10, 30, 8))})},
        {"a picture in front", QImage::Format_RGB32,
         withMarks({picture(Rect(5, 4, 25, 25), QStringLiteral("p.png"), false)})},
        {"a picture behind", QImage::Format_RGB32,
         withMarks({picture(Rect(5, 4, 25, 25), QStringLiteral("p.png"), true)})},
        {"a grown canvas", QImage::Format_RGB32, withMarks({arrowReaching(Rect(-20, -3, 30, 20))})},
        {"a crop", QImage::Format_RGB32, cropped},
        {"straight alpha", QImage::Format_ARGB32, withMarks({hideMark(Rect(10, 10, 30, 8))})},
    };
    for (const Case &c : cases) {
        const QImage original = gradient(120, 90).convertToFormat(c.format);
        // Passed as an lvalue, so the original keeps its pixels and the drawing has to happen on
        // other ones.
        const Result<QImage, RenderFailure> fromCopy = render(original, c.annotations, {}, layers, 2);
        ASSERT_TRUE(fromCopy) << c.name;
        // A deep copy, so the moved image is the sole owner of its pixels, which is what allows
        // drawing in place.
        QImage handed = original.copy();
        const Result<QImage, RenderFailure> fromOwn = render(std::move(handed), c.annotations, {}, layers, 2);
        ASSERT_TRUE(fromOwn) << c.name;
        // Format, colour space and resolution are compared as well, because drawing in place could
        // keep different ones while the pixels still agree.
        EXPECT_EQ(fromOwn->format(), fromCopy->format()) << c.name;
        EXPECT_EQ(fromOwn->colorSpace(), fromCopy->colorSpace()) << c.name;
        EXPECT_EQ(fromOwn->dotsPerMeterX(), fromCopy->dotsPerMeterX()) << c.name;
        EXPECT_TRUE(samePixels(*fromOwn, *fromCopy)) << c.name;
    }
    // A capture still shared is never drawn on.
    const QImage original = gradient(120, 90).convertToFormat(QImage::Format_RGB32);
    // Plain assignment shares the pixels, so moving this handle does not make them free to
    // overwrite.
    QImage shared = original;
    const Result<QImage, RenderFailure> drawn =
        render(std::move(shared), withMarks({hideMark(Rect(10, 10, 30, 8))}), {}, layers, 2);
    ASSERT_TRUE(drawn);
    // The expected image is built anew: had the drawing reached the shared pixels, the original
    // would have changed with them.
    EXPECT_EQ(original, gradient(120, 90).convertToFormat(QImage::Format_RGB32));
}

// The annotations hold a hide in each case, together with one value that makes the size
// impossible.
struct FailCase
{
    const char *name;
    Annotations annotations;
    RenderError error;
};

void PrintTo(const FailCase &c, std::ostream *os) { *os << c.name; }

class RenderFails : public testing::TestWithParam<FailCase> {};

// A capture with something to hide must never come back as the plain original.
TEST_P(RenderFails, InsteadOfReturningTheOriginal)
{
    const QImage img = gradient(64, 48);
    const Result<QImage, RenderFailure> r = render(img, GetParam().annotations, {}, {}, 1);
    // Fatal, because the error is read right after it and exists only on failure.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().reason, GetParam().error);
    EXPECT_FALSE(r.error().detail.isEmpty());

    const Result<QImage, RenderFailure> c = canvasImage(img, GetParam().annotations, {});
    // Cases with a crop are left out here, as their fault lies in the crop and not in the size of
    // the canvas.
    if (!GetParam().annotations.crop) {
        EXPECT_FALSE(c);  // the canvas itself could not be made
    }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The long canvas is 40000 by 48, little memory but too long a side. The square one needs 20000 ×
// 20000 × 4 = 1.6 billion bytes, above the 1,073,741,824 of a gibibyte. Values that are not finite
// are reported as InvalidSize instead of TooLarge.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderFails,
    testing::Values(
        FailCase{"CanvasSideTooLong", withMarks({hideMark(Rect(5, 5, 20, 20)), arrowReaching(Rect(0, 0, 40000, 10))}),
                 RenderError::TooLarge},
        FailCase{"CanvasOverOneGibibyte",
                 withMarks({hideMark(Rect(5, 5, 20, 20)), arrowReaching(Rect(0, 0, 20000, 20000))}),
                 RenderError::TooLarge},
        FailCase{"ReachInfinite",
                 withMarks({hideMark(Rect(5, 5, 20, 20)),
                            arrowReaching(Rect(0, 0, std::numeric_limits<double>::infinity(), 10))}),
                 RenderError::InvalidSize},
        FailCase{"CropNotANumber", Annotations::make({hideMark(Rect(5, 5, 20, 20))}, Rect(kNaN, 0, 10, 10)),
                 RenderError::InvalidSize}),
    [](const testing::TestParamInfo<FailCase> &info) { return std::string(info.param.name); });

// Unlike an infinite reach, which fails the render, one with NaN coordinates is passed over and
// the image is still finished.
TEST(AnnotationRenderer, AReachThatIsNotANumberAddsNothingToTheCanvas)
{
    const QImage img = gradient(64, 48);
    const QImage out =
        rendered(img, withMarks({hideMark(Rect(5, 5, 20, 20)), arrowReaching(Rect(kNaN, kNaN, 10, 10))}));
    EXPECT_EQ(out.size(), img.size());
}

TEST(AnnotationRenderer, DrawsMarksLiveWithoutABaseImage)
{
    QImage target(50, 50, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    // NaN is passed as the last argument, and drawing must still succeed with it.
    Mark turned = Mark::make(QUuid::createUuid(), MarkKind::Rect{Rect(5, 5, 20, 10)}, MarkColor::blue,
                             MarkWeight::small, kNaN);
    const QList<Mark> marks{hideMark(Rect(1, 1, 5, 5)), turned,
                            Mark::make(QUuid::createUuid(), MarkKind::Spotlight{Rect(0, 0, 10, 10)}, MarkColor::red,
                                       MarkWeight::small),
                            Mark::make(QUuid::createUuid(), MarkKind::Magnifier{{10, 10}, 5, {30, 30}, 10},
                                       MarkColor::red, MarkWeight::small)};
    QPainter p(&target);
    // The clip is set and the transform noted before the call, to check that drawMarks gives the
    // painter back with both as they were.
    p.setClipRect(0, 0, 25, 25);
    const QTransform before = p.worldTransform();

    // The list includes a hide, a spotlight and a magnifier, and the call must succeed for them
    // with null pointers too.
    const Result<void, RenderFailure> r = drawMarks(marks, p, nullptr, {}, {}, nullptr, 2);

    EXPECT_TRUE(r);
    EXPECT_EQ(p.worldTransform(), before);
    EXPECT_TRUE(p.hasClipping());
}

TEST(AnnotationRenderer, MarkUnitIsTheSizeScaleTimesTheCapturesScale)
{
    Mark m = arrowReaching(Rect(0, 0, 1, 1));
    EXPECT_EQ(markUnit(m, 2), 2);
    m.sizeStep = 2;
    // Step 2 makes the size scale 4, and 4 times 2 is 8.
    EXPECT_EQ(markUnit(m, 2), 8);
    m.sizeStep = -3;
    // A step of -3 still gives a scale of 1, so the unit does not shrink to a fraction here.
    EXPECT_EQ(markUnit(m, 1), 1);
}
