/*
 * Checks encoded PNG files by decoding them again and comparing pixels, and by looking at the
 * bytes where pixels can't tell. The round trips go through Qt's reader and through libpng
 * directly, so that two readers have to agree. Comparisons are made in RGBA8888, which holds
 * straight alpha as PNG does; for premultiplied input some tests work out the expected colours
 * pixel by pixel. The rest cover the resolution, the file size, the colour type in the header, and
 * equal files from different pixel formats on one or several threads.
 */
#include "export/pngwriter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <png.h>

namespace {

// A screenshot-like picture: flat panels, some text, and a noisy "photo" part.
QImage screenshotLike(int w, int h, bool alpha)
{
    QImage img(w, h, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    img.fill(QColor(240, 240, 243));
    QPainter p(&img);
    // The + 1 keeps the panel at least one row high for tiny pictures. Other parts may vanish
    // there: at a height of 7 the first text line would start at y = 12, so none is drawn.
    p.fillRect(QRect(0, 0, w, h / 8 + 1), QColor(40, 44, 52));
    p.setPen(Qt::black);
    for (int y = h / 8 + 12; y < h; y += 18)
        p.drawText(8, y, QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789"));
    if (alpha)
        p.fillRect(QRect(w / 2, 0, w / 2 + 1, h / 3 + 1), QColor(255, 0, 0, 90));
    // The painter has to finish before the lines below are written directly.
    p.end();
    // A fixed seed gives the same noise in every call and every run, so a failure can be repeated.
    QRandomGenerator rng(7);
    for (int y = h / 2; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w / 5; ++x) {
            const int v = int(rng.bounded(256));
            // At alpha 255 straight and premultiplied values are the same, so the raw word is
            // right for either format.
            line[x] = qRgba(v, (v * 3) & 255, 255 - v, 255);
        }
    }
    return img;
}

// Reads with libpng's simplified interface and returns a null image when either step fails, which
// the caller tells apart from wrong pixels.
QImage decodeWithLibpng(const QByteArray &bytes)
{
    png_image image{};
    // The version has to be set, and the rest zeroed, before the first call, or libpng refuses the
    // structure.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), size_t(bytes.size())))
        return {};
    // Set between the two calls, this makes libpng convert whatever the file holds to 8-bit RGBA,
    // the byte order of Format_RGBA8888. An RGB file gets alpha 255.
    image.format = PNG_FORMAT_RGBA;
    QImage out(int(image.width), int(image.height), QImage::Format_RGBA8888);
    // The row stride is counted in components, which are single bytes in this format, so
    // bytesPerLine fits as it is.
    if (!png_image_finish_read(&image, nullptr, out.bits(), out.bytesPerLine(), nullptr)) {
        png_image_free(&image);
        return {};
    }
    return out;
}

struct SizeCase
{
    int width;
    int height;
    bool alpha;
};

void PrintTo(const SizeCase &c, std::ostream *os)
{
    *os << c.width << "x" << c.height << (c.alpha ? " alpha" : " opaque");
}

class PngRoundTrip : public testing::TestWithParam<SizeCase>
{};

} // namespace

TEST_P(PngRoundTrip, DecodesToTheSamePixelsWithQtAndLibpng)
{
    const auto c = GetParam();
    const QImage input = screenshotLike(c.width, c.height, c.alpha);
    const QByteArray bytes = PngWriter::encode(input, {.dotsPerInch = 144});
    ASSERT_FALSE(bytes.isEmpty());
    // PNG stores straight alpha: compare un-premultiplied.
    const QImage expected = input.convertToFormat(QImage::Format_RGBA8888);

    const QImage viaQt = QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_RGBA8888);
    ASSERT_FALSE(viaQt.isNull());
    EXPECT_EQ(viaQt, expected);
    // PNG stores whole pixels per metre: 144 / 0.0254 is 5669.29, kept as 5669.
    EXPECT_EQ(viaQt.dotsPerMeterX(), 5669);
    EXPECT_EQ(viaQt.dotsPerMeterY(), 5669);

