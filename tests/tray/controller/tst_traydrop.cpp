// Drops back into the tray: where a drag out of the tray would land while it
// hovers over reported spots, and what the drop stores.
#include "dropfixture.h"

#include <array>

using namespace dropfixture;

namespace {

// What the drop state should read after updateDrop.
struct Landing
{
    std::optional<QUuid> slot; // the marker's capture
    // Compared only when a marker is both wanted and shown, so in rows without a marker its value
    // has no effect.
    bool shownBefore = false;
    std::optional<QUuid> target;
    std::optional<TrayDropKind> kind;
    // What updateDrop itself should return. expectLanding does not look at it, so the test has to
    // compare it at the call.
    bool offered = false;
};

enum class Subject { b1Alone, a1Alone, b3Alone, batchA };
enum class Where { upperB2, lowerB2, headerB, headerA, headerNameA, tileA, batchBodyB, quickShot, trashAlone, handleAlone,
                   nowhere };

class Drops : public DropTest
{
public:
    // Captures travel as a list of ids and a batch as its own id. The tray answers the two
    // differently over the same spot: captures move, a batch merges.
    [[nodiscard]] TrayDrag dragOf(Subject s) const
    {
        switch (s) {
        case Subject::b1Alone:
            return TrayDrag::ofCaptures({b1});
        case Subject::a1Alone:
            return TrayDrag::ofCaptures({a1});
        case Subject::b3Alone:
            return TrayDrag::ofCaptures({b3});
        case Subject::batchA:
            return TrayDrag::ofBatch(batchA);
        }
        // Reached only by a value outside the enum, as each enumerator returns above.
        return {};
    }
    // The halves of b2 come from the fixture's helpers. The other points are plain coordinates
    // that fit the spots as the fixture reports them, so a change to that layout has to be carried
    // over here.
    [[nodiscard]] Point pointOf(Where w) const
    {
        switch (w) {
        case Where::upperB2:
            return upperHalf(b2);
        case Where::lowerB2:
            return lowerHalf(b2);
        case Where::headerB:
            return {150, 50};
        case Where::headerA:
            return {150, 10};
        case Where::headerNameA:
            return {50, 10};
        case Where::tileA:
            return {230, 20};
        case Where::batchBodyB:
            return {180, 250};
        case Where::quickShot:
            return {70, 330};
        case Where::trashAlone:
            return {158, 308};
        case Where::handleAlone:
            return {100, 404};
        case Where::nowhere:
            return {0, 500};
        }
        return {};
    }
    // Compares the published drop state with a Landing. Passing {} demands that marker, target and
    // kind are all absent, which is how the tests check for a cleared state.
    void expectLanding(const Landing &want)
    {
        const std::optional<TrayDropSlot> slot = tray().dropSlot();
        // Presence is compared on its own first, so a marker missing on one side fails here and
        // neither optional is read while empty.
        EXPECT_EQ(slot.has_value(), want.slot.has_value());
        if (slot && want.slot) {
            EXPECT_EQ(slot->id, *want.slot);
            EXPECT_EQ(slot->shownBefore, want.shownBefore);
        }
        EXPECT_EQ(tray().mergeTarget(), want.target);
        EXPECT_EQ(tray().dropKind(), want.kind);
    }
    using DropTest::a1;
    using DropTest::b1;
    using DropTest::b2;
    using DropTest::b3;
    using DropTest::batchA;
    using DropTest::batchB;
};

struct HoverCase
{
    const char *name;
    Subject subject;
    Where where;
    bool alt;
    // A function instead of a ready Landing, because the expected ids are members of the running
    // fixture and the table is built without one. The using declarations in Drops make those ids
    // public so that the lambdas can read them.
    Landing (*expected)(const Drops &);
};

// Three outcomes with a marker or target show the rules. A capture within its own open batch gets
// a marker but no target or kind, as b1 over b2 does. A capture from another batch gets marker,
// target and move, as a1 over b2 does. A header or tile gives a target without a marker. The tile
// row passes alt as true and still expects move, so alt changes the kind for dragged batches but
// not for captures.
const HoverCase kHoverCases[] = {
    {"ReorderOverTheUpperHalfMarksBeforeWithoutTarget", Subject::b1Alone, Where::upperB2, false,
     [](const Drops &f) { return Landing{f.b2, true, std::nullopt, std::nullopt, true}; }},
    {"ReorderOverTheLowerHalfMarksAfter", Subject::b1Alone, Where::lowerB2, false,
     [](const Drops &f) { return Landing{f.b2, false, std::nullopt, std::nullopt, true}; }},
    {"AnotherBatchsCaptureOverAnOpenBatchMovesThere", Subject::a1Alone, Where::upperB2, false,
     [](const Drops &f) { return Landing{f.b2, true, f.batchB, TrayDropKind::move, true}; }},
    {"CapturesOverTheirOwnHeaderOfferNothing", Subject::b1Alone, Where::headerB, false,
     [](const Drops &) { return Landing{std::nullopt, false, std::nullopt, std::nullopt, false}; }},
    {"CapturesOverTheirOwnBatchBodyOfferNothing", Subject::b1Alone, Where::batchBodyB, false,
     [](const Drops &) { return Landing{std::nullopt, false, std::nullopt, std::nullopt, false}; }},
    {"CapturesOverAFoldedHeaderMoveIntoIt", Subject::b1Alone, Where::headerA, false,
     [](const Drops &f) { return Landing{std::nullopt, false, f.batchA, TrayDropKind::move, true}; }},
    {"CapturesOverAFoldedHeadersNameMoveIntoIt", Subject::b1Alone, Where::headerNameA, false,
     [](const Drops &f) { return Landing{std::nullopt, false, f.batchA, TrayDropKind::move, true}; }},
    {"CapturesOverABatchTileMoveIntoIt", Subject::b3Alone, Where::tileA, true,
     [](const Drops &f) { return Landing{std::nullopt, false, f.batchA, TrayDropKind::move, true}; }},
    {"ABatchOntoAnotherAsksToMerge", Subject::batchA, Where::headerB, false,
     [](const Drops &f) { return Landing{std::nullopt, false, f.batchB, TrayDropKind::askMerge, true}; }},
    {"ABatchOverAnotherBatchsCaptureAsksToMergeWithoutMarker", Subject::batchA, Where::upperB2, false,
     [](const Drops &f) { return Landing{std::nullopt, false, f.batchB, TrayDropKind::askMerge, true}; }},
    {"ABatchOntoAnotherWithAltMerges", Subject::batchA, Where::headerB, true,
     [](const Drops &f) { return Landing{std::nullopt, false, f.batchB, TrayDropKind::merge, true}; }},
    {"ABatchOntoItselfOffersNothing", Subject::batchA, Where::tileA, false,
     [](const Drops &) { return Landing{std::nullopt, false, std::nullopt, std::nullopt, false}; }},
    {"AQuickShotOffersNothing", Subject::a1Alone, Where::quickShot, false,
     [](const Drops &) { return Landing{std::nullopt, false, std::nullopt, std::nullopt, false}; }},
    {"ATrashButtonAloneOffersNothing", Subject::a1Alone, Where::trashAlone, false,
     [](const Drops &) { return Landing{std::nullopt, false, std::nullopt, std::nullopt, false}; }},
    {"TheHandleAloneOffersNothing", Subject::batchA, Where::handleAlone, false,
     [](const Drops &) { return Landing{std::nullopt, false, std::nullopt, std::nullopt, false}; }},
    {"OutsideEverySpotOffersNothing", Subject::a1Alone, Where::nowhere, false,
     [](const Drops &) { return Landing{std::nullopt, false, std::nullopt, std::nullopt, false}; }},
};

class DropHover : public Drops, public testing::WithParamInterface<HoverCase>
{
};

} // namespace

