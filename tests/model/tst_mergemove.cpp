/*
 * Checks how a TrayIndex reorganises captures between batches and quick shots, and how each step
 * is undone. A merge, move or insert returns a record of the state before it, or nothing if it had
 * no effect, and the matching undo takes that record later, when the index may have changed again.
 * So many tests alter the index between the two calls and check that newer captures stay, deleted
 * ones do not return and no capture stands twice. Capture dates come from a separate map passed to
 * the calls, and an empty map leaves the existing list order to decide.
 */
#include "model/trayindex.h"
#include "trayfixtures.h"

#include <gtest/gtest.h>

using namespace trayfixtures;

namespace {

// Capture n taken at n seconds unless told otherwise.
CaptureDates datesFor(std::initializer_list<int> ns)
{
    CaptureDates d;
    for (int n : ns)
        d.insert(uuid(n), at(n));
    return d;
}

// Works on its own copy and sets only the times given, so an omitted time stays as batch() left
// it.
Batch withTimes(Batch b, std::optional<double> last, std::optional<double> ended = std::nullopt)
{
    if (last)
        b.lastCaptureAt = at(*last);
    if (ended)
        b.endedAt = at(*ended);
    return b;
}

} // namespace

TEST(CaptureDateOrder, UnknownFirstAndTiesKeepListOrder)
{
    const CaptureDates dates{{uuid(1), at(50)}, {uuid(2), at(10)}, {uuid(3), at(10)}};
    // 9 and 8 are not in the map, so they come first in their list order. 3 and 2 share the time
    // 10 and also keep their order, which needs a stable sort; 1, at 50, comes last.
    EXPECT_EQ(TrayIndex::sortedByCaptureDate(uuids({1, 3, 9, 2, 8}), dates), uuids({9, 8, 3, 2, 1}));
    EXPECT_TRUE(TrayIndex::sortedByCaptureDate({}, dates).isEmpty());
}

TEST(Merge, NothingForTheSameOrAnUnknownBatch)
{
    TrayIndex index;
    index.batches = {batch(1, {10}), batch(2, {11})};
    const TrayIndex before = index;
    // The arguments are source, then target. The three calls try a batch with itself, an unknown
    // target and an unknown source; each must return nothing and leave the index as it was.
    EXPECT_FALSE(index.mergeBatch(uuid(1), uuid(1), {}));
    EXPECT_FALSE(index.mergeBatch(uuid(1), uuid(9), {}));
    EXPECT_FALSE(index.mergeBatch(uuid(9), uuid(2), {}));
    EXPECT_EQ(index, before);
}

TEST(Merge, EqualTimesKeepTheTargetsCapturesFirst)
{
    TrayIndex index;
    index.batches = {batch(1, {10, 11}), batch(2, {20, 21}), batch(3, {30})};
    // With all times equal the sort changes nothing, so the result shows the order in which the
    // lists are joined: the target's 20, 21 before the source's 10, 11, although the source stands
    // first in the index.
    const CaptureDates same{{uuid(10), at(5)}, {uuid(11), at(5)}, {uuid(20), at(5)}, {uuid(21), at(5)}};
    const auto record = index.mergeBatch(uuid(1), uuid(2), same);
    ASSERT_TRUE(record);
    ASSERT_EQ(index.batches.size(), 2);
    EXPECT_EQ(index.batches.at(0).id, uuid(2)); // the merged batch stands in the target's place
    EXPECT_EQ(index.batches.at(0).captureIDs, uuids({20, 21, 10, 11}));
    EXPECT_EQ(index.batches.at(1).id, uuid(3));
}