    const QImage viaLibpng = decodeWithLibpng(bytes);
    ASSERT_FALSE(viaLibpng.isNull());
    EXPECT_EQ(viaLibpng, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PngRoundTrip,
    testing::Values(SizeCase{1, 1, false}, SizeCase{1, 1, true}, SizeCase{3, 7, true},
                    SizeCase{333, 121, false}, SizeCase{1001, 600, true},
                    SizeCase{5120, 2880, false}, SizeCase{5120, 2880, true}),
    [](const testing::TestParamInfo<SizeCase> &info) {
        // GoogleTest wants unique names of letters, digits and underscores; the suffix tells the
        // two 1x1 cases apart, as in 1x1_alpha.
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height)
            + (info.param.alpha ? "_alpha" : "_opaque");
    });

TEST(PngWriter, KeepsAlphaAndWritesTheResolution)
{
    QImage img(200, 100, QImage::Format_ARGB32);
    img.fill(QColor(10, 20, 30, 128));
    const QImage two = QImage::fromData(PngWriter::encode(img, {.dotsPerInch = 144}), "PNG");
    EXPECT_TRUE(two.hasAlphaChannel());
    EXPECT_EQ(qAlpha(two.pixel(5, 5)), 128);
    // One pixel per metre is 0.0254 dots per inch, so the tolerance leaves room for rounding to a
    // whole number: 5669 reads back as 143.993.
    EXPECT_NEAR(two.dotsPerMeterX() * 0.0254, 144, 0.05);
    const QImage one = QImage::fromData(PngWriter::encode(img, {.dotsPerInch = 72}), "PNG");
    EXPECT_NEAR(one.dotsPerMeterY() * 0.0254, 72, 0.05);
}

TEST(PngWriter, SmoothGradientStaysSmall)
{
    QImage img(800, 800, QImage::Format_RGB32);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 800; ++x)
            img.setPixel(x, y, qRgb(x * 255 / 799, y * 255 / 799, 128));
    // The pixels take 800 * 800 * 3 = 1,920,000 bytes as RGB, so the file has to come out more
    // than 18 times smaller.
    EXPECT_LT(PngWriter::encode(img).size(), 100 * 1024);
}

TEST(PngWriter, NullImageGivesNoBytes)
{
    EXPECT_TRUE(PngWriter::encode(QImage()).isEmpty());
}

TEST(PngWriter, WritesStraightAlphaForEveryAlpha)
{
    // Every alpha with a spread of colour values. Straight input is written as
    // it is; premultiplied input as qUnpremultiply gives it (Qt's own image
    // conversion may round exact halves the other way).
    QImage straight(256, 64, QImage::Format_ARGB32);
    // Alpha runs along x through all 256 values; the 64 rows vary the colour at each of them, red
    // from 0 to 252 and green from 255 down to 3.
    for (int y = 0; y < 64; ++y)
        for (int a = 0; a < 256; ++a)
            straight.setPixel(a, y, qRgba(y * 4, 255 - y * 4, (y * 37 + a) & 255, a));
    const QImage premultiplied = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A separate expectation is needed, because premultiplying loses colour: at alpha 0 nothing of
    // it is left, and at low alphas many colours fall together. Straight input, in contrast, must
    // keep its colour even under alpha 0.
    QImage unpremultiplied(straight.size(), QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            reinterpret_cast<QRgb *>(unpremultiplied.scanLine(y))[x] =
                qUnpremultiply(reinterpret_cast<const QRgb *>(premultiplied.constScanLine(y))[x]);
    struct Case
    {
        QImage input;
        QImage expected;
    };
    // Each input is paired with straight colours to expect. RGBA64 widens a byte v to v * 257,
    // which comes back as exactly v, so it can be held to the 8-bit original.
    for (const Case &c : {Case{straight, straight}, Case{premultiplied, unpremultiplied},
                          Case{straight.convertToFormat(QImage::Format_RGBA8888), straight},
                          Case{premultiplied.convertToFormat(QImage::Format_RGBA8888_Premultiplied), unpremultiplied},
                          Case{straight.convertToFormat(QImage::Format_RGBA64), straight}}) {
        const QImage decoded = QImage::fromData(PngWriter::encode(c.input), "PNG");
        ASSERT_TRUE(decoded.hasAlphaChannel());
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGBA8888),
                  c.expected.convertToFormat(QImage::Format_RGBA8888))
            << "format " << int(c.input.format());
    }
}

