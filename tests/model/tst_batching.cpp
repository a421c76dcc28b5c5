/*
 * Checks how TrayIndex sorts captures into batches: when a new capture joins the current batch or
 * opens another, and what starting, renaming, continuing, splitting and emptying batches does to
 * the list and to currentBatchID. Tests build an index through its own calls or place batches by
 * hand, then compare single fields, or the whole index with an earlier copy where a call must
 * change nothing. The fixtures' at() and uuid() turn plain numbers into times and ids, so equal
 * numbers mean the same moment or the same item. Parameterised suites take their rows from tables,
 * and the last tests cover the title a batch shows.
 */
#include "model/shorttime.h"
#include "model/trayindex.h"
#include "trayfixtures.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace trayfixtures;

namespace {

// In seconds. Tests that file captures 10 seconds apart therefore stay inside one batch unless
// something other than the gap splits them.
constexpr double kGap = 300;

// Files a capture the way the store does: the batching rule, then the append.
QUuid file(TrayIndex &index, int capture, double seconds, double gap = kGap, bool never = false,
           bool force = false)
{
    // Must run before the append: it may open the batch whose id appendCapture needs. It does not
    // list the capture or set the last capture time itself.
    const QUuid b = index.batchForNewCapture(at(seconds), gap, never, force);
    index.appendCapture(uuid(capture), at(seconds), b);
    return b;
}

// An index whose current batch is `b` (already in place).
TrayIndex withCurrent(const Batch &b)
{
    // Both the list entry and the id are needed. An id without its batch is a separate case,
    // tested in CurrentIdNamingNoBatch.
    TrayIndex index;
    index.batches.append(b);
    index.currentBatchID = b.id;
    return index;
}

} // namespace

TEST(Batching, EmptyIndexOpensACurrentAutomaticBatch)
{
    TrayIndex index;
    // With no current batch there is nothing to end, so the index must still equal a default-made
    // one.
    index.endCurrentBatch(at(0));
    EXPECT_EQ(index, TrayIndex{});

    const QUuid id = index.batchForNewCapture(at(5), kGap, false, false);
    ASSERT_EQ(index.batches.size(), 1);
    const Batch &b = index.batches.at(0);
    EXPECT_EQ(b.id, id);
    EXPECT_EQ(index.currentBatchID, id);
    EXPECT_EQ(b.startedAt, at(5));
    EXPECT_FALSE(b.startedByUser);
    EXPECT_FALSE(b.name);
    // The rule only picks or opens a batch. Until appendCapture runs, the new batch is empty and
    // has no last capture time.
    EXPECT_TRUE(b.captureIDs.isEmpty());
    EXPECT_FALSE(b.lastCaptureAt);
}

