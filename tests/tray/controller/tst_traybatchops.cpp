// The sheets and the batch operations over a real tray folder: toasts, undo
// steps, folds, scrolling and what "tray.json" holds afterwards.
#include "trayfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace trayfixture;
using namespace std::chrono_literals;

namespace {

Mark stepMark()
{
    return Mark::make(QUuid::createUuid(), Mark::Kind::Step{Point{5, 5}}, MarkColor::red, MarkWeight::medium);
}

[[nodiscard]] Batch named(Batch b, const char *name)
{
    b.name = QString::fromUtf8(name);
    return b;
}

// Alpha (batch 1: captures 1, 2, 3) is older; Beta (batch 2: 4, 5) is
// current; captures 1 and 4 carry marks.
class BatchOps : public TrayTest
{
protected:
    // Records and index are written to disk before the model loads them, so the operations run
    // against real files. Captures 1 and 4, the first of each batch, get a mark; the checks on
    // staleThumbnails() rely on that.
    void loadAlphaBeta(const QList<QuickShot> &quick = {})
    {
        TrayIndex index;
        index.batches = {named(batch(1, {1, 2, 3}), "Alpha"), named(batch(2, {4, 5}), "Beta")};
        index.currentBatchID = uuid(1002);
        index.quickShots = quick;
        for (const QUuid &id : index.allCaptureIDs()) {
            CaptureRecord r = storefixtures::record(0, 0);
            r.id = id;
            if (id == uuid(1) || id == uuid(4))
                r.annotations = Annotations::make({stepMark()});
            storefixtures::writeCapture(root(), r);
        }
        storefixtures::writeIndex(root(), index);
        testsupport::waitFor(model.load());
        ASSERT_FALSE(model.lastError());
    }

    // Reads the file afresh at each call, so a test can poll it until a write has arrived.
    [[nodiscard]] TrayIndex stored() const { return storefixtures::readIndex(root()); }
    [[nodiscard]] QString folder(int n) const
    {
        return root() + QStringLiteral("/captures/") + json::uuidText(uuid(n));
    }


    [[nodiscard]] std::optional<QString> toastText()
    {
        const std::optional<TrayFeedback> &f = tray().feedback();
        return f ? std::optional(f->text) : std::nullopt;
    }
};

struct ToastCase
{
    const char *name;
    std::function<void(TrayController &)> act;
    const char *text;
};

class Toasts : public BatchOps, public testing::WithParamInterface<ToastCase>
{
};

} // namespace

