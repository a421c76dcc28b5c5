// Docking, minimising, the dock keys with key docking, and the notch tray.
#include "trayfixture.h"

#include "app/animations.h"
#include "tray/controller/notchwatcher.h"
#include "tray/panel/notchlip.h"
#include "tray/panel/traypanel.h"

#include <QCoreApplication>

using namespace std::chrono_literals;
using namespace trayfixture;

namespace {

// A 1920 × 1080 display with a 27-point top panel, a second one to its
// right, and a tray holding one batch of two captures, shown.
class DockTest : public TrayTest
{
protected:
    // Each test starts from this state: display 1 covers x 0 to 1920, display 2 follows from 1920
    // to 3360, and the published index has batch 1 as its current batch. Nothing is on screen yet,
    // so a test calls show() or toggle() itself after choosing its placement.
    DockTest()
    {
        const PlatformDisplay first = topDisplay(1, Rect(0, 0, 1920, 1080), 27);
        const PlatformDisplay second = testsupport::makeDisplay(2, Rect(1920, 0, 1440, 900));
        platform->virtualDisplays().setDisplays({first, second});
        TrayIndex index;
        index.batches.append(batch(1, {1, 2}));
        index.currentBatchID = index.batches.first().id;
        publish(index);
        // Parked in the lower middle of display 1, away from the card. The tests that let the dock
        // keys run out depend on this, since a pointer on the card would keep the keys registered.
        pointer({900, 700});
    }
    // The animation switch is not part of the fixture, so a test that turns it off would leave it
    // off for the next one. Tests which expect a reveal or a fold with motion need it back on.
    ~DockTest() override { setAnimationsEnabled(true); }

    AppSettings &settings() { return model.settings(); }
    // Writes the three settings directly, without the rules that dock() applies. A corner given
    // here does not set the minimised state by itself, so callers who want a corner pass true for
    // both, as rightTop and its neighbours do below.
    void placeAt(TrayEdge edge, std::optional<TrayCorner> corner = std::nullopt, bool minimised = false)
    {
        settings().setTrayEdge(edge);
        settings().setTrayCorner(corner);
        settings().setTrayMinimised(minimised);
    }
    // Sets the position without letting any time pass. The tray's timed checks notice it once the
    // clock moves, so tests that rely on those checks advance the clock afterwards, by 16 ms where
    // one check is enough.
    void pointer(Point p) { platform->virtualInput().setPointerPosition(p); }
    void advance(Duration d) { platform->virtualClock().advance(d); }
    [[nodiscard]] int beeps() const { return platform->virtualWorkspace().beepCount(); }
    [[nodiscard]] QStringList keys() { return tray().dockKeys().registeredIds(); }
    // Presses the combination by way of the registered hot keys, so it also proves that the key is
    // armed, unlike a direct call of dockKeyPressed(). It does not hold Ctrl down in the virtual
    // input; a test that needs key docking to last sets that modifier first.
    [[nodiscard]] bool ctrlLeft() { return hotKeys.press(KeyCombo{123, KeyCombo::Modifiers::command}); }
    // The middle of the card on screen.
    [[nodiscard]] Point cardCentre()
    {
        const TrayPanel &p = *tray().existingPanel();
        const Rect c = p.cardInWindow();
        // cardInWindow() is relative to the panel, so the panel's own position is added to get a
        // screen point. The panel must exist by now, and the result is out of date as soon as the
        // tray docks elsewhere.
        return {c.midX() + p.geometry().x(), c.midY() + p.geometry().y()};
    }
    [[nodiscard]] bool panelVisible() { return tray().existingPanel() && tray().existingPanel()->isVisible(); }
    // Runs the events already waiting in the queue. The virtual clock does not do this, so work
    // put off to the next turn of the event loop needs this call and not advance().
    static void turn() { QCoreApplication::processEvents(); }
};

// The three settings that together say where the tray sits. They are compared as a group because
// one key press may change all of them: from the notch to the left top corner, for instance, the
// edge, the corner and the minimised state all differ.
struct Placement
{
    TrayEdge edge;
    std::optional<TrayCorner> corner;
    bool minimised;
};

struct GridCase
{
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores, as GoogleTest demands.
    const char *name;
    Placement from;
    int dx, dy;
    std::optional<Placement> to; // none: a beep and no change
};

class DockGrid : public DockTest, public testing::WithParamInterface<GridCase>
{};

constexpr Placement rightFull{TrayEdge::right, std::nullopt, false};
constexpr Placement leftFull{TrayEdge::left, std::nullopt, false};
constexpr Placement rightTop{TrayEdge::right, TrayCorner::top, true};
constexpr Placement leftTop{TrayEdge::left, TrayCorner::top, true};
constexpr Placement leftBottom{TrayEdge::left, TrayCorner::bottom, true};
constexpr Placement notch{TrayEdge::top, std::nullopt, false};
constexpr Placement bottom{TrayEdge::bottom, std::nullopt, false};

} // namespace

