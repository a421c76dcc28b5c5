/*
 * Checks ReviewRules on plain values: ids, capture records and marks go in and the answers are
 * compared, with no controller or window involved. Rules with several input shapes run from
 * parameter tables, while a missing record and the batch of annotations have tests of their own.
 * The sibling tests chain two rules, feeding the filtered id list into the position lookup. A
 * row's name becomes part of the test's name, so names must be unique within a table and made of
 * letters, digits or underscores.
 */
#include "review/editor/reviewrules.h"

#include <gtest/gtest.h>

#include <limits>

#include <string>

namespace {

// Constant ids let the tables spell out expected lists in order, which random ids would not allow.
const QUuid kA = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000a}"));
const QUuid kB = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000b}"));
const QUuid kC = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000c}"));

// Each call draws a new id, while colour and weight stay fixed, so callers vary the kind alone.
// The kind is taken by value, so the move below empties a local copy and not a shared test
// parameter.
Mark markOf(Mark::Kind kind)
{
    return Mark::make(QUuid::createUuid(), std::move(kind), MarkColor::red, MarkWeight::medium);
}

// Id, size in pixels and scale are what the rules under test depend on. The fixed epoch time keeps
// records equal from run to run.
CaptureRecord record(const QUuid &id, qint64 w, qint64 h, double scale)
{
    return CaptureRecord::make(id, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), CaptureMode::area, w, h, scale,
                               std::nullopt, CaptureStatus::new_);
}

} // namespace

// The position is counted from 1, and 0 stands for no position. An absent open id means that no
// capture is open.
struct SiblingCase
{
    const char *name;
    std::optional<QUuid> open;
    QSet<QUuid> pending;
    QList<QUuid> ids;
    int position;
};

class ReviewSiblings : public testing::TestWithParam<SiblingCase>
{
};

// The position is looked up in the filtered list and not in the group, so a capture left out moves
// the later ones forward. The title is expected only while a capture is open.
TEST_P(ReviewSiblings, LeaveOutPendingDiscardsButTheOpenCapture)
{
    const SiblingCase c = GetParam();
    const AppModel::Group group{{kA, kB, kC}, QStringLiteral("Batch")};
    const ReviewRules::Siblings s = ReviewRules::siblings(c.open, group, c.pending);
    EXPECT_EQ(s.ids, c.ids);
    EXPECT_EQ(s.title, c.open ? std::optional(QStringLiteral("Batch")) : std::nullopt);
    EXPECT_EQ(ReviewRules::position(s.ids, c.open), c.position);
}

// With C open and all three pending, A and B drop out but C stays, so the list is {C} and C is at
// 1 instead of 3. With B both open and pending, it keeps its place between A and C, at 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReviewSiblings,
    testing::Values(SiblingCase{"nothingOpen", std::nullopt, {}, {}, 0},
                    SiblingCase{"aOpenBPending", kA, {kB}, {kA, kC}, 1},
                    SiblingCase{"bOpenAndPending", kB, {kB}, {kA, kB, kC}, 2},
                    SiblingCase{"cOpenAllPending", kC, {kA, kB, kC}, {kC}, 1},
                    SiblingCase{"noneDiscarded", kC, {}, {kA, kB, kC}, 3}),
    [](const testing::TestParamInfo<SiblingCase> &info) { return std::string(info.param.name); });

// Zero can mean "not in the list" because real positions start at 1: here A would be 1 and B 2.
TEST(ReviewRules, PositionOfACaptureOutsideTheListIsZero)
{
    EXPECT_EQ(ReviewRules::position({kA, kB}, kC), 0);
}