// The drag is set first, since updateDrop offers nothing without one. Each row then checks the
// return value and the published state, and ends by moving the pointer away to see both emptied.
TEST_P(DropHover, PublishesWhereTheDropWouldLand)
{
    const HoverCase &c = GetParam();
    tray().setDrag(dragOf(c.subject));
    // The rows rely on this start: markers over b2 need batch B open, and the folded-header rows
    // need batch A closed. An assertion stops the test here instead of letting a wrong start show
    // up as a wrong landing.
    ASSERT_TRUE(tray().isBatchOpen(batchB));
    ASSERT_FALSE(tray().isBatchOpen(batchA));
    const Landing want = c.expected(*this);
    // Returned offer and published state are checked separately: a reorder within a batch is
    // offered although target and kind stay empty.
    EXPECT_EQ(tray().updateDrop(c.alt, pointOf(c.where)), want.offered);
    expectLanding(want);

    // Leaving the tray, at the shadow room's corner, clears it all.
    EXPECT_FALSE(tray().updateDrop(false, Point{0, 0} - Point{1, 1}));
    expectLanding({});
}

// GoogleTest takes the returned text as part of the test name, so each case name must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Hover, DropHover, testing::ValuesIn(kHoverCases),
                         [](const testing::TestParamInfo<HoverCase> &info) { return info.param.name; });

