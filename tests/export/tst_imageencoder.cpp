/*
 * Round-trips small in-memory images through ImageEncoder::encode and ImageReading::decode, and
 * checks alpha, colour, density, downscaling and flattening on the way. The reading tests then
 * feed in bytes that are good, of another format or damaged, and expect a size or a refusal. Each
 * byte array in that table goes both straight to decode and through a temporary file to read, so
 * the two entry points must agree. Stored samples come from tests/data, and the rest are built by
 * the helpers here.
 */
#include "export/imageencoder.h"
#include "support/testpaths.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <zlib.h>

namespace {

// A failed decode becomes a null image, so callers that skip the ok() check fail on the values
// they compare instead of reading a missing result.
QImage decoded(const QByteArray &bytes)
{
    auto r = ImageReading::decode(bytes);
    return r.ok() ? r.value() : QImage();
}

} // namespace

TEST(ImageEncoder, PngKeepsAlphaAndRecordsResolutionPerScale)
{
    QImage img(200, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    const auto two = ImageEncoder::encode(img, ImageFormat::png, 2, 0.9);
    ASSERT_TRUE(two.ok());
    const QImage back = decoded(*two);
    EXPECT_TRUE(back.hasAlphaChannel());
    EXPECT_EQ(qAlpha(back.pixel(3, 3)), 0);
    // PNG stores whole dots per metre: 144 dpi is 5669.3, kept as 5669, which reads back as
    // 143.99. The tolerance covers that rounding.
    EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, 144, 0.05);
    const QImage one = decoded(*ImageEncoder::encode(img, ImageFormat::png, 1, 0.9));
    EXPECT_NEAR(one.dotsPerMeterY() * 0.0254, 72, 0.05);
}

TEST(ImageEncoder, JpegIsFlattenedOnWhiteWithTheScalesDensity)
{
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x)
            img.setPixel(x, y, qRgb(0, 0, 200));
    const auto bytes = ImageEncoder::encode(img, ImageFormat::jpeg, 2, 0.9);
    ASSERT_TRUE(bytes.ok());
    const QImage back = decoded(*bytes);
    ASSERT_FALSE(back.isNull());
    // Both sample points, x = 56 and x = 8, lie well away from the colour edge at x = 32, where
    // JPEG compression smears. The limits of 245 and 20 allow for its loss elsewhere.
    const QColor transparentPart = back.pixelColor(56, 32);
    EXPECT_GT(transparentPart.red(), 245);
    EXPECT_GT(transparentPart.green(), 245);
    EXPECT_GT(transparentPart.blue(), 245);
    EXPECT_LT(back.pixelColor(8, 32).red(), 20);
    // JFIF keeps the density in whole numbers, so this tolerance is wider than the PNG one.
    EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, 144, 0.6);
}

struct DownscaleCase
{
    int width, height;
    // The size is multiplied by to / from when that makes the image smaller.
    double from, to;
    int expectedWidth, expectedHeight;
};

void PrintTo(const DownscaleCase &c, std::ostream *os)
{
    *os << c.width << "x" << c.height << " from " << c.from << " to " << c.to;
}

class Downscale : public testing::TestWithParam<DownscaleCase>
{};

