#include "review/canvas/glyphlinecache.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

using AnnotationRenderer::TextLine;

TextLine lineOf(const QString &text, QColor colour = QColor(220, 40, 30))
{
    return AnnotationRenderer::layoutLine(text, AnnotationRenderer::labelFont(21, 0.23), colour, 0.4);
}

struct Placing
{
    const char *name;
    double ratio;  // the device's pixel ratio
    double scale;  // view points per canvas pixel
    QPointF offset;
    Point baseline;
    double turn = 0;  // degrees
};

QImage canvas(double ratio)
{
    QImage image(QSize(420, 90) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(30, 60, 90, 128));  // half covered, so blending shows
    return image;
}

void place(QPainter &p, const Placing &c)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(c.offset);
    p.rotate(c.turn);
    p.scale(c.scale, c.scale);
}

QImage direct(const TextLine &line, const Placing &c)
{
    QImage image = canvas(c.ratio);
    QPainter p(&image);
    place(p, c);
    line.draw(p, c.baseline);
    return image;
}

QImage cached(GlyphLineCache &cache, const TextLine &line, const Placing &c, qsizetype slot = 0)
{
    QImage image = canvas(c.ratio);
    QPainter p(&image);
    place(p, c);
    cache.draw(p, line, c.baseline, slot);
    return image;
}

// The largest difference of a channel between two pictures.
int largestDifference(const QImage &a, const QImage &b)
{
    EXPECT_EQ(a.size(), b.size());
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            worst = std::max({worst, std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                              std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
        }
    }
    return worst;
}

bool hasInk(const QImage &image, double ratio)
{
    return image != canvas(ratio);
}

class GlyphLineCacheTest : public ::testing::TestWithParam<Placing>
{
};

TEST_P(GlyphLineCacheTest, CopiesTheSamePixelsAsFillingTheOutlines)
{
    const Placing &c = GetParam();
    const TextLine line = lineOf(QStringLiteral("Line 1 of the note, typed"));
    GlyphLineCache cache;
    const QImage expected = direct(line, c);
    ASSERT_TRUE(hasInk(expected, c.ratio));
    // Drawn first (rasterised), then again from the kept pixels.
    EXPECT_LE(largestDifference(cached(cache, line, c), expected), 1);
    EXPECT_LE(largestDifference(cached(cache, line, c), expected), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Placings, GlyphLineCacheTest,
    ::testing::Values(Placing{"plain", 1, 1, {0, 0}, {4, 40}},
                      Placing{"zoomed", 1, 2, {3, 2}, {2.25, 20.6}},
                      Placing{"fractional_offset", 1, 1.5, {10.37, 4.81}, {1.5, 25.125}},
                      Placing{"half_zoom", 1, 0.5, {0.5, 0.25}, {8, 100}},
                      Placing{"high_density", 2, 2, {1.3, 0.7}, {3.1, 19.9}},
                      Placing{"fractional_density", 1.25, 1, {2, 3}, {4.4, 30.2}},
                      Placing{"turned", 1, 1, {60, 10}, {0, 30}, 12}),
    [](const ::testing::TestParamInfo<Placing> &info) { return std::string(info.param.name); });

// What changes between two paints must be drawn anew, never taken from the
// pixels kept for the line before.
struct Change
{
    const char *name;
    QString text;
    QColor colour;
    Placing placing;
};

class GlyphLineCacheChangeTest : public ::testing::TestWithParam<Change>
{
};

TEST_P(GlyphLineCacheChangeTest, DrawsTheLineAnewWhenItChanges)
{
    const Change &c = GetParam();
    const Placing before{"before", 1, 2, {3, 2}, {2.25, 20.6}};
    GlyphLineCache cache;
    (void)cached(cache, lineOf(QStringLiteral("Line 1 of the note")), before);
    const TextLine after = lineOf(c.text, c.colour);
    const QImage expected = direct(after, c.placing);
    EXPECT_LE(largestDifference(cached(cache, after, c.placing), expected), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, GlyphLineCacheChangeTest,
    ::testing::Values(
        Change{"letter_typed", QStringLiteral("Line 1 of the notes"), QColor(220, 40, 30), {"", 1, 2, {3, 2}, {2.25, 20.6}}},
        Change{"letter_deleted", QStringLiteral("Line 1 of the not"), QColor(220, 40, 30), {"", 1, 2, {3, 2}, {2.25, 20.6}}},
        Change{"recoloured", QStringLiteral("Line 1 of the note"), QColor(20, 200, 30), {"", 1, 2, {3, 2}, {2.25, 20.6}}},
        Change{"zoomed", QStringLiteral("Line 1 of the note"), QColor(220, 40, 30), {"", 1, 1, {3, 2}, {2.25, 20.6}}},
        Change{"moved_whole_pixels", QStringLiteral("Line 1 of the note"), QColor(220, 40, 30), {"", 1, 2, {7, 5}, {2.25, 20.6}}},
        Change{"moved_part_of_a_pixel", QStringLiteral("Line 1 of the note"), QColor(220, 40, 30), {"", 1, 2, {3.4, 2}, {2.25, 20.6}}}),
    [](const ::testing::TestParamInfo<Change> &info) { return std::string(info.param.name); });

TEST(GlyphLineCache, KeepsEachSlotApart)
{
    const Placing at{"", 1, 1, {0, 0}, {4, 40}};
    const TextLine first = lineOf(QStringLiteral("first"));
    const TextLine second = lineOf(QStringLiteral("second line"));
    GlyphLineCache cache;
    (void)cached(cache, first, at, 0);
    (void)cached(cache, second, at, 1);
    EXPECT_LE(largestDifference(cached(cache, first, at, 0), direct(first, at)), 1);
    EXPECT_LE(largestDifference(cached(cache, second, at, 1), direct(second, at)), 1);
}

} // namespace
