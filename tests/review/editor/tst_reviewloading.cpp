/*
 * Checks which images the review controller holds after a load or a render: the original, the
 * rendered one with marks, the base, and the hide-marks image that is built on the base. A test
 * files captures through the fixture, loads one by id and reads the controller back. Pixel
 * comparison proves the content, while QImage::cacheKey tells a shared image from an equal copy.
 * Tests that need detail in the picture replace the original and then call render(), because the
 * derived images are rebuilt there. The rest covers moving between the captures of a batch, step
 * numbers, and how the crop tool ends.
 */
#include "review/reviewfixture.h"

#include "export/annotationrenderer.h"
#include "export/imagecompare.h"
#include "export/labelchips.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Tool = ReviewController::Tool;
using testsupport::ReviewFixture;
using testsupport::rectMark;
using testsupport::stepMark;

// Reads the file from disk instead of asking the controller, so an expected image does not depend
// on what the controller loaded.
QImage imageAt(const ReviewFixture &f, const QUuid &id)
{
    return QImage(f.captureFolder(id) + QStringLiteral("/original.png"));
}

// Places the badges 60 apart from x = 40, so steps(3, 50) gives x = 40, 100 and 160 at y = 50.
Annotations steps(int n, double y)
{
    QList<Mark> marks;
    for (int i = 0; i < n; ++i)
        marks.append(stepMark({40.0 + 60 * i, y}));
    return Annotations::make(marks);
}

} // namespace

TEST(ReviewLoading, ACaptureLoadsWithItsMarksImageAndPictures)
{
    ReviewFixture f;
    const Mark frame = rectMark(Rect(10, 10, 100, 50));
    const Mark picture = Mark::make(QUuid::createUuid(), Mark::Kind::Image{Rect(200, 100, 40, 40),
                                                                           QStringLiteral("layer-1.png"), false},
                                    MarkColor::ink, MarkWeight::medium);
    const Annotations stored = Annotations::make({frame, picture});
    const QUuid id = f.file({400, 300}, 1, stored);
    // The mark refers to its picture by file name within the capture's folder, so the file has to
    // be there before load(). At 40 by 40 it fills the mark's rect without scaling.
    QImage blue(40, 40, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(f.captureFolder(id) + QStringLiteral("/layer-1.png")));
    // Zoom and centre get values before the load, so that the empty values expected below prove a
    // reset and not merely an untouched default.
    f.controller->setZoom(2.0);
    f.controller->setViewCentre(Point{5, 5});

    f.controller->load(id);
    const ReviewController &c = *f.controller;
    EXPECT_EQ(c.captureID(), id);
    EXPECT_EQ(c.annotations(), stored);
    EXPECT_EQ(c.original().size(), QSize(400, 300));
    EXPECT_TRUE(c.layerImages().contains(QStringLiteral("layer-1.png")));
    EXPECT_EQ(c.zoom(), std::nullopt);
    EXPECT_EQ(c.viewCentre(), std::nullopt);
    EXPECT_GT(testsupport::pixelsDiffering(c.rendered(), c.original(), 8), 100) << "the frame is drawn";
    // (220, 120) lies inside the picture, which covers x 200 to 240 and y 100 to 140, and well
    // away from the frame.
    EXPECT_EQ(QColor(c.rendered().pixel(220, 120)), QColor(Qt::blue));
    EXPECT_EQ(QColor(c.base().pixel(220, 120)), QColor(Qt::blue)) << "the base holds the pictures";
    // (10, 30) lies on the frame's left edge, so it would not be white if the frame had been drawn
    // into the base.
    EXPECT_EQ(QColor(c.base().pixel(10, 30)), QColor(Qt::white)) << "but no other mark";

    // The next capture's image cannot be read: nothing of the first one stays.
    const QUuid broken = f.file();
    // The capture stays known and only its image fails to decode. The controller therefore still
    // moves to the new id, but must empty every image instead of showing the previous capture
    // under it.
    ASSERT_TRUE(storefixtures::writeFile(f.captureFolder(broken) + QStringLiteral("/original.png"), "not a png"));
    f.controller->load(broken);
    EXPECT_EQ(c.captureID(), broken);
    EXPECT_TRUE(c.original().isNull());
    EXPECT_TRUE(c.rendered().isNull());
    EXPECT_TRUE(c.base().isNull());
    EXPECT_TRUE(f.controller->hiddenBaseImage().isNull());
}