TEST(Merge, FieldsOfTheMergedBatch)
{
    Batch source = withTimes(batch(1, {11, 13}, 5), 13);
    source.name = QStringLiteral("Trip");
    Batch target = withTimes(batch(2, {12, 14}, 10, true), 14, 20);
    TrayIndex index;
    index.batches = {source, target};
    const auto record = index.mergeBatch(source.id, target.id, datesFor({11, 12, 13, 14}));
    ASSERT_TRUE(record);
    // The record holds full copies of both batches as they were before the merge. Its last field
    // is the batch that was current then, here none.
    EXPECT_EQ(*record, (MergeRecord{source, target, std::nullopt}));
    ASSERT_EQ(index.batches.size(), 1);
    const Batch &merged = index.batches.at(0);
    EXPECT_EQ(merged.id, target.id);
    // The captures of both batches interleave by date: 11 and 13 from the source, 12 and 14 from
    // the target.
    EXPECT_EQ(merged.captureIDs, uuids({11, 12, 13, 14}));
    EXPECT_EQ(merged.name, source.name); // the target had none
    EXPECT_TRUE(merged.startedByUser);
    EXPECT_EQ(merged.startedAt, at(5)); // the strictly earlier start
    EXPECT_EQ(merged.lastCaptureAt, at(14));
    EXPECT_EQ(merged.endedAt, at(20)); // not current: keeps the target's end
    EXPECT_FALSE(index.currentBatchID);

    // Equal starts keep the target's; a named target keeps its name.
    TrayIndex equal;
    // Both batches start at 5, so neither start is strictly earlier. Both have names this time, so
    // the source's "Other" must give way.
    Batch named = batch(3, {15}, 5);
    named.name = QStringLiteral("Mine");
    equal.batches = {batch(4, {16}, 5), named};
    equal.batches[0].name = QStringLiteral("Other");
    equal.mergeBatch(uuid(4), uuid(3), {});
    EXPECT_EQ(equal.batches.at(0).name, std::optional<QString>(QStringLiteral("Mine")));
    EXPECT_FALSE(equal.batches.at(0).startedByUser);
    // Neither batch had a last capture time and the map is empty, so there is nothing to derive
    // one from.
    EXPECT_FALSE(equal.batches.at(0).lastCaptureAt);
}

TEST(Merge, CurrentIntoAnEndedBatchMakesItCurrentAndOpen)
{
    Batch ended = withTimes(batch(1, {10}, 0, true), 10, 15);
    TrayIndex index;
    index.batches = {ended, batch(2, {20}, 16)};
    index.currentBatchID = uuid(2);
    // The current source disappears, so its role passes to the target. A current batch must be
    // open, so the target's end at 15 is cleared.
    index.mergeBatch(uuid(2), uuid(1), datesFor({10, 20}));
    EXPECT_EQ(index.currentBatchID, uuid(1));
    EXPECT_FALSE(index.batches.at(0).endedAt);

    // Merging into the current batch also opens it.
    TrayIndex into;
    into.batches = {batch(3, {30}), ended};
    into.currentBatchID = ended.id;
    into.mergeBatch(uuid(3), ended.id, {});
    EXPECT_FALSE(into.batches.at(0).endedAt);
}

TEST(UndoMerge, RightAwayRestoresBothBatches)
{
    Batch source = withTimes(batch(1, {11, 13}, 5), 13);
    source.name = QStringLiteral("Trip");
    // The target was reordered by hand; the merge sorted it by date.
    Batch target = withTimes(batch(2, {14, 12}, 10, true), 14, 20);
    TrayIndex index;
    index.batches = {target, batch(3, {30}), source};
    index.currentBatchID = source.id;
    const CaptureDates dates = datesFor({11, 12, 13, 14, 30});
    const auto record = index.mergeBatch(source.id, target.id, dates);
    // The record is dereferenced below, so a missing one has to stop the test here.
    ASSERT_TRUE(record);
    EXPECT_EQ(index.currentBatchID, target.id);

    // The undo takes the source's 11 and 13 out of the merged 11, 12, 13, 14. What is left, 12 and
    // 14, stays as the merge sorted it, so the hand-made order 14, 12 is lost.
    index.undoMerge(*record);
    ASSERT_EQ(index.batches.size(), 3);
    Batch restoredTarget = target;
    restoredTarget.captureIDs = uuids({12, 14}); // the merged batch's date order
    EXPECT_EQ(index.batches.at(0), restoredTarget);
    EXPECT_EQ(index.batches.at(1).id, uuid(3));
    EXPECT_EQ(index.batches.at(2), source); // back at the end
    EXPECT_EQ(index.currentBatchID, source.id);
}

