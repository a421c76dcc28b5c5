// Discard with its deferred commit, discard all, the unsaved count and undo,
// on the virtual clock over a real tray folder.
#include "trayfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

using namespace trayfixture;
using namespace std::chrono_literals;

namespace {

Mark discardStepMark()
{
    // Each call makes a new id, so marks on different captures stay distinct.
    return Mark::make(QUuid::createUuid(), Mark::Kind::Step{Point{5, 5}}, MarkColor::red, MarkWeight::medium);
}

class Discard : public TrayTest
{
protected:
    // The toast and commit times run on this clock, so 30 s pass without real waiting. Deleting
    // and writing files do not follow it, which is why tests poll for those with eventually().
    void advance(Duration d) { platform->virtualClock().advance(d); }

    [[nodiscard]] QString folder(int n) const
    {
        return root() + QStringLiteral("/captures/") + json::uuidText(uuid(n));
    }
    // A pending discard leaves the folder in place and a committed one deletes it, so this tells
    // the two apart on disk.
    [[nodiscard]] bool exists(int n) const { return QFileInfo::exists(folder(n)); }
    // Reads the index from disk at each call, so a test sees what the store has written, not what
    // the model holds.
    [[nodiscard]] TrayIndex stored() const { return storefixtures::readIndex(root()); }
    [[nodiscard]] std::optional<QString> toast()
    {
        const std::optional<TrayFeedback> &f = tray().feedback();
        return f ? std::optional<QString>(f->text) : std::nullopt;
    }

    // Captures 1 to 3 in the current batch 1.
    void loadCurrentBatch()
    {
        TrayIndex index;
        index.batches = {batch(1, {1, 2, 3})};
        index.currentBatchID = uuid(1001);
        load(index);
    }

};

} // namespace

TEST_F(Discard, ASecondDiscardCommitsTheFirstAndUndoBringsBackOnlyTheSecond)
{
    loadCurrentBatch();
    TrayController &t = tray();
    t.discard(ids({1, 2}));
    advance(5s);
    // One discard can be pending at a time: this one commits captures 1 and 2 at 5 s instead of
    // letting them wait out their 30 s.
    t.discard(ids({3}));

    EXPECT_TRUE(eventually([&] { return !exists(1) && !exists(2); })) << "deleted without waiting";
    ASSERT_TRUE(t.feedback());
    EXPECT_EQ(t.feedback()->text, QStringLiteral("1 capture discarded"));
    EXPECT_EQ(t.feedback()->actionTitle, QStringLiteral("Undo"));
    // The time counts from the second discard, so the toast ends 35 s after the first one.
    advance(29900ms);
    EXPECT_TRUE(t.feedback()) << "the undo offer stands for 30 s";
    advance(100ms);
    EXPECT_FALSE(t.feedback());

    t.undo();
    EXPECT_EQ(t.selection(), idSet({3}));
    EXPECT_TRUE(t.pendingDiscard().isEmpty());
    EXPECT_FALSE(t.undoStep());
    // Undo selects what it brings back. Clearing the selection makes a second undo that still did
    // something show up.
    t.setSelection({});
    t.undo();
    EXPECT_TRUE(t.selection().isEmpty()) << "a second undo does nothing";
    EXPECT_TRUE(exists(3));
    // Captures 1 and 2 are gone from the stored batch. value(0) gives an empty batch if there is
    // none, so the comparison fails instead of reading past the list.
    EXPECT_EQ(stored().batches.value(0).captureIDs, ids({3}));
}

TEST_F(Discard, TheToastsUndoActionUndoesAndCountsSeveral)
{
    loadCurrentBatch();
    TrayController &t = tray();
    t.discard(ids({1, 2}));
    ASSERT_TRUE(t.feedback());
    EXPECT_EQ(t.feedback()->text, QStringLiteral("2 captures discarded"));
    // The toast carries its own callback, which does the same as undo() and takes the toast away
    // with it.
    t.feedback()->action();
    EXPECT_EQ(t.selection(), idSet({1, 2}));
    EXPECT_FALSE(t.feedback());
}

