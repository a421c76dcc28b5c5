// The tray's display order, folds, shown lists and selection.
#include "trayfixture.h"

#include <QSignalSpy>

#include <functional>

using namespace trayfixture;

namespace {

// Current batch A, B, C (1, 2, 3) taken in that order, quick shot Q (4),
// older batch D, E (5, 6).
class OrderTest : public TrayTest
{
protected:
    static constexpr int A = 1, B = 2, C = 3, Q = 4, D = 5, E = 6;

    OrderTest()
    {
        // The older batch stands first in the index and the current one second, so a result that
        // merely followed index order would fail the tests below.
        TrayIndex index;
        index.batches = {batch(2, {D, E}), batch(1, {A, B, C})};
        index.batches[0].startedAt = taken(-20);
        index.batches[0].lastCaptureAt = taken(-10);
        index.currentBatchID = index.batches[1].id;
        index.quickShots = {QuickShot{uuid(Q), taken(-5)}};
        publish(index);
    }
    // A batch made by batch(n, ...) has the id uuid(1000 + n), which keeps batch ids clear of the
    // capture ids 1 to 6.
    [[nodiscard]] QUuid older() const { return uuid(1002); }
};

} // namespace

TEST_F(OrderTest, CurrentBatchNewestFirstThenQuickShotsThenTheOthers)
{
    // Captures are held oldest first in a batch and shown reversed, so {A, B, C} gives C, B, A.
    // The quick shot comes between the current batch and the older one.
    EXPECT_EQ(tray().displayOrder(tray().shownQuickShots(), tray().shownBatches()), ids({C, B, A, Q, E, D}));
    // The current batch leads even where the list names it last.
    const QList<Batch> shown = tray().shownBatches();
    EXPECT_EQ(tray().displayOrder({}, {shown[1], shown[0]}), ids({C, B, A, E, D}));
}

TEST_F(OrderTest, FoldedQuickShotsStayInARangeButNotInTheVisibleList)
{
    // The older batch starts folded, so this toggle opens it. The quick shots stay folded, which
    // is why Q is absent from the list while E and D appear.
    tray().toggleFold(older());
    EXPECT_EQ(tray().visibleCaptures(), ids({C, B, A, E, D}));

    tray().click(uuid(C), Qt::NoModifier);
    // The range runs over the full order C, B, A, Q, E, D and not over what is visible. It
    // therefore takes in the folded Q and stops before D, which lies past the clicked E.
    tray().click(uuid(E), Qt::ShiftModifier);
    EXPECT_EQ(tray().selection(), idSet({C, B, A, Q, E}));
    EXPECT_EQ(tray().anchor(), uuid(C));
}

TEST_F(OrderTest, FoldsFollowTheCurrentBatchWithoutTouchingFlipped)
{
    EXPECT_TRUE(tray().isBatchOpen(uuid(1001)));
    EXPECT_FALSE(tray().isBatchOpen(older()));
    // Flipped holds the batches whose fold differs from their default, and the default is open for
    // the current batch and folded for the others. Toggling the current batch puts its id in the
    // set and so folds it.
    tray().toggleFold(uuid(1001));
    EXPECT_FALSE(tray().isBatchOpen(uuid(1001)));

    // The older batch becomes current: the same entry now shows the old one open.
    TrayIndex index = model.tray().index;
    index.currentBatchID = older();
    publish(index);
    // Batch 1001 is no longer current, so its default is now folded and its entry in flipped turns
    // that into open. Batch 1002 is open by default and needs no entry.
    EXPECT_TRUE(tray().isBatchOpen(uuid(1001)));
    EXPECT_TRUE(tray().isBatchOpen(older()));
    EXPECT_EQ(tray().flipped(), QSet<QUuid>{uuid(1001)});
}

TEST_F(OrderTest, SelectionBatchIgnoresQuickShotsAndNeedsOneBatch)
{
    // Q belongs to no batch, so it neither adds a second batch nor spoils the answer. A alone
    // decides it.
    tray().setSelection(idSet({A, Q}));
    ASSERT_TRUE(tray().selectionBatch());
    EXPECT_EQ(tray().selectionBatch()->id, uuid(1001));
    // A and E lie in two different batches, so there is no single one to return.
    tray().setSelection(idSet({A, E}));
    EXPECT_FALSE(tray().selectionBatch());
    tray().setSelection(idSet({Q}));
    EXPECT_FALSE(tray().selectionBatch());
}