TEST(UndoMerge, KeepsCapturesFiledSince)
{
    Batch source = withTimes(batch(1, {11}, 0), 11);
    Batch target = withTimes(batch(2, {12}, 0), 12);
    TrayIndex index;
    index.batches = {source, target};
    index.currentBatchID = target.id;
    const auto record = index.mergeBatch(source.id, target.id, datesFor({11, 12}));
    ASSERT_TRUE(record);
    // The merged batch is current and open, so the new capture is filed there, under the target's
    // id. The assertion below guards this, since the rest of the test depends on it.
    const QUuid b = index.batchForNewCapture(at(40), 300, false, false);
    ASSERT_EQ(b, target.id);
    index.appendCapture(uuid(40), at(40), b);

    index.undoMerge(*record);
    ASSERT_EQ(index.batches.size(), 2);
    // 40 is not among the source's recorded captures, so it stays with the target. The target's
    // last capture time must then stay at 40 too: going back to the recorded 12 would make it
    // older than a capture the batch holds.
    EXPECT_EQ(index.batches.at(0).captureIDs, uuids({12, 40}));
    EXPECT_EQ(index.batches.at(0).lastCaptureAt, at(40)); // the merged batch's
    EXPECT_EQ(index.batches.at(1), source);
    EXPECT_EQ(index.currentBatchID, target.id); // it was current before the merge too
}

TEST(UndoMerge, AfterTheSourcesCapturesWereDeleted)
{
    Batch source = batch(1, {11}, 0);
    Batch target = batch(2, {12}, 0);
    TrayIndex index;
    index.batches = {source, target};
    index.currentBatchID = source.id;
    const auto record = index.mergeBatch(source.id, target.id, {});
    // The merged batch survives with 12, but none of the source's captures is left to hand back,
    // so the undo must not recreate the source as an empty batch.
    index.removeCaptures({uuid(11)});
    index.undoMerge(*record);
    ASSERT_EQ(index.batches.size(), 1);
    EXPECT_EQ(index.batches.at(0), target);
    EXPECT_FALSE(index.currentBatchID); // the source is not back, so nothing is current
}

TEST(UndoMerge, AfterTheMergedBatchWasRemovedChangesNothing)
{
    TrayIndex index;
    index.batches = {batch(1, {11}), batch(2, {12}), batch(3, {13})};
    const auto record = index.mergeBatch(uuid(1), uuid(2), {});
    // Removing both captures empties the merged batch, which is pruned. The undo then finds no
    // batch with the target's id and must bring nothing back from the record.
    index.removeCaptures({uuid(11), uuid(12)});
    const TrayIndex before = index;
    index.undoMerge(*record);
    EXPECT_EQ(index, before);
}

TEST(Move, NothingWhenTheTargetHoldsThemOrTheyStandNowhere)
{
    TrayIndex index;
    index.batches = {batch(1, {10, 11}), batch(2, {20})};
    const TrayIndex before = index;
    // In turn: captures that already stand in the target, a capture that stands nowhere, and a
    // target that does not exist.
    EXPECT_FALSE(index.moveCaptures(uuids({10, 11}), uuid(1), {}));
    EXPECT_FALSE(index.moveCaptures(uuids({99}), uuid(1), {}));
    EXPECT_FALSE(index.moveCaptures(uuids({20}), uuid(9), {}));
    EXPECT_EQ(index, before);
}

TEST(Move, IntoADateOrderedBatchInterleaves)
{
    Batch target = withTimes(batch(1, {10, 30}, 0), 30);
    TrayIndex index;
    index.batches = {target, batch(2, {20, 40, 50})};
    const CaptureDates dates = datesFor({10, 20, 30, 40, 50});
    // The ids are passed as 40, 20 on purpose. The target 10, 30 is in date order, so the arrivals
    // are sorted in among its captures, while the record keeps the order of the call.
    const auto record = index.moveCaptures(uuids({40, 20}), target.id, dates);
    ASSERT_TRUE(record);
    EXPECT_EQ(index.batches.at(0).captureIDs, uuids({10, 20, 30, 40}));
    EXPECT_EQ(index.batches.at(0).lastCaptureAt, at(40));
    EXPECT_EQ(index.batches.at(1).captureIDs, uuids({50}));
    EXPECT_EQ(record->moved, uuids({40, 20}));
    // The record keeps the source whole, with the captures that moved away, as it stood before the
    // move.
    EXPECT_EQ(record->sources, (QList<Batch>{batch(2, {20, 40, 50})}));
    EXPECT_EQ(record->target, target);
}

