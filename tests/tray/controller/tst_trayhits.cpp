// Hit tests over the reported spots, and clicks on batch headers on the
// virtual clock.
#include "trayfixture.h"

#include <QGuiApplication>
#include <QStyleHints>

using namespace trayfixture;
using namespace std::chrono_literals;

namespace {

const QUuid kOwner = QUuid::createUuid();

// Batch 1 (current) holds captures 1-3, batch 2 holds 4; capture 9 is a
// quick shot. Capture n's cell is the 100 × 80 square at y = 100 n, its
// trash button the 20 × 20 square at its top-right corner; each batch's
// header is 30 high at y = 1000 + 100 b with its name in the left half.
class Hits : public TrayTest
{
protected:
    // The index is published before any spot is reported, so that the spots refer to captures and
    // batches the tray already has.
    Hits()
    {
        TrayIndex index;
        index.batches = {batch(1, {1, 2, 3}), batch(2, {4})};
        index.batches[0].name = QStringLiteral("Trip");
        index.currentBatchID = uuid(1001);
        index.quickShots = {QuickShot{uuid(9), taken(9)}};
        publish(index);
        TrayController &t = tray();
        for (int c : {1, 2, 3, 4, 9}) {
            t.reportSpot(TraySpot::capture(uuid(c)), kOwner, cell(c));
            t.reportSpot(TraySpot::trash(uuid(c)), kOwner, Rect(80, 100.0 * c, 20, 20));
        }
        for (int b : {1, 2}) {
            t.reportSpot(TraySpot::header(uuid(1000 + b)), kOwner, Rect(0, 1000.0 + 100 * b, 200, 30));
            t.reportSpot(TraySpot::headerName(uuid(1000 + b)), kOwner, Rect(0, 1000.0 + 100 * b, 100, 30));
        }
        t.reportSpot(TraySpot::batchTile(uuid(1002)), kOwner, Rect(300, 0, 50, 50));
        t.reportSpot(TraySpot::handle(), kOwner, Rect(0, 0, 50, 10));
        // This setting belongs to the whole application. It is fixed here so that the fold delays
        // below do not depend on the desktop's own value.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(500);
    }
    // Sets the interval back to 400 ms, so neither the constructor's value nor one set by a
    // NameFold case reaches later tests.
    ~Hits() override { QGuiApplication::styleHints()->setMouseDoubleClickInterval(400); }

    [[nodiscard]] static Rect cell(int c) { return Rect(0, 100.0 * c, 100, 80); }
    [[nodiscard]] static Point inCell(int c) { return Point{10, 100.0 * c + 40}; }
    // Lies in the cell as well as in the trash button: for capture 2 it is (90, 205), with the
    // cell covering y 200 to 280 and the button x 80 to 100, y 200 to 220.
    [[nodiscard]] static Point inTrash(int c) { return Point{90, 100.0 * c + 5}; }
    [[nodiscard]] static Point onName(int b) { return Point{50, 1000.0 + 100 * b + 10}; }
    // x = 150 is past the name, which ends at 100, but still within the header's 200.
    [[nodiscard]] static Point onHeader(int b) { return Point{150, 1000.0 + 100 * b + 10}; }

