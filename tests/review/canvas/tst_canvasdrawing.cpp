#include "review/canvas/canvasfixture.h"

#include "export/imagecompare.h"

#include <gtest/gtest.h>

namespace {

using testsupport::CanvasFixture;
using testsupport::near;

const QColor kWhite(255, 255, 255);

// Annotations with a rect reaching 100 pixels left of the capture: the canvas grows.
void growLeft(CanvasFixture &f, std::optional<CanvasBackground> background)
{
    f.controller->addMark(testsupport::rectMark(Rect(-100, 100, 200, 100)));
    Annotations a = f.controller->annotations();
    a.canvasBackground = background;
    f.controller->commit(a);
}

// The darkest red over the three columns around the original's left edge, mid-height.
int darkestAtOriginalEdge(const CanvasFixture &f)
{
    const QImage shown = f.grab();
    const double x = f.controller->annotations().originalOrigin->x;
    int darkest = 255;
    for (int dx = -2; dx <= 0; ++dx)
        darkest = std::min(darkest, f.shownAt(shown, {x + dx + 0.5, 450}).red());
    return darkest;
}

// Every pixel of the area is pure black or pure white.
bool onlyBlackAndWhite(const QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (p != qRgb(0, 0, 0) && p != qRgb(255, 255, 255))
                return false;
        }
    return true;
}

QImage checkerboard(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

// The tallest run of non-white pixels in the columns x0 … x1 (view points).
int tallestMark(const QImage &image, int x0, int x1, int y0, int y1)
{
    int tallest = 0;
    for (int x = x0; x <= x1; ++x) {
        int run = 0;
        for (int y = y0; y <= y1; ++y) {
            run = image.pixel(x, y) == qRgb(255, 255, 255) ? 0 : run + 1;
            tallest = std::max(tallest, run);
        }
    }
    return tallest;
}

} // namespace

TEST(CanvasDrawing, ACommittedCropDimsOutsideItExceptWithTheCropTool)
{
    CanvasFixture f;
    Annotations a;
    a.crop = Rect(200, 150, 400, 300);
    f.controller->commit(a);
    f.controller->setToolValue(ReviewTool::arrow);
    QImage shown = f.grab();
    EXPECT_TRUE(near(f.shownAt(shown, {100, 100}), QColor(108, 108, 109), 1));
    EXPECT_TRUE(near(f.shownAt(shown, {400, 300}), kWhite, 0));

    f.controller->setToolValue(ReviewTool::crop);
    shown = f.grab();
    EXPECT_TRUE(near(f.shownAt(shown, {100, 100}), kWhite, 0));
}

TEST(CanvasDrawing, ATransparentCanvasShowsThePlateBlack)
{
    CanvasFixture f;
    growLeft(f, CanvasBackground::transparent);
    ASSERT_GT(f.controller->rendered().width(), 800);
    EXPECT_TRUE(near(f.shownAt({5, 450}), QColor(0, 0, 0), 0));
}

TEST(CanvasDrawing, AGrownCanvasOutlinesTheOriginalUnlessItHasAColour)
{
    CanvasFixture unset;
    growLeft(unset, std::nullopt);
    EXPECT_LE(darkestAtOriginalEdge(unset), 255 - 30);

    CanvasFixture match;
    growLeft(match, CanvasBackground::match);
    EXPECT_LE(darkestAtOriginalEdge(match), 255 - 30);

    CanvasFixture white;
    growLeft(white, CanvasBackground::white);
    EXPECT_EQ(darkestAtOriginalEdge(white), 255);
}

TEST(CanvasDrawing, PixelsStaySharpJustAboveOneAndAreSmoothedAtIt)
{
    CanvasFixture f;
    f.controller->setOriginal(checkerboard({800, 600}));
    f.controller->render();
    f.controller->setZoom(1.02);
    const QRect middle(900, 500, 100, 50);
    EXPECT_TRUE(onlyBlackAndWhite(f.grab(), middle));
    f.controller->setZoom(1.01);
    EXPECT_FALSE(onlyBlackAndWhite(f.grab(), middle));
    EXPECT_EQ(f.canvas->painter().reductionsMade(), 1);
    // The reduction is kept for the next pass at the same scale.
    static_cast<void>(f.grab());
    EXPECT_EQ(f.canvas->painter().reductionsMade(), 1);
}