TEST_F(Drops, WithoutADragNothingIsOffered)
{
    // A target and kind are planted first, so the empty landing below proves that updateDrop
    // cleared them and not merely that nothing was ever set.
    tray().setDrop(batchA, TrayDropKind::move, false);
    EXPECT_FALSE(tray().updateDrop(false, upperHalf(b2)));
    expectLanding({});
    // With no drag and no landing left, performDrop reports that it did nothing.
    EXPECT_FALSE(tray().performDrop(false));
}

// Drag and point stay the same and alt alone changes, from merge with it to askMerge without. The
// kind is therefore worked out anew at each call and not kept from the first.
TEST_F(Drops, TheKindFollowsAltAtEachCall)
{
    tray().setDrag(TrayDrag::ofBatch(batchA));
    EXPECT_TRUE(tray().updateDrop(true, pointOf(Where::headerB)));
    EXPECT_EQ(tray().dropKind(), TrayDropKind::merge);
    EXPECT_TRUE(tray().updateDrop(false, pointOf(Where::headerB)));
    EXPECT_EQ(tray().dropKind(), TrayDropKind::askMerge);
}

TEST_F(Drops, TheMinimisedTrayShowsNoMarkerAndDropsGoToBatches)
{
    // In the full tray b1 over b2 would be offered as a reorder. Minimised, no slot is published,
    // so a capture over its own batch has nothing left to offer, while a1 from the other batch
    // still gets batch B as its target.
    model.settings().setTrayMinimised(true);
    ASSERT_TRUE(tray().layout().mini);
    tray().setDrag(TrayDrag::ofCaptures({b1}));
    EXPECT_FALSE(tray().updateDrop(false, upperHalf(b2)));
    expectLanding({});
    tray().setDrag(TrayDrag::ofCaptures({a1}));
    EXPECT_TRUE(tray().updateDrop(false, upperHalf(b2)));
    expectLanding({std::nullopt, false, batchB, TrayDropKind::move, true});
}

