/*
 * Tests how bitmaps are allocated, copied and filled from captures in other pixel formats. One
 * table of formats drives two parameterized tests. The first compares copyPixelsInto with QImage's
 * own conversion, and the second takes the result of copyPixelsInto as the reference for
 * convertToBitmapInPlace. In both, a refused call must leave the pixels as they were.
 */
#include "export/bitmapmemory.h"
#include "export/imagecompare.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QImage>
#include <QPainter>

#include <ostream>

namespace {

// Every pixel different, with alpha below 255 where the format keeps it.
QImage noise(QSize size, QImage::Format format)
{
    // Painted in ARGB32, where setPixel stores the alpha and colours as given; the conversion at
    // the end does any premultiplying. Alpha runs from 128 to 255.
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba((x * 7 + y) % 256, (x ^ y) % 256, (y * 3) % 256, 128 + (x + y) % 128));
    return image.convertToFormat(format);
}

} // namespace

TEST(UnsetBitmap, LargeAndSmallBitmapsAreWholeWritableImages)
{
    for (const QSize size : {QSize(1, 1), QSize(33, 7), QSize(2049, 1100)}) {  // the last is above 4 MB
        QImage image = unsetBitmap(size, QImage::Format_RGBA8888_Premultiplied);
        ASSERT_FALSE(image.isNull()) << size.width();
        EXPECT_EQ(image.size(), size);
        EXPECT_EQ(image.format(), QImage::Format_RGBA8888_Premultiplied);
        // Rows may be padded, so four bytes a pixel is a lower bound.
        EXPECT_GE(image.bytesPerLine(), size.width() * 4);
        // The contents are unset until this fill, so no pixel is read before it.
        image.fill(QColor(1, 2, 3));
        // A second handle on the same pixels, so that the later write has to detach.
        const QImage shared = image;
        // The last pixel shows that the fill reached the end of the memory.
        EXPECT_EQ(image.pixel(size.width() - 1, size.height() - 1), qRgb(1, 2, 3));
        image.setPixel(0, 0, qRgb(9, 9, 9));  // writing detaches from the copy
        EXPECT_EQ(shared.pixel(0, 0), qRgb(1, 2, 3));
        EXPECT_EQ(image.pixel(0, 0), qRgb(9, 9, 9));
    }
}

TEST(UnsetBitmap, NoSizeOrNoFormatGivesANullImage)
{
    EXPECT_TRUE(unsetBitmap(QSize(0, 10), QImage::Format_ARGB32).isNull());
    EXPECT_TRUE(unsetBitmap(QSize(10, -1), QImage::Format_ARGB32).isNull());
    EXPECT_TRUE(unsetBitmap(QSize(10, 10), QImage::Format_Invalid).isNull());
}

TEST(CopyOfBitmap, KeepsPixelsAndWhatTheImageSaysOfThem)
{
    for (const QSize size : {QSize(5, 3), QSize(2049, 1100)}) {
        QImage original = noise(size, QImage::Format_RGBA8888_Premultiplied);
        original.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        original.setDevicePixelRatio(2);
        // The two resolutions differ, so a copy that swapped them would be noticed.
        original.setDotsPerMeterX(5669);
        original.setDotsPerMeterY(2835);
        QImage copy = copyOfBitmap(original);
        ASSERT_FALSE(copy.isNull());
        EXPECT_EQ(copy.format(), original.format());
        EXPECT_EQ(testsupport::pixelsDiffering(copy, original, 0), 0);
        EXPECT_EQ(copy.colorSpace(), original.colorSpace());
        EXPECT_EQ(copy.devicePixelRatio(), 2);
        EXPECT_EQ(copy.dotsPerMeterX(), 5669);
        EXPECT_EQ(copy.dotsPerMeterY(), 2835);
        copy.setPixel(0, 0, qRgba(0, 0, 0, 0));
        EXPECT_NE(original.pixel(0, 0), copy.pixel(0, 0)) << "the copy shares the original's pixels";
    }
    // A null image gives a null copy.
    EXPECT_TRUE(copyOfBitmap(QImage()).isNull());
}

// States whether copyPixelsInto accepts the format.
struct FormatCase
{
    QImage::Format format;
    bool copied;
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << int(c.format); }

class CopyPixelsInto : public testing::TestWithParam<FormatCase>
{
};

TEST_P(CopyPixelsInto, GivesWhatTheConversionGivesOrLeavesTheBitmapAlone)
{
    const QImage image = noise(QSize(37, 11), GetParam().format);
    QImage bitmap(image.size(), QImage::Format_RGBA8888_Premultiplied);
    // A known colour, so that a refused call can be shown to have written nothing.
    bitmap.fill(QColor(1, 2, 3));
    // A deep copy, which leaves the bitmap the sole owner of its pixels when it is written to.
    const QImage before = bitmap.copy();
    ASSERT_EQ(copyPixelsInto(image, bitmap), GetParam().copied);
    if (GetParam().copied)
        EXPECT_EQ(testsupport::pixelsDiffering(bitmap, image.convertToFormat(bitmap.format()), 0), 0);
    else
        EXPECT_EQ(bitmap, before);
}