TEST_P(DockGrid, EachArrowGoesToTheNearestPlacementInItsDirection)
{
    const GridCase &c = GetParam();
    placeAt(c.from.edge, c.from.corner, c.from.minimised);
    tray().show();
    tray().dockKeyPressed(c.dx, c.dy);
    // Without a target the expected placement is the starting one, so the same three checks that
    // prove a move also prove that a refused key changed nothing.
    const Placement want = c.to.value_or(c.from);
    EXPECT_EQ(settings().trayEdge(), want.edge);
    EXPECT_EQ(settings().trayCorner(), want.corner);
    EXPECT_EQ(settings().trayMinimised(), want.minimised);
    EXPECT_EQ(beeps(), c.to ? 0 : 1);
}

// The rows follow the minimised state through a move as well. From rightTop, left leads to the top
// edge with minimised still true, which is why that target is spelled out instead of using notch,
// where it is false. The other way, from notch to leftTop, the state turns true because a corner
// implies it. The last three rows point off the grid: they expect one beep and no change.
INSTANTIATE_TEST_SUITE_P(
    All, DockGrid,
    testing::Values(GridCase{"RightFullLeft", rightFull, -1, 0, leftFull},
                    GridCase{"RightTopCornerLeft", rightTop, -1, 0, Placement{TrayEdge::top, std::nullopt, true}},
                    GridCase{"NotchLeft", notch, -1, 0, leftTop},
                    GridCase{"NotchDown", notch, 0, 1, bottom},
                    GridCase{"BottomUp", bottom, 0, -1, notch},
                    GridCase{"BottomLeft", bottom, -1, 0, leftBottom},
                    GridCase{"LeftFullDown", leftFull, 0, 1, leftBottom},
                    GridCase{"RightFullUp", rightFull, 0, -1, rightTop},
                    GridCase{"LeftFullRight", leftFull, 1, 0, rightFull},
                    GridCase{"NotchUp", notch, 0, -1, std::nullopt},
                    GridCase{"LeftBottomDown", leftBottom, 0, 1, std::nullopt},
                    GridCase{"LeftBottomLeft", leftBottom, -1, 0, std::nullopt}),
    [](const testing::TestParamInfo<GridCase> &info) { return std::string(info.param.name); });

// dock and toggleMinimised ------------------------------------------------------------