// B's record holds a step at (2, 2) and the editor one at (3, 3). The editor's must win for the
// open capture, or unsaved edits would be missing from the batch.
TEST(ReviewRules, BatchAnnotationsTakeTheEditorsValueForTheOpenCapture)
{
    QHash<QUuid, CaptureRecord> records;
    CaptureRecord a = record(kA, 10, 10, 1);
    a.annotations = Annotations::make({markOf(Mark::Kind::Step{{1, 1}})});
    CaptureRecord b = record(kB, 10, 10, 1);
    b.annotations = Annotations::make({markOf(Mark::Kind::Step{{2, 2}})});
    records.insert(kA, a);
    records.insert(kB, b); // kC has no record
    const Annotations editing = Annotations::make({markOf(Mark::Kind::Step{{3, 3}})});

    const auto batch = ReviewRules::batchAnnotations(kB, {kA, kB, kC}, records, editing);
    // C stays among the ids although it has no annotations, so a reader of the batch must expect
    // ids without an entry.
    EXPECT_EQ(batch.ids, (QList<QUuid>{kA, kB, kC}));
    EXPECT_EQ(batch.annotations.size(), 2);
    EXPECT_EQ(batch.annotations.value(kA), *a.annotations);
    EXPECT_EQ(batch.annotations.value(kB), editing);
    EXPECT_FALSE(batch.annotations.contains(kC));

    // With nothing open there is no batch at all, even though A is in the list and has a record.
    const auto none = ReviewRules::batchAnnotations(std::nullopt, {kA}, records, editing);
    EXPECT_TRUE(none.ids.isEmpty());
    EXPECT_TRUE(none.annotations.isEmpty());
}

TEST(ReviewRules, TheOpenCaptureWithoutARecordStillHasTheEditorsValue)
{
    const auto batch = ReviewRules::batchAnnotations(kC, {kC}, {}, Annotations{});
    EXPECT_EQ(batch.ids, QList<QUuid>{kC});
    EXPECT_EQ(batch.annotations.value(kC), Annotations{});
    // This check is needed beside the one above: value() gives a default Annotations for a missing
    // key too, so equality alone would pass without an entry.
    EXPECT_TRUE(batch.annotations.contains(kC));
}

// Width and height are in pixels; the scale turns them into points before the step is chosen.
struct SizeStepCase
{
    const char *name;
    qint64 width;
    qint64 height;
    double scale;
    int step;
};

class ReviewSizeStep : public testing::TestWithParam<SizeStepCase>
{
};

// The same pixels can give different steps: 3600 by 2400 at scale 2 is 1800 by 1200 points and
// step 0, but at scale 1 it is step 1.
TEST_P(ReviewSizeStep, ComesFromThePointSize)
{
    const SizeStepCase c = GetParam();
    EXPECT_EQ(ReviewRules::sizeStep(record(kA, c.width, c.height, c.scale)), c.step);
}

// A long side alone does not raise the step: 4000 by 1799 stays at 0. The row with scale -2
// expects 1, the result for scale 1, and not the 0 that scale 2 gives, so the sign is not simply
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ReviewSizeStep,
    testing::Values(SizeStepCase{"wideAtOne", 3600, 2400, 1, 1}, SizeStepCase{"wideAtTwo", 3600, 2400, 2, 0},
                    SizeStepCase{"justUnder", 4000, 1799, 1, 0}, SizeStepCase{"huge", 30000, 30000, 1, 4},
                    SizeStepCase{"tallAtOne", 1800, 7200, 1, 1},
                    // A scale that is no scale counts as 1.
                    SizeStepCase{"zeroScale", 3600, 2400, 0, 1}, SizeStepCase{"negativeScale", 3600, 2400, -2, 1},
                    SizeStepCase{"infiniteScale", 3600, 2400, std::numeric_limits<double>::infinity(), 1},
                    SizeStepCase{"nanScale", 3600, 2400, std::numeric_limits<double>::quiet_NaN(), 1}),
    [](const testing::TestParamInfo<SizeStepCase> &info) { return std::string(info.param.name); });

struct ScaleCase
{
    const char *name;
    double stored;
    double used;
};

class ReviewCaptureScale : public testing::TestWithParam<ScaleCase>
{
};

// Exact comparison works because the expected values are exact in binary. A NaN passed through
// would fail, since NaN equals nothing, itself included.
TEST_P(ReviewCaptureScale, IsTheRecordsWhenItIsAScale)
{
    const ScaleCase c = GetParam();
    EXPECT_EQ(ReviewRules::captureScale(record(kA, 800, 600, c.stored)), c.used);
}

