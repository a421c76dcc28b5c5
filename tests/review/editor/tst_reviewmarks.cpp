/*
 * Checks how marks are added, copied and changed through the controller, and what is stored with
 * them. Added pictures become layer files in the capture's folder, and their marks refer to them
 * by file name. Marks drawn beyond the canvas get a reach that makes it grow, and redactions get
 * the text lines found in the base image. The tests read the results from the annotations, the
 * undo history, the rendered image and the files on disk.
 */
#include "review/reviewfixture.h"

#include "export/markbounds.h"
#include "export/textlinefinder.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

using Tool = ReviewController::Tool;
using testsupport::ReviewFixture;
using testsupport::rectMark;

// An inch is 0.0254 metres, so 144 dpi becomes 144 / 0.0254, rounded to 5669 dots per metre.
QByteArray png(QSize size, QColor fill, double dpi = 0)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    const int dpm = dpi > 0 ? int(std::lround(dpi / 0.0254)) : 0;
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG"); // without a pHYs chunk when dpi is 0
    return bytes;
}

// Green, so that the picture stands out from a white canvas once it is drawn.
QByteArray encoded(QSize size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Lists what is on disk, including files that no mark refers to any longer.
QStringList layerFiles(const ReviewFixture &f, const QUuid &id)
{
    return QDir(f.captureFolder(id)).entryList({QStringLiteral("layer-*")}, QDir::Files, QDir::Name);
}

} // namespace

TEST(ReviewMarks, DuplicatingMovesTheCopySixteenPointsAndSelectsIt)
{
    ReviewFixture f;
    const Mark frame = rectMark(Rect(10, 10, 40, 30));
    const QUuid id = f.file({400, 300}, 2, Annotations::make({frame}));
    ReviewController &c = *f.controller;
    c.load(id);
    c.setSelectedMarkID(frame.id);
    // Any tool but select would do here; it makes the switch to select visible after the copy.
    c.setToolValue(Tool::rect);

    // Sixteen points are 32 pixels at scale 2, so 10 becomes 42 and the size stays the same.
    c.duplicateSelectedMark();
    ASSERT_EQ(c.annotations().marks.size(), 2);
    const Mark copy = c.annotations().marks[1];
    EXPECT_NE(copy.id, frame.id);
    EXPECT_EQ(copy.rect(), Rect(42, 42, 40, 30));
    EXPECT_EQ(c.selectedMarkID(), copy.id);
    EXPECT_EQ(c.tool(), Tool::select);
    // The first copy is now the selected mark, so the second one starts from it: 42 + 32 = 74.
    c.duplicateSelectedMark();
    EXPECT_EQ(c.annotations().marks[2].rect(), Rect(74, 74, 40, 30));
    EXPECT_EQ(c.history().undo.size(), 2);

    // With nothing selected there is only a beep, and no empty undo entry is left behind.
    c.setSelectedMarkID(std::nullopt);
    c.duplicateSelectedMark();
    EXPECT_EQ(f.platform.virtualWorkspace().beepCount(), 1);
    EXPECT_EQ(c.history().undo.size(), 2);
}

TEST(ReviewMarks, MatchStoresNoBackground)
{
    ReviewFixture f;
    const QUuid id = f.file({400, 300}, 1, Annotations::make({rectMark(Rect(1, 1, 5, 5))}));
    ReviewController &c = *f.controller;
    c.load(id);
    c.setCanvasBackground(CanvasBackground::black);
    EXPECT_EQ(c.annotations().canvasBackground, CanvasBackground::black);
    // Match is kept as the absence of a value, so choosing it clears the earlier black instead of
    // storing a third state.
    c.setCanvasBackground(CanvasBackground::match);
    EXPECT_EQ(c.annotations().canvasBackground, std::nullopt);
    f.settle();
    ASSERT_TRUE(f.stored(id));
    EXPECT_EQ(f.stored(id)->canvasBackground, std::nullopt);
}