TEST_F(Drops, AlongTheBottomStripTheMarkerSideFollowsX)
{
    // The point is picked so that the two axes disagree. Ten from the left edge and five above the
    // bottom edge would read as after if y decided, yet the marker must be before. The second
    // point mirrors this near the top right.
    model.settings().setTrayEdge(TrayEdge::bottom);
    ASSERT_EQ(tray().layout().edge, TrayEdge::bottom);
    tray().setDrag(TrayDrag::ofCaptures({b1}));
    const Rect x = cell(b2);
    // Left half but lower half: the x decides.
    EXPECT_TRUE(tray().updateDrop(false, Point{x.minX() + 10, x.maxY() - 5}));
    // Must be an assertion and not an expectation, because the next line dereferences the
    // optional.
    ASSERT_TRUE(tray().dropSlot());
    EXPECT_TRUE(tray().dropSlot()->shownBefore);
    EXPECT_TRUE(tray().updateDrop(false, Point{x.maxX() - 10, x.minY() + 5}));
    ASSERT_TRUE(tray().dropSlot());
    EXPECT_FALSE(tray().dropSlot()->shownBefore);
}

// Drops at a marker ------------------------------------------------------------

struct SlotCase
{
    const char *name;
    // Indices into {b1, b2, b3}: the dragged capture and the one hovered.
    int dragged;
    // Index of the capture under the pointer. It stays in place and the dragged one is stored next
    // to it.
    int over;
    // True hovers the upper half, which puts the marker above the capture on screen. As the batch
    // is shown in reverse of its stored order, above on screen means after in storage.
    bool upper;
    // The stored order of B afterwards, as indices.
    std::array<int, 3> order;
};

class DropAtSlot : public Drops, public testing::WithParamInterface<SlotCase>
{
};

// updateDrop fixes the landing and performDrop carries it out, so the calls have to come in that
// order. The drop state must be empty as soon as performDrop returns, whereas the new stored order
// is waited for.
TEST_P(DropAtSlot, StoresTheCaptureWhereTheMarkerShowed)
{
    const SlotCase &c = GetParam();
    const QList<QUuid> bs{b1, b2, b3};
    // The indices in each case refer to this starting order, so a different one would make the
    // expected result meaningless.
    ASSERT_EQ(stored(batchB), bs);
    tray().setDrag(TrayDrag::ofCaptures({bs[c.dragged]}));
    const QUuid over = bs[c.over];
    ASSERT_TRUE(tray().updateDrop(false, c.upper ? upperHalf(over) : lowerHalf(over)));
    EXPECT_TRUE(tray().performDrop(false));
    expectLanding({});
    // Turns the indices back into ids. For dragged 0 over 1 with upper set, b1 leaves {b1, b2,
    // b3}, and {b2, b3} takes it back right after b2, giving {b2, b1, b3}, or {1, 0, 2}.
    const QList<QUuid> want{bs[c.order[0]], bs[c.order[1]], bs[c.order[2]]};
    EXPECT_TRUE(storedEventually(batchB, want)) << "stored " << stored(batchB).size();
}

// Shown newest first: b3 at the top, then b2, then b1.
INSTANTIATE_TEST_SUITE_P(
    Slots, DropAtSlot,
    testing::Values(SlotCase{"AboveXGoesRightAfterXBeforeTheNext", 0, 1, true, {1, 0, 2}},
                    SlotCase{"AboveTheNewestGoesToTheEnd", 0, 2, true, {1, 2, 0}},
                    SlotCase{"BelowXGoesRightBeforeX", 2, 0, false, {2, 0, 1}},
                    SlotCase{"BelowXWhenAlreadyThereStaysPut", 0, 1, false, {0, 1, 2}}),
    [](const testing::TestParamInfo<SlotCase> &info) { return info.param.name; });

TEST_F(Drops, ACaptureOfAnotherBatchIsInsertedAtTheMarker)
{
    tray().setDrag(TrayDrag::ofCaptures({a1}));
    ASSERT_TRUE(tray().updateDrop(false, upperHalf(b2)));
    EXPECT_TRUE(tray().performDrop(false));
    // Above b2 on screen is right after b2 in storage, so a1 lands between b2 and b3. The move
    // also has to take it out of batch A, which keeps a2 alone.
    EXPECT_TRUE(storedEventually(batchB, {b1, b2, a1, b3}));
    EXPECT_TRUE(storedEventually(batchA, {a2}));
}