TEST_F(Discard, WithNoCaptureArrivingTheDiscardStaysPendingAndUndoable)
{
    loadCurrentBatch();
    TrayController &t = tray();
    t.discard(ids({1}));
    // Ten times the window passes. Its end alone does not commit; it makes the discard wait for
    // the next capture.
    advance(300s);
    EXPECT_EQ(t.pendingDiscard(), idSet({1}));
    EXPECT_TRUE(t.discardWaitsForCapture());
    EXPECT_FALSE(t.feedback()) << "the toast went after 30 s";
    // Gives queued work a chance to run, so a deletion wrongly started would be seen by the next
    // check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(exists(1));
    t.undo();
    EXPECT_TRUE(t.pendingDiscard().isEmpty());
    EXPECT_EQ(t.selection(), idSet({1}));
}

TEST_F(Discard, ACaptureWithinTheWindowCommitsAtThirtySecondsNotBefore)
{
    loadCurrentBatch();
    TrayController &t = tray();
    t.discard(ids({1}));
    advance(5s);
    // The arrival at 5 s does not commit at once but lets the end of the window do so: 5 + 24.9 is
    // 29.9 s and still pending, 0.1 s more commits.
    t.captureArrived(uuid(3), false);
    advance(24900ms);
    EXPECT_EQ(t.pendingDiscard(), idSet({1})) << "still pending at 29.9 s";
    advance(100ms);
    EXPECT_TRUE(t.pendingDiscard().isEmpty());
    EXPECT_FALSE(t.undoStep());
    EXPECT_TRUE(eventually([&] { return !exists(1); }));
    t.undo();
    EXPECT_TRUE(t.selection().isEmpty()) << "a committed discard is not undone";
}

TEST_F(Discard, TheFirstCaptureAfterTheWindowCommitsBeforeAnythingElse)
{
    loadCurrentBatch();
    TrayController &t = tray();
    t.discard(ids({1}));
    // The window has now run out with no arrival, so the discard is still pending and the next
    // capture has to commit it.
    advance(30s);
    ASSERT_EQ(t.pendingDiscard(), idSet({1}));
    // Starts as true, so the test also fails if the scroll signal does not come at all. The slot
    // stores whether the discard was still pending when the tray scrolled.
    bool pendingWhenScrolled = true;
    // The fixture settles the tray after this body has returned, and a later
    // scroll must not reach this frame's flag.
    QObject listening;
    QObject::connect(&t, &TrayController::scrollTargetChanged, &listening,
                     [&] { pendingWhenScrolled = !t.pendingDiscard().isEmpty(); });
    t.captureArrived(uuid(3), false);
    EXPECT_TRUE(t.pendingDiscard().isEmpty());
    EXPECT_FALSE(pendingWhenScrolled);
    EXPECT_TRUE(eventually([&] { return !exists(1); }));
}

TEST_F(Discard, DiscardingAnIdAlreadyPendingChangesNothing)
{
    loadCurrentBatch();
    TrayController &t = tray();
    t.discard(ids({1}));
    const QUuid toastID = t.feedback()->id;
    advance(10s);
    QSignalSpy pending(&t, &TrayController::pendingDiscardChanged);
    // Repeating a pending id and passing an empty list are both without effect: no signal, no new
    // toast and no restarted timer.
    t.discard(ids({1}));
    t.discard({});
    EXPECT_EQ(pending.count(), 0);
    EXPECT_EQ(t.feedback()->id, toastID);
    // 10 + 19.9 is 29.9 s after the first discard. Had the repeat restarted the timer, the window
    // would end at 40 s and the last check would fail.
    advance(19900ms);
    EXPECT_FALSE(t.discardWaitsForCapture());
    advance(100ms);
    EXPECT_TRUE(t.discardWaitsForCapture()) << "the first timer ran on";
}

