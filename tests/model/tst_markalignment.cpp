#include "model/markalignment.h"

#include <gtest/gtest.h>

namespace {

using MarkAlignment::Guide;
using Axis = MarkAlignment::Guide::Axis;

TEST(MarkAlignment, NoOthersNoOffsetNoGuides)
{
    const auto r = MarkAlignment::snap(Rect(0, 0, 10, 10), {}, 6);
    EXPECT_EQ(r.offset, (Point{0, 0}));
    EXPECT_TRUE(r.guides.isEmpty());
}

TEST(MarkAlignment, LeftEdgesMeet)
{
    // Far apart vertically, so only the x axis lines up.
    const auto r = MarkAlignment::snap(Rect(98, 0, 50, 20), {Rect(100, 200, 200, 30)}, 6);
    EXPECT_EQ(r.offset, (Point{2, 0}));
    ASSERT_EQ(r.guides.size(), 1);
    EXPECT_EQ(r.guides[0], (Guide{Axis::vertical, 100, 0, 230}));
}

struct ThresholdCase
{
    const char *name;
    double otherLeft;
    double dx;
};

void PrintTo(const ThresholdCase &c, std::ostream *os) { *os << c.name; }

class AlignmentThreshold : public testing::TestWithParam<ThresholdCase>
{};

TEST_P(AlignmentThreshold, IsInclusive)
{
    // A 0-wide dragged rectangle at x 0 against a 0-wide other: one anchor each.
    const auto r = MarkAlignment::snap(Rect(0, 0, 0, 10), {Rect(GetParam().otherLeft, 500, 0, 10)}, 6);
    EXPECT_EQ(r.offset.x, GetParam().dx);
    EXPECT_EQ(r.guides.isEmpty(), GetParam().dx == 0);
}

INSTANTIATE_TEST_SUITE_P(Distances, AlignmentThreshold,
                         testing::Values(ThresholdCase{"AtThreshold", 6, 6},
                                         ThresholdCase{"AtMinusThreshold", -6, -6},
                                         ThresholdCase{"JustAbove", 6.0001, 0},
                                         ThresholdCase{"Inside", 2.5, 2.5}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MarkAlignment, EarlierCandidateWinsUnlessClearlyCloser)
{
    const Rect dragged(0, 0, 0, 10); // x anchors all 0
    // 3 then -3: the first found wins.
    EXPECT_EQ(MarkAlignment::snap(dragged, {Rect(3, 1000, 0, 0), Rect(-3, 1000, 0, 0)}, 6).offset.x, 3);
    EXPECT_EQ(MarkAlignment::snap(dragged, {Rect(-3, 1000, 0, 0), Rect(3, 1000, 0, 0)}, 6).offset.x, -3);
    // 2.99995 is not closer by more than 0.0001; 2.9 is.
    EXPECT_EQ(MarkAlignment::snap(dragged, {Rect(3, 1000, 0, 0), Rect(2.99995, 1000, 0, 0)}, 6).offset.x, 3);
    EXPECT_EQ(MarkAlignment::snap(dragged, {Rect(3, 1000, 0, 0), Rect(2.9, 1000, 0, 0)}, 6).offset.x, 2.9);
}

TEST(MarkAlignment, AlreadyInLineStillGivesGuidesListingEveryMatch)
{
    // Dragged 0–10 wide at y 0; a lines up on its left edge, b on its centre,
    // c on nothing. dx is 0 (already in line) and still yields guides.
    const QList<Rect> others = {Rect(0, 50, 20, 10), Rect(0, -40, 10, 5), Rect(300, 300, 1, 1)};
    const auto r = MarkAlignment::snap(Rect(0, 0, 10, 10), others, 2);
    EXPECT_EQ(r.offset, (Point{0, 0}));
    // x: 0 matches a (min 0) and b (min 0); 5 matches b (mid 5); 10 matches a (mid 10) and b (max 10).
    const QList<Guide> expected = {Guide{Axis::vertical, 0, -40, 60}, Guide{Axis::vertical, 5, -40, 10},
                                   Guide{Axis::vertical, 10, -40, 60}};
    EXPECT_EQ(r.guides, expected);
}

TEST(MarkAlignment, GuidesWithinHalfAPixelAndSortedVerticalFirst)
{
    // Dragged 0–10 × 0–10. Other at x 100.4: its min y 0.3 lines up (0.3 < 0.5)
    // horizontally; a second at x 0.49 lines up vertically; dy comes from the first.
    const QList<Rect> others = {Rect(100, 0.3, 20, 20), Rect(0.49, 200, 5, 5)};
    const auto r = MarkAlignment::snap(Rect(0, 0, 10, 10), others, 1);
    EXPECT_EQ(r.offset, (Point{0.49, 0.3}));
    // Moved to 0.49–10.49 × 0.3–10.3: b's left and right edges line up with 0.49
    // and 5.49, a's top and middle with 0.3 and 10.3.
    const QList<Guide> expected = {Guide{Axis::vertical, 0.49, 0.3, 205},
                                   Guide{Axis::vertical, 5.49, 0.3, 205},
                                   Guide{Axis::horizontal, 0.3, 0.49, 120},
                                   Guide{Axis::horizontal, 10.3, 0.49, 120}};
    EXPECT_EQ(r.guides, expected);
}

TEST(MarkAlignment, ZeroWidthRectangleHasOneGuideValue)
{
    const auto r = MarkAlignment::snap(Rect(5, 0, 0, 10), {Rect(5, 100, 0, 10)}, 6);
    ASSERT_EQ(r.guides.size(), 1);
    EXPECT_EQ(r.guides[0], (Guide{Axis::vertical, 5, 0, 110}));
}

} // namespace
