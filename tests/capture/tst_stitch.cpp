/*
 * Checks the way from captured stills to one finished image: cropping a still, planning which
 * piece of each display goes where, drawing the pieces together, and reusing pixel buffers.
 * StitchPlan::make turns an area in points and a list of displays into parts, and Stitcher::stitch
 * draws them from images keyed by display id. Sources are in points relative to their display,
 * destinations in pixels of the result. Many tests compare cache keys or pixel addresses, because
 * sharing pixels instead of copying them is part of what is checked.
 */
#include "capture/frozenscreen.h"
#include "capture/imagebuffer.h"
#include "capture/stitch.h"

#include "printers.h"

#include <QColorSpace>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

DisplayInfo display(std::uint32_t id, Rect frame, double scale)
{
    return DisplayInfo{id, QStringLiteral("D%1").arg(id), frame, scale};
}

QImage filled(int w, int h, QColor c)
{
    // Four bytes a pixel, which the address sum in the crop test relies on. A new QImage is
    // uninitialized, so it has to be filled.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// The two touch at x 1440 and differ in scale, so an area across that line needs one part
// enlarged.
const DisplayInfo kOne = display(1, {0, 0, 1440, 900}, 1);
const DisplayInfo kTwo = display(2, {1440, 0, 1512, 982}, 2);

} // namespace

struct CropCase
{
    const char *name;
    // In points; expected is in pixels of the still, at 2 pixels a point.
    Rect area;
    QRect expected; // empty: emptyArea
};

void PrintTo(const CropCase &c, std::ostream *os) { *os << c.name; }

class FrozenCrop : public testing::TestWithParam<CropCase>
{};

TEST_P(FrozenCrop, CoversEveryTouchedPixel)
{
    const auto &c = GetParam();
    QImage img(200, 100, QImage::Format_ARGB32_Premultiplied);
    // Each pixel stores its own position in red and green, so one pixel of a crop tells where it
    // was cut. This works only while both sides stay within 256, as a channel holds 8 bits.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x, y, 7));
    // At scale 2 the 200 by 100 pixels cover 100 by 50 points.
    const FrozenScreen still{img, 2, {}};
    const auto piece = still.crop(c.area);
    if (c.expected.isEmpty()) {
        ASSERT_FALSE(piece.ok());
        EXPECT_EQ(piece.error().error, CaptureError::emptyArea);
        return;
    }
    ASSERT_TRUE(piece.ok());
    EXPECT_EQ(piece->size(), c.expected.size());
    EXPECT_EQ(piece->pixel(0, 0), qRgb(c.expected.x(), c.expected.y(), 7));
    // QRect's right() and bottom() are the last pixel inside, not one past it, so they match width
    // - 1 and height - 1.
    EXPECT_EQ(piece->pixel(piece->width() - 1, piece->height() - 1),
              qRgb(c.expected.right(), c.expected.bottom(), 7));
}

// Starts round down and ends round up: x 10.3 to 15.3 is 20.6 to 30.6 in pixels, so columns 20 to
// 30, 11 of them. The result is then cut to the still. Zero width on a pixel edge touches no pixel
// and fails, while 20.2 to 20.4 lies within column 20 and takes it whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrozenCrop,
    testing::Values(CropCase{"roundsOutward", {10.3, 20.6, 5, 5}, {20, 41, 11, 11}},
                    CropCase{"halfOutside", {90, -10, 50, 20}, {180, 0, 20, 20}},
                    CropCase{"wholly outside", {100, 0, 10, 10}, {}},
                    CropCase{"negativeOutside", {-20, -20, 10, 10}, {}},
                    CropCase{"zeroWidthOnAPixelEdge", {10, 10, 0, 5}, {}},
                    CropCase{"thinAreaTakesOnePixel", {10.1, 10, 0.1, 5}, {20, 20, 1, 10}}),
    [](const testing::TestParamInfo<CropCase> &i) {
        std::string n = i.param.name;
        // GoogleTest accepts only letters, digits and underscores in these names, and one case
        // name has a space.
        std::erase(n, ' ');
        return n;
    });