// One row of the batching rule. byUser, ended and lastCaptureAgo describe the current batch, gap,
// never and force are passed to the call, and reused is the outcome.
struct GapCase
{
    const char *name;
    double lastCaptureAgo; // seconds before the new capture; < 0: no last capture, started that long ago
    double gap;
    bool never;
    bool force;
    bool byUser;
    bool ended;
    // True expects the current batch's id back and an untouched index; false expects a second
    // batch that becomes current.
    bool reused;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// GapCase. Without it a failure would print the row as raw bytes.
void PrintTo(const GapCase &c, std::ostream *os) { *os << c.name; }

class BatchingRule : public testing::TestWithParam<GapCase>
{};

TEST_P(BatchingRule, ReusesOrOpens)
{
    const GapCase &c = GetParam();
    const double now = 1'000'000;
    // The sign of lastCaptureAgo only says whether there was a last capture, so the start uses its
    // size: both 300 and -300 start the batch 300 seconds before now.
    Batch current(uuid(100), std::nullopt, at(now - std::abs(c.lastCaptureAgo)), c.byUser);
    // Keeps the batch from being empty. An empty automatic batch is removed when another one
    // opens, and the checks for two batches below would then fail.
    current.captureIDs = uuids({1});
    if (c.lastCaptureAgo >= 0)
        current.lastCaptureAt = at(now - c.lastCaptureAgo);
    // The end lies one second back, and the rows that use it also have their last capture one
    // second back. The gap of 300 therefore cannot be what opens the new batch; only the end can.
    if (c.ended)
        current.endedAt = at(now - 1);
    TrayIndex index = withCurrent(current);

    // The index is compared right after this call, without an append, so any change seen is the
    // work of the batching rule alone.
    const QUuid chosen = index.batchForNewCapture(at(now), c.gap, c.never, c.force);
    if (c.reused) {
        EXPECT_EQ(chosen, current.id);
        EXPECT_EQ(index, withCurrent(current)); // reuse changes nothing
        return;
    }
    // These two are assertions that stop the test, because the lines below read the batch at
    // position 1.
    ASSERT_NE(chosen, current.id);
    ASSERT_EQ(index.batches.size(), 2);
    EXPECT_EQ(index.batches.at(1).id, chosen);
    EXPECT_EQ(index.currentBatchID, chosen);
    EXPECT_FALSE(index.batches.at(1).startedByUser);
    EXPECT_EQ(index.batches.at(1).startedAt, at(now));
    // The previous batch stays behind; a user-started one is ended at the new capture's time.
    const Batch &previous = index.batches.at(0);
    // Rows whose batch had already ended at now - 1 also expect now here, so opening a new batch
    // replaces an earlier end time. An automatic batch gets no end time at all.
    EXPECT_EQ(previous.endedAt, c.byUser ? std::optional<QDateTime>(at(now)) : std::nullopt);
}

// 604,800 seconds, or 2,016 times the gap of 300. A batch this old is reused only because of never
// or because the user started it.
constexpr double kWeek = 7 * 86400;

// The limit is inclusive: 300 seconds against a gap of 300 reuses, 300.001 opens. The row with a
// gap of 299.999999 differs from it by a microsecond, which QDateTime cannot hold, so rounding the
// gap to milliseconds would make it 300 and wrongly reuse. An end or force wins over both never
// and a user-started batch.
INSTANTIATE_TEST_SUITE_P(
    All, BatchingRule,
    testing::Values(
        GapCase{"AutomaticExactlyTheGapAgo", 300, 300, false, false, false, false, true},
        GapCase{"AutomaticAMillisecondPastTheGap", 300.001, 300, false, false, false, false, false},
        GapCase{"AutomaticAMicrosecondPastAFractionalGap", 300, 299.999999, false, false, false, false, false},
        GapCase{"AutomaticWithinTheGap", 10, 300, false, false, false, false, true},
        GapCase{"AutomaticEmptyMeasuresFromItsStart", -300, 300, false, false, false, false, true},
        GapCase{"AutomaticEmptyStartedTooLongAgo", -301, 300, false, false, false, false, false},
        GapCase{"NeverReusesOldAutomatic", kWeek, 300, true, false, false, false, true},
        GapCase{"NeverStillForcedNew", kWeek, 300, true, true, false, false, false},
        GapCase{"UserStartedWeekOldReused", kWeek, 300, false, false, true, false, true},
        GapCase{"UserStartedForcedNewIsEnded", kWeek, 300, false, true, true, false, false},
        GapCase{"UserStartedEndedNeverReused", 1, 300, false, false, true, true, false},
        GapCase{"EndedNeverReusedEvenWithNever", 1, 300, true, false, true, true, false}),
    [](const testing::TestParamInfo<GapCase> &info) { return std::string(info.param.name); });

// The new capture is 10,000 seconds before the last one, so the elapsed time is -10,000 and counts
// as within the gap. Comparing the absolute distance would open a batch whenever the clock is set
// back.
TEST(Batching, ClockSetBackMeansNoGap)
{
    Batch current(uuid(100), std::nullopt, at(0), false);
    current.captureIDs = uuids({1});
    current.lastCaptureAt = at(10'000);
    TrayIndex index = withCurrent(current);
    EXPECT_EQ(index.batchForNewCapture(at(0), kGap, false, false), current.id);
}

TEST(Batching, ForcingANewBatchRemovesAnEmptyAutomaticCurrentFirst)
{
    TrayIndex index = withCurrent(Batch(uuid(100), std::nullopt, at(0), false));
    // force alone rules out reuse here, as 5 seconds is well inside the gap. The empty batch goes
    // before the new one is added, so one batch is left and not two.
    const QUuid id = index.batchForNewCapture(at(5), kGap, false, true);
    ASSERT_EQ(index.batches.size(), 1);
    EXPECT_EQ(index.batches.at(0).id, id);
    EXPECT_NE(id, uuid(100));
}

// An empty batch the user started is kept only while it is current and open. Starting the second
// one ends the first, which then has nothing to keep it, so the new batch moves to position 0.
TEST(Batching, StartingABatchEndsAndRemovesAnEmptyUserStartedCurrent)
{
    TrayIndex index;
    index.startBatch(QStringLiteral("first"), at(0));
    const QUuid second = index.startBatch(std::nullopt, at(10));
    ASSERT_EQ(index.batches.size(), 1);
    EXPECT_EQ(index.batches.at(0).id, second);
    EXPECT_EQ(index.currentBatchID, second);
    EXPECT_TRUE(index.batches.at(0).startedByUser);
    EXPECT_FALSE(index.batches.at(0).endedAt);
}

TEST(Batching, StartingABatchEndsAUserStartedCurrentThatHoldsCaptures)
{
    TrayIndex index;
    // Names are trimmed at both ends, including the line break, before they are stored.
    const QUuid first = index.startBatch(QStringLiteral("  Trip \n"), at(0));
    EXPECT_EQ(index.batches.at(0).name, std::optional<QString>(QStringLiteral("Trip")));
    // Joins the first batch, because a user-started batch is reused. Holding a capture is what
    // lets that batch survive the next start.
    file(index, 1, 20);
    // A name of spaces trims to nothing and is stored as no name, not as an empty string.
    const QUuid second = index.startBatch(QStringLiteral(" "), at(30));
    ASSERT_EQ(index.batches.size(), 2);
    EXPECT_EQ(index.batches.at(0).id, first);
    EXPECT_EQ(index.batches.at(0).endedAt, at(30));
    EXPECT_FALSE(index.batches.at(1).name);
    EXPECT_EQ(index.currentBatchID, second);
}

TEST(Batching, CurrentIdNamingNoBatch)
{
    TrayIndex index;
    index.batches = {batch(1, {10})};
    // The calls below treat such a dangling id differently: ending leaves it, pruning clears it,
    // and filing a capture replaces it.
    index.currentBatchID = uuid(99);

    TrayIndex ended = index;
    ended.endCurrentBatch(at(5));
    EXPECT_EQ(ended, index); // left as it stands

    TrayIndex pruned = index;
    pruned.pruneEmptyBatches();
    EXPECT_FALSE(pruned.currentBatchID);

    TrayIndex filed = index;
    // The id counts as no current batch, so a new one opens. Batch 1 is not taken instead,
    // although it is the only one there.
    const QUuid id = filed.batchForNewCapture(at(5), kGap, false, false);
    EXPECT_NE(id, uuid(1));
    EXPECT_EQ(filed.currentBatchID, id);
    EXPECT_EQ(filed.batches.size(), 2);
}

// One rename. The batch starts out named "Old", so a row that expects no name also proves that the
// old one was cleared.
struct RenameCase
{
    const char *name;
    const char *newName; // nullptr: no name
    // Whether the renamed batch is the current one; if not, batch 2 is.
    bool current;
    bool byUserBefore;
    const char *expectedName; // nullptr: unnamed
    bool byUserAfter;
};

void PrintTo(const RenameCase &c, std::ostream *os) { *os << c.name; }

class Rename : public testing::TestWithParam<RenameCase>
{};

// A real name given to the current batch makes it user-started, so the gap no longer closes it.
// Clearing the name never turns that back.
TEST_P(Rename, NormalisesAndMakesANamedCurrentBatchUserStarted)
{
    const RenameCase &c = GetParam();
    Batch b = batch(1, {10}, 0, c.byUserBefore);
    b.name = QStringLiteral("Old");
    TrayIndex index;
    index.batches = {b, batch(2, {11})};
    index.currentBatchID = c.current ? b.id : uuid(2);

    // A null pointer becomes an absent name, while "" is passed as a present but empty string.
    // Both ways of clearing a name are covered.
    index.renameBatch(b.id, c.newName ? std::optional<QString>(QString::fromUtf8(c.newName)) : std::nullopt);
    const Batch &after = index.batches.at(0);
    const std::optional<QString> expected =
        c.expectedName ? std::optional<QString>(QString::fromUtf8(c.expectedName)) : std::nullopt;
    EXPECT_EQ(after.name, expected);
    EXPECT_EQ(after.startedByUser, c.byUserAfter);
    EXPECT_EQ(after.captureIDs, b.captureIDs);
    EXPECT_EQ(index.currentBatchID, c.current ? b.id : uuid(2));
}

// " Q3 " becomes "Q3", and the em space and no-break space at the ends go as well, but the two
// spaces inside "Two  words" stay. A batch that is not current takes its new name and stays
// automatic.
INSTANTIATE_TEST_SUITE_P(
    All, Rename,
    testing::Values(RenameCase{"SpacesOnlyOnCurrentAutomatic", "   ", true, false, nullptr, false},
                    RenameCase{"TrimmedOnCurrentAutomatic", " Q3 ", true, false, "Q3", true},
                    RenameCase{"LineBreaksAndUnicodeSpaces", "\n\u2003Two  words\t\u00a0", true, false,
                               "Two  words", true},
                    RenameCase{"NoNameOnCurrentAutomatic", nullptr, true, false, nullptr, false},
                    RenameCase{"ClearingKeepsUserStarted", "", true, true, nullptr, true},
                    RenameCase{"NamingNonCurrentKeepsItAutomatic", "Later", false, false, "Later", false}),
    [](const testing::TestParamInfo<RenameCase> &info) { return std::string(info.param.name); });

TEST(Batching, RenameOfUnknownBatchDoesNothing)
{
    TrayIndex index = withCurrent(batch(1, {10}));
    const TrayIndex before = index;
    index.renameBatch(uuid(42), QStringLiteral("x"));
    EXPECT_EQ(index, before);
}

TEST(Batching, ContinueBatch)
{
    Batch old = batch(1, {10}, 0, true);
    old.endedAt = at(50);
    Batch current = batch(2, {11}, 60, true);
    TrayIndex index;
    index.batches = {old, current};
    index.currentBatchID = current.id;

    TrayIndex same = index;
    same.continueBatch(current.id, at(100));
    EXPECT_EQ(same, index); // already current: not even endedAt changes
    same.continueBatch(uuid(77), at(100));
    EXPECT_EQ(same, index);

    // Both batches hold captures, so both remain. The old one loses its end time and becomes
    // current, and the user-started batch it replaces is ended at the given time.
    index.continueBatch(old.id, at(100));
    EXPECT_EQ(index.currentBatchID, old.id);
    EXPECT_FALSE(index.batches.at(0).endedAt);
    EXPECT_EQ(index.batches.at(1).endedAt, at(100));

    // An automatic batch becomes user-started when continued; an empty automatic current goes.
    TrayIndex other;
    other.batches = {batch(1, {10}), Batch(uuid(2), std::nullopt, at(5), false)};
    other.currentBatchID = uuid(2);
    other.continueBatch(uuid(1), at(9));
    ASSERT_EQ(other.batches.size(), 1);
    // Continuing is a choice by the user, so from here on the gap must not close this batch.
    EXPECT_TRUE(other.batches.at(0).startedByUser);
    EXPECT_EQ(other.currentBatchID, uuid(1));
}

// Unlike continueBatch, restoring leaves startedByUser as it was and does nothing while any
// current id is set. It does clear the end time of the batch it brings back.
TEST(Batching, RestoreCurrentBatchOnlyWhenNoneIsCurrent)
{
    Batch ended = batch(1, {10}, 0, true);
    ended.endedAt = at(5);
    TrayIndex index;
    index.batches = {ended, batch(2, {11})};

    TrayIndex busy = index;
    busy.currentBatchID = uuid(2);
    const TrayIndex beforeBusy = busy;
    busy.restoreCurrentBatch(uuid(1));
    EXPECT_EQ(busy, beforeBusy);

    TrayIndex dangling = index;
    // A dangling id still counts as a current batch here, whereas batchForNewCapture treats it as
    // none.
    dangling.currentBatchID = uuid(99);
    const TrayIndex beforeDangling = dangling;
    dangling.restoreCurrentBatch(uuid(1));
    EXPECT_EQ(dangling, beforeDangling);

    index.restoreCurrentBatch(uuid(1));
    EXPECT_EQ(index.currentBatchID, uuid(1));
    EXPECT_FALSE(index.batches.at(0).endedAt);
    EXPECT_TRUE(index.batches.at(0).startedByUser);

    TrayIndex automatic;
    automatic.batches = {batch(3, {12})};
    automatic.restoreCurrentBatch(uuid(3));
    EXPECT_EQ(automatic.currentBatchID, uuid(3));
    EXPECT_FALSE(automatic.batches.at(0).startedByUser);
}

TEST(Batching, SplitDoesNothingAtTheFirstCaptureElsewhereOrInAnUnknownBatch)
{
    TrayIndex index;
    index.batches = {batch(1, {10, 11}), batch(2, {12, 13})};
    const TrayIndex before = index;
    // An empty map is enough, since the three calls are refused. A split at capture 10 would leave
    // an empty head, 13 sits in the other batch, and batch 9 does not exist.
    const CaptureDates dates;
    EXPECT_FALSE(index.splitBatch(uuid(1), uuid(10), dates));
    EXPECT_FALSE(index.splitBatch(uuid(1), uuid(13), dates));
    EXPECT_FALSE(index.splitBatch(uuid(9), uuid(11), dates));
    EXPECT_EQ(index, before);
}

TEST(Batching, SplitAtTheLastCaptureMakesABatchAtTheEnd)
{
    Batch first = batch(1, {10, 11, 12}, 0, true);
    first.name = QStringLiteral("Named");
    first.lastCaptureAt = at(30);
    TrayIndex index;
    index.batches = {first, batch(2, {13})};
    index.currentBatchID = first.id;
    const CaptureDates dates{{uuid(10), at(10)}, {uuid(11), at(20)}, {uuid(12), at(30)}};

    // The named capture and those after it move to a new batch; the ones before it stay. Here 12
    // moves while 10 and 11 remain.
    const auto id = index.splitBatch(first.id, uuid(12), dates);
    ASSERT_TRUE(id);
    ASSERT_EQ(index.batches.size(), 3);
    // The new batch goes to the end of the list, not beside the one it came from, so batch 2 keeps
    // position 1.
    const Batch &tail = index.batches.at(2);
    EXPECT_EQ(tail.id, *id);
    EXPECT_EQ(tail.captureIDs, uuids({12}));
    EXPECT_EQ(tail.startedAt, at(30));
    EXPECT_FALSE(tail.startedByUser);
    EXPECT_FALSE(tail.name);
    EXPECT_EQ(tail.lastCaptureAt, at(30)); // the split batch's value as it was
    const Batch &head = index.batches.at(0);
    EXPECT_EQ(head.captureIDs, uuids({10, 11}));
    EXPECT_EQ(head.lastCaptureAt, at(20)); // recomputed from the head
    EXPECT_EQ(head.name, first.name);
    EXPECT_TRUE(head.startedByUser);
    // The head keeps the old id, its name and its user-started flag, so the current id stays with
    // it although the tail is newer.
    EXPECT_EQ(index.currentBatchID, first.id);
}

TEST(Batching, SplitWithCapturesTheMapDoesNotKnow)
{
    // Starts at 5 and has no last capture time of its own, so a time that turns up after the split
    // can only have come from the map.
    Batch b = batch(1, {10, 11, 12}, 5);
    TrayIndex index;
    index.batches = {b};
    // The map knows only the tail's last capture: the new batch starts at the
    // batch's start, its last capture time comes from the map, the head keeps its value.
    const auto id = index.splitBatch(b.id, uuid(11), CaptureDates{{uuid(12), at(40)}});
    ASSERT_TRUE(id);
    EXPECT_EQ(index.batches.at(1).startedAt, at(5));
    EXPECT_EQ(index.batches.at(1).lastCaptureAt, at(40));
    EXPECT_FALSE(index.batches.at(0).lastCaptureAt);

    // Nothing known at all: no last capture time on either side.
    TrayIndex unknown;
    unknown.batches = {b};
    unknown.splitBatch(b.id, uuid(11), CaptureDates{});
    EXPECT_FALSE(unknown.batches.at(1).lastCaptureAt);
}

TEST(Batching, MoveQuickShotsToCurrentBatch)
{
    TrayIndex index;
    index.quickShots = {QuickShot{uuid(1), at(10)}, QuickShot{uuid(2), at(20)}, QuickShot{uuid(3), at(30)}};

    TrayIndex none = index;
    // Neither id is a quick shot. The ids must be matched before a batch is opened, or this call
    // would leave an empty one behind.
    EXPECT_FALSE(none.moveQuickShotsToCurrentBatch(uuids({8, 9}), at(100)));
    EXPECT_EQ(none, index); // no batch made either

    // No current batch: a new automatic one at the given time; quick-shot order, not L's.
    const auto id = index.moveQuickShotsToCurrentBatch(uuids({3, 1, 9}), at(100));
    ASSERT_TRUE(id);
    ASSERT_EQ(index.batches.size(), 1);
    const Batch &b = index.batches.at(0);
    EXPECT_EQ(b.id, *id);
    EXPECT_EQ(index.currentBatchID, *id);
    EXPECT_EQ(b.startedAt, at(100));
    // The call asked for 3, 1 and 9, but the quick shots are listed as 1, 2, 3, so 1 comes first.
    // 9 is not a quick shot and is passed over.
    EXPECT_EQ(b.captureIDs, uuids({1, 3}));
    // Taken from the newest moved shot, not from the time of the move. It can therefore lie before
    // startedAt, as 30 does before 100.
    EXPECT_EQ(b.lastCaptureAt, at(30));
    EXPECT_EQ(index.quickShots, (QList<QuickShot>{QuickShot{uuid(2), at(20)}}));

    // Into an ended user-started current batch with a later last capture: appended, flags kept.
    Batch current = batch(5, {50}, 0, true);
    current.endedAt = at(60);
    current.lastCaptureAt = at(500);
    TrayIndex ended = withCurrent(current);
    ended.quickShots = {QuickShot{uuid(2), at(20)}};
    // An ended current batch still receives quick shots, while batchForNewCapture would open a new
    // one.
    EXPECT_EQ(ended.moveQuickShotsToCurrentBatch(uuids({2}), at(600)), current.id);
    EXPECT_EQ(ended.batches.at(0).captureIDs, uuids({50, 2}));
    // The time only moves forward here: the later of 500 and 20 stays. appendCapture, by contrast,
    // would have set it to 20.
    EXPECT_EQ(ended.batches.at(0).lastCaptureAt, at(500));
    EXPECT_EQ(ended.batches.at(0).endedAt, at(60));
    EXPECT_TRUE(ended.quickShots.isEmpty());
}

TEST(Batching, RemoveCaptures)
{
    TrayIndex automatic;
    file(automatic, 1, 0);
    file(automatic, 2, 10);
    automatic.quickShots = {QuickShot{uuid(3), at(5)}};
    // Batch and quick shot listings are cleared in one call, and the unknown 99 is ignored. The
    // automatic batch is left empty, so it goes, together with the current id.
    automatic.removeCaptures({uuid(1), uuid(2), uuid(3), uuid(99)});
    EXPECT_TRUE(automatic.batches.isEmpty());
    EXPECT_FALSE(automatic.currentBatchID);
    EXPECT_TRUE(automatic.quickShots.isEmpty());

    TrayIndex user;
    const QUuid started = user.startBatch(QStringLiteral("Mine"), at(0));
    file(user, 1, 10);
    file(user, 2, 20);
    user.removeCaptures({uuid(2)});
    EXPECT_EQ(user.batches.at(0).lastCaptureAt, at(20)); // not recomputed
    user.removeCaptures({uuid(1)});
    // An empty batch stays when the user started it and it is still current, so the next capture
    // can go into it.
    ASSERT_EQ(user.batches.size(), 1);
    EXPECT_TRUE(user.batches.at(0).captureIDs.isEmpty());
    EXPECT_EQ(user.currentBatchID, started);
}

TEST(Batching, QuickShotExpiresAtExactlyOneDay)
{
    TrayIndex index;
    index.quickShots = {QuickShot{uuid(1), at(0)}, QuickShot{uuid(2), at(1)}, QuickShot{uuid(3), at(-5)}};
    // An age of exactly 86,400 seconds expires. Shot 1 has that age, shot 2 is at 86,399 and
    // stays, and shot 3 is at 86,405. The result keeps the list's order, not the order of age.
    EXPECT_EQ(index.expiredQuickShots(at(86400)), uuids({1, 3}));
    EXPECT_EQ(index.expiredQuickShots(at(86399)), uuids({3}));
}

TEST(Batching, AnExpiredQuickShotThatABatchAlsoListsDoesNotExpire)
{
    TrayIndex index;
    index.batches = {batch(1, {10})};
    // Both shots have the same age, so the only difference is that batch 1 also lists 10. Expiry
    // returns capture ids, and naming 10 would hit the batch's capture too.
    index.quickShots = {QuickShot{uuid(10), at(0)}, QuickShot{uuid(11), at(0)}};
    EXPECT_EQ(index.expiredQuickShots(at(86400)), uuids({11}));
}

// An index before and after the repair. Where the two are equal, the repair is expected to report
// that it changed nothing.
struct Repeated
{
    const char *name;
    TrayIndex in;
    TrayIndex out;
};

void PrintTo(const Repeated &c, std::ostream *os) { *os << c.name; }

class BatchingRepeatedListings : public testing::TestWithParam<Repeated>
{};

TEST_P(BatchingRepeatedListings, KeepTheFirstPlaceInIndexOrder)
{
    TrayIndex index = GetParam().in;
    EXPECT_EQ(index.dropRepeatedListings(), GetParam().in != GetParam().out);
    EXPECT_EQ(index, GetParam().out);
    // A second run must find nothing left to repair.
    EXPECT_FALSE(index.dropRepeatedListings());
}

namespace {
// Each shot is dated by its own number, so the same shot in the before and after index compares
// equal. A current number is set as given and is not checked against the batches.
TrayIndex indexOf(QList<Batch> batches, QList<int> shots = {}, std::optional<int> current = std::nullopt)
{
    TrayIndex index;
    index.batches = std::move(batches);
    for (int n : shots)
        index.quickShots.append(QuickShot{uuid(n), at(n)});
    if (current)
        index.currentBatchID = uuid(*current);
    return index;
}
} // namespace

// Batches take precedence over quick shots, and earlier batches over later ones: 10 stays in batch
// 1 and leaves both the quick shots and batch 2. A batch emptied this way is dropped unless it is
// the user-started current one.
INSTANTIATE_TEST_SUITE_P(
    All, BatchingRepeatedListings,
    testing::Values(
        Repeated{"BatchAndQuickShot", indexOf({batch(1, {10, 11})}, {10, 12}), indexOf({batch(1, {10, 11})}, {12})},
        Repeated{"TwoBatches", indexOf({batch(1, {10}), batch(2, {11, 10})}), indexOf({batch(1, {10}), batch(2, {11})})},
        Repeated{"SameBatchTwice", indexOf({batch(1, {10, 11, 10})}), indexOf({batch(1, {10, 11})})},
        Repeated{"QuickShotTwice", indexOf({}, {10, 10}), indexOf({}, {10})},
        // A batch left empty goes, and with it the current batch it was.
        Repeated{"EmptiedBatchGoes", indexOf({batch(1, {10}), batch(2, {10})}, {}, 2), indexOf({batch(1, {10})})},
        Repeated{"EmptiedUserBatchThatIsCurrentStays",
                 indexOf({batch(1, {10}), batch(2, {10}, 0, true)}, {}, 2),
                 indexOf({batch(1, {10}), batch(2, {}, 0, true)}, {}, 2)},
        // Batches that were empty in the file are not this repair's business.
        Repeated{"NothingRepeated", indexOf({batch(1, {}), batch(2, {10})}, {11}),
                 indexOf({batch(1, {}), batch(2, {10})}, {11})}),
    [](const testing::TestParamInfo<Repeated> &info) { return std::string(info.param.name); });

TEST(Batching, QueriesKeepTheirOrders)
{
    Batch a = batch(1, {10}, 0);
    a.lastCaptureAt = at(50);
    Batch b = batch(2, {11, 12}, 20); // last activity 20
    Batch c = batch(3, {13}, 0);
    c.lastCaptureAt = at(20); // same activity as b: keeps index order
    TrayIndex index;
    index.batches = {a, b, c};
    index.quickShots = {QuickShot{uuid(14), at(1)}};
    const QList<Batch> byActivity = index.batchesByActivity();
    ASSERT_EQ(byActivity.size(), 3);
    // Least recent first. Without a last capture time the start counts, so b and c tie at 20 and
    // must keep their index order, and a follows at 50.
    EXPECT_EQ(byActivity.at(0).id, b.id);
    EXPECT_EQ(byActivity.at(1).id, c.id);
    EXPECT_EQ(byActivity.at(2).id, a.id);
    // Batches come first, in index order and not by activity, then the quick shots.
    EXPECT_EQ(index.allCaptureIDs(), uuids({10, 11, 12, 13, 14}));
}

TEST(Batching, AppendCaptureSetsTheTimeWhateverItWas)
{
    Batch b = batch(1, {10});
    b.lastCaptureAt = at(100);
    TrayIndex index = withCurrent(b);
    // 50 replaces the later 100: an append takes the given time as it is, with no comparison.
    index.appendCapture(uuid(11), at(50), b.id);
    EXPECT_EQ(index.batches.at(0).captureIDs, uuids({10, 11}));
    EXPECT_EQ(index.batches.at(0).lastCaptureAt, at(50));
    const TrayIndex before = index;
    // An id that names no batch drops the call entirely; the capture is not filed elsewhere.
    index.appendCapture(uuid(12), at(60), uuid(99));
    EXPECT_EQ(index, before);
}

// Titles -----------------------------------------------------------------------

struct TitleCase
{
    const char *name;
    std::optional<QString> batchName;
    QDateTime startedAt;
    int zoneOffset; // seconds east of UTC
    const char *expected;
};

class BatchTitle : public testing::TestWithParam<TitleCase>
{};

TEST_P(BatchTitle, NameElseStartTimeWithTheDayWhenNotToday)
{
    const TitleCase &c = GetParam();
    const Batch batch(uuid(1), c.batchName, c.startedAt, false);
    const QDateTime now(QDate(2025, 1, 31), QTime(16, 0), Qt::UTC);
    // The current time, locale and zone are all passed in, so the result does not depend on the
    // machine that runs the test.
    EXPECT_EQ(batch.title(now, QLocale(QStringLiteral("en_GB")), QTimeZone(c.zoneOffset)),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    All, BatchTitle,
    testing::Values(
        TitleCase{"Named", QStringLiteral("Trip"), QDateTime(QDate(2025, 1, 20), QTime(9, 0), Qt::UTC), 0, "Trip"},
        TitleCase{"Today", std::nullopt, QDateTime(QDate(2025, 1, 31), QTime(14, 5), Qt::UTC), 0, "14:05"},
        TitleCase{"Yesterday", std::nullopt, QDateTime(QDate(2025, 1, 30), QTime(14, 5), Qt::UTC), 0,
                  "30 Jan 14:05"},
        // The day is the zone's: 23:30 UTC on the 30th is 00:30 on the 31st an
        // hour east, and the same evening an hour west.
        TitleCase{"TodayInTheZone", std::nullopt, QDateTime(QDate(2025, 1, 30), QTime(23, 30), Qt::UTC), 3600,
                  "00:30"},
        TitleCase{"YesterdayInTheZone", std::nullopt, QDateTime(QDate(2025, 1, 30), QTime(23, 30), Qt::UTC), -3600,
                  "30 Jan 22:30"}),
    [](const testing::TestParamInfo<TitleCase> &info) { return std::string(info.param.name); });

// Locales whose short time differs from one another: seconds in C, a 12-hour
// clock, dots, the hour first or the day part first, other digits.
const char *const kLocales[] = {"en_US", "de_DE", "sv_SE", "en_DK", "fi_FI", "ko_KR", "ar_EG", "en_GB"};

TEST(BatchTitle, TheStartTimeHasNoSecondsInAnyLocale)
{
    const QTimeZone zone(3600);
    // Hour, minute and second all differ, so a 19 in a title can only be the seconds. The hour is
    // past noon, which makes a 12-hour clock show a different number.
    const QDateTime start(QDate(2025, 1, 31), QTime(13, 23, 19), zone);
    const QDateTime now(QDate(2025, 1, 31), QTime(16, 0), zone);
    const Batch b(uuid(1), std::nullopt, start, false);
    EXPECT_EQ(b.title(now, QLocale::c(), zone), "13:23");
    EXPECT_EQ(b.title(now.addDays(1), QLocale::c(), zone), "31 Jan 13:23");
    EXPECT_EQ(ShortTime::format(QLocale::c()), "HH:mm");
    for (const char *name : kLocales) {
        SCOPED_TRACE(name);
        const QLocale locale(QString::fromLatin1(name));
        const QString title = b.title(now, locale, zone);
        EXPECT_EQ(title, ShortTime::text(start, locale, zone));
        // The locale writes the number itself, so the check also works where the digits are not
        // the Latin ones.
        EXPECT_FALSE(title.contains(locale.toString(19))) << title.toStdString();
        EXPECT_TRUE(title.contains(locale.toString(23))) << title.toStdString();
        // On another day the date is put in front and the time text stays exactly the same.
        EXPECT_TRUE(b.title(now.addDays(1), locale, zone).endsWith(title));
        // A locale whose short time has no seconds keeps its own.
        if (!locale.timeFormat(QLocale::ShortFormat).contains(u's')) {
            EXPECT_EQ(title, locale.toString(start.time(), QLocale::ShortFormat));
        }
    }
}