TEST_P(Toasts, EachOperationNamesWhatItDidAndOffersUndo)
{
    loadAlphaBeta();
    TrayController &t = tray();
    GetParam().act(t);
    settle();
    ASSERT_TRUE(eventually([&] { return t.feedback().has_value(); }));
    EXPECT_EQ(t.feedback()->text, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(t.feedback()->actionTitle, QStringLiteral("Undo"));
    EXPECT_TRUE(t.undoStep());
    // The virtual clock stands still during the wait above, so the toast's 30 s count from here:
    // 29.9 s keep it and the last 100 ms remove it.
    platform->virtualClock().advance(29900ms);
    EXPECT_TRUE(t.feedback());
    platform->virtualClock().advance(100ms);
    EXPECT_FALSE(t.feedback());
}

// A move to another batch names the target, with a count when three go: "Moved to Beta" against "3
// captures moved to Beta". A move within one batch, such as 5 before 4 in Beta, is a reordering
// and names no batch. The third argument is the capture to insert before.
INSTANTIATE_TEST_SUITE_P(
    Cases, Toasts,
    testing::Values(
        ToastCase{"merge", [](TrayController &t) { t.merge(uuid(1001), uuid(1002)); }, "Alpha merged into Beta"},
        ToastCase{"moveOne", [](TrayController &t) { t.move(ids({2}), uuid(1002)); }, "Moved to Beta"},
        ToastCase{"moveThree", [](TrayController &t) { t.move(ids({1, 2, 3}), uuid(1002)); },
                  "3 captures moved to Beta"},
        ToastCase{"insertFromElsewhere", [](TrayController &t) { t.move(ids({2}), uuid(1002), uuid(4)); },
                  "Moved to Beta"},
        ToastCase{"reorderTwo", [](TrayController &t) { t.move(ids({2, 3}), uuid(1001), uuid(1)); },
                  "2 captures moved"},
        ToastCase{"reorderOne", [](TrayController &t) { t.move(ids({5}), uuid(1002), uuid(4)); }, "Capture moved"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BatchOps, AStoreFailureWarnsAndKeepsThePreviousStep)
{
    loadAlphaBeta();
    TrayController &t = tray();
    // An empty merge record stands as the earlier step; three failing operations must leave it in
    // place.
    const TrayController::UndoStep previous = MergeRecord{};
    t.setUndoStep(previous);
    // With a folder in its place, tray.json can't be written as a file, so the merge and both
    // moves fail in the store.
    ASSERT_TRUE(QFile::remove(root() + QStringLiteral("/tray.json")));
    ASSERT_TRUE(QDir().mkdir(root() + QStringLiteral("/tray.json")));
    t.merge(uuid(1001), uuid(1002));
    t.move(ids({2}), uuid(1002));
    t.move(ids({5}), uuid(1002), uuid(4));
    settle();
    QCoreApplication::processEvents();
    ASSERT_TRUE(t.feedback());
    EXPECT_EQ(t.feedback()->icon, TrayFeedback::Icon::warning);
    EXPECT_TRUE(t.feedback()->text.startsWith(TrayController::storeFailureText(QString())));
    EXPECT_EQ(t.undoStep(), previous);
}

TEST_F(BatchOps, AMergeCommitsAPendingDiscardAndUndoRestoresTheMergeOnly)
{
    loadAlphaBeta();
    TrayController &t = tray();
    // Beta is current and so open by default; this folds it by hand. The merge drops that choice,
    // which is why Beta is open again afterwards.
    t.toggleFold(uuid(1002)); // Beta folded against its default
    // Still pending when the merge starts. The merge makes it final, so the capture's folder goes,
    // and the undo step that remains is the merge's.
    t.discard(ids({2}));
    t.merge(uuid(1001), uuid(1002));
    settle();
    ASSERT_TRUE(eventually([&] { return t.undoStep() && std::holds_alternative<MergeRecord>(*t.undoStep()); }));
    EXPECT_TRUE(eventually([&] { return !QFileInfo::exists(folder(2)); })) << "the discard was committed";
    EXPECT_TRUE(t.isBatchOpen(uuid(1002))) << "the target in its default fold";
    EXPECT_EQ(t.staleThumbnails(), idSet({1, 4}));

    t.undo();
    settle();
    ASSERT_TRUE(eventually([&] { return stored().batches.size() == 2; }));
    const TrayIndex after = stored();
    ASSERT_TRUE(after.batch(uuid(1001)) && after.batch(uuid(1002)));
    // Alpha gets back 1 and 3 but not 2: undo takes back the merge, while the discard had already
    // been carried out.
    EXPECT_EQ(after.batch(uuid(1001))->captureIDs, ids({1, 3}));
    EXPECT_EQ(after.batch(uuid(1002))->captureIDs, ids({4, 5}));
    EXPECT_TRUE(t.pendingDiscard().isEmpty());
}

struct SplitCase
{
    const char *name;
    QList<int> selected;
    // The capture the new batch would start with, or none when there is no place to split.
    std::optional<int> at;
};

class SplitPoint : public BatchOps, public testing::WithParamInterface<SplitCase>
{
};

TEST_P(SplitPoint, IsTheOldestSelectedUnlessItIsTheOldestShown)
{
    loadAlphaBeta();
    TrayController &t = tray();
    QSet<QUuid> selected;
    for (int n : GetParam().selected)
        selected.insert(uuid(n));
    t.setSelection(selected);
    const std::optional<QUuid> expected = GetParam().at ? std::optional(uuid(*GetParam().at)) : std::nullopt;
    EXPECT_EQ(t.splitPoint(*t.batchByID(uuid(1001))), expected);
}

// Alpha holds 1, 2, 3 from oldest to newest. {2, 3} splits at 2. {1, 3} gives none, since its
// oldest is 1 and splitting there would leave nothing in front. {4} isn't in Alpha and doesn't
// count.
INSTANTIATE_TEST_SUITE_P(Cases, SplitPoint,
                         testing::Values(SplitCase{"none", {}, std::nullopt},
                                         SplitCase{"oldestOnly", {1}, std::nullopt},
                                         SplitCase{"oldestAndNewest", {1, 3}, std::nullopt},
                                         SplitCase{"secondAndNewest", {2, 3}, 2},
                                         SplitCase{"otherBatch", {4}, std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BatchOps, SplittingMovesThePointAndLaterIntoANewBatchAtTheEnd)
{
    loadAlphaBeta();
    TrayController &t = tray();
    t.setSelection(idSet({2, 3}));
    t.split(*t.batchByID(uuid(1001)));
    settle();
    ASSERT_TRUE(eventually([&] { return stored().batches.size() == 3; }));
    // The split at 2 leaves 1 in Alpha at index 0; Beta stays at index 1 and the new batch comes
    // at index 2. Capture 1 is Alpha's one marked capture, and it is stale although it did not
    // move.
    EXPECT_EQ(stored().batches.value(0).captureIDs, ids({1}));
    EXPECT_EQ(stored().batches.value(2).captureIDs, ids({2, 3}));
    EXPECT_EQ(t.staleThumbnails(), idSet({1}));
}

TEST_F(BatchOps, AskMergePicksAShownTargetOrOpensNothing)
{
    TrayIndex index;
    index.batches = {batch(1, {1}), batch(2, {2}), batch(3, {3})};
    index.currentBatchID = uuid(1001);
    publish(index);
    TrayController &t = tray();
    t.setPendingDiscard(idSet({3})); // batch 3 no longer shows
    // Batch 3 is asked for, but its one capture is pending discard, so the choice falls on batch
    // 2, the one target left. Steps of +1 and -5 both stop there.
    t.askMerge(uuid(1001), uuid(1003));
    EXPECT_EQ(t.sheet(), TraySheet::merge(uuid(1001)));
    EXPECT_EQ(t.mergeChoice(), uuid(1002));
    t.moveMergeChoice(+1);
    EXPECT_EQ(t.mergeChoice(), uuid(1002)) << "the last target stays";
    t.moveMergeChoice(-5);
    EXPECT_EQ(t.mergeChoice(), uuid(1002));

    // The first sheet is closed so that the check below can't see it. With 2 and 3 pending, batch
    // 1 has no target.
    t.setSheet(std::nullopt);
    t.setPendingDiscard(idSet({2, 3}));
    t.askMerge(uuid(1001));
    EXPECT_FALSE(t.sheet()) << "only the source shows";
}

TEST_F(BatchOps, TheMergeSheetsStepsAndConfirmNeedTheirSheetAndAChoice)
{
    loadAlphaBeta();
    TrayController &t = tray();
    t.setMergeChoice(uuid(1002));
    t.showSheet(TraySheet::startBatch());
    // A start-batch sheet is open, so the step does nothing even though a choice is set.
    t.moveMergeChoice(-1);
    EXPECT_EQ(t.mergeChoice(), uuid(1002));
    t.setSheet(TraySheet::merge(uuid(1001)));
    t.setMergeChoice(std::nullopt);
    t.confirmMerge();
    EXPECT_EQ(t.sheet(), TraySheet::merge(uuid(1001)));
}

TEST_F(BatchOps, StartingABatchFromTheNotchKeepsTheNotchTrayOpenThere)
{
    loadAlphaBeta();
    model.settings().setTrayEdge(TrayEdge::top);
    TrayController &t = tray();
    t.show();
    ASSERT_TRUE(t.isShown());
    t.showSheet(TraySheet::startBatch());
    EXPECT_FALSE(t.notchOpen());
    EXPECT_NE(t.layout().edge, TrayEdge::top) << "a sheet lays out at a side edge";
    // Taken while the sheet is open, because confirming has to open the notch tray on this same
    // display.
    const std::optional<PlatformDisplay> screen = t.trayScreen();
    ASSERT_TRUE(screen);
    // A name of blanks counts as none: the stored batch has no name, yet it is marked as started
    // by the user.
    t.setStartBatchName(QStringLiteral("   "));
    t.confirmStartBatch();
    EXPECT_FALSE(t.sheet());
    EXPECT_TRUE(t.notchOpen());
    EXPECT_TRUE(t.notchShown());
    EXPECT_EQ(t.notchScreen(), screen->id);
    settle();
    const TrayIndex index = stored();
    ASSERT_TRUE(index.currentBatch());
    EXPECT_FALSE(index.currentBatch()->name);
    EXPECT_TRUE(index.currentBatch()->startedByUser);
    EXPECT_NE(index.currentBatchID, uuid(1002));
}

TEST_F(BatchOps, ClosingASheetHidesAnEmptyTrayAndKeepsAFullOne)
{
    TrayController &t = tray();
    // Nothing has been loaded yet, so the tray is empty and shows for the sheet alone. Closing
    // hides it again without counting as a hide by the user, which would keep later captures from
    // showing it.
    t.showSheet(TraySheet::startBatch());
    EXPECT_TRUE(t.isShown()) << "a sheet shows even an empty tray";
    t.closeSheet();
    EXPECT_FALSE(t.isShown());
    EXPECT_FALSE(t.hiddenByUser());

    loadAlphaBeta();
    t.showSheet(TraySheet::startBatch());
    t.closeSheet();
    EXPECT_TRUE(t.isShown());
}

TEST_F(BatchOps, ContinuingAFoldedBatchMakesItCurrentOpenAndScrollsToIt)
{
    loadAlphaBeta();
    TrayController &t = tray();
    ASSERT_FALSE(t.isBatchOpen(uuid(1001)));
    t.continueBatch(*t.batchByID(uuid(1001)));
    settle();
    // The scroll is what the test waits for; by then the new current batch is already in the file.
    ASSERT_TRUE(eventually([&] { return t.scrollToSection().has_value(); }));
    EXPECT_EQ(stored().currentBatchID, uuid(1001));
    EXPECT_TRUE(t.isBatchOpen(uuid(1001)));
    EXPECT_EQ(t.scrollToSection(), QStringLiteral("batch-") + json::uuidText(uuid(1001)));
}

TEST_F(BatchOps, QuickShotsMovedWithNoCurrentBatchGetANewOneAndNoUndo)
{
    TrayIndex index;
    index.batches = {batch(1, {1})};
    index.quickShots = {QuickShot{uuid(6), taken(6)}, QuickShot{uuid(7), taken(7)}};
    load(index);
    TrayController &t = tray();
    // Capture 1 is no quick shot and is left out, so the new batch holds 6 and 7 and the tray
    // scrolls to 7, the last one moved.
    t.moveQuickShotsToCurrentBatch(ids({6, 7, 1}));
    settle();
    ASSERT_TRUE(eventually([&] { return t.scrollTarget().has_value(); }));
    EXPECT_EQ(t.scrollTarget(), uuid(7));
    const TrayIndex after = stored();
    ASSERT_TRUE(after.currentBatch());
    EXPECT_EQ(after.currentBatch()->captureIDs, ids({6, 7}));
    EXPECT_FALSE(t.feedback());
    EXPECT_FALSE(t.undoStep());
}

struct InsertCase
{
    const char *name;
    std::optional<int> before;
    QList<int> batchAfter;
};

class Insert : public BatchOps, public testing::WithParamInterface<InsertCase>
{
};

TEST_P(Insert, PutsTheCapturesBeforeTheirPlaceOrAtTheEnd)
{
    loadAlphaBeta();
    TrayController &t = tray();
    const std::optional<QUuid> before = GetParam().before ? std::optional(uuid(*GetParam().before)) : std::nullopt;
    // Capture 2 comes from Alpha, so Beta grows from two captures to three, which is what the wait
    // looks for.
    t.move(ids({2}), uuid(1002), before);
    settle();
    ASSERT_TRUE(eventually([&] { return stored().batches.value(1).captureIDs.size() == 3; }));
    QList<QUuid> expected;
    for (int n : GetParam().batchAfter)
        expected.append(uuid(n));
    EXPECT_EQ(stored().batches.value(1).captureIDs, expected);
}

// Beta holds 4, 5 at first. Before 5 gives 4, 2, 5. Capture 3 is in Alpha, so it marks no place in
// Beta and 2 goes to the end, as with no place given.
INSTANTIATE_TEST_SUITE_P(Cases, Insert,
                         testing::Values(InsertCase{"beforeOne", 5, {4, 2, 5}},
                                         InsertCase{"beforeFirst", 4, {2, 4, 5}},
                                         InsertCase{"beforeOneOutside", 3, {4, 5, 2}},
                                         InsertCase{"atTheEnd", std::nullopt, {4, 5, 2}}),
                         [](const auto &info) { return std::string(info.param.name); });