TEST(CanvasDrawing, ANewImageIsReducedAheadOfThePaintAndShowsItsOwnPixels)
{
    CanvasFixture f;
    f.controller->setOriginal(checkerboard({800, 600}));
    f.controller->render();
    f.controller->setZoom(0.5);
    EXPECT_TRUE(f.canvas->painter().isReducing());
    const QImage checkers = f.grab();
    EXPECT_EQ(f.canvas->painter().reductionsMade(), 1);
    EXPECT_FALSE(f.canvas->painter().isReducing());

    // Another image at the same scale: the reduction made ahead is its own,
    // not the one kept for the image before.
    QImage red(800, 600, QImage::Format_ARGB32_Premultiplied);
    red.fill(QColor(220, 0, 0));
    f.controller->setOriginal(red);
    f.controller->render();
    EXPECT_TRUE(f.canvas->painter().isReducing());
    const QImage shown = f.grab();
    EXPECT_TRUE(near(f.shownAt(shown, {400, 300}), QColor(220, 0, 0), 1));
    EXPECT_TRUE(near(f.shownAt(checkers, {400, 300}), QColor(128, 128, 128), 30));
    EXPECT_EQ(f.canvas->painter().reductionsMade(), 2);
}

// The images dropped (the review closed): a reduction made ahead that no
// paint took goes with them, and the one a paint took goes with the render the
// controller keeps for a reopen, at the quiet release (a 5K capture's is tens
// of megabytes).
TEST(CanvasDrawing, TheReductionsGoWithTheImages)
{
    for (const bool painted : {true, false}) {
        SCOPED_TRACE(painted ? "painted" : "made ahead only");
        CanvasFixture f;
        f.controller->setOriginal(checkerboard({800, 600}));
        f.controller->render();
        f.controller->setZoom(0.5);
        ASSERT_TRUE(f.canvas->painter().isReducing());
        if (painted) {
            static_cast<void>(f.grab());
            ASSERT_GT(f.canvas->painter().reducedBytes(), 0);
        }
        // What closing the window does with the images.
        f.controller->setCaptureID(std::nullopt);
        f.controller->setOriginal(QImage());
        f.controller->setRendered(QImage());
        f.controller->setBase(QImage());
        EXPECT_FALSE(f.canvas->painter().isReducing());
        EXPECT_EQ(f.canvas->painter().reducedBytes() > 0, painted);
        f.controller->releaseDecodedAhead();
        EXPECT_FALSE(f.canvas->painter().isReducing());
        EXPECT_EQ(f.canvas->painter().reducedBytes(), 0);
    }
}

// A capture closed and opened again unchanged is drawn from the render kept
// for it and from the reduction made of that render, not from a new one; the
// close itself starts none (without a capture the scale is no capture's).
TEST(CanvasDrawing, AReopenedCaptureIsDrawnFromTheReductionKeptWithItsRender)
{
    CanvasFixture f({3200, 2000});
    const QImage first = f.grab();
    ASSERT_EQ(f.canvas->painter().reductionsMade(), 1);
    const qint64 rendered = f.controller->rendered().cacheKey();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        f.controller->setCaptureID(std::nullopt);
        f.controller->setOriginal(QImage());
        f.controller->setRendered(QImage());
        f.controller->setBase(QImage());
        EXPECT_FALSE(f.canvas->painter().isReducing());
        f.controller->load(f.id);
        ASSERT_EQ(f.controller->rendered().cacheKey(), rendered) << "the render kept for a reopen";
        EXPECT_FALSE(f.canvas->painter().isReducing());
        EXPECT_EQ(testsupport::pixelsDiffering(first, f.grab(), 0), 0);
        EXPECT_EQ(f.canvas->painter().reductionsMade(), 1);
    }
    // After the quiet release the reopen reduces the picture anew, to the
    // same pixels.
    f.controller->setCaptureID(std::nullopt);
    f.controller->setRendered(QImage());
    f.controller->releaseDecodedAhead();
    EXPECT_EQ(f.canvas->painter().reducedBytes(), 0);
    f.controller->load(f.id);
    EXPECT_EQ(testsupport::pixelsDiffering(first, f.grab(), 0), 0);
    EXPECT_EQ(f.canvas->painter().reductionsMade(), 2);
}

TEST(CanvasDrawing, ADraftLooksAsItsCommittedMark)
{
    CanvasFixture f;
    const Mark rect = testsupport::rectMark(Rect(100, 120, 300, 200));
    f.changeState([&](CanvasState &s) { s.draft = rect; });
    const QImage live = f.grab();
    f.changeState([](CanvasState &s) { s.draft.reset(); });
    EXPECT_GT(testsupport::pixelsDiffering(live, f.grab(), 2), 100);  // the draft was drawn
    f.controller->addMark(rect);
    EXPECT_EQ(testsupport::pixelsDiffering(live, f.grab(), 2), 0);
}