TEST(FrozenScreen, CropOfTheWholeStillIsTheStillAndPiecesShareItsPixels)
{
    QImage img = filled(100, 50, Qt::red);
    const FrozenScreen still{img, 1, {}};
    const auto whole = still.crop({0, 0, 100, 50});
    ASSERT_TRUE(whole.ok());
    // Equal cache keys mean both images share the same data, so nothing was copied.
    EXPECT_EQ(whole->cacheKey(), img.cacheKey());

    auto piece = still.crop({10, 10, 20, 20});
    ASSERT_TRUE(piece.ok());
    // The piece points into the still at row 10, column 10. Reading through constBits matters:
    // bits() would detach and give another address.
    EXPECT_EQ(piece->constBits(), img.constBits() + 10 * img.bytesPerLine() + 10 * 4);
    // Writing to the piece leaves the still alone.
    piece->fill(Qt::blue);
    // Pixel 15, 15 lies within the piece, so it would be blue had the write gone through.
    EXPECT_EQ(still.image.pixel(15, 15), qRgb(255, 0, 0));
}

TEST(StitchPlan, AreaAcrossDisplaysOfDifferentScales)
{
    // The area runs from x 1400 to 1500: 40 points on the first display and 60 on the second. The
    // larger scale wins, so 100 points become 200 pixels.
    const StitchPlan plan = StitchPlan::make({1400, 100, 100, 100}, {kOne, kTwo});
    EXPECT_EQ(plan.scale, 2);
    EXPECT_EQ(plan.pixelWidth, 200);
    EXPECT_EQ(plan.pixelHeight, 200);
    ASSERT_EQ(plan.parts.size(), 2);
    // The extra parentheses keep the macro from splitting the braces at their commas. The last two
    // numbers are the display's scale and the plan's.
    EXPECT_EQ(plan.parts[0], (StitchPlan::Part{1, {1400, 100, 40, 100}, {0, 0, 80, 200}, 1, 2}));
    EXPECT_EQ(plan.parts[1], (StitchPlan::Part{2, {0, 100, 60, 100}, {80, 0, 120, 200}, 2, 2}));
    EXPECT_TRUE(plan.spansDisplays());
    EXPECT_TRUE(plan.upscalesPart());
    EXPECT_EQ(plan.minDisplayScale(), 1);
}

// Two 2560 × 1440 monitors side by side as Qt's screens put them at a scale:
// each keeps its corner where it lies in device pixels, so the left one at
// scale 2 ends at x 1280 and the right one starts at 2560. An area dragged
// from the left monitor onto the right one is the two pieces side by side,
// with nothing for the room between them that is on no screen; a taller
// neighbour leaves rows as they were.
struct GapCase
{
    const char *name;
    // Scales of the two monitors; their frames in points follow as 2560 and 1440 divided by them.
    double left;
    double right;
    Rect area;
    int pixelWidth;
    int pixelHeight;
    StitchPlan::Part first;
    StitchPlan::Part second;
};

void PrintTo(const GapCase &c, std::ostream *os) { *os << c.name; }

class StitchAcrossQtsScreens : public testing::TestWithParam<GapCase>
{};

TEST_P(StitchAcrossQtsScreens, LeavesOutTheRoomBetweenThem)
{
    const GapCase &c = GetParam();
    const QList<DisplayInfo> displays{display(1, {0, 0, 2560 / c.left, 1440 / c.left}, c.left),
                                      display(2, {2560, 0, 2560 / c.right, 1440 / c.right}, c.right)};
    const StitchPlan plan = StitchPlan::make(c.area, displays);
    EXPECT_EQ(plan.pixelWidth, c.pixelWidth);
    EXPECT_EQ(plan.pixelHeight, c.pixelHeight);
    ASSERT_EQ(plan.parts.size(), 2);
    EXPECT_EQ(plan.parts[0], c.first);
    EXPECT_EQ(plan.parts[1], c.second);

    // Drawn, each piece lands beside the other, with no transparent column.
    const StitchPlan::Part &a = plan.parts[0];
    const StitchPlan::Part &b = plan.parts[1];
    const auto piece = [](const StitchPlan::Part &p, QColor colour) {
        QImage image = filled(int(std::ceil(p.source.width() * p.displayScale)),
                              int(std::ceil(p.source.height() * p.displayScale)), colour);
        // Marked with its scale, unlike the plain images in the other tests, so drawing from such
        // images is covered too.
        image.setDevicePixelRatio(p.displayScale);
        return image;
    };
    const auto image = Stitcher::stitch(plan, {{1, piece(a, Qt::red)}, {2, piece(b, Qt::blue)}});
    ASSERT_TRUE(image.ok());
    // Near the top, where both parts have pixels. Further down, the shorter left part of
    // left_2_right_1 ends at 240 while the image goes on to 600.
    const int row = int(a.destination.minY()) + 1;
    int clear = 0;
    for (int x = 0; x < image->width(); ++x)
        clear += qAlpha(image->pixel(x, row)) == 0;
    EXPECT_EQ(clear, 0);
    // The last red column and the first blue one show that the seam lies exactly where planned.
    EXPECT_EQ(image->pixel(int(a.destination.maxX()) - 1, row), qRgb(255, 0, 0));
    EXPECT_EQ(image->pixel(int(b.destination.minX()), int(b.destination.minY()) + 1), qRgb(0, 0, 255));
}