TEST_F(OrderTest, SelectBatchUnfoldsItSelectsItsCapturesAndAnchorsTheNewest)
{
    // The optional is dereferenced into a copy of its own, so the batch passed in does not hang on
    // anything selectBatch changes.
    const Batch olderBatch = *tray().batchByID(older());
    tray().selectBatch(olderBatch);
    EXPECT_TRUE(tray().isBatchOpen(older()));
    EXPECT_EQ(tray().selection(), idSet({D, E}));
    // E is the last in the batch's list {D, E}, which makes it the newest and the first one shown.
    EXPECT_EQ(tray().anchor(), uuid(E));
}

TEST_F(OrderTest, QueriesOverTheIndex)
{
    // Three captures in the current batch, two in the older one and one quick shot. Folds play no
    // part in the count, since the older batch and the quick shots are folded here.
    EXPECT_EQ(tray().shownCount(), 6);
    EXPECT_TRUE(tray().isQuickShot(uuid(Q)));
    EXPECT_FALSE(tray().isQuickShot(uuid(A)));
    EXPECT_EQ(tray().batchContaining(uuid(D))->id, older());
    EXPECT_FALSE(tray().batchContaining(uuid(Q)));
    EXPECT_FALSE(tray().batchByID(uuid(77)));
    EXPECT_FALSE(tray().record(uuid(77)));
    EXPECT_EQ(tray().record(uuid(A))->id, uuid(A));

    // A pending discard only hides captures: the count drops from 6 to 4, but the index keeps
    // them, so lookups by id go on working until the discard is committed.
    tray().setPendingDiscard(idSet({A, Q}));
    EXPECT_EQ(tray().shownCount(), 4);
    // Waiting for discard, still found in its batch.
    EXPECT_EQ(tray().batchContaining(uuid(A))->id, uuid(1001));
    EXPECT_TRUE(tray().isQuickShot(uuid(Q)));
}

TEST_F(OrderTest, MiniContentSplitsTheCurrentBatchFromTheOthers)
{
    const TrayController::MiniContent mini = tray().miniContent();
    ASSERT_TRUE(mini.current);
    EXPECT_EQ(mini.current->id, uuid(1001));
    // The tiles are the three captures of the current batch alone. The older batch and the quick
    // shot are reported in their own fields.
    EXPECT_EQ(mini.tiles, 3);
    ASSERT_EQ(mini.older.size(), 1);
    EXPECT_EQ(mini.older[0].id, older());
    EXPECT_EQ(mini.quick, 1);
}

// Shown batches ----------------------------------------------------------------

TEST_F(TrayTest, OtherBatchesMostRecentlyActiveFirstAfterTheCurrentOne)
{
    // The batch is taken by value, so the lambda changes and returns a copy and leaves its
    // argument alone.
    auto active = [](Batch b, int hour) {
        b.lastCaptureAt = QDateTime(QDate(2024, 3, 1), QTime(hour, 0), Qt::UTC);
        return b;
    };
    TrayIndex index;
    const Batch p = active(batch(1, {1}), 10);
    const Batch r = active(batch(2, {2}), 12);
    // X has the earliest activity of the four and still has to lead, because it is made the
    // current batch below.
    const Batch x = active(batch(3, {3}), 9);
    const Batch s = active(batch(4, {4}), 12); // later in the index than R
    index.batches = {p, r, x, s};
    index.currentBatchID = x.id;
    publish(index);

    QList<QUuid> order;
    for (const Batch &b : tray().shownBatches())
        order.append(b.id);
    // After the current X come S and R, both active at 12, then P at 10. The tie goes to the batch
    // later in the index, hence S before R.
    EXPECT_EQ(order, (QList<QUuid>{x.id, s.id, r.id, p.id}));
}

struct ShownCase
{
    const char *name;
    Batch current;
    QSet<QUuid> pending;
    bool shown; // the current batch
    // Checked only when true, in which case the current batch has to lead the list. A case with
    // false makes no claim about the first entry.
    bool first;
};