TEST(ReviewMarks, PicturesOfOneDropCascadeAndUndoTogether)
{
    ReviewFixture f;
    const QUuid id = f.file({1000, 800}, 2);
    ReviewController &c = *f.controller;
    c.load(id);
    // Without a resolution, 100 by 80 pixels count as points and become 200 by 160 at scale 2.
    const QList<QByteArray> bytes{png({100, 80}, Qt::red), png({100, 80}, Qt::green), png({100, 80}, Qt::blue)};
    QList<ReviewController::Picture> pictures;
    for (const QByteArray &b : bytes)
        pictures.append({b, QStringLiteral("png")});
    c.addPictures(pictures, Point{200, 200});

    ASSERT_EQ(c.annotations().marks.size(), 3);
    // The first picture is centred on the drop point: 200 - 100 = 100 and 200 - 80 = 120. Each
    // further one moves 48 pixels right and down, so that none fully covers another.
    const QList<Rect> expected{Rect(100, 120, 200, 160), Rect(148, 168, 200, 160), Rect(196, 216, 200, 160)};
    for (int i = 0; i < 3; ++i) {
        const auto *image = c.annotations().marks[i].kind.get<Mark::Kind::Image>();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->rect, expected[i]);
        EXPECT_FALSE(image->behind);
        EXPECT_TRUE(image->asset.startsWith(QStringLiteral("layer-")));
        EXPECT_TRUE(image->asset.endsWith(QStringLiteral(".png")));
        EXPECT_EQ(storefixtures::readFile(f.captureFolder(id) + u'/' + image->asset), bytes[i]);
        EXPECT_TRUE(c.layerImages().contains(image->asset));
    }
    // The last picture added is the one left selected.
    EXPECT_EQ(c.selectedMarkID(), c.annotations().marks[2].id);
    EXPECT_EQ(c.history().undo.size(), 1);
    c.undo();
    EXPECT_TRUE(c.annotations().marks.isEmpty());
    EXPECT_EQ(layerFiles(f, id).size(), 3) << "the files stay for redo";
}

// One picture dropped on one capture. Its pixel size, its resolution and the capture's scale
// decide the size of the mark.
struct PictureSizeCase
{
    const char *name;
    QSize picture;
    double dpi;
    QSize capture;
    double scale;
    QSize expected;
    // True in the row whose picture is larger than the capture; placed in front, it would cover
    // it.
    bool behind;
};

class ReviewPictureSize : public testing::TestWithParam<PictureSizeCase>
{
};

TEST_P(ReviewPictureSize, FollowsItsResolutionAndTheCaptureScale)
{
    const PictureSizeCase p = GetParam();
    ReviewFixture f;
    const QUuid id = f.file(p.capture, p.scale);
    f.controller->load(id);
    f.controller->addPictures({{png(p.picture, Qt::red, p.dpi), QStringLiteral("png")}}, Point{100, 100});
    ASSERT_EQ(f.controller->annotations().marks.size(), 1);
    const auto *image = f.controller->annotations().marks[0].kind.get<Mark::Kind::Image>();
    // The int conversion drops a small fraction that can remain because PNG keeps whole dots per
    // metre: 5669 reads back as about 143.99 dpi.
    EXPECT_EQ(QSize(int(image->rect.width()), int(image->rect.height())), p.expected);
    EXPECT_EQ(image->behind, p.behind);
}

// 400 pixels at 144 dpi are 200 points, which is 400 pixels at scale 2 and 200 at scale 1. At 72
// dpi a pixel is a point, so the third picture keeps its size.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ReviewPictureSize,
    testing::Values(PictureSizeCase{"hiDpiOnScaleTwo", {400, 300}, 144, {1000, 800}, 2, {400, 300}, false},
                    PictureSizeCase{"hiDpiOnScaleOne", {400, 300}, 144, {1000, 800}, 1, {200, 150}, false},
                    PictureSizeCase{"largerThanTheCapture", {2000, 1000}, 72, {1000, 800}, 1, {2000, 1000}, true}),
    [](const testing::TestParamInfo<PictureSizeCase> &info) { return std::string(info.param.name); });

TEST(ReviewMarks, AFailedLayerWriteSaysSoAndTheOthersAreAdded)
{
    ReviewFixture f;
    const QUuid id = f.file({1000, 800}, 1);
    ReviewController &c = *f.controller;
    c.load(id);
    int writes = 0;
    // The path is tested first, so only layer files are counted and saving anything else still
    // works. Of the three layers just the second fails.
    f.files->failWrites([&writes](const QString &path) {
        return path.contains(QStringLiteral("/layer-")) && ++writes == 2;
    });
    c.addPictures({{png({10, 10}, Qt::red), "png"}, {png({10, 10}, Qt::green), "png"}, {png({10, 10}, Qt::blue), "png"}},
                  Point{100, 100});
    EXPECT_EQ(c.annotations().marks.size(), 2);
    // The two pictures that were written still form a single undo entry.
    EXPECT_EQ(c.history().undo.size(), 1);
    ASSERT_TRUE(c.feedback());
    EXPECT_TRUE(c.feedback()->text.startsWith(QStringLiteral("Could not add the picture: ")));
    EXPECT_TRUE(c.feedback()->text.contains(QStringLiteral("No space left on device")));
    // The message goes away by itself within three seconds.
    f.advance(3s);
    EXPECT_FALSE(c.feedback());
}