// In the first case x runs from 1000 to 2700. The left screen ends at 1280 and the right one
// starts at 2560, so 280 + 140 points remain, which is 840 pixels at scale 2.
INSTANTIATE_TEST_SUITE_P(
    Scales, StitchAcrossQtsScreens,
    testing::Values(
        // 280 points of the left one and 140 of the right one, at 2.
        GapCase{"both_at_2", 2, 2, {1000, 100, 1700, 200}, 840, 400,
                {1, {1000, 100, 280, 200}, {0, 0, 560, 400}, 2, 2},
                {2, {0, 100, 140, 200}, {560, 0, 280, 400}, 2, 2}},
        // The right one at 1 drawn at 2; the area goes below the left
        // one, where the right one still shows.
        GapCase{"left_2_right_1", 2, 1, {1000, 600, 1700, 300}, 840, 600,
                {1, {1000, 600, 280, 120}, {0, 0, 560, 240}, 2, 2},
                {2, {0, 600, 140, 300}, {560, 0, 280, 600}, 1, 2}},
        // No room between them: the plan is as it always was.
        GapCase{"left_1_right_2", 1, 2, {2400, 100, 300, 200}, 600, 400,
                {1, {2400, 100, 160, 200}, {0, 0, 320, 400}, 1, 2},
                {2, {0, 100, 140, 200}, {320, 0, 280, 400}, 2, 2}}),
    [](const testing::TestParamInfo<GapCase> &i) { return std::string(i.param.name); });

TEST(StitchPlan, EdgesAndEmptyLists)
{
    // Touching the second display only along its edge makes no part there.
    const StitchPlan edge = StitchPlan::make({1340, 0, 100, 100}, {kOne, kTwo});
    ASSERT_EQ(edge.parts.size(), 1);
    // The second display adds no part, so its scale of 2 does not count.
    EXPECT_EQ(edge.scale, 1);
    EXPECT_FALSE(edge.spansDisplays());
    EXPECT_FALSE(edge.upscalesPart());

    const StitchPlan outside = StitchPlan::make({-500, -500, 10, 10}, {kTwo, kOne});
    EXPECT_TRUE(outside.parts.isEmpty());
    EXPECT_EQ(outside.scale, 2);
    // With no parts this is the plan's scale, even though kOne in the list has a lower one.
    EXPECT_EQ(outside.minDisplayScale(), 2);
    EXPECT_EQ(outside.pixelWidth, 20);

    EXPECT_EQ(StitchPlan::make({0, 0, 10, 10}, {}).scale, 1.0);

    // Equal scales: the first display keeps the maximum.
    const StitchPlan equal = StitchPlan::make({1400, 0, 80, 10}, {kOne, display(3, {1440, 0, 100, 100}, 1)});
    EXPECT_EQ(equal.scale, 1);
    EXPECT_EQ(equal.parts[1].destination, Rect(40, 0, 40, 10));
    // Half pixels round away from zero.
    EXPECT_EQ(StitchPlan::make({0.25, 0, 0.25, 1}, {kOne}).pixelWidth, 0);
    // The width itself is rounded, not its edges: 0.25 to 0.5 would give 1 if each edge were
    // rounded, but the width 0.25 gives 0.
    EXPECT_EQ(StitchPlan::make({0, 0, 0.5, 1}, {kOne}).pixelWidth, 1);
}