TEST(Move, IntoAReorderedBatchAppendsSortedAmongThemselves)
{
    TrayIndex index;
    index.batches = {batch(1, {30, 10}), batch(2, {40, 20})};
    // 30, 10 is not in date order, so it counts as arranged by hand and is left alone. The
    // arrivals are sorted to 20, 40 and go after it.
    index.moveCaptures(uuids({40, 20}), uuid(1), datesFor({10, 20, 30, 40}));
    ASSERT_EQ(index.batches.size(), 1); // the emptied source is pruned
    EXPECT_EQ(index.batches.at(0).captureIDs, uuids({30, 10, 20, 40}));
}

TEST(Move, LastCapturesOfTheCurrentBatchHandOverCurrency)
{
    Batch target = withTimes(batch(1, {10}, 0, true), 10, 15);
    TrayIndex all;
    all.batches = {target, batch(2, {20, 21})};
    all.currentBatchID = uuid(2);
    // Copied before the first move, so both halves of the test start from the same index.
    TrayIndex some = all;

    // The current batch 2 loses both captures and is pruned, so the target becomes current and its
    // end is cleared.
    all.moveCaptures(uuids({20, 21}), target.id, datesFor({10, 20, 21}));
    ASSERT_EQ(all.batches.size(), 1);
    EXPECT_EQ(all.currentBatchID, target.id);
    EXPECT_FALSE(all.batches.at(0).endedAt);

    // Batch 2 keeps 20 here, so it stays current and the target keeps its end at 15.
    some.moveCaptures(uuids({21}), target.id, datesFor({10, 20, 21}));
    EXPECT_EQ(some.currentBatchID, uuid(2));
    EXPECT_EQ(some.batches.at(0).endedAt, at(15));
}

TEST(Move, QuickShotMovedAndUndone)
{
    TrayIndex index;
    index.batches = {batch(1, {10, 30})};
    index.quickShots = {QuickShot{uuid(5), at(5)}, QuickShot{uuid(20), at(20)}, QuickShot{uuid(25), at(25)}};
    const TrayIndex before = index;
    // The map does not know quick shots: their takenAt places them.
    const auto record = index.moveCaptures(uuids({20}), uuid(1), datesFor({10, 30}));
    ASSERT_TRUE(record);
    EXPECT_EQ(index.batches.at(0).captureIDs, uuids({10, 20, 30}));
    EXPECT_EQ(index.quickShots.size(), 2);
    // A quick shot is recorded with its takenAt, not just its id. It came from no batch, so
    // sources stays empty.
    EXPECT_EQ(record->quickShots, (QList<QuickShot>{QuickShot{uuid(20), at(20)}}));
    EXPECT_TRUE(record->sources.isEmpty());

    // The map still lacks 20. The undo takes the time from the record and puts the shot back
    // between those at 5 and 25.
    index.undoMove(*record, datesFor({10, 30}));
    EXPECT_EQ(index, before); // back among the quick shots in takenAt order
}

TEST(Insert, BeforeTheFirstCapturePutsThemFirst)
{
    TrayIndex index;
    index.batches = {batch(1, {10, 11, 12}), batch(2, {20, 21})};
    // Unlike a move, an insert keeps the order given: 21 stays ahead of 20 although it is newer.
    // Batch 2 is emptied and pruned.
    const auto record = index.insertCaptures(uuids({21, 20}), uuid(1), uuid(10), datesFor({10, 11, 12, 20, 21}));
    ASSERT_TRUE(record);
    EXPECT_EQ(index.batches.at(0).captureIDs, uuids({21, 20, 10, 11, 12}));
    EXPECT_EQ(index.batches.size(), 1);
    // The time follows the newest capture by date, not the last one in the list, which is 12.
    EXPECT_EQ(index.batches.at(0).lastCaptureAt, at(21));
}

