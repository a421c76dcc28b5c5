/*
 * Checks history steps and view centring as functions of what is passed in. commit, undo and redo
 * take the history, the continuous-edit state and the current value, and return a Step with the
 * new history and state and, if something must change, the value to apply. One table drives
 * commit, and another drives keepViewCentre, which has to hold the image still while the canvas
 * grows or shrinks around it.
 */
#include "review/editor/edithistory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Mark rect(double x, double y, double w = 10, double h = 10)
{
    // One id for the marks made here, so they differ in geometry alone. As a function-local static
    // it is ready when kA, kB and kC are built during static initialisation.
    static const QUuid id = QUuid::createUuid();
    return Mark::make(id, Mark::Kind::Rect{Rect(x, y, w, h)}, MarkColor::red, MarkWeight::medium);
}

const Annotations kA = Annotations::make({rect(1, 1)});
const Annotations kB = Annotations::make({rect(2, 2)});
const Annotations kC = Annotations::make({rect(3, 3)});

} // namespace

// The braces of a history hold the undo values first and the redo values second, with the newest
// at the end. An empty apply means that the current value stays.
struct CommitCase
{
    const char *name;
    ReviewHistory history;
    ContinuousEdit continuous;
    Annotations current;
    Annotations value;
    // expected
    ReviewHistory history2;
    ContinuousEdit continuous2;
    bool written;
    std::optional<Annotations> apply;
};

class EditHistoryCommit : public testing::TestWithParam<CommitCase>
{
};

TEST_P(EditHistoryCommit, Step)
{
    const CommitCase c = GetParam();
    const EditHistory::Step s = EditHistory::commit(c.history, c.continuous, c.current, c.value, Size{100, 100});
    EXPECT_EQ(s.history, c.history2);
    EXPECT_EQ(s.continuous, c.continuous2);
    EXPECT_EQ(s.historyChanged, c.written);
    EXPECT_EQ(s.apply, c.apply);
}

// An ordinary change pushes the current value, so {kA} becomes {kA, kB}, and empties redo. In the
// started state the first change records and moves on to recorded; later changes are applied
// without touching either list, so the whole run is one undo step. An equal value leaves started
// in place, so the next real change still records.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditHistoryCommit,
    testing::Values(
        CommitCase{"equal", {{kA}, {kC}}, ContinuousEdit::none, kB, kB, {{kA}, {kC}}, ContinuousEdit::none, false, {}},
        CommitCase{"changeEmptiesRedo", {{kA}, {kC}}, ContinuousEdit::none, kB, kC, {{kA, kB}, {}},
                   ContinuousEdit::none, true, kC},
        CommitCase{"startedRecords", {}, ContinuousEdit::started, kA, kB, {{kA}, {}}, ContinuousEdit::recorded, true, kB},
        CommitCase{"recordedKeepsHistory", {{kA}, {kC}}, ContinuousEdit::recorded, kB, kC, {{kA}, {kC}},
                   ContinuousEdit::recorded, false, kC},
        CommitCase{"startedButEqual", {}, ContinuousEdit::started, kA, kA, {}, ContinuousEdit::started, false, {}}),
    [](const testing::TestParamInfo<CommitCase> &info) { return std::string(info.param.name); });

TEST(EditHistory, AValueEqualAfterRebasingChangesNothing)
{
    const Size image{100, 100};
    // Spans x from -20 to -10, wholly left of the image. The canvas needs 20 px more on that side
    // and none above, hence the origin (20, 0).
    Mark outside = rect(-20, 10);
    outside.reach = Rect(-20, 10, 10, 10);
    const Annotations current = Annotations::make({outside}).rebased(image); // the image at (20, 0)
    ASSERT_EQ(current.imageOrigin(), (Point{20, 0}));
    // Everything moved by one offset: the same picture.
    Annotations moved = current;
    moved.marks[0] = moved.marks[0].offsetBy(7, 5);
    // Marks and origin move together, here to (27, 5), so the mark keeps its place relative to the
    // image and rebasing yields the same value.
    moved.originalOrigin = current.imageOrigin() + Point{7, 5};
    const EditHistory::Step s = EditHistory::commit({}, ContinuousEdit::none, current, moved, image);
    EXPECT_FALSE(s.apply);
    EXPECT_FALSE(s.historyChanged);
    // Without an original nothing is rebased, so the same value differs.
    EXPECT_TRUE(EditHistory::commit({}, ContinuousEdit::none, current, moved, std::nullopt).apply);
}