TEST(Stitcher, DrawsEachPartWherePlanned)
{
    const StitchPlan plan = StitchPlan::make({1400, 100, 100, 100}, {kOne, kTwo});
    // Each image has its own display's pixels: 40 points at scale 1 and 60 at scale 2.
    QHash<std::uint32_t, QImage> images{{1, filled(40, 100, Qt::red)}, {2, filled(120, 200, Qt::blue)}};
    const auto out = Stitcher::stitch(plan, images);
    ASSERT_TRUE(out.ok()) << qPrintable(describe(out.error()));
    EXPECT_EQ(out->size(), QSize(200, 200));
    EXPECT_EQ(out->devicePixelRatio(), 2);
    // Columns 79 and 80 are the seam; the enlarged red part must not blend into the blue one.
    for (int y : {0, 100, 199}) {
        EXPECT_EQ(out->pixel(0, y), qRgb(255, 0, 0));
        EXPECT_EQ(out->pixel(79, y), qRgb(255, 0, 0));
        EXPECT_EQ(out->pixel(80, y), qRgb(0, 0, 255));
        EXPECT_EQ(out->pixel(199, y), qRgb(0, 0, 255));
    }
}

TEST(Stitcher, EqualScalePartsAreCopiedPixelForPixel)
{
    QImage a(3, 2, QImage::Format_ARGB32_Premultiplied);
    // Six different colours, so a shifted, swapped or smoothed pixel would show.
    for (int i = 0; i < 6; ++i)
        a.setPixel(i % 3, i / 3, qRgb(10 * i, 20 * i, 30 * i));
    const DisplayInfo left = display(1, {0, 0, 3, 2}, 1);
    const DisplayInfo right = display(2, {3, 0, 3, 2}, 1);
    const StitchPlan plan = StitchPlan::make({0, 0, 6, 2}, {left, right});
    const auto out = Stitcher::stitch(plan, {{1, a}, {2, a}});
    ASSERT_TRUE(out.ok());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out->pixel(i % 3, i / 3), a.pixel(i % 3, i / 3));
        EXPECT_EQ(out->pixel(3 + i % 3, i / 3), a.pixel(i % 3, i / 3));
    }
}

TEST(Stitcher, SinglePartAtItsOwnScaleIsTheSameImage)
{
    QImage img = filled(120, 200, Qt::green);
    const StitchPlan plan = StitchPlan::make({1500, 100, 60, 100}, {kOne, kTwo});
    ASSERT_EQ(plan.parts.size(), 1);
    const auto out = Stitcher::stitch(plan, {{2, img}});
    ASSERT_TRUE(out.ok());
    // The image already has the plan's size and scale, so it is handed back without drawing.
    EXPECT_EQ(out->cacheKey(), img.cacheKey());
    EXPECT_EQ(out->constBits(), img.constBits());

    // The same area at plan scale 2 from a 1× display is drawn anew, scaled.
    StitchPlan up = StitchPlan::make({100, 100, 60, 100}, {kOne});
    // The plan is changed by hand, since kOne alone gives scale 1. Scale, destination and pixel
    // size have to agree: 60 by 100 points at 2 are 120 by 200 pixels.
    up.scale = 2;
    up.parts[0].scale = 2;
    up.parts[0].destination = {0, 0, 120, 200};
    up.pixelWidth = 120;
    up.pixelHeight = 200;
    QImage small = filled(60, 100, Qt::green);
    const auto scaled = Stitcher::stitch(up, {{1, small}});
    ASSERT_TRUE(scaled.ok());
    EXPECT_NE(scaled->cacheKey(), small.cacheKey());
    EXPECT_EQ(scaled->size(), QSize(120, 200));
    EXPECT_EQ(scaled->pixel(119, 199), qRgb(0, 255, 0));
}

