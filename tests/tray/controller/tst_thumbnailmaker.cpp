// Making a thumbnail from real image files.
#include "export/imageencoder.h"
#include "support/tempdir.h"
#include "tray/controller/thumbnailmaker.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace {

Mark rectMark(const Rect &r)
{
    return Mark::make(QUuid::createUuid(), Mark::Kind::Rect{r}, MarkColor::red, MarkWeight::medium);
}

QImage white(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

bool writePng(const QString &path, const QImage &image)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(*ImageEncoder::encode(image, ImageFormat::png, 1, 0.9)) > 0;
}

// A JPEG of `image` whose EXIF orientation tag says `orientation`: Qt
// writes no EXIF, so the tag's segment (APP1, little-endian TIFF with one
// entry) goes in right after the start-of-image marker.
bool writeJpegWithOrientation(const QString &path, const QImage &image, quint16 orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "jpeg").write(image))
        return false;
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("II\x2a\x00\x08\x00\x00\x00", 8); // TIFF header, first IFD at 8
    exif += QByteArray("\x01\x00", 2); // one entry
    exif += QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00", 8); // 0x0112 orientation, SHORT, 1
    exif += char(orientation & 0xff);
    exif += char(orientation >> 8);
    exif += QByteArray("\x00\x00", 2);
    exif += QByteArray("\x00\x00\x00\x00", 4); // no next IFD
    const int length = int(exif.size()) + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += exif;
    jpeg.insert(2, segment);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(jpeg) == jpeg.size();
}

struct SizeCase
{
    const char *name;
    enum class File { png, jpegTurned, missing } file;
    QSize stored;
    bool annotated;
    std::optional<QSize> expected; // none: no thumbnail
    int maxSide = kThumbnailMaxSide; // the size a view draws it at
};

class ThumbnailSize : public testing::TestWithParam<SizeCase>
{};

TEST_P(ThumbnailSize, IsTheSizeAskedAtMost528PixelsOnItsLongerSideWithOnePixelPerPoint)
{
    const SizeCase &c = GetParam();
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("original.png"));
    switch (c.file) {
    case SizeCase::File::png:
        ASSERT_TRUE(writePng(path, white(c.stored.width(), c.stored.height())));
        break;
    case SizeCase::File::jpegTurned:
        ASSERT_TRUE(writeJpegWithOrientation(path, white(c.stored.width(), c.stored.height()), 6));
        break;
    case SizeCase::File::missing:
        break;
    }
    std::optional<Annotations> annotations;
    if (c.annotated)
        annotations = Annotations::make({rectMark(Rect(10, 10, 50, 40))});

    const std::optional<QImage> thumb = makeThumbnail(path, annotations, {}, 1, {}, c.maxSide);
    if (!c.expected) {
        EXPECT_FALSE(thumb);
        return;
    }
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), *c.expected);
    EXPECT_EQ(thumb->devicePixelRatio(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    All, ThumbnailSize,
    testing::Values(
        SizeCase{"AnnotatedLarge", SizeCase::File::png, {3024, 1964}, true, QSize(528, 343)},
        SizeCase{"AnnotatedSmallKeepsItsSize", SizeCase::File::png, {400, 300}, true, QSize(400, 300)},
        SizeCase{"PlainLarge", SizeCase::File::png, {3024, 1964}, false, QSize(528, 343)},
        SizeCase{"JpegTurnedByItsOrientation", SizeCase::File::jpegTurned, {600, 400}, false, QSize(352, 528)},
        SizeCase{"MissingPlain", SizeCase::File::missing, {}, false, std::nullopt},
        SizeCase{"MissingAnnotated", SizeCase::File::missing, {}, true, std::nullopt},
        // At the size a view draws it at.
        SizeCase{"AnnotatedAsDrawn", SizeCase::File::png, {3024, 1964}, true, QSize(276, 179), 276},
        SizeCase{"PlainAsDrawn", SizeCase::File::png, {3024, 1964}, false, QSize(134, 87), 134},
        SizeCase{"JpegTurnedAsDrawn", SizeCase::File::jpegTurned, {600, 400}, false, QSize(176, 264), 264},
        SizeCase{"AskedLargerThanThePicture", SizeCase::File::png, {400, 300}, false, QSize(400, 300), 500},
        SizeCase{"AskedLargerThanTheLimit", SizeCase::File::png, {3024, 1964}, false, QSize(528, 343), 1056}),
    [](const testing::TestParamInfo<SizeCase> &info) { return std::string(info.param.name); });

TEST(Thumbnail, DrawsTheMarks)
{
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("original.png"));
    ASSERT_TRUE(writePng(path, white(1000, 500)));
    const Mark redact = Mark::make(QUuid::createUuid(), Mark::Kind::Hide{Rect(100, 100, 400, 200), HideStyle::redact},
                                   MarkColor::ink, MarkWeight::medium);

    const std::optional<QImage> thumb = makeThumbnail(path, Annotations::make({redact}), {}, 1);
    ASSERT_TRUE(thumb);
    ASSERT_EQ(thumb->size(), QSize(528, 264));
    const QColor c = thumb->pixelColor(158, 106);
    EXPECT_NEAR(c.red(), 30, 3);
    EXPECT_NEAR(c.green(), 31, 3);
    EXPECT_NEAR(c.blue(), 36, 3);
    // Outside the mark the capture stays white.
    EXPECT_EQ(thumb->pixelColor(20, 20), QColor(Qt::white));
}