TEST(ReviewLoading, ACaptureThatLeftTheTrayShowsItsImageWithoutMarks)
{
    ReviewFixture f;
    const QUuid id = f.file({200, 100}, 1, Annotations::make({rectMark(Rect(10, 10, 50, 50))}));
    f.controller->load(id);
    // The empty snapshot takes the capture out of the tray while the controller still has it open.
    // The next render finds no marks for it, but the original is already in memory and stays.
    f.model->publish(TraySnapshot{});
    f.controller->render();
    EXPECT_TRUE(testsupport::samePixels(f.controller->rendered(), f.controller->original()));
    // Equal cache keys mean that both share the same pixel data; an equal copy would fail here.
    EXPECT_EQ(f.controller->base().cacheKey(), f.controller->original().cacheKey());
}

TEST(ReviewLoading, EveryAssignmentOfTheHiddenMarkRendersAgain)
{
    ReviewFixture f;
    const Mark frame = rectMark(Rect(10, 10, 100, 50));
    const Mark other = rectMark(Rect(150, 10, 30, 30), MarkColor::blue);
    const QUuid id = f.file({200, 100}, 1, Annotations::make({frame, other}));
    f.controller->load(id);
    const QImage withBoth = f.controller->rendered();
    // The spy is attached after the load, so it counts only the renders caused by the assignments
    // below.
    QSignalSpy rendered(f.controller.get(), &ReviewController::renderedChanged);
    f.controller->setHiddenMarkID(frame.id);
    // (10, 30) is on the left edge of the hidden frame and (150, 20) on that of the other mark, so
    // the pair shows that just one of them was left out.
    EXPECT_EQ(QColor(f.controller->rendered().pixel(10, 30)), QColor(Qt::white)) << "the hidden mark is left out";
    EXPECT_NE(QColor(f.controller->rendered().pixel(150, 20)), QColor(Qt::white));
    f.controller->setHiddenMarkID(frame.id);
    EXPECT_EQ(rendered.count(), 2) << "an equal value renders again";
    f.controller->setHiddenMarkID(std::nullopt);
    EXPECT_TRUE(testsupport::samePixels(f.controller->rendered(), withBoth));
}

TEST(ReviewLoading, ADraggedMarkReachingOutsideKeepsTheCanvasSize)
{
    ReviewFixture f;
    // The rect spans x from -30 to 30, so half of it lies left of the 200 by 100 canvas.
    Mark outside = rectMark(Rect(-30, 10, 60, 40));
    // The reach is the rect widened by 6 on each side: -30 - 6 = -36 and 60 + 12 = 72 across, 10 -
    // 6 = 4 and 40 + 12 = 52 down.
    outside.reach = Rect(-36, 4, 72, 52);
    const Annotations stored = Annotations::make({outside}).rebased(Size{200, 100});
    const QUuid id = f.file({200, 100}, 1, stored);
    f.controller->load(id);
    const QSize grown = f.controller->rendered().size();
    ASSERT_GT(grown.width(), 200);
    // Hiding leaves the mark out of the drawing, but its stored reach still counts towards the
    // canvas. Otherwise the picture would change size whenever a mark is hidden for a drag.
    f.controller->setHiddenMarkID(outside.id);
    EXPECT_EQ(f.controller->rendered().size(), grown);
}

TEST(ReviewLoading, StepMovesAmongTheSiblingsWithoutWrappingAround)
{
    ReviewFixture f;
    const QUuid a = f.file();
    const QUuid b = f.file();
    const QUuid c = f.file();
    // The steps below rely on the three captures forming one batch in the order they were filed.
    ASSERT_EQ(f.model->batchMembers(a), (QList<QUuid>{a, b, c}));
    ReviewController &r = *f.controller;

    r.load(b);
    r.step(+1);
    EXPECT_EQ(r.captureID(), c);
    // Only the step is passed on as a reveal; the direct load before it sent none.
    ASSERT_EQ(f.link.callsNamed("reveal").size(), 1);
    EXPECT_EQ(f.link.callsNamed("reveal")[0].ids, QList<QUuid>{c});
    // c is the last member, so this step neither moves nor reveals. The same holds for stepping
    // back from a, and the reveal count checked after both is still 1.
    r.step(+1);
    EXPECT_EQ(r.captureID(), c);
    r.load(a);
    r.step(-1);
    EXPECT_EQ(r.captureID(), a);
    EXPECT_EQ(f.link.callsNamed("reveal").size(), 1);

    // A capture the link reports as pending is passed over, so one step from a lands on c.
    f.link.pending = {b};
    r.step(+1);
    EXPECT_EQ(r.captureID(), c);
}

