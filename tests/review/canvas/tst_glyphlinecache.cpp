/*
 * Compares lines of text drawn through GlyphLineCache with the same lines drawn directly by
 * TextLine::draw, and checks the cache's two path helpers on simple shapes. For the pictures, both
 * routes start from the same translucent background and the same painter transform, so any
 * difference comes from the cache; each colour or alpha channel may be off by 1 at most. The cache
 * carries state from one draw to the next, so the order of draws within a test matters: an earlier
 * draw fills a slot, and a later one may reuse it or must replace it. Further tests bound the size
 * of what a slot keeps.
 */
#include "review/canvas/glyphlinecache.h"
#include "support/scriptsamples.h"

#include <QPainter>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using AnnotationRenderer::TextLine;

// Font and layout values are the same for every line, so two lines made here differ only by text
// and colour.
TextLine lineOf(const QString &text, QColor colour = QColor(220, 40, 30))
{
    return AnnotationRenderer::layoutLine(text, AnnotationRenderer::labelFont(21, 0.23), colour, 0.4);
}

// One way of putting a line on a picture. A baseline point is scaled, turned, moved by the offset
// and then multiplied by the pixel ratio: "high_density" takes x 3.1 to 3.1 × 2 + 1.3 = 7.5, which
// is device pixel 15.
struct Placing
{
    const char *name;
    double ratio;  // the device's pixel ratio
    double scale;  // view points per canvas pixel
    // In the picture's logical pixels, so the scale does not multiply it.
    QPointF offset;
    Point baseline;
    double turn = 0;  // degrees
};

// The size is given in device pixels, so the logical area stays about 420 × 90 at each ratio; at
// 1.25 the image is 525 × 113, the half pixel of height being rounded up.
QImage canvas(double ratio)
{
    QImage image(QSize(420, 90) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(30, 60, 90, 128));  // half covered, so blending shows
    return image;
}

// The order of the calls matters: the painter applies the last one to the points first. Scaling
// before translating would multiply the offset by the scale.
void place(QPainter &p, const Placing &c)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(c.offset);
    p.rotate(c.turn);
    p.scale(c.scale, c.scale);
}

// The reference picture: the line drawn with no cache involved.
QImage direct(const TextLine &line, const Placing &c)
{
    QImage image = canvas(c.ratio);
    QPainter p(&image);
    place(p, c);
    line.draw(p, c.baseline);
    return image;
}

// The background is new at each call while the cache is the caller's, so a second call with the
// same cache shows what the kept pixels give on their own, without ink left from the first.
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
    // The loops below read 32-bit pixels over the size of the first picture, so both must have the
    // same size and a 32-bit format, as pictures from canvas() do. The values compared are
    // premultiplied by alpha.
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

// Guards the comparisons: if a placing put the text outside the picture, two blank pictures would
// agree and the test would prove nothing.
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

// Text of every script: glyphs that overlap (filled with the winding rule)
// and colour emoji (drawn by their font) come from the kept pixels as a full
// draw gives them.
TEST_P(GlyphLineCacheTest, DrawsEveryScriptAsAFullDrawDoes)
{
    const Placing &c = GetParam();
    for (const testsupport::ScriptSample &sample : testsupport::scriptSamples()) {
        const TextLine line = lineOf(sample.text);
        // A new cache for each sample, so its first draw cannot meet pixels kept for another
        // script.
        GlyphLineCache cache;
        const QImage expected = direct(line, c);
        ASSERT_TRUE(hasInk(expected, c.ratio)) << sample.name;
        EXPECT_LE(largestDifference(cached(cache, line, c), expected), 1) << sample.name;
        EXPECT_LE(largestDifference(cached(cache, line, c), expected), 1) << sample.name << ", again";
    }
}