// Positive finite scales come back unchanged, including the fractional 1.5. Zero, negative,
// infinite and NaN ones become 1, which keeps a later division by the scale meaningful.
INSTANTIATE_TEST_SUITE_P(
    Scales, ReviewCaptureScale,
    testing::Values(ScaleCase{"one", 1, 1}, ScaleCase{"two", 2, 2}, ScaleCase{"fractional", 1.5, 1.5},
                    ScaleCase{"zero", 0, 1}, ScaleCase{"negative", -2, 1},
                    ScaleCase{"infinite", std::numeric_limits<double>::infinity(), 1},
                    ScaleCase{"notANumber", std::numeric_limits<double>::quiet_NaN(), 1}),
    [](const testing::TestParamInfo<ScaleCase> &info) { return std::string(info.param.name); });

TEST(ReviewRules, CaptureScaleWithoutARecordIsOne)
{
    EXPECT_EQ(ReviewRules::captureScale(std::nullopt), 1);
}

// No record gives step 0, the same result as a small capture, so callers need no separate case for
// it.
TEST(ReviewRules, SizeStepWithoutARecordIsZero)
{
    EXPECT_EQ(ReviewRules::sizeStep(std::nullopt), 0);
}

struct AnchorCase
{
    const char *name;
    Mark::Kind kind;
    Point anchor;
};

class ReviewAnchorPoint : public testing::TestWithParam<AnchorCase>
{
};

// The anchor is the point whose surroundings count for the mark, so for a kind with several points
// the table fixes which one is taken.
TEST_P(ReviewAnchorPoint, IsWhereTheSurroundingsAreJudged)
{
    EXPECT_EQ(ReviewRules::anchorPoint(markOf(GetParam().kind)), GetParam().anchor);
}

// Rectangles anchor at their normalised top left corner: x 100 with width -20 gives 80, and y 40
// with height -30 gives 10. Callout and swatch take their second point, while path, ruler, curved
// arrow and magnifier take their first. A path without points has none to take and gives (0, 0).
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReviewAnchorPoint,
    testing::Values(
        AnchorCase{"flippedRect", Mark::Kind::Rect{Rect(100, 50, -20, 10)}, {80, 50}},
        AnchorCase{"upwardHide", Mark::Kind::Hide{Rect(10, 40, 5, -30), HideStyle::blur}, {10, 10}},
        AnchorCase{"image", Mark::Kind::Image{Rect(7, 8, 9, 10), QStringLiteral("layer.png"), false}, {7, 8}},
        AnchorCase{"spotlight", Mark::Kind::Spotlight{Rect(3, 4, 5, 6)}, {3, 4}},
        AnchorCase{"emptyPath", Mark::Kind::Path{}, {0, 0}},
        AnchorCase{"path", Mark::Kind::Path{{{5, 6}, {7, 8}}}, {5, 6}},
        AnchorCase{"callout", Mark::Kind::Callout{{1, 2}, {30, 40}, QStringLiteral("n")}, {30, 40}},
        AnchorCase{"swatch", Mark::Kind::Swatch{{1, 2}, {11, 12}, 0xFF0000}, {11, 12}},
        AnchorCase{"magnifier", Mark::Kind::Magnifier{{21, 22}, 10, {100, 100}, 40}, {21, 22}},
        AnchorCase{"curvedArrow", Mark::Kind::CurvedArrow{{1, 1}, {5, 9}, {9, 1}}, {1, 1}},
        AnchorCase{"ruler", Mark::Kind::Ruler{{4, 3}, {0, 0}}, {4, 3}},
        AnchorCase{"step", Mark::Kind::Step{{6, 6}}, {6, 6}},
        AnchorCase{"text", Mark::Kind::Text{{2, 9}, QStringLiteral("t")}, {2, 9}}),
    [](const testing::TestParamInfo<AnchorCase> &info) { return std::string(info.param.name); });