// An extension as given with the picture, and the ending the layer file must have.
struct ExtensionCase
{
    const char *name;
    QString given;
    const char *suffix;
};

class ReviewLayerExtension : public testing::TestWithParam<ExtensionCase>
{
};

TEST_P(ReviewLayerExtension, IsKeptOnlyWhenPlain)
{
    ReviewFixture f;
    const QUuid id = f.file({1000, 800}, 1);
    f.controller->load(id);
    // The bytes are JPEG in every row, so an ending of .png can only come from the given
    // extension, and .jpeg only from the format of the data.
    const QByteArray jpeg = encoded({40, 30}, "JPEG");
    f.controller->addPictures({{jpeg, GetParam().given}}, Point{100, 100});
    const QStringList files = layerFiles(f, id);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith(QLatin1String(GetParam().suffix))) << files[0].toStdString();
    EXPECT_EQ(storefixtures::readFile(f.captureFolder(id) + u'/' + files[0]), jpeg);
    // (100, 100) is the drop point, which the 40 by 30 picture is centred on.
    EXPECT_NE(QColor(f.controller->rendered().pixel(100, 100)), QColor(Qt::white)) << "the picture draws";
}

// A plain extension is kept even when it does not match the data. One with a slash would point
// into another folder, and 300 letters are more than common file systems allow in a name, so these
// fall back to the real format, as do the empty one and the dots.
INSTANTIATE_TEST_SUITE_P(
    Extensions, ReviewLayerExtension,
    testing::Values(ExtensionCase{"misnamedButPlain", QStringLiteral("png"), ".png"},
                    ExtensionCase{"slash", QStringLiteral("p/ng"), ".jpeg"},
                    ExtensionCase{"tooLong", QString(300, u'a'), ".jpeg"},
                    ExtensionCase{"empty", QString(), ".jpeg"},
                    ExtensionCase{"dots", QStringLiteral(".."), ".jpeg"}),
    [](const testing::TestParamInfo<ExtensionCase> &info) { return std::string(info.param.name); });

TEST(ReviewMarks, BytesThatAreNoPictureAddNothing)
{
    ReviewFixture f;
    const QUuid id = f.file();
    f.controller->load(id);
    // Bytes that cannot be decoded are dropped before a file is written, and unlike a failed write
    // this shows no message.
    f.controller->addPictures({{QByteArray("not a picture"), QStringLiteral("png")}}, Point{10, 10});
    EXPECT_TRUE(f.controller->annotations().marks.isEmpty());
    EXPECT_FALSE(f.controller->feedback());
    EXPECT_TRUE(layerFiles(f, id).isEmpty());
    EXPECT_TRUE(f.controller->history().undo.isEmpty());
}

TEST(ReviewMarks, ReachFollowsTheFrameOutsideTheCanvas)
{
    ReviewFixture f;
    const QUuid id = f.file({200, 100}, 1);
    ReviewController &c = *f.controller;
    c.load(id);
    const Mark inside = rectMark(Rect(10, 10, 50, 50));
    c.addMark(inside);
    // Drawn wholly inside the canvas, the mark needs no reach.
    EXPECT_EQ(c.annotations().marks[0].reach, std::nullopt);

    Mark right = inside;
    // The right edge is at 151 + 50 = 201, one pixel past the canvas width of 200.
    right.kind = Mark::Kind::Rect{Rect(151, 10, 50, 50)};
    c.updateMark(right);
    // The reach is made from the drawn bounds, which include the stroke, and is rounded to whole
    // pixels.
    const Rect expected = AnnotationRenderer::markBounds(right, 1, 1).integral();
    EXPECT_EQ(c.annotations().marks[0].reach, expected);
    EXPECT_GT(c.rendered().width(), 200);
    // Growing to the right leaves the original at the top left, so no origin is stored.
    EXPECT_EQ(c.annotations().originalOrigin, std::nullopt);

    // A mark inside that reach needs none of its own.
    const Mark within = rectMark(Rect(expected.maxX() - 4, 20, 2, 2));
    c.addMark(within);
    EXPECT_EQ(c.annotations().marks[1].reach, std::nullopt);

    Mark left = inside;
    // Now the mark passes the left edge by 20. The canvas has to grow on that side, which moves
    // the original away from x = 0, and its new place is stored as the origin.
    left.kind = Mark::Kind::Rect{Rect(-20, 10, 50, 50)};
    c.updateMark(left);
    ASSERT_TRUE(c.annotations().originalOrigin);
    const double dx = c.annotations().originalOrigin->x;
    // More than 20, since the stroke reaches further out than the rect.
    EXPECT_GT(dx, 20);
    // The other mark is shifted by the same distance, so it stays over the same part of the
    // picture.
    EXPECT_EQ(c.annotations().marks[1].rect()->origin.x, expected.maxX() - 4 + dx) << "every mark moves";
}

