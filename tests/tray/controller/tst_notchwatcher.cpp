// The pointer watch that opens the folded notch tray and folds it again.
#include "trayfixture.h"

#include "app/animations.h"
#include "tray/controller/notchwatcher.h"
#include "tray/panel/traypanel.h"

using namespace std::chrono_literals;
using namespace trayfixture;

namespace {

// The tray shown, folded at the top of a 1920 × 1080 display with a 27-point
// top panel (its zone (860, 0, 200, 27)), and its watcher, whose calls are
// recorded here instead of reaching the tray.
class NotchWatcherTest : public TrayTest
{
protected:
    // The member initializers run before this body, so watcher already refers to the tray's own
    // watcher when its callbacks are replaced. The published batch gives the tray something to
    // show.
    NotchWatcherTest()
    {
        setAnimationsEnabled(false);
        platform->virtualDisplays().setDisplays({topDisplay(1, Rect(0, 0, 1920, 1080), 27)});
        TrayIndex index;
        index.batches.append(batch(1, {1}));
        index.currentBatchID = index.batches.first().id;
        publish(index);
        model.settings().setTrayEdge(TrayEdge::top);
        watcher.openNotch = [this](const PlatformDisplay &d) { opened.append({d.id, now()}); };
        watcher.closeNotch = [this](bool animated) { closed.append({animated, now()}); };
        watcher.canCloseNotch = [this] { return canClose; };
    }
    ~NotchWatcherTest() override { setAnimationsEnabled(true); }

    // The tray shown and watched, the pointer resting at `from`.
    void watchFrom(Point from)
    {
        // The pointer is placed before the watch starts, but update() takes no reading itself: the
        // first move() makes the first one.
        tray().show();
        ASSERT_TRUE(tray().isShown());
        pointer(from);
        watcher.update();
        ASSERT_TRUE(watcher.isWatching());
    }
    void pointer(Point p) { platform->virtualInput().setPointerPosition(p); }
    // Moves the pointer and lets one reading happen.
    void move(Point p)
    {
        pointer(p);
        advance(16ms);
    }
    void advance(Duration d) { platform->virtualClock().advance(d); }
    [[nodiscard]] Duration now() const { return platform->clock().now().time_since_epoch(); }

    // The open notch tray's card in global points.
    [[nodiscard]] QRect card()
    {
        // The panel has to exist already, so openTray() comes first. The card is in window
        // coordinates; adding the window's top left corner gives the global ones that pointer
        // positions use.
        const TrayPanel *panel = tray().existingPanel();
        const Rect c = panel->cardInWindow();
        return QRectF(c.minX(), c.minY(), c.width(), c.height()).toRect().translated(panel->geometry().topLeft());
    }
    void openTray()
    {
        tray().setNotchOpen(true);
        tray().show();
        ASSERT_TRUE(tray().existingPanel() && tray().existingPanel()->isVisible());
    }

    struct Open
    {
        std::uint32_t display;
        Duration at;
    };
    struct Close
    {
        bool animated;
        Duration at;
    };
    NotchWatcher &watcher = tray().notchWatcher();
    QList<Open> opened;
    QList<Close> closed;
    // Read by the canCloseNotch callback at each call, so a test can change the answer while the
    // watch runs.
    bool canClose = true;
};

} // namespace

TEST_F(NotchWatcherTest, TheFirstReadingOnlyRecords)
{
    watchFrom({960, 300});
    // (960, 10) is inside the zone, yet nothing opens: without an earlier reading the watcher
    // can't tell that the pointer came from below. The same jump made as a second reading opens at
    // once in StraightUp.
    move({960, 10});
    EXPECT_EQ(watcher.last(), (Point{960, 10}));
    EXPECT_TRUE(opened.isEmpty());
}

struct StraightUpCase
{
    const char *name;
    Point to;
    bool opens;
};

class StraightUp : public NotchWatcherTest, public testing::WithParamInterface<StraightUpCase>
{};

TEST_P(StraightUp, ComingUpFromBelowTheBarOpensAtOnce)
{
    const StraightUpCase &c = GetParam();
    watchFrom({100, 600});
    move({960, 300});
    ASSERT_TRUE(opened.isEmpty());
    move(c.to);
    if (!c.opens) {
        EXPECT_TRUE(opened.isEmpty());
        return;
    }
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].display, 1u);
    EXPECT_EQ(opened[0].at, now());
    EXPECT_FALSE(watcher.pausePending());
}

// The zone covers x from 860 up to 1060 and y from 0 up to 27, far edges excluded: y = 0 is in, y
// = 27 is the first row below, and x = 700 is in the bar but left of the zone.
INSTANTIATE_TEST_SUITE_P(All, StraightUp,
                         testing::Values(StraightUpCase{"IntoTheZone", {960, 10}, true},
                                         StraightUpCase{"TheTopRowCounts", {960, 0}, true},
                                         StraightUpCase{"BesideTheZone", {700, 10}, false},
                                         StraightUpCase{"BelowTheBar", {960, 27}, false}),
                         [](const testing::TestParamInfo<StraightUpCase> &info) { return std::string(info.param.name); });