TEST(Insert, PlacesAtTheEndWithoutAUsablePlace)
{
    struct Case
    {
        const char *name;
        std::optional<int> before;
    };
    // 20 cannot be placed before itself, and 30 stands in another batch, so both fall back to the
    // end, just as when no place is given.
    for (const Case &c : {Case{"NoneGiven", std::nullopt}, Case{"BeforeAMovedCapture", 20},
                          Case{"BeforeACaptureOfAnotherBatch", 30}}) {
        TrayIndex index;
        index.batches = {batch(1, {10, 11}), batch(2, {20, 21}), batch(3, {30})};
        // The optional is spelled out because a bare QUuid and std::nullopt give the conditional
        // operator no common type.
        index.insertCaptures(uuids({20}), uuid(1), c.before ? std::optional<QUuid>(uuid(*c.before)) : std::nullopt,
                             {});
        EXPECT_EQ(index.batches.at(0).captureIDs, uuids({10, 11, 20})) << c.name;
    }
}

TEST(Insert, ReordersABatchAndDroppingBackInPlaceDoesNothing)
{
    TrayIndex index;
    index.batches = {batch(1, {10, 11, 12})};
    const TrayIndex before = index;
    // 11 already stands before 12, 12 already stands last, and 99 stands nowhere, so none of the
    // calls changes the list and none returns a record.
    EXPECT_FALSE(index.insertCaptures(uuids({11}), uuid(1), uuid(12), {}));
    EXPECT_FALSE(index.insertCaptures(uuids({12}), uuid(1), std::nullopt, {}));
    EXPECT_FALSE(index.insertCaptures(uuids({99}), uuid(1), std::nullopt, {}));
    EXPECT_EQ(index, before);

    const auto record = index.insertCaptures(uuids({12}), uuid(1), uuid(10), {});
    ASSERT_TRUE(record);
    EXPECT_EQ(index.batches.at(0).captureIDs, uuids({12, 10, 11}));
    // The capture moved within its own batch, so there is no source to record.
    EXPECT_TRUE(record->sources.isEmpty());
    // With an empty map a date sort would leave 12, 10, 11 as it is, so the old order can come
    // only from the recorded target.
    index.undoMove(*record, {});
    EXPECT_EQ(index, before);
}

TEST(UndoMove, BringsAPrunedSourceBackAtTheEnd)
{
    Batch source = withTimes(batch(1, {20, 21}, 3, true), 21, 25);
    source.name = QStringLiteral("Gone");
    TrayIndex index;
    index.batches = {source, batch(2, {10}), batch(3, {30})};
    const CaptureDates dates = datesFor({10, 20, 21, 30});
    // Moving both captures empties batch 1, which is pruned. The undo rebuilds it from the record
    // but appends it, so it ends up third although it stood first.
    const auto record = index.moveCaptures(uuids({20, 21}), uuid(2), dates);
    ASSERT_TRUE(record);
    ASSERT_EQ(index.batches.size(), 2);

    index.undoMove(*record, dates);
    ASSERT_EQ(index.batches.size(), 3);
    EXPECT_EQ(index.batches.at(0).captureIDs, uuids({10}));
    EXPECT_EQ(index.batches.at(2), source); // name, flags and times as recorded
}

TEST(UndoMove, ResortsASurvivingSourceEvenWhenNothingReturns)
{
    TrayIndex index;
    index.batches = {batch(1, {12, 11, 13}), batch(2, {20})};
    const CaptureDates dates = datesFor({11, 12, 13, 20});
    const auto record = index.moveCaptures(uuids({13}), uuid(2), dates);
    ASSERT_TRUE(record);
    index.removeCaptures({uuid(13)}); // deleted since: nothing comes back
    // Batch 1 holds 12, 11 at this point. The undo sorts a recorded source by date even when no
    // capture returns to it, so the hand-made order is not kept.
    index.undoMove(*record, dates);
    EXPECT_EQ(index.batches.at(0).captureIDs, uuids({11, 12}));
}