// The fractional offsets and ratios put baselines between device pixels. The two deep zooms reach
// the same device scale, 12 × 1 and 6 × 2, and the same baseline start, (18, 80): 4 × 12 - 30 = 18
// and (4 × 6 - 15) × 2 = 18. Each name becomes part of a test's name, so it must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Placings, GlyphLineCacheTest,
    ::testing::Values(Placing{"plain", 1, 1, {0, 0}, {4, 40}},
                      Placing{"zoomed", 1, 2, {3, 2}, {2.25, 20.6}},
                      Placing{"fractional_offset", 1, 1.5, {10.37, 4.81}, {1.5, 25.125}},
                      Placing{"half_zoom", 1, 0.5, {0.5, 0.25}, {8, 100}},
                      Placing{"high_density", 2, 2, {1.3, 0.7}, {3.1, 19.9}},
                      Placing{"fractional_density", 1.25, 1, {2, 3}, {4.4, 30.2}},
                      Placing{"turned", 1, 1, {60, 10}, {0, 30}, 12},
                      // Letters some 250 pixels high, filled on worker threads too.
                      Placing{"deep_zoom", 1, 12, {-30, -400}, {4, 40}},
                      Placing{"deep_zoom_high_density", 2, 6, {-15, -200}, {4, 40}}),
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

// Fills slot 0 with one line, then draws a changed line or placing through the same slot and
// compares it with a direct draw.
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

// A line of 300 letters at a view scale of 16 is some 60,000 device pixels
// long; the screen shows a few hundred of them.
struct LongLine
{
    // The sentence is 53 characters long, so six copies give 318, cut to 300.
    TextLine line = lineOf(QString(QStringLiteral("Wide ranges of words, typed in place at a high zoom. ")).repeated(6).left(300));
    double scale = 16;

    // The line drawn into a 420 × 90 picture with its start `scrolled`
    // device pixels to the left of the picture's left edge.
    QImage drawn(GlyphLineCache *cache, double scrolled) const
    {
        // At ratio 1 a logical pixel is a device pixel, so `scrolled` needs no conversion. The
        // baseline lies at 5 × 16 = 80, within the height of 90.
        QImage image = canvas(1);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-scrolled, 0);
        p.scale(scale, scale);
        if (cache)
            cache->draw(p, line, {0, 5}, 0);
        else
            line.draw(p, {0, 5});
        return image;
    }
};

TEST(GlyphLineCache, KeepsOnlyThePartOfALongLineThatShows)
{
    const LongLine l;
    ASSERT_GT(l.line.glyphs.boundingRect().width() * l.scale, 50000);
    GlyphLineCache cache;
    // One cache serves all the positions, so each draw meets what the last one kept. From 23000.5
    // to 23010.5 the line moves by ten whole pixels and most of the view stays the same; the other
    // steps leave the old part far behind.
    for (const double scrolled : {0.0, 23000.5, 23010.5, 61000.0}) {
        const QImage expected = l.drawn(nullptr, scrolled);
        EXPECT_LE(largestDifference(l.drawn(&cache, scrolled), expected), 1) << "scrolled " << scrolled;
        // The bound is the picture's width plus the margin on both sides, however long the line
        // is.
        EXPECT_LE(cache.keptSize(0).width(), 420 + 2 * GlyphLineCache::margin) << "scrolled " << scrolled;
    }
    // Shows that the picture halfway along the line holds letters, so the match above was not
    // between blank ones.
    ASSERT_TRUE(hasInk(l.drawn(nullptr, 23000.5), 1));
}

// Only the emoji that show are drawn into the kept part, and those that do
// are drawn whole where they cross its edge.
TEST(GlyphLineCache, KeepsOnlyThePartOfALineOfEmojiThatShows)
{
    LongLine l;
    l.line = lineOf(QStringLiteral("ok \U0001F44D ok \U0001F469\u200D\U0001F469\u200D\U0001F467 ").repeated(12));
    // Without glyphs in the colour list the test would cover only plain outlines.
    ASSERT_FALSE(l.line.colourGlyphs.isEmpty());
    GlyphLineCache cache;
    for (const double scrolled : {0.0, 2000.5, 2203.25, 9000.0}) {
        const QImage expected = l.drawn(nullptr, scrolled);
        ASSERT_TRUE(hasInk(expected, 1)) << "scrolled " << scrolled;
        EXPECT_LE(largestDifference(l.drawn(&cache, scrolled), expected), 1) << "scrolled " << scrolled;
        EXPECT_LE(cache.keptSize(0).width(), 420 + 2 * GlyphLineCache::margin) << "scrolled " << scrolled;
    }
}