TEST(Thumbnail, MarksThatCannotBeDrawnGiveNoneRatherThanThePlainPicture)
{
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("original.png"));
    ASSERT_TRUE(writePng(path, white(200, 100)));
    // A mark reaching far away grows the canvas past what the renderer allows.
    Mark far = rectMark(Rect(0, 0, 10, 10));
    far.reach = Rect(0, 0, 100000, 10);

    EXPECT_FALSE(makeThumbnail(path, Annotations::make({far}), {}, 1));
}

} // namespace

namespace {

class ThumbnailAverages : public testing::TestWithParam<bool>
{};

// A one-pixel checkerboard comes out an even grey only when every source
// pixel counts; a scaling that picks pixels gives black or white.
TEST_P(ThumbnailAverages, EverySourcePixel)
{
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("original.png"));
    QImage board(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < board.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(board.scanLine(y));
        for (int x = 0; x < board.width(); ++x)
            line[x] = (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    ASSERT_TRUE(writePng(path, board));
    std::optional<Annotations> annotations;
    if (GetParam())
        annotations = Annotations::make({rectMark(Rect(10, 10, 50, 40))});

    const std::optional<QImage> thumb = makeThumbnail(path, annotations, {}, 1);
    ASSERT_TRUE(thumb);
    ASSERT_EQ(thumb->size(), QSize(528, 352));
    for (const QPoint p : {QPoint(200, 200), QPoint(527, 351), QPoint(300, 100)}) {
        const QColor c = thumb->pixelColor(p);
        EXPECT_NEAR(c.red(), 128, 3) << p.x() << "," << p.y();
        EXPECT_NEAR(c.blue(), 128, 3) << p.x() << "," << p.y();
    }
}

INSTANTIATE_TEST_SUITE_P(All, ThumbnailAverages, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Marked" : "Plain");
                         });

} // namespace

namespace {

struct BlockCase
{
    const char *name;
    QSize picture; // 4k × 528 wide: averaged in k × k blocks, then one last 2× step
    QSize thumbnail;
};

class ThumbnailBlocks : public testing::TestWithParam<BlockCase>
{};

// A picture handed over already decoded (the review's) goes the marked
// path without a file; wide enough, it is averaged in larger blocks in one
// pass. A block that starts or ends at the wrong pixel shows as a pixel
// away from grey, and one left unwritten as black.
TEST_P(ThumbnailBlocks, AHandedOverCheckerboardAveragesToGrey)
{
    QImage board(GetParam().picture, QImage::Format_RGB32);
    for (int y = 0; y < board.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(board.scanLine(y));
        for (int x = 0; x < board.width(); ++x)
            line[x] = (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    const QString missing = QStringLiteral("/nonexistent/original.png");
    const std::optional<QImage> thumb =
        makeThumbnail(missing, Annotations::make({rectMark(Rect(10, 10, 50, 40))}), {}, 1, board);
    ASSERT_TRUE(thumb);
    ASSERT_EQ(thumb->size(), GetParam().thumbnail);
    for (int y = 0; y < thumb->height(); y += 3) {
        for (int x = 0; x < thumb->width(); x += 7) {
            if (QRect(0, 0, 8, 8).contains(x, y))
                continue; // the mark's corner
            const QColor c = thumb->pixelColor(x, y);
            ASSERT_NEAR(c.red(), 128, 3) << x << "," << y;
            ASSERT_NEAR(c.green(), 128, 3) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, ThumbnailBlocks,
                         testing::Values(BlockCase{"FourByFour", QSize(8448, 256), QSize(528, 16)},
                                         BlockCase{"EightByEight", QSize(16896, 256), QSize(528, 8)},
                                         BlockCase{"TallFourByFour", QSize(256, 8448), QSize(16, 528)}),
                         [](const testing::TestParamInfo<BlockCase> &info) { return std::string(info.param.name); });

} // namespace

TEST(Thumbnail, AskedSmallerFromALargerOneScalesThatOneWithoutReadingTheFile)
{
    QImage larger(528, 352, QImage::Format_RGB32);
    larger.fill(Qt::darkCyan);
    ThumbnailInputs in;
    in.imagePath = QStringLiteral("/nonexistent/original.png");
    in.larger = larger;
    in.maxSide = 36;

    const std::optional<QImage> thumb = makeThumbnail(in);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSize(36, 24));
    EXPECT_EQ(thumb->pixelColor(18, 12), QColor(Qt::darkCyan));
    EXPECT_EQ(thumb->devicePixelRatio(), 1);
}