class ShownCurrentBatch : public TrayTest, public testing::WithParamInterface<ShownCase>
{};

TEST_P(ShownCurrentBatch, ShowsWhileACaptureIsLeftOrTheUserStartedItEmpty)
{
    const ShownCase &c = GetParam();
    TrayIndex index;
    // A second batch with a capture of its own keeps the shown list from being empty, so first()
    // is valid in each case. It also precedes the current batch in the index, so leading the list
    // is a real result.
    const Batch other = batch(9, {90});
    index.batches = {other, c.current};
    index.currentBatchID = c.current.id;
    publish(index);
    tray().setPendingDiscard(c.pending);

    const QList<Batch> shown = tray().shownBatches();
    const bool listed = std::any_of(shown.cbegin(), shown.cend(), [&](const Batch &b) { return b.id == c.current.id; });
    EXPECT_EQ(listed, c.shown);
    if (c.first) {
        EXPECT_EQ(shown.first().id, c.current.id);
    }
    // The mini content has to agree with the shown list: a current batch that is not listed is not
    // offered there either.
    EXPECT_EQ(tray().miniContent().current.has_value(), c.shown);
}

// Being started by the user, the third argument of batch(), keeps a batch shown only while it
// holds no captures at all. Once it has some and they all wait for discard, it is hidden like an
// automatic one. The lambda at the end turns each case name into the test's name, so the names
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    All, ShownCurrentBatch,
    testing::Values(ShownCase{"AutomaticEmpty", batch(1, {}), {}, false, false},
                    ShownCase{"UserStartedEmpty", batch(1, {}, true), {}, true, true},
                    ShownCase{"WithCaptures", batch(1, {1, 2}), {}, true, true},
                    ShownCase{"AllWaitingForDiscard", batch(1, {1, 2}), idSet({1, 2}), false, false},
                    ShownCase{"UserStartedAllWaiting", batch(1, {1, 2}, true), idSet({1, 2}), false, false},
                    ShownCase{"OneLeft", batch(1, {1, 2}), idSet({1}), true, true}),
    [](const testing::TestParamInfo<ShownCase> &info) { return std::string(info.param.name); });

TEST_F(TrayTest, AnEmptyBatchThatIsNotCurrentIsNotShown)
{
    TrayIndex index;
    // The first batch is marked as started by the user, which would keep it shown if it were
    // current. Being empty and not current, it is left out all the same.
    index.batches = {batch(1, {}, true), batch(2, {2})};
    index.currentBatchID = index.batches[1].id;
    publish(index);
    ASSERT_EQ(tray().shownBatches().size(), 1);
    EXPECT_EQ(tray().shownBatches()[0].id, uuid(1002));
}

TEST_F(TrayTest, SelectedInOrderKeepsFoldedCapturesNotThoseWaitingForDiscard)
{
    TrayIndex index;
    index.batches = {batch(1, {1, 2}), batch(2, {3, 4})};
    index.currentBatchID = index.batches[1].id;
    publish(index);
    // 99 is in no batch and is no quick shot, so it can have no place in the order and drops out
    // of the result.
    tray().setSelection(idSet({1, 2, 4, 99}));
    tray().setPendingDiscard(idSet({2}));
    // This is a precondition of the check below: capture 1 sits in a folded batch, so finding it
    // in the result shows that folds do not filter the selection.
    ASSERT_FALSE(tray().isBatchOpen(uuid(1001)));
    // 4 comes first because its batch is the current one. 1 follows from the folded batch, 2 waits
    // for discard, and 3 was not selected.
    EXPECT_EQ(tray().selectedInOrder(), ids({4, 1}));
}