TEST(Stitcher, UncoveredPixelsStayTransparentAndMissingImagesFail)
{
    const StitchPlan plan = StitchPlan::make({1400, 100, 100, 100}, {kOne, kTwo});
    // A part whose display has no image fails the whole stitch instead of leaving a hole.
    const auto missing = Stitcher::stitch(plan, {{1, filled(40, 100, Qt::red)}});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().error, CaptureError::displayNotFound);

    // Two displays with a gap between them.
    const StitchPlan partial = StitchPlan::make(
        {0, 0, 250, 10}, {display(1, {0, 0, 100, 10}, 1), display(2, {150, 0, 100, 10}, 1)});
    const auto out = Stitcher::stitch(partial, {{1, filled(100, 10, Qt::red)}, {2, filled(100, 10, Qt::blue)}});
    ASSERT_TRUE(out.ok());
    // Unlike the room between Qt's screens above, this gap is kept: both displays have scale 1,
    // and columns 100 to 149 stay in the image, transparent.
    EXPECT_EQ(out->size(), QSize(250, 10));
    EXPECT_EQ(out->pixel(99, 5), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(out->pixel(100, 5)), 0);
    EXPECT_EQ(qAlpha(out->pixel(149, 5)), 0);
    EXPECT_EQ(out->pixel(150, 5), qRgb(0, 0, 255));

    const StitchPlan none = StitchPlan::make({-100, -100, 20, 10}, {kOne});
    // An area on no display has no parts and needs no images, yet it succeeds with a clear image
    // of its size.
    const auto clear = Stitcher::stitch(none, {});
    ASSERT_TRUE(clear.ok());
    EXPECT_EQ(clear->size(), QSize(20, 10));
    EXPECT_EQ(qAlpha(clear->pixel(10, 5)), 0);
    EXPECT_EQ(clear->colorSpace(), QColorSpace(QColorSpace::SRgb));

    // Width 0.2 rounds to 0 pixels, and that is what fails, not the lack of parts.
    const StitchPlan empty = StitchPlan::make({-100, -100, 0.2, 10}, {kOne});
    const auto fail = Stitcher::stitch(empty, {});
    ASSERT_FALSE(fail.ok());
    EXPECT_EQ(fail.error().error, CaptureError::emptyArea);
}

TEST(ImageBuffer, ReusesTheLastBufferForASimilarSize)
{
    // Drops any buffer kept by earlier tests, so the addresses below depend on this test alone.
    ImageBuffer::release();
    const uchar *first = nullptr;
    {
        QImage a = ImageBuffer::make(1000, 800, QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(a.isNull());
        a.fill(Qt::red);
        // Only the address is kept; the image dies at the end of this block, which gives its
        // buffer back for the next make.
        first = a.constBits();
    }
    QImage b = ImageBuffer::make(1000, 790, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(b.constBits(), first);
    EXPECT_EQ(b.size(), QSize(1000, 790));
    // Gives the large buffer back, so the small image below has the chance to take it and must
    // not.
    b = QImage();
    // Much smaller images do not take a large buffer.
    QImage small = ImageBuffer::make(100, 100, QImage::Format_RGB32);
    EXPECT_NE(small.constBits(), first);
    // A copy that is written to detaches; the buffer goes back once both are gone.
    QImage c = ImageBuffer::make(1000, 800, QImage::Format_ARGB32_Premultiplied);
    // Both share one buffer until the fill, which gives d pixels of its own.
    QImage d = c;
    d.fill(Qt::blue);
    EXPECT_NE(d.constBits(), c.constBits());

    EXPECT_TRUE(ImageBuffer::make(0, 10, QImage::Format_RGB32).isNull());
    // A format with three bytes a pixel gets a null image; those used above have four.
    EXPECT_TRUE(ImageBuffer::make(10, 10, QImage::Format_RGB888).isNull());
    ImageBuffer::release();
}

TEST(DisplayInfo, FromThePlatformsDisplay)
{
    PlatformDisplay d;
    d.id = 7;
    d.uuid = QStringLiteral("ABC");
    d.name = QStringLiteral("HDMI-1");
    d.frame = Rect(10, 20, 300, 200);
    d.scale = 2;
    // The name is set above but has no place in the result.
    EXPECT_EQ(DisplayInfo::from(d), (DisplayInfo{7, QStringLiteral("ABC"), Rect(10, 20, 300, 200), 2}));
}