TEST(GlyphLineCache, KeepsOnlyWhatShowsWithinThePaintersClip)
{
    const LongLine l;
    GlyphLineCache cache;
    const auto drawn = [&](GlyphLineCache *c) {
        QImage image = canvas(1);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Set before the translation and scale, so the clip is in the picture's own pixels: x from
        // 100 to 149.
        p.setClipRect(QRect(100, 0, 50, 90));
        p.translate(-1000, 0);
        p.scale(l.scale, l.scale);
        if (c)
            c->draw(p, l.line, {0, 5}, 0);
        else
            l.line.draw(p, {0, 5});
        return image;
    };
    EXPECT_LE(largestDifference(drawn(&cache), drawn(nullptr)), 1);
    // The bound follows the clip's width of 50, not the picture's 420.
    EXPECT_LE(cache.keptSize(0).width(), 50 + 2 * GlyphLineCache::margin);
}

TEST(GlyphLineCache, OutlinesReachingAnAreaAreThoseWhoseBoundsMeetIt)
{
    QPainterPath glyphs;
    glyphs.addRect(0, 0, 10, 10);                   // reaches it
    glyphs.addEllipse(QRectF(40, 0, 10, 10));       // does not
    glyphs.addRect(18, 2, 4, 4);                    // reaches it
    // The area spans x from 5 to 19. The third shape, from 18 to 22, only partly lies in it, yet
    // the expected bounds run to 22: outlines are kept whole, not cut at the area's edge.
    const QPainterPath kept = GlyphLineCache::outlinesReaching(glyphs, QRectF(5, 0, 14, 10));
    EXPECT_EQ(kept.boundingRect(), QRectF(0, 0, 22, 10));
    EXPECT_EQ(kept.fillRule(), glyphs.fillRule());
    EXPECT_TRUE(GlyphLineCache::outlinesReaching(glyphs, QRectF(60, 0, 5, 5)).isEmpty());
    EXPECT_EQ(GlyphLineCache::outlinesReaching(glyphs, QRectF(-100, -100, 300, 300)), glyphs);
}

TEST(GlyphLineCache, GroupsOutlinesThatComeNearOneAnother)
{
    QPainterPath glyphs;
    glyphs.addRect(0, 0, 10, 10);                 // an outline ...
    glyphs.addRect(3, 3, 4, 4);                   // ... and its counter
    glyphs.addRect(30, 0, 10, 10);                // apart
    glyphs.addRect(10.5, 0, 5, 10);               // within the gap of the first
    glyphs.addEllipse(QRectF(60, 0, 10, 10));     // apart
    // With a gap of 1, the rectangle starting at 10.5 joins the one ending at 10, being 0.5 away;
    // the one at 30 is 14.5 from the joined group's right edge at 15.5 and stays apart.
    const QList<QPainterPath> groups = GlyphLineCache::apart(glyphs, 1);
    ASSERT_EQ(groups.size(), 3);
    QList<QRectF> bounds;
    for (const QPainterPath &g : groups) {
        bounds.append(g.boundingRect());
        EXPECT_EQ(g.fillRule(), glyphs.fillRule());
    }
    // Sorted so that the check does not depend on the order in which the groups are returned.
    std::sort(bounds.begin(), bounds.end(), [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
    EXPECT_EQ(bounds, (QList<QRectF>{QRectF(0, 0, 15.5, 10), QRectF(30, 0, 10, 10), QRectF(60, 0, 10, 10)}));
    // The first group keeps the path's order: outline, counter, then its neighbour.
    const QPainterPath &first = *std::find_if(groups.begin(), groups.end(),
                                              [](const QPainterPath &g) { return g.boundingRect().left() == 0; });
    // addRect adds five elements, a move and four lines, so three rectangles make 15; the second
    // starts at element 5 and the third at element 10.
    EXPECT_EQ(first.elementCount(), 15);
    EXPECT_EQ(first.elementAt(5).x, 3);
    EXPECT_EQ(first.elementAt(10).x, 10.5);
}

TEST(GlyphLineCache, KeepsEachSlotApart)
{
    const Placing at{"", 1, 1, {0, 0}, {4, 40}};
    const TextLine first = lineOf(QStringLiteral("first"));
    const TextLine second = lineOf(QStringLiteral("second line"));
    GlyphLineCache cache;
    (void)cached(cache, first, at, 0);
    (void)cached(cache, second, at, 1);
    // Both slots are filled before either is drawn again, so a draw that took the other slot's
    // pixels would show the wrong text.
    EXPECT_LE(largestDifference(cached(cache, first, at, 0), direct(first, at)), 1);
    EXPECT_LE(largestDifference(cached(cache, second, at, 1), direct(second, at)), 1);
}

} // namespace