TEST_F(DockTest, DockingWritesThePlacementSettings)
{
    const PlatformDisplay second = *platform->displays().display(2);
    tray().show();
    tray().dock(TrayEdge::left, second, TrayCorner::bottom);
    EXPECT_EQ(settings().trayEdge(), TrayEdge::left);
    EXPECT_EQ(settings().trayCorner(), TrayCorner::bottom);
    EXPECT_TRUE(settings().trayMinimised()) << "a corner is the mini strip";
    EXPECT_EQ(settings().trayDisplay(), second.uuid);

    // Centred at a side keeps the minimised state; no display leaves trayDisplay.
    tray().dock(TrayEdge::right, std::nullopt, std::nullopt);
    EXPECT_TRUE(settings().trayMinimised());
    EXPECT_EQ(settings().trayCorner(), std::nullopt);
    EXPECT_EQ(settings().trayDisplay(), second.uuid);
    // Cleared by hand, because the centred dock above kept the true that the corner had set. The
    // next dock then shows that false is kept just as well.
    settings().setTrayMinimised(false);
    tray().dock(TrayEdge::left, std::nullopt, std::nullopt);
    EXPECT_FALSE(settings().trayMinimised());

    // The bottom and the notch clear the corner; a display without a UUID leaves trayDisplay.
    PlatformDisplay anonymous = second;
    anonymous.uuid.reset();
    for (TrayEdge edge : {TrayEdge::bottom, TrayEdge::top}) {
        // Set anew in each round, since the dock before it has cleared the corner. Without this
        // the second round would find the corner empty already and prove nothing.
        settings().setTrayCorner(TrayCorner::top);
        tray().dock(edge, anonymous, TrayCorner::top);
        EXPECT_EQ(settings().trayEdge(), edge);
        EXPECT_EQ(settings().trayCorner(), std::nullopt);
        EXPECT_EQ(settings().trayDisplay(), second.uuid);
    }
    // The loop ended at the top, yet the answer is the bottom: docking in the notch does not count
    // as the last docked edge. Leaving the notch by minimising relies on this to find its way
    // back.
    EXPECT_EQ(tray().lastDockedEdge(), TrayEdge::bottom);
}

TEST_F(DockTest, MinimisingInTheNotchGivesAFullCardAtTheLastEdgeOnTheNotchDisplay)
{
    setAnimationsEnabled(false);
    placeAt(TrayEdge::left);
    tray().show();
    tray().dock(TrayEdge::top, platform->displays().display(1), std::nullopt);
    // Opened on display 2 although the tray was docked on display 1. The UUID expected further
    // down can therefore come only from the display where the notch tray is open, not from the
    // earlier setting.
    tray().openNotch(*platform->displays().display(2));
    ASSERT_TRUE(tray().notchOpen());
    // Starts from true so that the false expected after toggleMinimised() is a real change. In the
    // notch the call does not flip the value; it leads to the full card whatever was stored.
    settings().setTrayMinimised(true);
    tray().toggleMinimised();
    EXPECT_EQ(settings().trayEdge(), TrayEdge::left);
    EXPECT_FALSE(settings().trayMinimised());
    EXPECT_EQ(settings().trayCorner(), std::nullopt);
    EXPECT_EQ(settings().trayDisplay(), platform->displays().display(2)->uuid);
    EXPECT_FALSE(tray().notchOpen());
    EXPECT_EQ(tray().layout(), (TrayLayout{TrayEdge::left, false, std::nullopt}));

    // At the bottom it flips between the strip and the mini strip.
    tray().dock(TrayEdge::bottom, std::nullopt, std::nullopt);
    tray().toggleMinimised();
    EXPECT_EQ(tray().layout(), (TrayLayout{TrayEdge::bottom, true, std::nullopt}));
    tray().toggleMinimised();
    EXPECT_EQ(tray().layout(), (TrayLayout{TrayEdge::bottom, false, std::nullopt}));
}

TEST_F(DockTest, WhileTheReviewHoldsTheTrayMinimisingAndEveryDockKeyBeep)
{
    tray().show();
    tray().setReviewHolds(true);
    tray().toggleMinimised();
    for (const TrayController::DockKey &k : TrayController::dockKeyDirections)
        tray().dockKeyPressed(k.dx, k.dy);
    // One beep for toggleMinimised() and one for each of the four dock keys. The settings are then
    // checked against the starting placement, so a key that beeped and moved the tray all the same
    // would be caught.
    EXPECT_EQ(beeps(), 5);
    EXPECT_EQ(settings().trayEdge(), TrayEdge::right);
    EXPECT_FALSE(settings().trayMinimised());
    EXPECT_FALSE(tray().keyDocking());
}

// The dock keys on the clock -----------------------------------------------------------