TEST(EditHistory, UndoAndRedoSwapWholeValuesAndKeepTheContinuousState)
{
    const ReviewHistory h{{kA}, {kC}};
    const EditHistory::Step u = EditHistory::undo(h, ContinuousEdit::recorded, kB);
    EXPECT_EQ(u.apply, kA);
    // Undo takes the last undo value and appends the current one to redo, after kC, so that a
    // following redo returns kB first.
    EXPECT_EQ(u.history, (ReviewHistory{{}, {kC, kB}}));
    EXPECT_EQ(u.continuous, ContinuousEdit::recorded);
    const EditHistory::Step r = EditHistory::redo(h, ContinuousEdit::started, kB);
    EXPECT_EQ(r.apply, kC);
    EXPECT_EQ(r.history, (ReviewHistory{{kA, kB}, {}}));
    EXPECT_EQ(r.continuous, ContinuousEdit::started);

    // With nothing on the side asked for, there is no value to apply.
    EXPECT_FALSE(EditHistory::undo({{}, {kC}}, ContinuousEdit::none, kB).apply);
    EXPECT_FALSE(EditHistory::redo({{kA}, {}}, ContinuousEdit::none, kB).apply);
    EXPECT_FALSE(EditHistory::undo({}, ContinuousEdit::none, kB).historyChanged);
}

struct ViewCase
{
    const char *name;
    EditHistory::View view;
    Annotations before;
    Annotations after;
    std::optional<Size> image;
    EditHistory::View expected;
};

class EditHistoryView : public testing::TestWithParam<ViewCase>
{
};

TEST_P(EditHistoryView, KeepsTheImageSteady)
{
    const ViewCase c = GetParam();
    // The centre has to move by as much as the image's origin moves between the two canvases.
    EXPECT_EQ(EditHistory::keepViewCentre(c.view, c.before, c.after, c.image), c.expected);
}

namespace {

// A value whose canvas reaches 40 px left of an 800 × 600 image.
Annotations grownLeft()
{
    // The mark starts at x = -40, so the rebased canvas is 840 px wide with the image at (40, 0).
    Mark m = rect(-40, 10, 30, 20);
    m.reach = Rect(-40, 10, 30, 20);
    return Annotations::make({m}).rebased(Size{800, 600});
}

} // namespace

// Growth moves a centre of (100, 50) to (140, 50). A view without a centre starts from the middle
// of the old canvas, (400, 300), and lands on (440, 300), not on the new middle at 420. A fitted
// view also gets its scale of 0.5 fixed as the zoom, since fitting anew would resize the image. If
// the canvas is unchanged or the image size is absent, the view stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditHistoryView,
    testing::Values(
        ViewCase{"fittedGrows", {std::nullopt, 0.5, std::nullopt}, Annotations{}, grownLeft(), Size{800, 600},
                 {0.5, 0.5, Point{440, 300}}},
        ViewCase{"zoomedGrows", {2.0, 0.5, Point{100, 50}}, Annotations{}, grownLeft(), Size{800, 600},
                 {2.0, 0.5, Point{140, 50}}},
        ViewCase{"zoomedWithoutCentre", {2.0, 0.5, std::nullopt}, Annotations{}, grownLeft(), Size{800, 600},
                 {2.0, 0.5, Point{440, 300}}},
        ViewCase{"shrinksBack", {0.5, 0.5, Point{440, 300}}, grownLeft(), Annotations{}, Size{800, 600},
                 {0.5, 0.5, Point{400, 300}}},
        ViewCase{"sameCanvas", {std::nullopt, 0.5, std::nullopt}, Annotations::make({rect(1, 1)}),
                 Annotations::make({rect(5, 5)}), Size{800, 600}, {std::nullopt, 0.5, std::nullopt}},
        ViewCase{"noOriginal", {std::nullopt, 0.5, std::nullopt}, Annotations{}, grownLeft(), std::nullopt,
                 {std::nullopt, 0.5, std::nullopt}}),
    [](const testing::TestParamInfo<ViewCase> &info) { return std::string(info.param.name); });