    void advance(Duration d) { platform->virtualClock().advance(d); }
    [[nodiscard]] bool open(int b) { return tray().isBatchOpen(uuid(1000 + b)); }
};

TEST_F(Hits, ATrashButtonInsideItsCellTakesTheClick)
{
    EXPECT_EQ(tray().captureAt(inTrash(2)), std::nullopt);
    EXPECT_EQ(tray().trashAt(inTrash(2)), uuid(2));
    EXPECT_EQ(tray().captureAt(inCell(2)), uuid(2));
    EXPECT_EQ(tray().trashAt(inCell(2)), std::nullopt);
}

// One pending discard has to silence all three tests for that capture, including the trash button,
// so it cannot be discarded a second time.
TEST_F(Hits, ACapturePendingDiscardIsNeitherSelectedTrashedNorDragged)
{
    tray().setPendingDiscard(idSet({2}));
    EXPECT_EQ(tray().captureAt(inCell(2)), std::nullopt);
    EXPECT_EQ(tray().trashAt(inTrash(2)), std::nullopt);
    EXPECT_EQ(tray().dragSubject(inCell(2)), std::nullopt);
}

TEST_F(Hits, AQuickShotCountsOnlyWhileItsGroupIsOpen)
{
    EXPECT_EQ(tray().captureAt(inCell(9)), std::nullopt);
    tray().setQuickShotsOpen(true);
    EXPECT_EQ(tray().captureAt(inCell(9)), uuid(9));
}

TEST_F(Hits, APressDragsTheSelectionInDisplayOrderOrTheCaptureAlone)
{
    TrayController &t = tray();
    t.setSelection(idSet({1, 2, 3}));
    // The batch shows its newest capture first.
    EXPECT_EQ(t.dragSubject(inCell(1)), TrayDrag::ofCaptures(ids({3, 2, 1})));
    // Capture 4 is outside the selection, so pressing it drags it alone and leaves the selected
    // three behind.
    EXPECT_EQ(t.dragSubject(inCell(4)), TrayDrag::ofCaptures(ids({4})));
    EXPECT_EQ(t.dragSubject(onHeader(2)), TrayDrag::ofBatch(uuid(1002)));
    EXPECT_EQ(t.dragSubject(onName(1)), TrayDrag::ofBatch(uuid(1001)));
    // This point is on the tile of batch 2, which drags the whole batch just as its header does.
    EXPECT_EQ(t.dragSubject(Point{310, 10}), TrayDrag::ofBatch(uuid(1002)));
    EXPECT_EQ(t.dragSubject(Point{600, 600}), std::nullopt);
    EXPECT_EQ(t.captureAt(onHeader(1)), std::nullopt);
}

TEST_F(Hits, EveryTestAnswersNothingWhileANameIsEditedOrASheetIsOpen)
{
    TrayController &t = tray();
    // True only if all six tests come back empty. The first check below expects false, showing
    // that the points do hit something before anything blocks them.
    const auto nothing = [&] {
        return !t.captureAt(inCell(1)) && !t.trashAt(inTrash(1)) && !t.headerAt(onHeader(1))
            && !t.headerNameAt(onName(1)) && !t.dragSubject(inCell(1)) && !t.isOnHandle(Point{5, 5});
    };
    EXPECT_FALSE(nothing());
    t.setEditingBatchID(uuid(1001));
    EXPECT_TRUE(nothing());
    // Editing ends before the sheet opens, so the sheet is shown to block the tests by itself.
    t.setEditingBatchID(std::nullopt);
    t.setSheet(TraySheet::discardAll());
    EXPECT_TRUE(nothing());
}

TEST_F(Hits, TheHandleDoesNotCountWhileTheReviewHoldsTheTray)
{
    EXPECT_TRUE(tray().isOnHandle(Point{5, 5}));
    tray().setReviewHolds(true);
    EXPECT_FALSE(tray().isOnHandle(Point{5, 5}));
}

struct FoldCase
{
    int intervalMs;
    // Time from the click to the fold. The two cases fit the smaller of the double-click interval
    // and 350 ms: 500 gives 350 and 250 gives 250.
    Duration foldsAt;
};

class NameFold : public Hits, public testing::WithParamInterface<FoldCase>
{
};

TEST_P(NameFold, AClickOnANameFoldsAfterTheDoubleClickInterval)
{
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(GetParam().intervalMs);
    tray().panelHeaderClicked(uuid(1001), true);
    // Stops 1 ms short, where the batch must still be open. The last millisecond then has to fold
    // it.
    advance(GetParam().foldsAt - 1ms);
    EXPECT_TRUE(open(1));
    advance(1ms);
    EXPECT_FALSE(open(1));
}

INSTANTIATE_TEST_SUITE_P(All, NameFold, testing::Values(FoldCase{500, 350ms}, FoldCase{250, 250ms}));

TEST_F(Hits, ASecondClickOnTheNameUnfoldsAgainAndOpensItForEditing)
{
    TrayController &t = tray();
    t.panelHeaderClicked(uuid(1001), true);
    // Longer than the 350 ms delay that goes with an interval of 500 ms, so the fold has already
    // happened when editing begins and has to be undone.
    advance(400ms);
    EXPECT_FALSE(open(1));
    t.beginNameEditing(uuid(1001));
    EXPECT_TRUE(open(1));
    EXPECT_EQ(t.editingBatchID(), uuid(1001));
    EXPECT_EQ(t.editingName(), QStringLiteral("Trip"));
}

TEST_F(Hits, ADoubleClickWithinTheDelayNeverFolds)
{
    TrayController &t = tray();
    t.panelHeaderClicked(uuid(1001), true);
    // Well inside the 350 ms delay, so the fold is still waiting when editing begins. The full
    // second that follows would let it happen if beginNameEditing had not dropped it.
    advance(200ms);
    t.beginNameEditing(uuid(1001));
    advance(1s);
    EXPECT_TRUE(open(1));
    EXPECT_EQ(t.editingBatchID(), uuid(1001));
    EXPECT_EQ(t.editingName(), QStringLiteral("Trip"));
}

TEST_F(Hits, ThePanelAndTheHeaderViewReportingOneClickFoldOnce)
{
    TrayController &t = tray();
    t.panelHeaderClicked(uuid(1002), false);
    EXPECT_TRUE(open(2));
    advance(100ms);
    // The same click arriving by the second route. If it counted again, it would fold the batch
    // that the first report left open.
    t.headerClicked(uuid(1002), false);
    EXPECT_TRUE(open(2));
    // By now 600 ms have passed since the first report, so the next one counts as a new click and
    // folds the batch. It folds at once, as the click is not on the name.
    advance(500ms);
    t.headerClicked(uuid(1002), false);
    EXPECT_FALSE(open(2));
}

} // namespace