TEST_F(DockTest, SummoningArmsTheFourKeysForFourSeconds)
{
    tray().toggle();
    ASSERT_TRUE(tray().isShown());
    // The order matters in this comparison: it is the order of registration, and 126 comes before
    // 125.
    EXPECT_EQ(keys(), (QStringList{"dock-123", "dock-124", "dock-126", "dock-125"}));
    for (const TrayController::DockKey &k : TrayController::dockKeyDirections)
        EXPECT_TRUE(hotKeys.isRegistered(KeyCombo{k.keyCode, KeyCombo::Modifiers::command}));
    advance(3999ms);
    EXPECT_EQ(keys().size(), 4);
    // Completes exactly 4 s after 3999 ms, which pins the limit from both sides: four keys one
    // millisecond earlier, none now.
    advance(1ms);
    EXPECT_TRUE(keys().isEmpty()) << "the pointer is off the card";
    EXPECT_TRUE(hotKeys.registered().empty());

    // With the pointer on the card they stay.
    tray().hide(false);
    tray().toggle();
    pointer(cardCentre());
    advance(5s);
    EXPECT_EQ(keys().size(), 4);
}

TEST_F(DockTest, APressDuringTheCountdownDocksAndKeepsTheKeysFourSecondsMore)
{
    tray().toggle();
    advance(3s);
    // Held before the press, because key docking lasts as long as Ctrl is down. If it were not
    // set, the first check of the modifiers would end key docking at once.
    platform->virtualInput().setModifiers(Qt::ControlModifier);
    ASSERT_TRUE(ctrlLeft());
    EXPECT_EQ(settings().trayEdge(), TrayEdge::left);
    EXPECT_TRUE(tray().keyDocking());
    advance(500ms);
    platform->virtualInput().setModifiers(Qt::NoModifier);
    advance(16ms);
    EXPECT_FALSE(tray().keyDocking());
    // The press came at 3 s, so the keys should last until 7 s. The clock has since moved by 500
    // ms and 16 ms and stands at 3516 ms; this step takes it to 6999 ms, and the next one to the
    // limit itself.
    advance(7s - 3516ms - 1ms);
    EXPECT_EQ(keys().size(), 4) << "until 7 s";
    advance(1ms);
    EXPECT_TRUE(keys().isEmpty());
}

TEST_F(DockTest, HidingDropsTheKeysUnlessKeyDockingLasts)
{
    tray().toggle();
    tray().hide(true);
    EXPECT_TRUE(keys().isEmpty());
    EXPECT_FALSE(tray().summonKeysPending());

    tray().toggle();
    platform->virtualInput().setModifiers(Qt::ControlModifier);
    tray().dockKeyPressed(-1, 0);
    tray().hide(true);
    // Ctrl is still held in the virtual input, so key docking goes on and the keys outlive the
    // hidden tray. In the first half nobody was key docking, and the same hide() dropped them.
    EXPECT_EQ(keys().size(), 4);
}

TEST_F(DockTest, KeyDockingRaisesTheTrayUntilCtrlIsLetGo)
{
    tray().toggle();
    platform->virtualInput().setModifiers(Qt::ControlModifier);
    tray().dockKeyPressed(-1, 0);
    EXPECT_TRUE(tray().keyDocking());
    EXPECT_GE(tray().panel().level(), 3);
    advance(5s); // the countdown has run out; Ctrl is still held
    EXPECT_EQ(keys().size(), 4);
    platform->virtualInput().setModifiers(Qt::NoModifier);
    advance(16ms);
    EXPECT_FALSE(tray().keyDocking());
    EXPECT_TRUE(keys().isEmpty());
    EXPECT_EQ(tray().panel().level(), 0);

    // With the pointer on the card the keys stay.
    platform->virtualInput().setModifiers(Qt::ControlModifier);
    // The keys went away when Ctrl was let go above, so they are armed again before the second
    // press.
    tray().renewDockKeys();
    tray().dockKeyPressed(1, 0);
    advance(5s);
    // Asked for after the dock, since the press has just sent the card from the left edge to the
    // right. A centre read earlier would put the pointer where the card no longer is.
    pointer(cardCentre());
    platform->virtualInput().setModifiers(Qt::NoModifier);
    advance(16ms);
    EXPECT_FALSE(tray().keyDocking());
    EXPECT_EQ(keys().size(), 4);
}