// The accepted formats are premultiplied or opaque with four bytes a pixel, so channel values
// carry over unchanged. Straight alpha would need multiplying, and Grayscale8 has one byte a
// pixel.
INSTANTIATE_TEST_SUITE_P(All, CopyPixelsInto,
                         testing::Values(FormatCase{QImage::Format_ARGB32_Premultiplied, true},
                                         FormatCase{QImage::Format_RGB32, true},
                                         FormatCase{QImage::Format_RGBA8888_Premultiplied, true},
                                         FormatCase{QImage::Format_RGBX8888, true},
                                         FormatCase{QImage::Format_ARGB32, false},
                                         FormatCase{QImage::Format_RGBA8888, false},
                                         FormatCase{QImage::Format_Grayscale8, false}),
                         [](const testing::TestParamInfo<FormatCase> &info) {
                             // The default stands for Grayscale8. A further format in the table
                             // needs its own case here, or its name would repeat that one, and
                             // test names must be unique.
                             switch (info.param.format) {
                             case QImage::Format_ARGB32_Premultiplied: return std::string("ARGB32Premultiplied");
                             case QImage::Format_RGB32: return std::string("RGB32");
                             case QImage::Format_RGBA8888_Premultiplied: return std::string("RGBA8888Premultiplied");
                             case QImage::Format_RGBX8888: return std::string("RGBX8888");
                             case QImage::Format_ARGB32: return std::string("ARGB32");
                             case QImage::Format_RGBA8888: return std::string("RGBA8888");
                             default: return std::string("Grayscale8");
                             }
                         });

TEST(CopyPixelsIntoSizes, ABitmapOfAnotherSizeOrFormatIsLeftAlone)
{
    const QImage image = noise(QSize(8, 8), QImage::Format_RGB32);
    // One column too narrow is enough to be refused.
    QImage smaller(7, 8, QImage::Format_RGBA8888_Premultiplied);
    smaller.fill(Qt::red);
    EXPECT_FALSE(copyPixelsInto(image, smaller));
    EXPECT_EQ(smaller.pixel(0, 0), QColor(Qt::red).rgb());
    QImage other(8, 8, QImage::Format_ARGB32_Premultiplied);
    // This bitmap was never filled, so only the refusal is checked and not its pixels.
    EXPECT_FALSE(copyPixelsInto(image, other));
}

// In place, the pixels `copyPixelsInto` writes; refused, untouched, for a
// format a byte shuffle does not convert or pixels a copy still shares.
TEST_P(CopyPixelsInto, InPlaceGivesTheSamePixelsOrLeavesTheImageAlone)
{
    const QImage::Format format = GetParam().format;
    const QImage source = noise(QSize(37, 11), format);
    QImage copied(source.size(), QImage::Format_RGBA8888_Premultiplied);
    const bool copies = copyPixelsInto(source, copied);
    // The formats already in the bitmap's byte order have nothing to convert.
    const bool inPlace = format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32;

    // A deep copy has no other owner, which converting in place requires.
    QImage own = source.copy();
    own.setDotsPerMeterX(5669);
    if (inPlace) {
        // Drawn on before, as a freshly read capture never is but a page
        // made in a test is.
        QPainter painter(&own);
        // The empty rectangle changes no pixel; opening a painter is enough to give the image a
        // paint engine in the old format.
        painter.fillRect(QRect(0, 0, 0, 0), Qt::black);
    }
    ASSERT_EQ(convertToBitmapInPlace(own), inPlace);
    if (inPlace) {
        // The reference image is filled only if the copy succeeded, so this comes before the
        // comparison.
        ASSERT_TRUE(copies);
        EXPECT_EQ(own.format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_EQ(testsupport::pixelsDiffering(own, copied, 0), 0);
        EXPECT_EQ(own.dotsPerMeterX(), copied.dotsPerMeterX());
        // Drawing on it draws in its new format (a stale paint engine of the
        // old one would swap red and blue).
        QPainter painter(&own);
        painter.fillRect(QRect(0, 0, 4, 4), QColor(255, 0, 0));
        // Painting is ended before the pixel is read back.
        painter.end();
        EXPECT_EQ(own.pixel(1, 1), qRgb(255, 0, 0));
    } else {
        EXPECT_EQ(own, source);
        EXPECT_EQ(own.format(), format);
    }

    QImage shared = source.copy();
    // A second handle makes the pixels shared. Refusal is expected even for the formats converted
    // above, since rewriting the bytes would change the holder as well.
    const QImage holder = shared;
    EXPECT_FALSE(convertToBitmapInPlace(shared));
    EXPECT_EQ(shared.format(), format);
    EXPECT_EQ(holder, source);
}