TEST(ReviewMarks, AStepBadgesFrameIsTheDrawnBadge)
{
    ReviewFixture f;
    const QUuid id = f.file({200, 100}, 1);
    f.controller->load(id);
    // Centred one pixel from the right edge, so about half the badge is drawn outside and the mark
    // needs a reach.
    const Mark step = testsupport::stepMark({199, 50});
    const Rect frame = f.controller->markFrame(step);
    EXPECT_GT(frame.width(), 10);
    EXPECT_EQ(frame, AnnotationRenderer::markBounds(step, 1, 1));
    f.controller->addMark(step);
    EXPECT_TRUE(f.controller->annotations().marks[0].reach);
}

namespace {

// Three lines of Inter text on white, black ink.
QImage textImage()
{
    QImage image(600, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font(QStringLiteral("Inter"));
    // A size in pixels keeps the text the same whatever the screen's resolution.
    font.setPixelSize(20);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(20, 40, QStringLiteral("The quick brown fox"));
    p.drawText(20, 90, QStringLiteral("jumps over the lazy"));
    p.drawText(20, 140, QStringLiteral("dog and runs away"));
    return image;
}

Mark hideMark(HideStyle style, Rect r)
{
    return Mark::make(QUuid::createUuid(), Mark::Kind::Hide{r, style}, MarkColor::ink, MarkWeight::large);
}

} // namespace

TEST(ReviewMarks, RedactionsFindTheTextUnderThem)
{
    ReviewFixture f;
    const QUuid id = f.file({600, 200}, 1);
    ReviewController &c = *f.controller;
    c.load(id);
    c.setOriginal(textImage());
    // The search reads the base image, which render() rebuilds from the new original. Without this
    // call it would look at the blank capture.
    c.render();

    // Covers y from 10 to 160 and so all three baselines, at 40, 90 and 140.
    const Rect region(10, 10, 400, 150);
    const Mark lines = c.findTextLines(hideMark(HideStyle::lineRedact, region));
    ASSERT_TRUE(lines.lines);
    EXPECT_EQ(lines.lines->size(), 3);
    // Ends at y = 50, so only the first line is inside, and its four words are found one by one.
    const Mark words = c.findTextLines(hideMark(HideStyle::wordRedact, Rect(10, 10, 400, 40)));
    ASSERT_TRUE(words.lines);
    EXPECT_EQ(words.lines->size(), 4);
    Mark turned = hideMark(HideStyle::lineRedact, region);
    turned.rotation = 0.3;
    const Mark rotated = c.findTextLines(turned);
    ASSERT_TRUE(rotated.lines);
    // Rotation plays no part in the search: the turned mark gets the lines of its unrotated rect.
    EXPECT_EQ(*rotated.lines, TextLineFinder::lines(c.base(), region));

    Mark blurred = lines;
    // This mark still carries the lines found above; a style that does not work on text must drop
    // them.
    blurred.kind = Mark::Kind::Hide{region, HideStyle::blur};
    EXPECT_EQ(c.findTextLines(blurred).lines, std::nullopt);
    // Starts at x = 450, to the right of the text. Finding nothing gives no value, not an empty
    // list.
    EXPECT_EQ(c.findTextLines(hideMark(HideStyle::lineRedact, Rect(450, 10, 100, 150))).lines, std::nullopt);

    // Switching the style of a stored mark finds the lines anew.
    c.addMark(hideMark(HideStyle::lineRedact, region));
    c.setSelectedMarkID(c.annotations().marks[0].id);
    // Goes through the selected mark, so a mark must be selected first; a blur keeps no lines.
    c.setHideStyle(HideStyle::blur);
    EXPECT_EQ(c.annotations().marks[0].lines, std::nullopt);
}