TEST(ReviewLoading, StepNumbersRunAcrossTheBatch)
{
    ReviewFixture f;
    // Three steps here make the next capture's numbers start at 4. The capture filed with the last
    // argument true does not continue the count and starts at 1.
    f.file({400, 300}, 1, steps(3, 50));
    const Annotations two = steps(2, 150);
    const QUuid second = f.file({400, 300}, 1, two);
    const QUuid quick = f.file({400, 300}, 1, two, true);

    // Renders the expected image with the numbers given outright. The ids in `two` are those of
    // the filed marks, so the numbers attach to the same badges.
    const auto expected = [&](const QUuid &id, qint64 first) {
        const QImage original = imageAt(f, id);
        const StepNumbers numbers{{two.marks[0].id, first}, {two.marks[1].id, first + 1}};
        return *AnnotationRenderer::render(original, two, numbers, {}, 1);
    };
    f.controller->load(second);
    EXPECT_TRUE(testsupport::samePixels(f.controller->rendered(), expected(second, 4)));
    // Proves that the comparison can tell the numbers apart: with 1 and 2 in place of 4 and 5 the
    // pixels must differ.
    EXPECT_FALSE(testsupport::samePixels(f.controller->rendered(), expected(second, 1)));
    f.controller->load(quick);
    EXPECT_TRUE(testsupport::samePixels(f.controller->rendered(), expected(quick, 1)));
}

// One way to end the crop tool. The draft, the apply flag and the earlier tool go in; the crop,
// the tool and the number of undo entries are what must come out.
struct CropCase
{
    const char *name;
    std::optional<Rect> draft;
    bool apply;
    // The tool to return to. Where this is the crop tool itself, the rows expect select, since
    // going back to it would leave cropping open.
    Tool before;
    std::optional<Rect> crop;
    Tool after;
    // Zero where the crop ends up equal to the stored one, whether it was cancelled or drawn again
    // with the same rect.
    int undoEntries;
};

class ReviewFinishCrop : public testing::TestWithParam<CropCase>
{
};

TEST_P(ReviewFinishCrop, EndsTheCropTool)
{
    const CropCase p = GetParam();
    ReviewFixture f;
    Annotations stored = Annotations::make({rectMark(Rect(1, 1, 5, 5))});
    // Each row starts with this crop, so that a crop that was removed can be told from one that
    // was kept.
    stored.crop = Rect(5, 5, 50, 50);
    const QUuid id = f.file({100, 100}, 1, stored);
    ReviewController &c = *f.controller;
    c.load(id);
    c.setToolBeforeCrop(p.before);
    c.setToolValue(Tool::crop);
    c.setCropDraft(p.draft);

    c.finishCrop(p.apply);
    EXPECT_EQ(c.annotations().crop, p.crop);
    EXPECT_EQ(c.tool(), p.after);
    EXPECT_EQ(c.cropDraft(), std::nullopt);
    EXPECT_EQ(c.history().undo.size(), p.undoEntries);
    // The change is saved later than it is made, so the stored copy is read only after settling.
    f.settle();
    EXPECT_EQ(f.stored(id)->crop, p.crop);
}