TEST_P(Downscale, RoundsHalvesAwayAndKeepsAtLeastOnePixel)
{
    const auto c = GetParam();
    QImage img(c.width, c.height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    const QImage out = ImageEncoder::downscale(img, c.from, c.to);
    EXPECT_EQ(out.size(), QSize(c.expectedWidth, c.expectedHeight));
}

// Halving 301 x 3 gives 150.5 and 1.5, rounded to 151 and 2. A target scale that is larger, equal
// or zero leaves the size alone. A quarter of 1 x 1 would round to 0 but stays one pixel.
INSTANTIATE_TEST_SUITE_P(All, Downscale,
                         testing::Values(DownscaleCase{301, 3, 2, 1, 151, 2},
                                         DownscaleCase{301, 3, 1, 2, 301, 3},
                                         DownscaleCase{301, 3, 2, 2, 301, 3},
                                         DownscaleCase{301, 3, 2, 0, 301, 3},
                                         DownscaleCase{1, 1, 4, 1, 1, 1}),
                         [](const testing::TestParamInfo<DownscaleCase> &info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(ImageEncoder, FlattenLeavesOpaqueImagesAlone)
{
    QImage opaque(4, 4, QImage::Format_RGB32);
    opaque.fill(Qt::blue);
    // Equal cache keys mean the returned image still shares the same pixel data, so nothing was
    // copied or repainted.
    EXPECT_EQ(ImageEncoder::flattenOnWhite(opaque).cacheKey(), opaque.cacheKey());
    QImage clear(4, 4, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    EXPECT_EQ(ImageEncoder::flattenOnWhite(clear).pixel(1, 1), qRgb(255, 255, 255));
}

TEST(ImageReading, RefusesImagesOverTheCapWithAClearReason)
{
    // A valid PNG header claiming 40000 x 10 pixels: refused before decoding.
    QImage small(2, 2, QImage::Format_RGB32);
    small.fill(Qt::white);
    QByteArray bytes = *ImageEncoder::encode(small, ImageFormat::png, 1, 0.9);
    // The width is a big-endian number at byte 16, after the 8-byte signature and the header
    // chunk's 4-byte length and 4-byte type. 0x9c40 is 40000.
    bytes[16] = 0;
    bytes[17] = 0;
    bytes[18] = char(0x9c);
    bytes[19] = 0x40; // width 40000
    // A chunk's CRC covers its type and data, here 4 + 13 bytes from offset 12. It is recomputed
    // so that a checksum mismatch can't be the reason for the refusal.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(bytes.constData() + 12), 17);
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    const auto r = ImageReading::decode(bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QStringLiteral("too large"))) << r.error().toStdString();
}

namespace {

QByteArray dataFile(const char *name)
{
    // An unreadable file gives an empty array, which the format test rejects before decoding.
    // Otherwise a missing sample would pass as a refused one.
    QFile f(testsupport::sourcePath(QStringLiteral("tests/data/")) + QString::fromUtf8(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Signed
{
    const char *name;
    QByteArray bytes;
    QSize size; // invalid: refused
};

void PrintTo(const Signed &c, std::ostream *os) { *os << c.name; }

class ImageReadingFormats : public testing::TestWithParam<Signed>
{};

QByteArray jpeg()
{
    QImage img(6, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    return *ImageEncoder::encode(img, ImageFormat::jpeg, 1, 0.9);
}

QByteArray bmp()
{
    QImage img(6, 4, QImage::Format_Indexed8);
    // An indexed image needs a table entry for each pixel value it uses; the fill below uses only
    // 0.
    img.setColorTable({qRgb(0, 0, 0)});
    img.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    writer.write(img);
    return bytes;
}

} // namespace

// Only PNG, JPEG and TIFF are read, each by its own signature and decoder,
// whatever the file is called; the rest of Qt's formats are refused.
TEST_P(ImageReadingFormats, ReadByTheirOwnSignature)
{
    const Signed &c = GetParam();
    ASSERT_FALSE(c.bytes.isEmpty());
    const auto decoded = ImageReading::decode(c.bytes);
    QTemporaryDir dir;
    // Every case is saved under a .png name, so the TIFF and JPEG cases fail if the decoder is
    // picked by extension.
    const QString path = dir.filePath(QStringLiteral("original.png"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes);
    // Closing flushes the bytes to disk before read opens the path again.
    f.close();
    const auto read = ImageReading::read(path);
    if (!c.size.isValid()) {
        EXPECT_FALSE(decoded.ok());
        EXPECT_FALSE(read.ok());
        return;
    }
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(decoded->size(), c.size);
    EXPECT_EQ(read->size(), c.size);
}

INSTANTIATE_TEST_SUITE_P(
    All, ImageReadingFormats,
    testing::Values(Signed{"Png", dataFile("images/small.png"), QSize(6, 4)},
                    Signed{"Tiff", dataFile("images/small.tif"), QSize(6, 4)},
                    Signed{"Jpeg", jpeg(), QSize(6, 4)},
                    Signed{"BmpNamedPng", bmp(), QSize()},
                    Signed{"MngNamedPng", dataFile("malformed/mng-as-png.png"), QSize()},
                    Signed{"PngTextChunkPastTheEnd", dataFile("malformed/png-text-past-end.png"), QSize()},
                    // Cut inside the image data: its chunk runs past the end.
                    Signed{"PngCutShort", dataFile("images/small.png").left(120), QSize()}),
    [](const testing::TestParamInfo<Signed> &info) { return std::string(info.param.name); });

TEST(ImageReading, PngChunksMustEndInsideTheData)
{
    QByteArray png = dataFile("images/small.png");
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(ImageReading::pngChunkProblem(buffer), QString());
    // The check must put the device back at the start, ready for a decoder to read from there.
    EXPECT_EQ(buffer.pos(), 0);
    QByteArray trailing = png + "after IEND";
    QBuffer after(&trailing);
    after.open(QIODevice::ReadOnly);
    EXPECT_EQ(ImageReading::pngChunkProblem(after), QString());
    // An IEND chunk is 12 bytes: length, type and CRC of 4 each, with no data. Without it the
    // remaining chunks are whole but the end is missing.
    QByteArray noEnd = png.left(png.size() - 12);
    QBuffer cut(&noEnd);
    cut.open(QIODevice::ReadOnly);
    EXPECT_FALSE(ImageReading::pngChunkProblem(cut).isEmpty());
}