TEST_F(Drops, CapturesDroppedOnAFoldedBatchMoveIntoIt)
{
    tray().setDrag(TrayDrag::ofCaptures({b3}));
    ASSERT_TRUE(tray().updateDrop(false, pointOf(Where::tileA)));
    EXPECT_TRUE(tray().performDrop(false));
    // A tile gives no marker and so no position. The test asks only that b3 is in batch A, not
    // where.
    EXPECT_TRUE(eventually([&] { return stored(batchA).contains(b3); }));
    // Read without waiting: once b3 shows up in batch A it must already be gone from batch B, with
    // the order of the others unchanged.
    EXPECT_EQ(stored(batchB), (QList<QUuid>{b1, b2}));
}

TEST_F(Drops, ABatchDroppedWithoutAltOpensTheMergeSheetAfterTheDropOnTheTarget)
{
    // A third batch, so that the sheet's own first choice is not the target.
    const QUuid c1 = file(1, CaptureDestination::batch(true));
    const QUuid batchC = tray().batchContaining(c1)->id;
    // Merging needs a target other than the batch itself, so with three batches two remain.
    const QList<Batch> targets = tray().mergeTargets(batchA);
    ASSERT_EQ(targets.size(), 2);
    // Takes whichever batch is not first in the list. If the sheet ignored the drop and kept its
    // own first choice, the mergeChoice check below would fail.
    const QUuid target = targets[0].id == batchB ? batchC : batchB;
    // Batch C was created in this test, so its header is reported here too. It spans y 500 to 530,
    // which puts the point {100, 510} used below inside it.
    tray().reportSpot(TraySpot::header(batchC), kOwner, Rect(0, 500, 200, 30));
    tray().setDrag(TrayDrag::ofBatch(batchA));
    ASSERT_TRUE(tray().updateDrop(false, target == batchB ? pointOf(Where::headerB) : Point{100, 510}));
    EXPECT_TRUE(tray().performDrop(false));
    // performDrop only arranges for the sheet: it must still be closed on return, with the drop
    // state already cleared, and open later while events run.
    EXPECT_EQ(tray().sheet(), std::nullopt) << "not inside the drop";
    expectLanding({});
    EXPECT_TRUE(eventually([&] { return tray().sheet().has_value(); }));
    EXPECT_EQ(tray().sheet(), TraySheet::merge(batchA));
    EXPECT_EQ(tray().mergeChoice(), target);
    EXPECT_TRUE(tray().batchByID(batchA)) << "nothing merged before the sheet says so";
}

// Alt is passed again to performDrop, not just to updateDrop. Both halves of the merge sit in one
// wait, so batch A must be empty and batch B must hold a1 at the same time, with no sheet opened.
TEST_F(Drops, ABatchDroppedWithAltMergesAtOnce)
{
    tray().setDrag(TrayDrag::ofBatch(batchA));
    ASSERT_TRUE(tray().updateDrop(true, pointOf(Where::headerB)));
    EXPECT_TRUE(tray().performDrop(true));
    EXPECT_TRUE(eventually([&] { return stored(batchA).isEmpty() && stored(batchB).contains(a1); }));
    EXPECT_EQ(tray().sheet(), std::nullopt);
}

TEST_F(Drops, ABatchGoneBeforeTheDropAsksNothing)
{
    // A fresh id stands for a batch the tray does not hold. setDrop plants the landing directly,
    // so the test does not depend on hovering.
    tray().setDrag(TrayDrag::ofBatch(QUuid::createUuid()));
    tray().setDrop(batchB, TrayDropKind::askMerge, false);
    // The drop still counts as taken. That the batch is missing shows only afterwards, when the
    // sheet stays closed.
    EXPECT_TRUE(tray().performDrop(false));
    // Runs whatever the drop left queued. Without it the check below would pass simply because the
    // sheet never opens inside performDrop.
    QCoreApplication::processEvents();
    EXPECT_EQ(tray().sheet(), std::nullopt);
}