// Rounding goes outwards: 0.5 to 2.1 across becomes 0 to 3, and 0.5 to 1.7 down becomes 0 to 2. A
// draft drawn backwards from (40, 30) by (-20, -10) is turned into a rect at (20, 20). Applying a
// draft only 1 wide, or no draft at all, removes the stored crop, and that counts as an edit.
INSTANTIATE_TEST_SUITE_P(
    Drafts, ReviewFinishCrop,
    testing::Values(CropCase{"roundedOutwards", Rect(0.5, 0.5, 1.6, 1.2), true, Tool::arrow, Rect(0, 0, 3, 2), Tool::arrow, 1},
                    CropCase{"backwardsDraft", Rect(40, 30, -20, -10), true, Tool::text, Rect(20, 20, 20, 10), Tool::text, 1},
                    CropCase{"tooNarrow", Rect(10, 10, 1, 5), true, Tool::crop, std::nullopt, Tool::select, 1},
                    CropCase{"noDraft", std::nullopt, true, Tool::rect, std::nullopt, Tool::rect, 1},
                    CropCase{"sameCrop", Rect(5, 5, 50, 50), true, Tool::rect, Rect(5, 5, 50, 50), Tool::rect, 0},
                    CropCase{"cancelled", Rect(0, 0, 20, 20), false, Tool::crop, Rect(5, 5, 50, 50), Tool::select, 0}),
    [](const testing::TestParamInfo<CropCase> &info) { return std::string(info.param.name); });

TEST(ReviewLoading, LoadingEndsTheCropToolWithoutApplying)
{
    ReviewFixture f;
    const QUuid a = f.file();
    const QUuid b = f.file();
    ReviewController &c = *f.controller;
    c.load(a);
    c.setToolValue(Tool::crop);
    c.setCropDraft(Rect(0, 0, 50, 50));
    // The id belongs to no mark; the load of b must clear it all the same.
    c.setSelectedMarkID(QUuid::createUuid());
    c.load(b);
    EXPECT_EQ(c.tool(), Tool::arrow);
    EXPECT_EQ(c.selectedMarkID(), std::nullopt);
    // Loading the first capture again shows that its unfinished draft was dropped and not stored
    // as a crop.
    c.load(a);
    EXPECT_EQ(c.annotations().crop, std::nullopt);
}

TEST(ReviewLoading, TheHideMarksImageIsMadeOncePerRender)
{
    ReviewFixture f;
    const Mark blur = Mark::make(QUuid::createUuid(), Mark::Kind::Hide{Rect(20, 20, 80, 40), HideStyle::blur},
                                 MarkColor::red, MarkWeight::large);
    const Mark frame = rectMark(Rect(120, 20, 40, 40));
    // A picture with detail under the blur, so that the blur shows.
    const QUuid id = f.file({200, 100}, 1, Annotations::make({blur, frame}), false, Qt::black);
    ReviewController &c = *f.controller;
    c.load(id);
    // Blurring an evenly black image would change nothing, so every fourth column is made white.
    // The copy keeps these writes out of the controller's own image.
    QImage striped = c.original().copy();
    for (int x = 0; x < striped.width(); x += 4)
        for (int y = 0; y < striped.height(); ++y)
            striped.setPixel(x, y, qRgb(255, 255, 255));
    c.setOriginal(striped);
    c.render();

    const QImage hidden = c.hiddenBaseImage();
    // The expected image holds the blur alone, since the frame is not a hide mark and must not
    // show up in it.
    const QImage expected = *AnnotationRenderer::render(striped, Annotations::make({blur}), {}, {}, 1);
    EXPECT_TRUE(testsupport::samePixels(hidden, expected));
    EXPECT_FALSE(testsupport::samePixels(hidden, c.base()));
    // A second read gives the same cache key, so the image is kept and not made again.
    EXPECT_EQ(c.hiddenBaseImage().cacheKey(), hidden.cacheKey());
    c.render();
    // render() drops the kept image. hiddenBase() reads it as it stands, while hiddenBaseImage()
    // makes it on demand, so the bare value has to be checked first.
    EXPECT_TRUE(c.hiddenBase().isNull());
    EXPECT_NE(c.hiddenBaseImage().cacheKey(), hidden.cacheKey());

    const QUuid plain = f.file({200, 100}, 1, Annotations::make({frame}));
    c.load(plain);
    // With no hide mark there is nothing to draw over the base, so the base itself is returned.
    EXPECT_EQ(c.hiddenBaseImage().cacheKey(), c.base().cacheKey());
}