TEST_F(DockTest, LettingCtrlGoInTheNotchFoldsTheOpenNotchTrayUnlessThePointerIsOnIt)
{
    setAnimationsEnabled(false);
    placeAt(TrayEdge::bottom);
    tray().toggle();
    platform->virtualInput().setModifiers(Qt::ControlModifier);
    tray().dockKeyPressed(0, -1);
    ASSERT_EQ(settings().trayEdge(), TrayEdge::top);
    // A dock key opens the notch tray as it arrives, while dock() called for the same edge leaves
    // it folded. The difference lets the user see where the card went while Ctrl is held.
    EXPECT_TRUE(tray().notchOpen());
    EXPECT_TRUE(tray().notchShown());
    EXPECT_FALSE(tray().notchMotion().animated) << "no reveal";
    EXPECT_TRUE(panelVisible());
    EXPECT_EQ(tray().panel().level(), 26);

    // Closing the notch tray during key docking keeps the keys.
    tray().closeNotch(false);
    EXPECT_EQ(keys().size(), 4);
    tray().openNotch(*tray().trayScreen());

    pointer(cardCentre());
    platform->virtualInput().setModifiers(Qt::NoModifier);
    advance(16ms);
    EXPECT_TRUE(tray().notchOpen()) << "the pointer is on it";

    platform->virtualInput().setModifiers(Qt::ControlModifier);
    // Letting go of Ctrl ended key docking a moment ago. This starts it again without a key press,
    // so the placement stays in the notch and only the pointer's position differs from the first
    // half.
    tray().beginKeyDocking();
    pointer({100, 900});
    platform->virtualInput().setModifiers(Qt::NoModifier);
    advance(16ms);
    EXPECT_FALSE(tray().notchOpen());
    EXPECT_FALSE(panelVisible());
}

// The notch tray -------------------------------------------------------------------------

TEST_F(DockTest, DockingInTheNotchFromTheMenuLeavesItFolded)
{
    setAnimationsEnabled(false);
    tray().show();
    ASSERT_TRUE(panelVisible());
    tray().dock(TrayEdge::top, tray().trayScreen(), std::nullopt);
    EXPECT_FALSE(tray().notchOpen());
    EXPECT_FALSE(tray().notchShown());
    EXPECT_FALSE(panelVisible());
    ASSERT_TRUE(tray().existingNotchWatcher());
    EXPECT_TRUE(tray().existingNotchWatcher()->isWatching());
}

// Folded in the notch of a display without a top panel, a black lip as wide
// and deep as the opening zone marks the place; under a panel, none.
TEST_F(DockTest, FoldedWithoutATopPanelTheTrayShowsItsLip)
{
    setAnimationsEnabled(false);
    const PlatformDisplay bare = testsupport::makeDisplay(1, Rect(0, 0, 1920, 1080), 1, true);
    platform->virtualDisplays().setDisplays({bare});
    tray().show();
    tray().dock(TrayEdge::top, bare, std::nullopt);
    ASSERT_FALSE(tray().notchOpen());
    NotchLipPanel *lip = tray().existingNotchLip();
    ASSERT_TRUE(lip);
    EXPECT_TRUE(lip->isVisible());
    // Centred on the display: 1920 / 2 is 960, less half of the width of 200 gives 860.
    EXPECT_EQ(lip->lipFrame(), Rect(860, 0, 200, 24)) << "the top panel's fallback depth";
    EXPECT_EQ(lip->geometry(), QRect(860, 0, 200, 24));

    tray().openNotch(bare);
    EXPECT_FALSE(lip->isVisible()) << "the open tray drops out of it";
    tray().closeNotch(false);
    EXPECT_TRUE(lip->isVisible());
    tray().hide(true);
    EXPECT_FALSE(lip->isVisible());

    // With a top panel along the display: no lip.
    const PlatformDisplay panelled = topDisplay(1, Rect(0, 0, 1920, 1080), 27);
    platform->virtualDisplays().setDisplays({panelled});
    tray().show();
    EXPECT_FALSE(lip->isVisible());
}

struct RefusalCase
{
    const char *name;
    std::function<void(TrayController &)> setUp;
};