TEST_F(NotchWatcherTest, SlidingAlongTheBarOpensAfterAPauseInTheZone)
{
    watchFrom({100, 600});
    // At (700, 10) the pointer is already in the bar, so reaching (900, 10) is a sideways entry
    // and starts the 150 ms pause instead of opening.
    move({700, 10});
    move({900, 10});
    const Duration entered = now();
    EXPECT_TRUE(watcher.pausePending());
    advance(149ms);
    EXPECT_TRUE(opened.isEmpty());
    advance(1ms);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].at - entered, 150ms);
    EXPECT_EQ(opened[0].display, 1u);
}

TEST_F(NotchWatcherTest, LeavingTheZoneDuringThePauseOpensNothing)
{
    watchFrom({100, 600});
    move({700, 10});
    move({900, 10});
    move({700, 10});
    advance(500ms);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(NotchWatcherTest, LeavingTheOpenCardFoldsItUnlessThePointerComesBack)
{
    openTray();
    const QRect c = card();
    watchFrom({double(c.center().x()), double(c.center().y())});
    // QRect::bottom() is the last row inside, so bottom() + 1 is the card's lower edge and this
    // point lies 6 below it, outside the 4-point margin.
    move({double(c.center().x()), double(c.bottom() + 1 + 6)});
    const Duration left = now();
    EXPECT_TRUE(watcher.foldPending());
    advance(300ms);
    EXPECT_TRUE(closed.isEmpty());
    // 300 ms have passed since leaving, so this advances the remaining 50 ms to the fold at 350
    // ms.
    advance(left + 350ms - now());
    ASSERT_EQ(closed.size(), 1);
    EXPECT_TRUE(closed[0].animated);

    // Back within 4 points of the card first: no fold.
    closed.clear();
    move({double(c.center().x()), double(c.center().y())});
    move({double(c.center().x()), double(c.bottom() + 1 + 6)});
    EXPECT_TRUE(watcher.foldPending());
    move({double(c.center().x()), double(c.bottom() + 1 + 3)});
    EXPECT_FALSE(watcher.foldPending());
    advance(1s);
    EXPECT_TRUE(closed.isEmpty());
}

TEST_F(NotchWatcherTest, AFoldThatMayNotCloseIsSkippedAndTheNextMoveSchedulesAnother)
{
    openTray();
    const QRect c = card();
    watchFrom({double(c.center().x()), double(c.center().y())});
    canClose = false;
    move({double(c.center().x()), double(c.bottom() + 20)});
    // 400 ms passes the 350 ms wait: the task has come due, been refused and is gone. Allowing the
    // close afterwards starts nothing by itself; the next reading outside the card does, even one
    // point further.
    advance(400ms);
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_FALSE(watcher.foldPending());
    canClose = true;
    move({double(c.center().x()), double(c.bottom() + 21)});
    EXPECT_TRUE(watcher.foldPending());
    advance(400ms);
    EXPECT_EQ(closed.size(), 1);
}

TEST_F(NotchWatcherTest, HidingTheTrayStopsTheReadingsAndCancelsBothTasks)
{
    watchFrom({100, 600});
    move({700, 10});
    move({900, 10});
    ASSERT_TRUE(watcher.pausePending());
    tray().hide(false);
    // After update() nothing is left on the clock, neither readings nor the pause, and the last
    // position is forgotten, as at the start of a watch.
    watcher.update();
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_FALSE(watcher.pausePending());
    EXPECT_FALSE(watcher.last());
    EXPECT_EQ(platform->clock().pendingCount(), 0u);
    advance(1s);
    EXPECT_TRUE(opened.isEmpty());

    // Nor does a tray docked elsewhere watch.
    tray().show();
    model.settings().setTrayEdge(TrayEdge::left);
    watcher.update();
    EXPECT_FALSE(watcher.isWatching());
}

TEST_F(NotchWatcherTest, WithACameraNotchTheZoneIsTheNotch)
{
    // Centred on 1512 points, a 312-point notch runs from x = 600 to 912, and it is 32 deep in a
    // 37-point top panel. So y = 36 is under the notch but in the panel, and y = 40 is under both.
    platform->virtualDisplays().setDisplays({topDisplay(1, Rect(0, 0, 1512, 982), 37, Size{312, 32})});
    watchFrom({100, 600});
    move({756, 300});
    move({756, 36}); // beside the notch, still in the top panel
    ASSERT_TRUE(opened.isEmpty());
    move({756, 300});
    // From (756, 40), below the panel, the next reading at y = 20 counts as coming up from below
    // and opens at once.
    move({756, 40});
    move({756, 20});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].at, now());

    // Up from inside the top panel's depth but below the notch: only after a pause.
    opened.clear();
    move({650, 60});
    move({650, 34});
    move({650, 20});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(watcher.pausePending());
}