TEST(PngWriter, WritesAnOpaqueImageAsRgb)
{
    // A capture held with an alpha channel but opaque everywhere needs no alpha
    // in the file; one translucent pixel keeps it.
    QImage img = screenshotLike(301, 77, false).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QByteArray opaque = PngWriter::encode(img);
    // Guards the index 25 used below.
    ASSERT_GT(opaque.size(), 26);
    // The colour type sits at byte 25: 8 of signature, 4 of chunk length, 4 of chunk type, 4 each
    // of width and height, and 1 of bit depth come before it.
    EXPECT_EQ(int(opaque[25]), 2); // IHDR colour type: RGB
    EXPECT_EQ(QImage::fromData(opaque, "PNG").convertToFormat(QImage::Format_RGBA8888),
              img.convertToFormat(QImage::Format_RGBA8888));

    // The last pixel of the 301 by 77 picture, with the highest alpha that is not opaque: a search
    // for transparency that stops early or allows some slack would miss it.
    img.setPixel(300, 76, qRgba(10, 10, 10, 254));
    const QByteArray translucent = PngWriter::encode(img);
    EXPECT_EQ(int(translucent[25]), 6); // RGBA
    EXPECT_EQ(QImage::fromData(translucent, "PNG").convertToFormat(QImage::Format_RGBA8888),
              img.convertToFormat(QImage::Format_RGBA8888));
}

// The formats read in place (screen grabs' ARGB words, the canvases' RGBA
// bytes) give the very file that the same pixels give as ARGB32 words.
TEST(PngWriter, WritesTheSameFileFromEveryFormatItReadsInPlace)
{
    const QImage opaque = screenshotLike(640, 203, false);
    QImage translucent = screenshotLike(640, 203, true).convertToFormat(QImage::Format_ARGB32);
    struct Case
    {
        const char *name;
        QImage input;
        QImage reference; // ARGB32 or RGB32
    };
    const QImage premultiplied = translucent.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage unpremultiplied(premultiplied.size(), QImage::Format_ARGB32);
    for (int y = 0; y < premultiplied.height(); ++y)
        for (int x = 0; x < premultiplied.width(); ++x)
            reinterpret_cast<QRgb *>(unpremultiplied.scanLine(y))[x] =
                qUnpremultiply(reinterpret_cast<const QRgb *>(premultiplied.constScanLine(y))[x]);
    // The RGBA and premultiplied forms of the opaque picture are held to an RGB32 reference, so
    // the encoder has to find from the pixels that their alpha is not needed.
    const Case cases[] = {
        {"RGBX8888", opaque.convertToFormat(QImage::Format_RGBX8888), opaque},
        {"opaque RGBA8888", opaque.convertToFormat(QImage::Format_RGBA8888), opaque},
        {"opaque RGBA8888 premultiplied", opaque.convertToFormat(QImage::Format_RGBA8888_Premultiplied), opaque},
        {"opaque ARGB32 premultiplied", opaque.convertToFormat(QImage::Format_ARGB32_Premultiplied), opaque},
        {"RGBA8888", translucent.convertToFormat(QImage::Format_RGBA8888), translucent},
        {"RGBA8888 premultiplied", premultiplied.convertToFormat(QImage::Format_RGBA8888_Premultiplied),
         unpremultiplied},
    };
    for (const Case &c : cases) {
        // The reference is encoded again for each thread count, so a file is compared only with
        // one made on as many threads; nothing is asked about 1 against 3. The 203 rows don't
        // divide evenly by 3.
        for (int threads : {1, 3}) {
            const QByteArray expected = PngWriter::encode(c.reference, {.dotsPerInch = 144, .threads = threads});
            const QByteArray written = PngWriter::encode(c.input, {.dotsPerInch = 144, .threads = threads});
            // Compares whole files, which also catches a different filter or compression choice
            // that decoded pixels would hide.
            EXPECT_EQ(written, expected) << c.name << " on " << threads << " threads";
        }
    }
}