namespace {

// What the base is built from in one row: the marks stored, whether a picture
// file lies beside the capture, and whether the base can be the original itself.
struct BaseCase
{
    const char *name;
    // Called from the test body, so the marks and their ids are made when the row runs and not
    // when the parameters are set up.
    std::function<QList<Mark>()> marks;
    bool sharesOriginal;
};

Mark pictureAt(Rect rect)
{
    return Mark::make(QUuid::createUuid(), Mark::Kind::Image{rect, QStringLiteral("layer-1.png"), false},
                      MarkColor::ink, MarkWeight::medium);
}

class ReviewBase : public testing::TestWithParam<BaseCase>
{};

} // namespace

// The base is the composed canvas without marks, as the picker and the hide
// marks read it: a capture whose canvas is its own pixels shares the original
// instead of a copy, and any other is composed as before.
TEST_P(ReviewBase, HoldsTheComposedCanvasAndSharesAnOriginalWithNothingComposedOnIt)
{
    const BaseCase &row = GetParam();
    ReviewFixture f;
    const QUuid id = f.file({200, 100}, 1, Annotations::make(row.marks()));
    // The picture file is written for every row, so the rows without a picture mark show that a
    // file lying in the folder does not by itself stop the sharing.
    QImage blue(40, 40, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(f.captureFolder(id) + QStringLiteral("/layer-1.png")));
    ReviewController &c = *f.controller;
    c.load(id);
    // Detail everywhere, so that a shifted or blurred copy shows.
    QImage striped = c.original().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < striped.height(); ++y)
        for (int x = 0; x < striped.width(); x += 3)
            striped.setPixel(x, y, qRgb(x % 256, (y * 7) % 256, 40));
    // `striped` must stay unchanged from here on: a later setPixel would detach it and give it a
    // new cache key, and the rows that share the original would fail below.
    c.setOriginal(striped);
    c.render();

    const auto expected = AnnotationRenderer::canvasImage(striped, c.annotations(), c.layerImages());
    ASSERT_TRUE(expected.ok());
    EXPECT_TRUE(testsupport::samePixels(c.base(), *expected));
    EXPECT_EQ(c.base().cacheKey() == striped.cacheKey(), row.sharesOriginal);

    // What the picker and the hide marks read is what they read before.
    for (const Point p : {Point{0, 0}, Point{3, 5}, Point{120, 60}, Point{199, 99}})
        EXPECT_EQ(AnnotationRenderer::pixelColor(c.hiddenBaseImage(), p), AnnotationRenderer::pixelColor(*expected, p))
            << p.x << "," << p.y;
    // Taken from the controller and not from row.marks(), because calling that again would make
    // marks with new ids.
    QList<Mark> hides;
    for (const Mark &m : c.annotations().marks)
        if (m.kind.is<Mark::Kind::Hide>())
            hides.append(m);
    if (!hides.isEmpty()) {
        // The hide marks are drawn over the composed canvas and not over the bare original, so
        // they also cover any picture that lies under them.
        const auto hidden = AnnotationRenderer::render(*expected, Annotations::make(hides), {}, {}, 1);
        ASSERT_TRUE(hidden.ok());
        EXPECT_TRUE(testsupport::samePixels(c.hiddenBaseImage(), *hidden));
    }
}

// A frame or a blur leaves the base equal to the original, as neither is drawn into it. A picture
// changes the pixels even when it lies inside the canvas, and at (-30, -20) it also makes the
// canvas larger, so both picture rows need an image of their own.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReviewBase,
    testing::Values(
        BaseCase{"NoMarks", [] { return QList<Mark>{}; }, true},
        BaseCase{"AFrame", [] { return QList<Mark>{rectMark(Rect(10, 10, 50, 50))}; }, true},
        BaseCase{"ABlur",
                 [] {
                     return QList<Mark>{Mark::make(QUuid::createUuid(),
                                                   Mark::Kind::Hide{Rect(20, 20, 80, 40), HideStyle::blur},
                                                   MarkColor::red, MarkWeight::large)};
                 },
                 true},
        BaseCase{"APictureInside", [] { return QList<Mark>{pictureAt(Rect(150, 50, 40, 40))}; }, false},
        BaseCase{"APictureGrowingTheCanvas", [] { return QList<Mark>{pictureAt(Rect(-30, -20, 40, 40))}; },
                 false}),
    [](const testing::TestParamInfo<BaseCase> &info) { return std::string(info.param.name); });