TEST_F(TrayTest, QuickShotsExpireADayAfterTheOldestNotWaitingForDiscard)
{
    TrayIndex index;
    index.quickShots = {QuickShot{uuid(1), QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC)},
                        QuickShot{uuid(2), QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC)}};
    publish(index);
    // The oldest quick shot, from 9:00 on 1 March, sets the time for the whole group: 9:00 on 2
    // March.
    EXPECT_EQ(tray().quickShotsExpiry(), QDateTime(QDate(2024, 3, 2), QTime(9, 0), Qt::UTC));
    tray().setPendingDiscard(idSet({1}));
    // With the 9:00 shot waiting for discard, the one from 10:00 is the oldest left, and the
    // expiry moves an hour later.
    EXPECT_EQ(tray().quickShotsExpiry(), QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC).addSecs(86400));
    tray().setPendingDiscard(idSet({1, 2}));
    // With every quick shot waiting there is nothing left to expire, so the answer is empty and
    // not a stale time.
    EXPECT_FALSE(tray().quickShotsExpiry());
}

// Whole-tray lists ------------------------------------------------------------------

struct ListsCase
{
    const char *name;
    QSet<QUuid> selection;
    QSet<QUuid> pending;
    // Batches whose fold is the opposite of their default: an id here folds the current batch and
    // opens another one.
    QSet<QUuid> flipped;
    // The quick shots have a flag of their own because they are no batch and have no id to put in
    // flipped.
    bool quickShotsOpen;
    QList<QUuid> selectedInOrder;
    QList<QUuid> visible;
};

// In index order: batch 1 (captures 1, 2; active at 2), 2 (3, 4, 5; at 30),
// the current batch 3 (6, 7), 4 (8; at 30, like batch 2 but later in the
// index) and 5 (9, 10; at 10); quick shots 11 and 12. Shown: 7, 6, 11, 12, 8,
// 5, 4, 3, 10, 9, 2, 1.
class WholeTrayLists : public TrayTest, public testing::WithParamInterface<ListsCase>
{};

TEST_P(WholeTrayLists, FollowTheDisplayOrder)
{
    const ListsCase &c = GetParam();
    TrayIndex index;
    index.batches = {batch(1, {1, 2}), batch(2, {3, 4, 5}), batch(3, {6, 7}), batch(4, {8}), batch(5, {9, 10})};
    // Batches 2 and 4 are set to the same time to force a tie. Batches 1 and 5 keep the times
    // batch() gave them, those of their last captures.
    index.batches[1].lastCaptureAt = taken(30);
    index.batches[3].lastCaptureAt = taken(30);
    index.currentBatchID = index.batches[2].id;
    index.quickShots = {QuickShot{uuid(11), taken(11)}, QuickShot{uuid(12), taken(12)}};
    publish(index);
    tray().setSelection(c.selection);
    tray().setPendingDiscard(c.pending);
    tray().setFlipped(c.flipped);
    tray().setQuickShotsOpen(c.quickShotsOpen);

    EXPECT_EQ(tray().selectedInOrder(), c.selectedInOrder);
    EXPECT_EQ(tray().visibleCaptures(), c.visible);
}

// Second case: 6, 8 and 11 wait for discard, which leaves 12, 3, 9, 1 of the selection in display
// order. Flipping folds the current batch 3 and opens 2 and 4, but batch 4 held only capture 8, so
// the visible list is 12 and then 5, 4, 3.
INSTANTIATE_TEST_SUITE_P(
    All, WholeTrayLists,
    testing::Values(ListsCase{"EverythingSelected", idSet({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 99}), {}, {}, false,
                              ids({7, 6, 11, 12, 8, 5, 4, 3, 10, 9, 2, 1}), ids({7, 6})},
                    ListsCase{"WaitingForDiscardHidesABatch", idSet({1, 3, 6, 8, 9, 11, 12}), idSet({6, 8, 11}),
                              {uuid(1002), uuid(1003), uuid(1004)}, true, ids({12, 3, 9, 1}), ids({12, 5, 4, 3})},
                    ListsCase{"CurrentFoldedOthersOpen", idSet({2, 7, 10}), {}, {uuid(1003), uuid(1001)}, true,
                              ids({7, 10, 2}), ids({11, 12, 2, 1})}),
    [](const testing::TestParamInfo<ListsCase> &info) { return std::string(info.param.name); });