TEST(CanvasDrawing, AStepDraftShowsTheNumberItWillGet)
{
    CanvasFixture f;
    f.controller->addMark(testsupport::stepMark({100, 100}));
    f.controller->addMark(testsupport::stepMark({200, 100}));
    const Mark draft = testsupport::stepMark({300, 300});

    const ReviewRules::BatchAnnotations batch = f.controller->batchAnnotations();
    EXPECT_EQ(CanvasPainter::draftSteps(batch, f.id, draft).value(draft.id), 3);
    EXPECT_EQ(CanvasPainter::draftSteps(batch, std::nullopt, draft).value(draft.id), 1);

    // Three steps in an earlier capture of the batch come first.
    ReviewRules::BatchAnnotations earlier = batch;
    const QUuid before = QUuid::createUuid();
    Annotations three;
    for (int i = 0; i < 3; ++i)
        three.marks.append(testsupport::stepMark({10.0 * i, 10}));
    earlier.ids.prepend(before);
    earlier.annotations.insert(before, three);
    EXPECT_EQ(CanvasPainter::draftSteps(earlier, f.id, draft).value(draft.id), 6);

    // A step being dragged keeps its own number.
    const Mark &second = f.controller->annotations().marks.at(1);
    EXPECT_EQ(CanvasPainter::draftSteps(earlier, f.id, second).value(second.id), 5);

    // Drawn live, the new step looks as after its commit.
    f.changeState([&](CanvasState &s) { s.draft = draft; });
    const QImage live = f.grab();
    f.changeState([](CanvasState &s) { s.draft.reset(); });
    f.controller->addMark(draft);
    EXPECT_EQ(testsupport::pixelsDiffering(live, f.grab(), 2), 0);
}

TEST(CanvasDrawing, APictureDraftIsDrawnAtNinetyPercent)
{
    CanvasFixture f;
    QImage red(50, 50, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    f.controller->setLayerImages({{QStringLiteral("pic.png"), red}});
    const Mark picture = Mark::make(QUuid::createUuid(), Mark::Kind::Image{Rect(100, 100, 200, 100), "pic.png", false},
                                    MarkColor::red, MarkWeight::medium);
    f.changeState([&](CanvasState &s) { s.draft = picture; });
    EXPECT_TRUE(near(f.shownAt({200, 150}), QColor(255, 26, 26), 2));
}

TEST(CanvasDrawing, APathWithOnePointShowsOnlyItsRubberBand)
{
    CanvasFixture f;
    f.controller->setTool(ReviewTool::path);
    f.changeState([](CanvasState &s) {
        s.pathPoints = QList<Point>{{100, 300}};
        s.pointer = Point{300, 300};
    });
    // The capture lies at (550, 226): the band runs along view y 526.
    const QImage one = f.grab();
    EXPECT_GT(tallestMark(one, 700, 800, 510, 540), 0);
    EXPECT_LE(tallestMark(one, 700, 800, 510, 540), 3);

    f.changeState([](CanvasState &s) {
        s.pathPoints = QList<Point>{{100, 300}, {300, 300}};
        s.pointer = Point{400, 300};
    });
    EXPECT_GE(tallestMark(f.grab(), 700, 800, 510, 540), 4);
}

TEST(CanvasDrawing, TheMagnifierPreviewShowsItsCrosshairUntilTheSpotIsPlaced)
{
    CanvasFixture f;
    f.controller->setTool(ReviewTool::magnifier);
    f.changeState([](CanvasState &s) { s.pointer = Point{400.5, 300.5}; });
    EXPECT_TRUE(near(f.shownAt({404.5, 300.5}), QColor(28, 28, 30), 2));

    f.changeState([](CanvasState &s) { s.magnifierSpot = Point{100, 100}; });
    EXPECT_GT(f.shownAt({404.5, 300.5}).red(), 100);
}

TEST(CanvasDrawing, NothingWithoutARenderedImage)
{
    testsupport::ReviewFixture f;
    CanvasView canvas(*f.controller);
    canvas.resize(400, 300);
    const QImage shown = canvas.grab().toImage();
    EXPECT_EQ(shown.pixelColor(200, 150).alpha() == 0 || shown.pixelColor(200, 150) != QColor(Qt::black), true);
    EXPECT_EQ(canvas.viewScale(), 1);
    EXPECT_EQ(canvas.imageRect(), Rect(0, 0, 0, 0));
}