TEST_F(Discard, DiscardAllEndsTheCurrentBatchAndUndoMakesItCurrentAgain)
{
    TrayIndex index;
    index.batches = {batch(1, {1, 2, 3})};
    index.currentBatchID = uuid(1001);
    // A quick shot stands outside the batches but is discarded too, which makes 3 + 1 = 4 in the
    // toast.
    index.quickShots = {QuickShot{uuid(4), taken(4)}};
    load(index);
    TrayController &t = tray();
    t.setSheet(TraySheet::discardAll());
    t.discardAll();
    EXPECT_FALSE(t.sheet());
    ASSERT_TRUE(t.feedback());
    EXPECT_EQ(t.feedback()->text, QStringLiteral("4 captures discarded"));
    // The end of the current batch is written in the background and is not held back for the undo
    // window. Undo therefore has to put the current batch id back.
    ASSERT_TRUE(eventually([&] { return !stored().currentBatchID; }));

    t.undo();
    EXPECT_EQ(t.selection(), idSet({1, 2, 3, 4}));
    EXPECT_TRUE(eventually([&] { return stored().currentBatchID == uuid(1001); }));
}

TEST_F(Discard, UndoOfDiscardAllLeavesAnotherCurrentBatchAlone)
{
    loadCurrentBatch();
    TrayController &t = tray();
    t.discardAll();
    ASSERT_TRUE(eventually([&] { return !stored().currentBatchID; }));
    // Another batch becomes current before the undo. The captures must return, but taking the
    // current place back would end what the user has just begun.
    ASSERT_TRUE(testsupport::waitFor(model.startBatch(QStringLiteral("Other"))).ok);
    const std::optional<QUuid> other = stored().currentBatchID;
    ASSERT_TRUE(other);
    t.undo();
    EXPECT_EQ(t.selection(), idSet({1, 2, 3}));
    // One more store call queued behind the restore: once it is done, so is the restore.
    ASSERT_TRUE(testsupport::waitFor(model.renameBatch(*other, QStringLiteral("Other"))).ok);
    EXPECT_EQ(stored().currentBatchID, other);
}

struct UnsavedCase
{
    const char *name;
    std::optional<CaptureStatus> status; // none: no record
    int counted;
};

class Unsaved : public Discard, public testing::WithParamInterface<UnsavedCase>
{
};

TEST_P(Unsaved, CountsWhatIsNotSaved)
{
    TrayIndex index;
    // The index holds a single capture, so the count is 1 or 0 for every case.
    index.batches = {batch(1, {1})};
    index.currentBatchID = uuid(1001);
    TraySnapshot snapshot;
    snapshot.index = index;
    // Without a record the capture is still in the index, and it counts as unsaved.
    if (GetParam().status) {
        CaptureRecord r = storefixtures::record(1, 60);
        r.status = *GetParam().status;
        snapshot.captures.insert(r.id, r);
    }
    // Published straight to the model, because the count needs nothing on disk.
    model.publish(snapshot);
    EXPECT_EQ(tray().unsavedCount(), GetParam().counted);
}