// A tray of many batches with times out of index order, some equal, and the
// current one in the middle: the selection and the open sections come out as
// the full display order filtered.
TEST_F(TrayTest, ListsOfALargeTrayAreTheDisplayOrderFiltered)
{
    TrayIndex index;
    QSet<QUuid> selection, pending, flipped;
    int capture = 1;
    for (int b = 0; b < 400; ++b) {
        Batch one = batch(b, {});
        for (int c = 0; c < 5; ++c, ++capture) {
            // Capture ids start at 100001, away from the batch ids and from the two quick shots, 3
            // and 4, added below.
            one.captureIDs.append(uuid(100000 + capture));
            if (capture % 3 == 0)
                selection.insert(uuid(100000 + capture));
            // Every seventh capture waits for discard, and so do all five captures of batches 0,
            // 50, 100 and so on up to 350. Batch 200, the current one, is among these, so it has
            // nothing left to show.
            if (capture % 7 == 0 || (b % 50 == 0))
                pending.insert(uuid(100000 + capture));
        }
        // 37 and 150 share no factor, so the times jump about and repeat only after 150 batches:
        // batch 1 gets 37, and so does batch 151.
        one.lastCaptureAt = taken((b * 37) % 150); // repeats: equal times
        if (b % 4 == 0)
            flipped.insert(one.id);
        index.batches.append(one);
    }
    index.currentBatchID = index.batches[200].id;
    index.quickShots = {QuickShot{uuid(3), taken(1)}, QuickShot{uuid(4), taken(2)}};
    selection.insert(uuid(3));
    publish(index);
    tray().setSelection(selection);
    tray().setPendingDiscard(pending);
    tray().setFlipped(flipped);
    tray().setQuickShotsOpen(true);

    QList<QUuid> expected;
    for (const QUuid &id : tray().content().fullOrder()) {
        if (selection.contains(id))
            expected.append(id);
    }
    // This guards against a comparison of near-empty lists. Of the 2000 captures 666 are selected,
    // 560 of these do not wait for discard, and quick shot 3 makes 561.
    ASSERT_GT(expected.size(), 500);
    EXPECT_EQ(tray().selectedInOrder(), expected);

    QList<Batch> open;
    for (const Batch &b : tray().shownBatches()) {
        if (tray().isBatchOpen(b.id))
            open.append(b);
    }
    // The quick shots are passed in whole because their section was opened above. Only the batches
    // have to be filtered by their fold.
    EXPECT_EQ(tray().visibleCaptures(), tray().displayOrder(tray().shownQuickShots(), open));
}

// Selection ----------------------------------------------------------------------

struct SelectionCase
{
    const char *name;
    std::function<void(TrayController &)> steps;
    QSet<QUuid> selection;
    std::optional<QUuid> anchor;
    // Cases that open nothing can leave this out, and the default then checks that no review was
    // opened.
    int reviews = 0; // captures opened in review
};

// A current batch of six captures, 1 the oldest: shown 6, 5, 4, 3, 2, 1.
class Selection : public TrayTest, public testing::WithParamInterface<SelectionCase>
{};

TEST_P(Selection, FollowsClicksAndArrows)
{
    const SelectionCase &c = GetParam();
    TrayIndex index;
    index.batches = {batch(1, {1, 2, 3, 4, 5, 6})};
    index.currentBatchID = index.batches[0].id;
    publish(index);
    QList<QUuid> opened;
    // The hook stands in for the review window and only notes the ids. It has to be set before the
    // steps run, or an opened capture would go uncounted.
    tray().openReview = [&](const QUuid &id) { opened.append(id); };

    c.steps(tray());
    EXPECT_EQ(tray().selection(), c.selection);
    EXPECT_EQ(tray().anchor(), c.anchor);
    EXPECT_EQ(opened.size(), c.reviews);
}