TEST(UndoMove, KeepsNewcomersInTheTargetAndItsTime)
{
    Batch target = withTimes(batch(1, {10}, 0), 10);
    TrayIndex index;
    index.batches = {batch(2, {20, 21}), target};
    index.currentBatchID = target.id;
    const CaptureDates dates = datesFor({10, 20, 21});
    const auto record = index.moveCaptures(uuids({20}), target.id, dates);
    // 50 joins the target after the move and is not in the record, so the undo takes out only 20.
    // The target's time stays at 50 because of this newcomer.
    index.appendCapture(uuid(50), at(50), target.id);
    index.undoMove(*record, dates);
    EXPECT_EQ(index.batches.at(0).captureIDs, uuids({20, 21}));
    EXPECT_EQ(index.batches.at(1).captureIDs, uuids({10, 50}));
    EXPECT_EQ(index.batches.at(1).lastCaptureAt, at(50));

    // Without newcomers the target's time goes back.
    TrayIndex plain;
    plain.batches = {batch(2, {20, 21}), target};
    const auto r2 = plain.moveCaptures(uuids({21}), target.id, dates);
    EXPECT_EQ(plain.batches.at(1).lastCaptureAt, at(21));
    // The move raised the target's time from 10 to 21. Nothing has joined since, so the whole
    // batch must equal its recorded state again.
    plain.undoMove(*r2, dates);
    EXPECT_EQ(plain.batches.at(1), target);
}

TEST(UndoMove, RestoresThePreviousCurrentBatch)
{
    TrayIndex index;
    index.batches = {batch(1, {10}), batch(2, {20})};
    index.currentBatchID = uuid(1);
    const CaptureDates dates = datesFor({10, 20});
    // Batch 1 loses its only capture and is pruned, so batch 2 becomes current. The undo has to
    // bring batch 1 back before it can be current again.
    const auto record = index.moveCaptures(uuids({10}), uuid(2), dates);
    EXPECT_EQ(index.currentBatchID, uuid(2));
    index.undoMove(*record, dates);
    EXPECT_EQ(index.currentBatchID, uuid(1));
    EXPECT_EQ(index.batches.size(), 2);
}

// A split between a move and its undo can carry a moved capture into the
// split-off batch; the undo must not leave it there as well as in its source.
TEST(UndoMove, AfterASplitNoCaptureStandsInTwoPlaces)
{
    TrayIndex index;
    index.batches = {batch(1, {20, 21}), batch(2, {10, 30})};
    index.quickShots = {QuickShot{uuid(35), at(35)}};
    const CaptureDates dates = datesFor({10, 20, 21, 30});
    const auto record = index.moveCaptures(uuids({21, 35}), uuid(2), dates);
    ASSERT_TRUE(record);
    ASSERT_EQ(index.batches.at(1).captureIDs, uuids({10, 21, 30, 35}));
    CaptureDates withShot = dates;
    // 35 now stands in a batch, so the map for the split includes its time. The undo below gets
    // the map without it, since the record holds the shot's takenAt.
    withShot.insert(uuid(35), at(35));
    // Splitting at 21 leaves 10 in batch 2 and carries 21, 30 and 35 into a new batch, away from
    // the target named in the record.
    const auto split = index.splitBatch(uuid(2), uuid(21), withShot);
    ASSERT_TRUE(split);

    index.undoMove(*record, dates);
    const QList<QUuid> all = index.allCaptureIDs();
    // A set drops duplicates, so equal sizes mean that no id is listed twice.
    EXPECT_EQ(QSet<QUuid>(all.cbegin(), all.cend()).size(), all.size());
    EXPECT_EQ(index.batches.at(0).captureIDs, uuids({20, 21}));
    EXPECT_EQ(index.batches.at(1).captureIDs, uuids({10}));
    ASSERT_EQ(index.batches.size(), 3);
    // Only 30 stays in the split-off batch: 21 went back to batch 1 and 35 to the quick shots.
    EXPECT_EQ(index.batches.at(2).captureIDs, uuids({30}));
    EXPECT_EQ(index.quickShots, (QList<QuickShot>{QuickShot{uuid(35), at(35)}}));
}
