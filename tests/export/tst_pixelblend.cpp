/*
 * Compares blending done straight on an image's pixels with what QPainter draws, and checks when a
 * painter's target may be written that way. Each blend runs on one canvas and the painter's
 * drawing on a second, equal one, and not a single pixel may differ. The canvases and pictures
 * come from fixed formulas, so two calls give the same start. The plainBitmap tests put a painter
 * in some state and expect either the image under it with a whole-pixel shift, or nothing.
 */
#include "export/drawingkit.h"
#include "export/imagecompare.h"
#include "export/pixelblend.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <ostream>
#include <string>

using namespace AnnotationRenderer;

namespace {

// A canvas of our format with every pixel different and partly transparent.
QImage noisyCanvas()
{
    // The formulas give straight alpha, so the pixels are set as ARGB32 and converted at the end.
    // Alpha is 60 + (x * y) % 196: 60 along the first row and column, 255 at (13, 15), so no pixel
    // starts out empty.
    QImage image(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba((x * 7 + y) % 256, (x ^ y) % 256, (y * 5) % 256, 60 + (x * y) % 196));
    return image.convertToFormat(kBitmapFormat);
}

QImage alphaPicture(QSize size)
{
    QImage image(size, QImage::Format_Alpha8);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.scanLine(y)[x] = uchar((x * 37 + y * 11) % 256);  // 0 and 255 among them
    return image;
}

// Has the alpha pattern of alphaPicture, so clear and opaque pixels occur here too: 0 at (0, 0),
// and 222 + 33 = 255 at (6, 3). The colours are set straight and premultiplied by the conversion.
QImage tintedPicture(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba(200, (x * 9) % 256, 40, (x * 37 + y * 11) % 256));
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

struct PlaceCase
{
    const char *name;
    // The picture's top left corner on the canvas; it may be negative or past the far edges.
    QPoint at;
};

void PrintTo(const PlaceCase &c, std::ostream *os) { *os << c.name; }

class BlendImage : public testing::TestWithParam<PlaceCase>
{
};

TEST_P(BlendImage, GivesThePaintersPixels)
{
    for (const QImage &picture : {alphaPicture(QSize(30, 20)), tintedPicture(QSize(30, 20))}) {
        QImage drawn = noisyCanvas();
        // True is expected even for a picture wholly off the canvas: having nothing to blend
        // counts as done, not as a case for the painter.
        ASSERT_TRUE(blendImageInPlace(drawn, GetParam().at, picture));
        QImage expected = noisyCanvas();
        {
            // The inner scope ends the painter before its image is read.
            QPainter p(&expected);
            p.drawImage(GetParam().at, picture);
        }
        EXPECT_EQ(testsupport::pixelsDiffering(drawn, expected, 0), 0) << int(picture.format());
    }
}

// The canvas is 64 by 48 and the picture 30 by 20. At (-12, -5) the visible part is 18 by 15 and
// starts at the picture's pixel (12, 5); at (50, 40) it is the picture's first 14 by 8.
INSTANTIATE_TEST_SUITE_P(All, BlendImage,
                         testing::Values(PlaceCase{"Inside", {10, 7}}, PlaceCase{"OffTheLeftAndTop", {-12, -5}},
                                         PlaceCase{"OffTheRightAndBottom", {50, 40}},
                                         PlaceCase{"WhollyOff", {100, 100}}),
                         [](const testing::TestParamInfo<PlaceCase> &info) { return std::string(info.param.name); });

TEST(BlendImageFormats, OtherPicturesAreLeftToThePainter)
{
    QImage canvas = noisyCanvas();
    // A deep copy, so that it shares no pixels with the canvas.
    const QImage before = canvas.copy();
    for (const QImage::Format f : {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_Grayscale8}) {
        QImage picture(8, 8, f);
        picture.fill(Qt::red);
        // A refusal must come before the first pixel is written, since the caller then has the
        // painter draw the whole picture; a part already blended would be blended twice.
        EXPECT_FALSE(blendImageInPlace(canvas, {0, 0}, picture)) << int(f);
    }
    EXPECT_EQ(canvas, before);
}

TEST(BlendColor, GivesThePaintersFill)
{
    // An alpha of 0.5 lies between 127 and 128 of 255, so the rounding has to agree with the
    // painter's. The others are a faint colour, an opaque one and one that must change nothing.
    for (const QColor &c : {QColor::fromRgbF(10 / 255.f, 11 / 255.f, 14 / 255.f, 0.5f), QColor(255, 0, 128, 26),
                            QColor(3, 200, 90), QColor(0, 0, 0, 0)}) {
        // What remains on the canvas is columns 0 to 34 and rows 10 to 47.
        const QRect area(-5, 10, 40, 100);  // partly off the canvas
        QImage drawn = noisyCanvas();
        blendColorInPlace(drawn, area, c);
        QImage expected = noisyCanvas();
        {
            QPainter p(&expected);
            p.fillRect(area, c);
        }
        EXPECT_EQ(testsupport::pixelsDiffering(drawn, expected, 0), 0) << c.name(QColor::HexArgb).toStdString();
    }
}

struct PainterCase
{
    const char *name;
    std::function<void(QPainter &)> set;
    bool plain;
    // Compared only when plain is true; the other cases leave it at zero.
    QPoint shift;
};

void PrintTo(const PainterCase &c, std::ostream *os) { *os << c.name; }

class PlainBitmapOf : public testing::TestWithParam<PainterCase>
{
};

TEST_P(PlainBitmapOf, OnlyWhenDrawingIsWritingPixels)
{
    QImage canvas = noisyCanvas();
    QPainter p(&canvas);
    GetParam().set(p);
    // The clip is passed in as a separate answer; here it is simply the painter's own.
    const std::optional<PlainBitmap> plain = plainBitmap(p, p.hasClipping());
    ASSERT_EQ(plain.has_value(), GetParam().plain);
    if (plain) {
        // It has to be the very image the painter draws on, as pixels written to a copy would be
        // lost.
        EXPECT_EQ(plain->image, &canvas);
        EXPECT_EQ(plain->shift, GetParam().shift);
    }
}

// A whole-pixel move only changes where a pixel lands, so it stays plain and is reported as the
// shift. Half a pixel or a scale needs resampling, and a clip, an opacity or another composition
// mode changes which pixels are written or how.
INSTANTIATE_TEST_SUITE_P(
    All, PlainBitmapOf,
    testing::Values(PainterCase{"AsIs", [](QPainter &) {}, true, {}},
                    PainterCase{"ShiftedByWholePixels", [](QPainter &p) { p.translate(3, -2); }, true, {3, -2}},
                    PainterCase{"ShiftedByHalfAPixel", [](QPainter &p) { p.translate(0.5, 0); }, false, {}},
                    PainterCase{"Scaled", [](QPainter &p) { p.scale(2, 2); }, false, {}},
                    PainterCase{"Clipped", [](QPainter &p) { p.setClipRect(0, 0, 5, 5); }, false, {}},
                    PainterCase{"SeeThrough", [](QPainter &p) { p.setOpacity(0.5); }, false, {}},
                    PainterCase{"Multiplying",
                                [](QPainter &p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }, false,
                                {}}),
    [](const testing::TestParamInfo<PainterCase> &info) { return std::string(info.param.name); });

TEST(PlainBitmapFormats, AnotherFormatOrPixelRatioIsNotPlain)
{
    QImage other(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&other);
    EXPECT_FALSE(plainBitmap(p, false));
    p.end();
    QImage retina(8, 8, kBitmapFormat);
    // Set before the painter begins. With a ratio of 2 one painter unit spans two pixels, so its
    // coordinates are no longer pixel positions.
    retina.setDevicePixelRatio(2);
    QPainter q(&retina);
    EXPECT_FALSE(plainBitmap(q, false));
}

} // namespace