class OpenNotchRefusal : public DockTest, public testing::WithParamInterface<RefusalCase>
{};

TEST_P(OpenNotchRefusal, OpensNothing)
{
    placeAt(TrayEdge::top);
    tray().show();
    GetParam().setUp(tray());
    // Taken after setUp, not assumed to be false, because the AlreadyOpen case starts with the
    // tray open. The call has to leave the state as it found it, whichever that was.
    const bool wasOpen = tray().notchOpen();
    const bool wasShown = tray().notchShown();
    tray().openNotch(*platform->displays().display(2));
    EXPECT_EQ(tray().notchOpen(), wasOpen);
    EXPECT_EQ(tray().notchShown(), wasShown);
    // An empty optional also differs from 2, so this holds for the folded cases too. In
    // AlreadyOpen the tray is open on display 1, and this check notices if the second call moved
    // it to display 2.
    EXPECT_NE(tray().notchScreen(), std::optional<std::uint32_t>(2));
}

INSTANTIATE_TEST_SUITE_P(
    All, OpenNotchRefusal,
    testing::Values(RefusalCase{"Hidden", [](TrayController &t) { t.hide(false); }},
                    RefusalCase{"AtASide", [](TrayController &t) { t.dock(TrayEdge::left, std::nullopt, std::nullopt); }},
                    RefusalCase{"AlreadyOpen",
                                [](TrayController &t) { t.openNotch(*t.model().platform().displays().display(1)); }},
                    RefusalCase{"SheetOpen", [](TrayController &t) { t.showSheet(TraySheet::startBatch()); }}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

TEST_F(DockTest, TheRevealWaitsOneTurnWithMotionAndComesAtOnceWithout)
{
    placeAt(TrayEdge::top);
    tray().show();
    tray().openNotch(*tray().trayScreen());
    EXPECT_TRUE(tray().notchOpen());
    // notchOpen() and notchShown() part here: the tray counts as open and its panel is up at once,
    // but the card is revealed one turn of the event loop later, so that the motion has a hidden
    // state to start from.
    EXPECT_FALSE(tray().notchShown());
    EXPECT_TRUE(panelVisible());
    turn();
    EXPECT_TRUE(tray().notchShown());
    EXPECT_TRUE(tray().notchMotion().animated);

    // An animated fold leaves the panel until the view's spring settles.
    tray().closeNotch(true);
    EXPECT_FALSE(tray().notchShown());
    EXPECT_TRUE(tray().notchMotion().animated);
    EXPECT_TRUE(panelVisible());
    // The test stands in for the view and reports the end of the motion itself. Until this call
    // the folded tray keeps its panel visible.
    tray().notchMotionSettled();
    EXPECT_FALSE(panelVisible());

    // Reduce Motion: both at once.
    platform->virtualWorkspace().setReduceMotion(true);
    // Animations are still switched on here, so the missing motion comes from the workspace's
    // setting alone. It also overrides the true passed to closeNotch() below.
    tray().openNotch(*tray().trayScreen());
    EXPECT_TRUE(tray().notchShown());
    EXPECT_FALSE(tray().notchMotion().animated);
    tray().closeNotch(true);
    EXPECT_FALSE(tray().notchShown());
    EXPECT_FALSE(panelVisible());
}

TEST_F(DockTest, OpeningAgainBeforeTheFoldCompletesKeepsThePanel)
{
    placeAt(TrayEdge::top);
    tray().show();
    tray().openNotch(*tray().trayScreen());
    turn();
    tray().closeNotch(true);
    // A copy, so that it can still be run after the second opening, whatever that puts into
    // notchMotion(). Running it late plays a fold whose end arrives when the tray is already open
    // again; it must not hide the panel then.
    const std::function<void()> completion = tray().notchMotion().completion;
    ASSERT_TRUE(completion);
    tray().openNotch(*tray().trayScreen());
    completion();
    EXPECT_TRUE(panelVisible());
    EXPECT_TRUE(tray().notchOpen());
}

TEST_F(DockTest, TheNotchTrayMayNotFoldWhileTheUserIsBusyWithIt)
{
    setAnimationsEnabled(false);
    placeAt(TrayEdge::top);
    tray().show();
    tray().openNotch(*tray().trayScreen());
    ASSERT_TRUE(tray().canCloseNotch());
    struct Busy
    {
        const char *name;
        std::function<void()> on, off;
    };
    TrayController &t = tray();
    VirtualInputState &input = platform->virtualInput();
    // Each entry has a way into the busy state and a way out of it. The loop expects folding to be
    // allowed again after every off(), so each reason is shown to block by itself and nothing is
    // carried over into the next entry.
    const QList<Busy> busy{
        {"name edited", [&] { t.setEditingBatchID(uuid(1001)); }, [&] { t.setEditingBatchID(std::nullopt); }},
        {"button held", [&] { input.setPressedButtons(Qt::LeftButton); }, [&] { input.setPressedButtons({}); }},
        {"drag", [&] { t.setDrag(TrayDrag::ofCaptures(ids({1}))); }, [&] { t.setDrag(std::nullopt); }},
        {"sheet", [&] { t.setSheet(TraySheet::startBatch()); }, [&] { t.setSheet(std::nullopt); }},
        {"key docking", [&] { t.setKeyDocking(true); }, [&] { t.setKeyDocking(false); }},
    };
    for (const Busy &b : busy) {
        b.on();
        EXPECT_FALSE(t.canCloseNotch()) << b.name;
        b.off();
        EXPECT_TRUE(t.canCloseNotch()) << b.name;
    }
    t.closeNotch(false);
    EXPECT_FALSE(t.canCloseNotch());
}

TEST_F(DockTest, ToggleOpensTheFoldedNotchTrayUnderThePointerThenHides)
{
    setAnimationsEnabled(false);
    placeAt(TrayEdge::top);
    tray().show();
    ASSERT_FALSE(tray().notchOpen());
    pointer({2500, 400}); // on the second display
    // The tray already counts as shown, but folded in the notch there is nothing to see, so the
    // toggle opens it instead of hiding it. A toggle with the notch tray open hides the tray.
    tray().toggle();
    EXPECT_TRUE(tray().notchOpen());
    EXPECT_EQ(tray().notchScreen(), 2u);
    EXPECT_EQ(tray().trayScreen()->id, 2u);
    EXPECT_EQ(keys().size(), 4);
    tray().toggle();
    EXPECT_FALSE(tray().isShown());
    EXPECT_TRUE(tray().hiddenByUser());

    // Shown again and opened: a display change folds it without animation.
    tray().toggle();
    ASSERT_TRUE(tray().notchOpen());
    // Turned on again so that the fold without motion below is owed to the display change and not
    // to the switch.
    setAnimationsEnabled(true);
    PlatformDisplay moved = *platform->displays().display(2);
    moved.frame = Rect(1920, 0, 1280, 800);
    platform->virtualDisplays().addDisplay(moved);
    EXPECT_FALSE(tray().notchOpen());
    EXPECT_FALSE(tray().notchShown());
    EXPECT_FALSE(tray().notchMotion().animated);
    EXPECT_FALSE(panelVisible());
}

TEST_F(DockTest, TheWatcherOpensTheNotchTrayOnTheDisplayItEnters)
{
    setAnimationsEnabled(false);
    placeAt(TrayEdge::top);
    pointer({2600, 500});
    tray().show();
    advance(16ms);
    // The watcher compares positions from one check to the next, so the path is given in steps
    // with 16 ms after each. The x of 2640 is the middle of the second display: 1920 plus half of
    // 1440.
    pointer({2640, 300});
    advance(16ms);
    pointer({2640, 5}); // straight up into the second display's zone
    advance(16ms);
    EXPECT_TRUE(tray().notchOpen());
    EXPECT_EQ(tray().trayScreen()->id, 2u);
    // Away from the card: folded 0.35 s later.
    pointer({2640, 700});
    // This check notices that the pointer has left the card; the 350 ms that follow are the wait
    // before the fold.
    advance(16ms);
    advance(350ms);
    EXPECT_FALSE(tray().notchOpen());
}
