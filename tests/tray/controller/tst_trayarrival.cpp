// A filed capture reaching the tray, and the three reveals.
#include "trayfixture.h"

#include "tray/panel/notchdot.h"

#include <QSignalSpy>

using namespace trayfixture;
using namespace std::chrono_literals;

namespace {

// Batch 1 (captures 1, 2) is older; batch 2 (3, 4, and 5 that arrives) is
// current; quick shot 6.
class Arrival : public TrayTest
{
protected:
    Arrival()
    {
        TrayIndex index;
        // Capture 5 is already in the index; captureArrived() is given an id whose record is
        // there. Batch n has the id uuid(1000 + n), so 1002 makes batch 2 current.
        index.batches = {batch(1, {1, 2}), batch(2, {3, 4, 5})};
        index.currentBatchID = uuid(1002);
        index.quickShots = {QuickShot{uuid(6), taken(6)}};
        publish(index);
    }
};

} // namespace

TEST_F(Arrival, AQuickShotCommitsAWaitingDiscardAndWarnsButStaysQuiet)
{
    TrayController &t = tray();
    t.discard(ids({1}));
    // After 30 s the discard is still pending and waits for the next capture; the quick shot below
    // is what commits it.
    platform->virtualClock().advance(30s);
    ASSERT_TRUE(t.discardWaitsForCapture());
    // 1'500'000'000 bytes read as 1.5 GB, in decimal units.
    platform->virtualWorkspace().setFreeDiskSpace(1'500'000'000);
    QSignalSpy newOnes(&t, &TrayController::newCapturesChanged);

    t.captureArrived(uuid(6), true);
    EXPECT_TRUE(t.pendingDiscard().isEmpty());
    ASSERT_TRUE(t.feedback());
    EXPECT_EQ(t.feedback()->text, QStringLiteral("1.5 GB left. New captures may fail."));
    EXPECT_FALSE(t.isShown());
    EXPECT_FALSE(t.scrollTarget());
    EXPECT_EQ(newOnes.count(), 0);
}

TEST_F(Arrival, ABatchCaptureShowsTheTrayAndScrollsToIt)
{
    TrayController &t = tray();
    t.captureArrived(uuid(5), false);
    EXPECT_TRUE(t.isShown());
    EXPECT_EQ(t.scrollTarget(), uuid(5));
    EXPECT_TRUE(t.newCaptures().isEmpty());
}

TEST_F(Arrival, TheUsersHideHoldsButTheScrollTargetStillMoves)
{
    TrayController &t = tray();
    t.show();
    // hide(true) records a hide by the user, which an arriving capture does not undo.
    t.hide(true);
    t.captureArrived(uuid(5), false);
    EXPECT_FALSE(t.isShown());
    EXPECT_TRUE(t.hiddenByUser());
    EXPECT_EQ(t.scrollTarget(), uuid(5));
}

struct MarkNewCase
{
    const char *name;
    std::function<void(TrayController &)> setUp;
    // True when the arrival moves the scroll target, false when the capture is added to
    // newCaptures() instead.
    bool scrolls;
};

class MarkNew : public Arrival, public testing::WithParamInterface<MarkNewCase>
{
};

TEST_P(MarkNew, ScrollsOrJoinsTheNewCapturesNeverBoth)
{
    TrayController &t = tray();
    GetParam().setUp(t);
    t.captureArrived(uuid(5), false);
    if (GetParam().scrolls) {
        EXPECT_EQ(t.scrollTarget(), uuid(5));
        EXPECT_TRUE(t.newCaptures().isEmpty());
    } else {
        EXPECT_FALSE(t.scrollTarget());
        EXPECT_EQ(t.newCaptures(), ids({5}));
    }
}

// Capture 5 belongs to batch 2. A selection inside that batch, such as {3, 4}, lets the tray
// scroll; one capture outside it is enough to stop that, as quick shot 6 does in {3, 6}. An active
// panel or a running drag stops it too.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkNew,
    testing::Values(
        MarkNewCase{"nothingSelected", [](TrayController &) {}, true},
        MarkNewCase{"currentBatchSelected", [](TrayController &t) { t.setSelection(idSet({3, 4})); }, true},
        MarkNewCase{"otherBatchSelected", [](TrayController &t) { t.setSelection(idSet({1})); }, false},
        MarkNewCase{"quickShotSelected", [](TrayController &t) { t.setSelection(idSet({3, 6})); }, false},
        MarkNewCase{"panelHasTheKeyboard", [](TrayController &t) { t.setActive(true); }, false},
        MarkNewCase{"dragRuns",
                    [](TrayController &t) { t.setDrag(TrayDrag::ofCaptures(ids({3}))); },
                    false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Arrival, InTheFoldedNotchTheDotFlashesOnTheDisplayUnderThePointer)
{
    platform->virtualDisplays().setDisplays({testsupport::makeDisplay(1, Rect{0, 0, 1440, 900}, 1, true),
                           testsupport::makeDisplay(2, Rect{1440, 0, 1920, 1080})});
    model.settings().setTrayEdge(TrayEdge::top);
    // x = 2000 is on the second display, which spans 1440 to 3360.
    platform->virtualInput().setPointerPosition(Point{2000, 500});
    TrayController &t = tray();

    t.captureArrived(uuid(5), false);
    ASSERT_TRUE(t.isShown());
    EXPECT_FALSE(t.notchOpen());
    // In the middle of the second display's top, 24 points deep without a top panel.
    ASSERT_TRUE(t.existingNotchDot());
    EXPECT_TRUE(t.existingNotchDot()->isVisible());
    // The middle is 1440 + 1920 / 2 = 2400 and half of the 24 points is 12; a 6-point dot centred
    // there starts at (2397, 9).
    EXPECT_EQ(t.existingNotchDot()->dotFrame(), Rect(1440 + 960 - 3, 12 - 3, 6, 6));

    // Opening the notch tray takes the dot away.
    t.openNotchUnderPointer();
    EXPECT_TRUE(t.notchOpen());
    EXPECT_FALSE(t.existingNotchDot()->isVisible());
}

TEST_F(Arrival, RevealSelectsUnfoldsAndScrollsWithoutShowing)
{
    TrayController &t = tray();
    const Batch older = *t.batchByID(uuid(1001));
    ASSERT_FALSE(t.isBatchOpen(older.id));
    t.setSelection(idSet({3, 4}));

    // Batch 1 isn't current, so it starts folded. Unlike revealBatch(), reveal() replaces the
    // selection and leaves a hidden tray hidden.
    t.reveal(uuid(2));
    EXPECT_EQ(t.selection(), idSet({2}));
    EXPECT_EQ(t.anchor(), uuid(2));
    EXPECT_TRUE(t.isBatchOpen(older.id));
    EXPECT_EQ(t.scrollTarget(), uuid(2));
    EXPECT_FALSE(t.isShown());
}

TEST_F(Arrival, RevealBatchOfAnUnknownIdStillShowsAndScrolls)
{
    TrayController &t = tray();
    const QUuid unknown = QUuid::fromString(QStringLiteral("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}"));
    // The section name is built from the id alone, in upper case and without braces, so no batch
    // has to be found for the tray to show and scroll.
    t.revealBatch(unknown);
    EXPECT_TRUE(t.isShown());
    EXPECT_EQ(t.scrollToSection(), QStringLiteral("batch-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
}

TEST_F(Arrival, RevealBatchUnfoldsAFoldedBatch)
{
    TrayController &t = tray();
    t.revealBatch(uuid(1001));
    EXPECT_TRUE(t.isBatchOpen(uuid(1001)));
    EXPECT_EQ(t.scrollToSection(), TrayController::sectionID(uuid(1001)));
}

TEST_F(Arrival, RevealQuickShotsOnAnOpenGroupShowsAndScrollsWithoutAChange)
{
    TrayController &t = tray();
    t.setQuickShotsOpen(true);
    // The spy starts after the group is opened, so it counts just what revealQuickShots() emits:
    // nothing for a group already open.
    QSignalSpy open(&t, &TrayController::quickShotsOpenChanged);
    t.revealQuickShots();
    EXPECT_EQ(open.count(), 0);
    EXPECT_TRUE(t.isShown());
    EXPECT_EQ(t.scrollToSection(), QStringLiteral("quick-shots"));
}

TEST_F(Arrival, RevealInTheFoldedNotchOpensItUnderThePointer)
{
    platform->virtualDisplays().setDisplays({testsupport::makeDisplay(1, Rect{0, 0, 1440, 900}, 1, true),
                           testsupport::makeDisplay(2, Rect{1440, 0, 1920, 1080})});
    platform->virtualInput().setPointerPosition(Point{2000, 500});
    model.settings().setTrayEdge(TrayEdge::top);
    TrayController &t = tray();
    t.revealQuickShots();
    EXPECT_TRUE(t.notchOpen());
    EXPECT_EQ(t.notchScreen(), 2u);
    t.closeNotch(false);
    ASSERT_FALSE(t.notchOpen());
    // The display is chosen anew for the next opening: with the notch closed and the pointer moved
    // to x = 100, the reveal opens it on display 1.
    platform->virtualInput().setPointerPosition(Point{100, 500});
    t.revealBatch(uuid(1002));
    EXPECT_TRUE(t.notchOpen());
    EXPECT_EQ(t.notchScreen(), 1u);
}