INSTANTIATE_TEST_SUITE_P(
    All, Selection,
    testing::Values(
        SelectionCase{"UpWithoutAnchorTakesTheLast", [](TrayController &t) { t.moveSelection(-1, false); },
                      idSet({1}), uuid(1)},
        SelectionCase{"DownWithoutAnchorTakesTheFirst", [](TrayController &t) { t.moveSelection(1, false); },
                      idSet({6}), uuid(6)},
        SelectionCase{"DownOnTheLastStays",
                      [](TrayController &t) {
                          // Capture 1 is the oldest and so the last one shown. Moving down from it
                          // neither wraps round to 6 nor clears the selection.
                          t.click(uuid(1), Qt::NoModifier);
                          t.moveSelection(1, false);
                      },
                      idSet({1}), uuid(1)},
        SelectionCase{"ShiftDownThreeTimesFromTheNewest",
                      [](TrayController &t) {
                          // Each step with Shift adds the next capture and takes the anchor along,
                          // from 6 over 5 and 4 to 3. A Shift click, in contrast, leaves the
                          // anchor where it was.
                          t.click(uuid(6), Qt::NoModifier);
                          for (int i = 0; i < 3; ++i)
                              t.moveSelection(1, true);
                      },
                      idSet({6, 5, 4, 3}), uuid(3)},
        SelectionCase{"CtrlClickOnASelectedOneDeselectsAndAnchorsIt",
                      [](TrayController &t) {
                          t.click(uuid(6), Qt::NoModifier);
                          t.click(uuid(5), Qt::ControlModifier);
                          // The second Ctrl click takes 5 out of the selection again but still
                          // makes it the anchor, so the anchor need not be a selected capture.
                          t.click(uuid(5), Qt::ControlModifier);
                      },
                      idSet({6}), uuid(5)},
        SelectionCase{"ShiftClickWithoutAnchorIsAPlainClick",
                      [](TrayController &t) { t.click(uuid(3), Qt::ShiftModifier); }, idSet({3}), uuid(3)},
        SelectionCase{"ShiftClickFromAnAnchorNoLongerShownIsAPlainClick",
                      [](TrayController &t) {
                          t.click(uuid(5), Qt::NoModifier);
                          // Waiting for discard takes 5 out of the shown order, so no range can
                          // start from it, although it is still the anchor at that moment.
                          t.setPendingDiscard({uuid(5)});
                          t.click(uuid(3), Qt::ShiftModifier);
                      },
                      idSet({3}), uuid(3)},
        SelectionCase{"ShiftClickAddsTheRangeAndKeepsTheAnchor",
                      [](TrayController &t) {
                          t.click(uuid(2), Qt::NoModifier);
                          // After this click 2 and 6 are selected and 6 is the anchor. The Shift
                          // click then adds 6, 5, 4 to the selection and does not replace it, so 2
                          // stays.
                          t.click(uuid(6), Qt::ControlModifier);
                          t.click(uuid(4), Qt::ShiftModifier);
                      },
                      idSet({2, 4, 5, 6}), uuid(6)},
        SelectionCase{"PlainClickWithTheReviewOpenOpensItThere",
                      [](TrayController &t) {
                          t.click(uuid(6), Qt::NoModifier);
                          // The review counts as open only from here on, so the first click still
                          // selects 6. The second goes to the review and leaves selection and
                          // anchor alone.
                          t.isReviewOpen = [] { return true; };
                          t.click(uuid(4), Qt::NoModifier);
                      },
                      idSet({6}), uuid(6), 1},
        SelectionCase{"PlainClickWithTheReviewOpenSelectsOneWaitingForDiscard",
                      [](TrayController &t) {
                          t.isReviewOpen = [] { return true; };
                          // A capture waiting for discard is not opened in the review, so the
                          // click falls back to selecting it.
                          t.setPendingDiscard({uuid(4)});
                          t.click(uuid(4), Qt::NoModifier);
                      },
                      idSet({4}), uuid(4), 0}),
    [](const testing::TestParamInfo<SelectionCase> &info) { return std::string(info.param.name); });

TEST_F(TrayTest, ArrowsOverNothingDoNothing)
{
    // The spy shows that an empty tray sends no change signal at all, not even one that reports
    // the same empty selection.
    QSignalSpy spy(&tray(), &TrayController::selectionChanged);
    tray().moveSelection(1, false);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(tray().anchor());
    EXPECT_FALSE(tray().scrollTarget());
}

TEST_F(TrayTest, ArrowsScrollToTheirTarget)
{
    TrayIndex index;
    index.batches = {batch(1, {1, 2})};
    index.currentBatchID = index.batches[0].id;
    publish(index);
    tray().moveSelection(1, false);
    // Without an anchor, moving down takes the first capture shown, which is the newest, 2.
    EXPECT_EQ(tray().scrollTarget(), uuid(2));
}