INSTANTIATE_TEST_SUITE_P(Statuses, Unsaved,
                         testing::Values(UnsavedCase{"noRecord", std::nullopt, 1},
                                         UnsavedCase{"fresh", CaptureStatus::new_, 1},
                                         UnsavedCase{"annotated", CaptureStatus::annotated, 1},
                                         UnsavedCase{"changed", CaptureStatus::changed, 1},
                                         UnsavedCase{"saved", CaptureStatus::saved, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Discard, DiscardingTheLastShownCaptureKeepsTheTrayUpWhileUndoIsOffered)
{
    loadCurrentBatch();
    TrayController &t = tray();
    t.show();
    ASSERT_TRUE(t.isShown());
    // Every capture is hidden by the discard, so it is the toast with its Undo that keeps the tray
    // on screen.
    t.discard(ids({1, 2, 3}));
    EXPECT_TRUE(t.isShown()) << "the toast and its Undo stay reachable";
    t.undo();
    EXPECT_TRUE(t.isShown());
    EXPECT_EQ(t.selection(), idSet({1, 2, 3}));
}

TEST_F(Discard, ATrayLeftShowingNothingGoesWithItsToast)
{
    loadCurrentBatch();
    TrayController &t = tray();
    t.show();
    t.discard(ids({1, 2, 3}));
    // Stops 1 ms short of the toast's end, to show that the tray goes together with the toast and
    // not earlier.
    advance(TrayController::undoToastTime - 1ms);
    EXPECT_TRUE(t.isShown());
    advance(1ms);
    EXPECT_FALSE(t.feedback());
    EXPECT_FALSE(t.isShown());
    // The tray went by itself, and that must not be recorded as the user having hidden it.
    EXPECT_FALSE(t.hiddenByUser());
    // Undo (Ctrl+Z) still brings them back, and the tray with them.
    t.undo();
    EXPECT_TRUE(t.isShown());
}

TEST_F(Discard, HiddenByTheUserMeanwhileTheTrayComesBackToShowTheUndo)
{
    loadCurrentBatch();
    TrayController &t = tray();
    t.show();
    t.discard(ids({1, 2, 3}));
    t.toggle(); // the user hides it
    ASSERT_FALSE(t.isShown());
    t.toggle(); // and asks for it again while Undo is offered
    EXPECT_TRUE(t.isShown());
    // No virtual time has passed since the discard, so this is exactly the end of the toast,
    // whatever the two toggles did.
    advance(TrayController::undoToastTime);
    EXPECT_FALSE(t.isShown());
    // The discard is still pending, but with the toast gone there is neither a capture nor an Undo
    // to show, so asking for the tray leaves it hidden.
    t.toggle();
    EXPECT_FALSE(t.isShown()) << "nothing left to show";
}

TEST_F(Discard, TheNextArrivalShowsATrayTheDiscardLeftEmpty)
{
    loadCurrentBatch();
    TrayController &t = tray();
    t.show();
    t.discard(ids({1, 2, 3}));
    advance(TrayController::undoToastTime);
    ASSERT_FALSE(t.isShown());
    // A new capture filed into the tray.
    TraySnapshot snapshot = model.tray();
    snapshot.index.batches[0].captureIDs.append(uuid(9));
    CaptureRecord r = storefixtures::record(9, 540);
    snapshot.captures.insert(r.id, r);
    // The snapshot is a changed copy of the model's. It is published before the arrival is
    // announced, so the tray finds capture 9 in the model when it decides whether to show.
    model.publish(snapshot);
    t.captureArrived(uuid(9), false);
    EXPECT_TRUE(t.isShown());
}

TEST_F(Discard, AnEmptyBatchTheUserStartedKeepsTheTrayShown)
{
    TrayIndex index;
    // The third argument marks batch 2 as started by the user. Such a batch is shown even when
    // empty, so the tray has something left after capture 1 goes.
    index.batches = {batch(1, {1}), batch(2, {}, true)};
    index.currentBatchID = uuid(1002);
    load(index);
    TrayController &t = tray();
    t.show();
    t.discard(ids({1}));
    EXPECT_TRUE(t.isShown());
}

TEST_F(Discard, DiscardAllBesideAnEmptyStartedBatchGoesWithItsToastAndUndoBringsTheBatchBack)
{
    TrayIndex index;
    Batch trip = batch(2, {}, true);
    trip.name = QStringLiteral("Trip");
    index.batches = {batch(1, {1, 2}), trip};
    // The empty batch is the current one and the captures are in the other. Discard all therefore
    // has two things to undo: two captures and an ended batch.
    index.currentBatchID = uuid(1002);
    load(index);
    TrayController &t = tray();
    t.show();
    t.discardAll();
    // The store drops the empty batch as it ends it.
    ASSERT_TRUE(eventually([&] { return !model.tray().index.batch(uuid(1002)); }));
    EXPECT_TRUE(t.isShown());
    ASSERT_TRUE(t.feedback());
    EXPECT_EQ(t.feedback()->text, QStringLiteral("2 captures discarded"));

    t.undo();
    EXPECT_EQ(t.selection(), idSet({1, 2}));
    ASSERT_TRUE(eventually([&] { return stored().currentBatchID.has_value(); }));
    // Kept in a variable because the pointer below refers into it. The batch is looked up by
    // whichever id is current, and its name and flag show that it is the one that was dropped.
    const TrayIndex after = stored();
    const Batch *current = after.batch(*after.currentBatchID);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->name, QStringLiteral("Trip"));
    EXPECT_TRUE(current->startedByUser);
    EXPECT_TRUE(t.isShown());
}

TEST_F(Discard, DiscardAllBesideAnEmptyStartedBatchLeavesNoEmptyCardBehind)
{
    TrayIndex index;
    index.batches = {batch(1, {1, 2}), batch(2, {}, true)};
    index.currentBatchID = uuid(1002);
    load(index);
    TrayController &t = tray();
    t.show();
    t.discardAll();
    // Waits for the store first, so that when the toast ends the model no longer holds the empty
    // batch, which would keep the tray shown.
    ASSERT_TRUE(eventually([&] { return !model.tray().index.batch(uuid(1002)); }));
    advance(TrayController::undoToastTime);
    EXPECT_FALSE(t.isShown());
}

TEST_F(Discard, UndoingAMergeRestoresBothBatchesAndRefreshesOnlyMarkedThumbnails)
{
    TrayIndex index;
    index.batches = {batch(1, {1, 2}), batch(2, {3, 4})};
    for (int n : {1, 2, 3, 4}) {
        CaptureRecord r = storefixtures::record(n, n * 60.0);
        // One capture in each batch gets a mark. The expected set {1, 3} thus shows that both
        // batches are covered and that the unmarked 2 and 4 are left out.
        if (n == 1 || n == 3)
            r.annotations = Annotations::make({discardStepMark()});
        storefixtures::writeCapture(root(), r);
    }
    // Records and index have to be on disk before model.load() reads them.
    storefixtures::writeIndex(root(), index);
    testsupport::waitFor(model.load());
    const TrayEditWith<MergeRecord> merged = testsupport::waitFor(model.mergeBatch(uuid(1001), uuid(1002)));
    ASSERT_TRUE(merged.record);
    ASSERT_EQ(stored().batches.size(), 1);

    TrayController &t = tray();
    // The merge was made through the model, so the tray is given its record here; undo() acts on
    // the step it holds.
    t.setUndoStep(*merged.record);
    t.undo();
    ASSERT_TRUE(eventually([&] { return stored().batches.size() == 2; }));
    // The batches return on disk first and the thumbnails are reported separately, so each is
    // waited for.
    ASSERT_TRUE(eventually([&] { return !t.staleThumbnails().isEmpty(); }));
    EXPECT_EQ(t.staleThumbnails(), idSet({1, 3}));
}

TEST_F(Discard, AMergeUndoTheStoreRefusesDropsTheStepAndWarns)
{
    TrayIndex index;
    index.batches = {batch(1, {1}), batch(2, {2})};
    load(index);
    const TrayEditWith<MergeRecord> merged = testsupport::waitFor(model.mergeBatch(uuid(1001), uuid(1002)));
    ASSERT_TRUE(merged.record);
    // "tray.json" cannot be written over a folder.
    ASSERT_TRUE(QFile::remove(root() + QStringLiteral("/tray.json")));
    ASSERT_TRUE(QDir().mkdir(root() + QStringLiteral("/tray.json")));

    TrayController &t = tray();
    t.setUndoStep(*merged.record);
    t.undo();
    // The step is dropped as soon as undo() returns, before the store has answered, so a refused
    // undo cannot be tried again.
    EXPECT_FALSE(t.undoStep());
    // Lets the running work finish. Checked earlier, the empty thumbnails and selection would
    // prove nothing about the refusal.
    settle();
    EXPECT_TRUE(t.staleThumbnails().isEmpty()) << "no thumbnails after a refusal";
    EXPECT_TRUE(t.selection().isEmpty());
    ASSERT_TRUE(eventually([&] { return t.feedback().has_value(); }));
    EXPECT_EQ(t.feedback()->icon, TrayFeedback::Icon::warning);
}
