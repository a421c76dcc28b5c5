// The tray's layout, card sizes and the placement of its panel.
#include "../controller/trayfixture.h"

#include "app/animations.h"
#include "tray/controller/trayplacement.h"
#include "tray/panel/trayhostingview.h"
#include "tray/panel/traypanel.h"
#include "tray/views/trayscene.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QWindow>

using namespace trayfixture;

namespace {

// A 1440 × 900 display whose top panel takes nothing and whose bottom 40
// points a dock takes.
class PlacementTest : public TrayTest
{
protected:
    // Animations are switched off for the whole process, so a show, hide or placement has its
    // final state by the time the call returns, and the tests can read geometry, visibility and
    // opacity without waiting.
    PlacementTest()
    {
        setAnimationsEnabled(false);
        PlatformDisplay d = testsupport::makeDisplay(1, Rect(0, 0, 1440, 900), 1, true);
        // The work area ends at 860, 40 short of the display's foot. Cards are measured from the
        // work area and windows are cut to the display, so the expected numbers below mix both
        // heights.
        d.workArea = Rect(0, 0, 1440, 860);
        platform->virtualDisplays().setDisplays({d});
    }
    // The switch is global, so it has to be put back or later tests in the same process would run
    // without animations.
    ~PlacementTest() override { setAnimationsEnabled(true); }

    // A current batch of `current` captures, and one older batch when asked.
    void fill(int current, bool older = false, int quick = 0)
    {
        // Identifiers come from separate ranges so that no capture belongs to two places: the
        // current batch takes 1 up to `current`, the older batch takes 90, and quick shots start
        // at 200. With `current` at 0 there is still a current batch, only an empty one.
        TrayIndex index;
        if (older)
            index.batches.append(batch(2, {90}));
        QList<int> ids;
        Batch b = batch(1, {});
        for (int i = 1; i <= current; ++i)
            b.captureIDs.append(uuid(i));
        index.batches.append(b);
        index.currentBatchID = b.id;
        for (int i = 0; i < quick; ++i)
            index.quickShots.append(QuickShot{uuid(200 + i), taken(i)});
        publish(index);
    }
    AppSettings &settings() { return model.settings(); }
};

// Turns the platform-neutral rectangle into Qt's floating-point one, so that half points such as
// 472.5 survive the comparison.
QRectF qt(const Rect &r)
{
    return QRectF(r.minX(), r.minY(), r.width(), r.height());
}

} // namespace

// Layout ---------------------------------------------------------------------------

struct LayoutCase
{
    // Becomes the suffix of the test's name, so it must be unique within its suite and hold only
    // letters, digits and underscores. The other case tables below follow the same rule.
    const char *name;
    TrayEdge edge;
    bool minimised;
    std::optional<TrayCorner> corner;
    bool held;
    bool sheet;
    // The edge set before the controller is first asked for. It decides the result only where a
    // held tray or a sheet has to leave the notch for a side.
    TrayEdge lastDocked;
    TrayLayout expected;
};

// Deriving from both bases gives each case a fresh display, controller and settings, so the
// remembered edge of one case can't reach the next.
class Layouts : public PlacementTest, public testing::WithParamInterface<LayoutCase>
{};

TEST_P(Layouts, FollowTheHoldTheSheetAndTheSettings)
{
    const LayoutCase &c = GetParam();
    // The order matters: the last docked edge has to be in the settings when the controller is
    // first used, and the edge under test may replace it only afterwards. Setting `c.edge` first
    // would leave HeldInTheNotchGoesToTheLastSide with no left side to return to.
    settings().setTrayEdge(c.lastDocked);
    (void)tray(); // remembers the last docked edge
    settings().setTrayEdge(c.edge);
    settings().setTrayMinimised(c.minimised);
    settings().setTrayCorner(c.corner);
    fill(1);
    if (c.held)
        tray().setReviewHolds(true);
    if (c.sheet)
        tray().setSheet(TraySheet::startBatch());
    EXPECT_EQ(tray().layout(), c.expected);
}

// A hold or a sheet wins over the stored edge and gives a full card at a side. The notch counts as
// minimised even though the setting is false. A stored corner survives only at a side:
// MiniAtTheBottom stores the top corner and expects none.
INSTANTIATE_TEST_SUITE_P(
    All, Layouts,
    testing::Values(
        LayoutCase{"HeldAtTheBottomGoesRight", TrayEdge::bottom, false, {}, true, false, TrayEdge::right,
                   {TrayEdge::right, false, {}}},
        LayoutCase{"HeldInTheNotchGoesToTheLastSide", TrayEdge::top, false, {}, true, false, TrayEdge::left,
                   {TrayEdge::left, false, {}}},
        LayoutCase{"SheetInTheNotch", TrayEdge::top, false, {}, false, true, TrayEdge::right,
                   {TrayEdge::right, false, {}}},
        LayoutCase{"Notch", TrayEdge::top, false, {}, false, false, TrayEdge::right, {TrayEdge::top, true, {}}},
        LayoutCase{"MiniInACorner", TrayEdge::right, true, TrayCorner::bottom, false, false, TrayEdge::right,
                   {TrayEdge::right, true, TrayCorner::bottom}},
        LayoutCase{"MiniAtTheBottom", TrayEdge::bottom, true, TrayCorner::top, false, false, TrayEdge::right,
                   {TrayEdge::bottom, true, {}}}),
    [](const testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

// The stored right width of 200 would be valid for a side card, but the sheet ignores it and takes
// 288, the same upper limit the SideExtent cases reach.
TEST_F(PlacementTest, ASheetInTheNotchTakesTheWidestCard)
{
    settings().setTrayEdge(TrayEdge::top);
    settings().setTrayWidthRight(200);
    fill(1);
    tray().setSheet(TraySheet::startBatch());
    EXPECT_EQ(tray().cardExtent(), 288);
}

TEST_F(PlacementTest, AGoneDisplayFallsBackToTheFirst)
{
    // A well-formed identifier that matches no connected display, as when the chosen monitor has
    // been unplugged. The tray must still get a screen, here the only one, with id 1.
    settings().setTrayDisplay(QStringLiteral("00000000-0000-0000-0000-00000000DEAD"));
    ASSERT_TRUE(tray().trayScreen());
    EXPECT_EQ(tray().trayScreen()->id, 1u);
}

// Sizes ----------------------------------------------------------------------------

struct ExtentCase
{
    const char *name;
    double stored;
    // Subtracted after the stored width has been clamped, not before, so it can take the card
    // below the usual minimum.
    double give;
    double extent;
};

class SideExtent : public PlacementTest, public testing::WithParamInterface<ExtentCase>
{};

TEST_P(SideExtent, IsClampedToThePresetLessTheGive)
{
    settings().setTrayEdge(TrayEdge::left);
    settings().setTrayWidthLeft(GetParam().stored);
    tray().setResizeGive(GetParam().give);
    EXPECT_EQ(tray().cardExtent(), GetParam().extent);
}

// Stored widths are clamped to 150 to 288, then the give comes off: 500 becomes 288 and, less 20,
// 268; 100 becomes 150 and, less 20, 130. Subtracting first would turn 500 into 480, which clamps
// to 288 and hides the give entirely.
INSTANTIATE_TEST_SUITE_P(All, SideExtent,
                         testing::Values(ExtentCase{"Wide", 500, 0, 288}, ExtentCase{"Narrow", 100, 0, 150},
                                         ExtentCase{"WideGiving", 500, 20, 268},
                                         ExtentCase{"NarrowGiving", 100, 20, 130}),
                         [](const testing::TestParamInfo<ExtentCase> &info) { return std::string(info.param.name); });

struct StripCase
{
    const char *name;
    double h;
    int tiles;
    bool others;
    bool selected;
    double width;
};

class StripWidth : public testing::TestWithParam<StripCase>
{};

TEST_P(StripWidth, SumsTheTilesTheSideListAndTheSelection)
{
    const StripCase &c = GetParam();
    EXPECT_EQ(TrayPlacement::stripWidth(c.h, c.tiles, c.others, c.selected), c.width);
}

// At height 176 a strip without tiles is as wide as one with a single tile, 211. Three tiles alone
// make 495, the card width in ABottomStripAndItsPanel; the side list and the selection together
// add 386, which gives 881. A lower strip is narrower for the same tiles.
INSTANTIATE_TEST_SUITE_P(All, StripWidth,
                         testing::Values(StripCase{"Tallest", 176, 3, true, true, 881},
                                         StripCase{"Lowest", 120, 1, false, false, 179},
                                         StripCase{"NoTilesCountsOne", 176, 0, false, false, 211}),
                         [](const testing::TestParamInfo<StripCase> &info) { return std::string(info.param.name); });

// The older batch brings in the side list and the selection its own part, so the full measure is
// 881. On a visible width of 800 the strip keeps 12 points free at both ends, 800 - 24 = 776; only
// the width gives way, the height stays 176.
TEST_F(PlacementTest, TheBottomStripIsLimitedToTheVisibleWidth)
{
    settings().setTrayEdge(TrayEdge::bottom);
    fill(3, true);
    tray().setSelection({uuid(1)});
    EXPECT_EQ(tray().fittedCardSize(Rect(0, 0, 1440, 860)), (Size{881, 176}));
    EXPECT_EQ(tray().fittedCardSize(Rect(0, 0, 800, 860)), (Size{776, 176}));
}

struct NotchCase
{
    const char *name;
    int captures;
    double displayWidth;
    double width;
};

class NotchSize : public PlacementTest, public testing::WithParamInterface<NotchCase>
{};

TEST_P(NotchSize, IsTheMeasureCappedAt720AndTheScreen)
{
    settings().setTrayEdge(TrayEdge::top);
    fill(GetParam().captures);
    const double w = GetParam().displayWidth;
    EXPECT_EQ(tray().fittedCardSize(Rect(0, 0, w, 900)).width, GetParam().width);
    EXPECT_EQ(tray().fittedCardSize(Rect(0, 0, w, 900)).height, 24 + 54);
}

// Three limits in turn: twelve captures measure more than 720 and stop there on a wide screen; at
// a display width of 600 the screen's own limit is tighter, 600 - 24 = 576; two captures need just
// 238 and no cap applies.
INSTANTIATE_TEST_SUITE_P(All, NotchSize,
                         testing::Values(NotchCase{"ManyOnAWideScreen", 12, 3000, 720},
                                         NotchCase{"ManyOnANarrowScreen", 12, 600, 576},
                                         NotchCase{"Two", 2, 3000, 238}),
                         [](const testing::TestParamInfo<NotchCase> &info) { return std::string(info.param.name); });

// Three captures measure 160 along the strip. With a visible height of 100 the length is cut to
// 100 - 24 = 76, again 12 points at both ends, while the thickness stays 48.
TEST_F(PlacementTest, ASideMiniStripIsItsMeasureLongUpToTheVisibleHeight)
{
    settings().setTrayEdge(TrayEdge::right);
    settings().setTrayMinimised(true);
    fill(3);
    EXPECT_EQ(tray().fittedCardSize(Rect(0, 0, 1440, 860)), (Size{48, 160}));
    EXPECT_EQ(tray().fittedCardSize(Rect(0, 0, 1440, 100)), (Size{48, 76}));
}

// The index names no current batch, so the key's count of current captures is -1, and both batches
// fall under the others instead of one being taken as current.
TEST_F(PlacementTest, WithoutACurrentBatchTheKeyCountsEveryBatchAsOther)
{
    TrayIndex index;
    index.batches = {batch(1, {1}), batch(2, {2})};
    index.quickShots = {QuickShot{uuid(3), taken(3)}};
    publish(index);
    const TrayLayoutKey key = tray().layoutKey();
    EXPECT_EQ(key.current, -1);
    EXPECT_EQ(key.others, 2);
    EXPECT_EQ(key.quick, 1);
    EXPECT_FALSE(key.selected);
}

// Placement ------------------------------------------------------------------------

struct FrameCase
{
    const char *name;
    Rect cardWithShadow;
    Rect expected;
};

class PanelFrame : public testing::TestWithParam<FrameCase>
{};

// The window is the card with its shadow room, never reaching past the
// display: what lies beyond it shows nothing.
TEST_P(PanelFrame, IsTheCardWithItsShadowCutToTheDisplay)
{
    const Rect display(0, 0, 1440, 900);
    EXPECT_EQ(TrayPlacement::panelFrame(display, GetParam().cardWithShadow), GetParam().expected);
}

// PastTopAndRight spans 1090 to 1478 and -20 to 916, so the cut leaves 1090 to 1440 and 0 to 900,
// a size of 350 × 900. A rectangle that misses the display entirely is returned unchanged, because
// cutting it would leave an empty window.
INSTANTIATE_TEST_SUITE_P(
    All, PanelFrame,
    testing::Values(FrameCase{"Inside", Rect(100, 200, 148, 360), Rect(100, 200, 148, 360)},
                    FrameCase{"PastTopAndRight", Rect(1090, -20, 388, 936), Rect(1090, 0, 350, 900)},
                    FrameCase{"PastLeftAndBottom", Rect(-38, 640, 1516, 276), Rect(0, 640, 1440, 260)},
                    FrameCase{"OffTheDisplayStaysWhole", Rect(1500, 10, 100, 100), Rect(1500, 10, 100, 100)}),
    [](const testing::TestParamInfo<FrameCase> &info) { return std::string(info.param.name); });

// The card stands 12 points inside the work area: x = 1440 - 12 - 288 = 1140, height = 860 - 24 =
// 836. The shadow room is 50 at the sides, 32 above and 68 below, before the display cuts it. So
// the window starts at 1090, and only 12 points remain at the top and right and 52 below.
TEST_F(PlacementTest, AFullRightCardAndItsPanel)
{
    fill(1);
    tray().show();
    TrayPanel &panel = tray().panel();
    EXPECT_EQ(panel.geometry(), QRect(1090, 0, 350, 900));
    EXPECT_EQ(qt(panel.cardInWindow()), QRectF(50, 12, 288, 836));
    EXPECT_EQ(panel.roomAroundCard(), QMarginsF(50, 12, 12, 52));
    EXPECT_EQ(tray().cardSize(), (Size{288, 836}));

    // A narrower card takes a narrower window: it keeps the card's outer side.
    const int requests = panel.frameRequests();
    // The right side of the card stays at 1428, so its left moves to 1228 and the window's to
    // 1178. The change of width and the relayout together may cost just one frame request.
    settings().setTrayWidthRight(200);
    tray().relayout();
    EXPECT_EQ(panel.geometry(), QRect(1178, 0, 262, 900));
    EXPECT_EQ(qt(panel.cardInWindow()), QRectF(50, 12, 200, 836));
    EXPECT_EQ(panel.frameRequests(), requests + 1);
}

// The view draws the card where the panel placed it, whatever the display's
// edges cut off the room around it.
TEST_F(PlacementTest, TheViewDrawsTheCardWhereThePanelPlacedIt)
{
    // Each of the six combinations reuses the same panel, so this also covers moving from one edge
    // and size to the next, not just a first placement.
    for (const TrayEdge edge : {TrayEdge::right, TrayEdge::left, TrayEdge::bottom}) {
        for (const bool mini : {false, true}) {
            SCOPED_TRACE(testing::Message() << "edge " << int(edge) << (mini ? " minimised" : ""));
            settings().setTrayEdge(edge);
            settings().setTrayMinimised(mini);
            fill(3);
            tray().show();
            tray().relayout();
            TrayPanel &panel = tray().panel();
            auto *view = qobject_cast<TrayScene *>(panel.hosting().content());
            ASSERT_TRUE(view);
            // Forces the layout now, since the element looked up next carries the frame of the
            // last layout.
            view->layoutNow();
            const TrayElement *card = view->element(QStringLiteral("card"));
            ASSERT_TRUE(card);
            EXPECT_EQ(card->frame, qt(panel.cardInWindow()));
            EXPECT_TRUE(QRect(0, 0, 1440, 900).contains(panel.geometry()));
        }
    }
}

// The window follows the strip and does not keep the work area's height: 50 + 48 + 12 = 110 wide,
// and 12 + 160 + 68 = 240 high, with the room above cut by the top of the display.
TEST_F(PlacementTest, AMinimisedSideStripTakesAWindowOfItsOwnSize)
{
    settings().setTrayMinimised(true);
    settings().setTrayCorner(TrayCorner::top);
    fill(3);
    tray().show();
    TrayPanel &panel = tray().panel();
    EXPECT_EQ(panel.geometry(), QRect(1330, 0, 110, 240));
    EXPECT_EQ(qt(panel.cardInWindow()), QRectF(50, 12, 48, 160));
}

TEST_F(PlacementTest, ABottomStripAndItsPanel)
{
    settings().setTrayEdge(TrayEdge::bottom);
    fill(3);
    tray().show();
    TrayPanel &panel = tray().panel();
    // Centring a card of 495 puts it at 472.5, and its shadow room would start at 422.5. A window
    // needs whole points and gets 423, so the card sits at 49.5 inside it. Adding the window's
    // origin back shows that the card itself has not shifted by the half point.
    EXPECT_EQ(panel.geometry(), QRect(423, 640, 595, 260));
    const Rect card = panel.cardInWindow();
    EXPECT_EQ(QRectF(card.minX() + 423, card.minY() + 640, card.width(), card.height()),
              QRectF(472.5, 672, 495, 176));
}

// Unlike the other edges, the notch keeps no 12 points above the card, so it starts at 0. It is
// centred on 720: 601 to 839, with 50 points of shadow room at both sides and 68 below.
TEST_F(PlacementTest, TheNotchCardHangsFromTheTopOfTheFrame)
{
    settings().setTrayEdge(TrayEdge::top);
    fill(2);
    tray().show();
    tray().setNotchOpen(true);
    tray().relayout();
    TrayPanel &panel = tray().panel();
    EXPECT_EQ(panel.geometry(), QRect(551, 0, 338, 146));
    EXPECT_EQ(qt(panel.cardInWindow()), QRectF(50, 0, 238, 78));
}

// The card and 8 points around it take the pointer, but not the band of 12
// points along the screen's edges where the card keeps its distance: panels
// and their tray icons stand there. Docked at the right, only the inner side
// keeps its 8 points.
TEST_F(PlacementTest, OnlyTheCardAndEightPointsAroundItShortOfTheScreensEdgesTakeThePointer)
{
    fill(1);
    tray().show();
    TrayPanel &panel = tray().panel();
    const auto region = platform->virtualWindowCapture().inputRegion(std::uint32_t(panel.winId()));
    // The outer optional tells whether a region was ever set for this window, the inner one
    // whether it is limited to a rectangle. Both must hold before the rectangle is read.
    ASSERT_TRUE(region && *region);
    EXPECT_EQ(qt(panel.cardInWindow()), QRectF(50, 12, 288, 836));
    // The 8 points extend the left side from 50 to 42. The card's top, right and foot already
    // stand at the 12-point distance, so nothing is added there: 288 + 8 = 296 wide, and the
    // height stays 836.
    EXPECT_EQ(**region, QRect(42, 12, 296, 836));
    panel.setWholeWindowTakesPointer(true);
    // A region that is set but holds no rectangle means the whole window takes the pointer, which
    // differs from no region having been set.
    EXPECT_EQ(platform->virtualWindowCapture().inputRegion(std::uint32_t(panel.winId())),
              std::optional<std::optional<QRect>>(std::optional<QRect>()));
}

TEST_F(PlacementTest, ThePanelStaysOnEveryDesktop)
{
    fill(1);
    tray().show();
    EXPECT_TRUE(platform->virtualWindowCapture().onEveryDesktop().contains(std::uint32_t(tray().panel().winId())));
}

// Levels -----------------------------------------------------------------------------

struct LevelCase
{
    const char *name;
    // Takes both the controller and the settings because some levels come from a stored setting
    // and others from a passing state such as a hold.
    std::function<void(TrayController &, AppSettings &)> set;
    int level;
};

class Levels : public PlacementTest, public testing::WithParamInterface<LevelCase>
{};

// Level 3 and above must also reach the window system as keep-above, so both the panel's own
// number and the recorded request are checked. In NotchOverKeepOnTop the open notch's 26 wins over
// the 3 that the setting alone would give.
TEST_P(Levels, FollowKeepOnTopTheHoldKeyDockingAndTheNotch)
{
    fill(1);
    GetParam().set(tray(), settings());
    tray().show();
    tray().panel().updateLevel();
    TrayPanel &panel = tray().panel();
    EXPECT_EQ(panel.level(), GetParam().level);
    EXPECT_EQ(platform->virtualWindowCapture().keepAbove(std::uint32_t(panel.winId())), GetParam().level >= 3);
    // Qt's own flag stays off: a change of it would make a new window.
    EXPECT_FALSE(panel.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
}

INSTANTIATE_TEST_SUITE_P(
    All, Levels,
    testing::Values(LevelCase{"Default", [](TrayController &, AppSettings &) {}, 0},
                    LevelCase{"KeepOnTop", [](TrayController &, AppSettings &s) { s.setTrayKeepOnTop(true); }, 3},
                    LevelCase{"Held", [](TrayController &t, AppSettings &) { t.setReviewHolds(true); }, 3},
                    LevelCase{"KeyDocking", [](TrayController &t, AppSettings &) { t.setKeyDocking(true); }, 3},
                    LevelCase{"NotchOverKeepOnTop",
                              [](TrayController &t, AppSettings &s) {
                                  s.setTrayKeepOnTop(true);
                                  s.setTrayEdge(TrayEdge::top);
                                  t.setNotchOpen(true);
                              },
                              26}),
    [](const testing::TestParamInfo<LevelCase> &info) { return std::string(info.param.name); });

// The toggle has to reach the settings, their backing store and the window of a panel already on
// screen, with no further show or relayout in between.
TEST_F(PlacementTest, KeepOnTopIsWrittenAtOnceAndRaisesAShownPanel)
{
    fill(1);
    tray().show();
    tray().toggleKeepOnTop();
    EXPECT_TRUE(settings().trayKeepOnTop());
    EXPECT_EQ(settings().store().value(QStringLiteral("trayKeepOnTop")), QJsonValue(true));
    EXPECT_EQ(tray().panel().level(), 3);
    EXPECT_EQ(platform->virtualWindowCapture().keepAbove(std::uint32_t(tray().panel().winId())), true);
}

TEST_F(PlacementTest, KeepAboveIsAskedAgainEachTimeThePanelIsShown)
{
    settings().setTrayKeepOnTop(true);
    fill(1);
    tray().show();
    TrayPanel &panel = tray().panel();
    const auto number = std::uint32_t(panel.winId());
    EXPECT_EQ(platform->virtualWindowCapture().keepAbove(number), true);
    tray().hide(false);
    platform->virtualWindowCapture().setKeepAbove(number, false); // as a toolkit's show would leave it
    tray().show();
    // The same native window must come back. With a new number, the next check would look at the
    // old window and say nothing about the one on screen.
    EXPECT_EQ(std::uint32_t(panel.winId()), number);
    EXPECT_EQ(platform->virtualWindowCapture().keepAbove(number), true);
}

// Presence ---------------------------------------------------------------------------

TEST_F(PlacementTest, ShowWithNothingToShowStaysHiddenAndClearsTheUsersHide)
{
    fill(1);
    tray().show();
    tray().toggle();
    EXPECT_TRUE(tray().hiddenByUser());
    publish(TrayIndex{});
    tray().show();
    EXPECT_FALSE(tray().isShown());
    EXPECT_FALSE(tray().hiddenByUser());
}

TEST_F(PlacementTest, ToggleHidesAShownTrayAsTheUsersHide)
{
    fill(1);
    tray().toggle();
    EXPECT_TRUE(tray().isShown());
    EXPECT_TRUE(tray().panel().isVisible());
    EXPECT_EQ(tray().panel().windowOpacity(), 1); // at once with animations off
    tray().toggle();
    EXPECT_FALSE(tray().isShown());
    EXPECT_TRUE(tray().hiddenByUser());
    EXPECT_FALSE(tray().panel().isVisible());
}

// The hold overrides the user's hide only for as long as it lasts. While it does, the bottom tray
// moves to the right as a full card; its release hides the tray again with the user's hide in
// force.
TEST_F(PlacementTest, TheReviewShowsAHiddenTrayAndHidesItAgain)
{
    settings().setTrayEdge(TrayEdge::bottom);
    fill(1);
    tray().show();
    tray().hide(true);
    tray().setReviewHolds(true);
    tray().show();
    EXPECT_TRUE(tray().isShown());
    EXPECT_EQ(tray().layout(), (TrayLayout{TrayEdge::right, false, {}}));
    EXPECT_EQ(tray().panel().placedEdge(), TrayEdge::right);
    tray().setReviewHolds(false);
    EXPECT_FALSE(tray().isShown());
    EXPECT_TRUE(tray().hiddenByUser());
}

// A window manager that keeps windows off its panels (xfwm4 off a top
// panel) answers the window, whose shadow room reaches over the panel, at
// the free area's top: the card would sit that much lower, its foot past
// the area. The tray is placed again inside the free area, the card where
// it belongs, and stays so at the next placing.
TEST_F(PlacementTest, MovedOffATopPanelTheWindowIsPlacedInsideTheFreeArea)
{
    PlatformDisplay d = testsupport::makeDisplay(1, Rect(0, 0, 1440, 900), 1, true);
    d.workArea = Rect(0, 27, 1440, 833);
    platform->virtualDisplays().setDisplays({d});
    fill(1);
    tray().show();
    TrayPanel &panel = tray().panel();
    const QRect asked = panel.geometry();
    const QRectF card = qt(panel.cardInWindow()).translated(asked.topLeft());
    ASSERT_EQ(card, QRectF(1140, 39, 288, 809));
    ASSERT_LT(asked.top(), 27);

    // The window manager's answer, through the window system.
    panel.windowHandle()->setPosition(asked.left(), 27);
    // Delivers the move to the panel, which reacts to it from the event loop.
    QCoreApplication::processEvents();
    // The window is now cut to the work area, 27 to 860, instead of to the display. The card lies
    // 12 points below the window's top rather than 32, which keeps its place on the screen.
    EXPECT_EQ(panel.geometry(), QRect(1090, 27, 350, 833));
    EXPECT_EQ(qt(panel.cardInWindow()).translated(panel.geometry().topLeft()), card);

    tray().relayout();
    EXPECT_EQ(panel.geometry(), QRect(1090, 27, 350, 833));
}

// A window manager that moves the window for a frame it does not draw
// (fluxbox by a title bar's height) is asked for the place once more; the
// window keeps its room over the panels.
TEST_F(PlacementTest, MovedByATitleBarTheWindowIsAskedForItsPlaceAgain)
{
    PlatformDisplay d = testsupport::makeDisplay(1, Rect(0, 0, 1440, 900), 1, true);
    d.workArea = Rect(0, 27, 1440, 833);
    platform->virtualDisplays().setDisplays({d});
    fill(1);
    tray().show();
    TrayPanel &panel = tray().panel();
    const QRect asked = panel.geometry();
    panel.windowHandle()->setPosition(asked.left(), asked.top() + 25);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.geometry(), asked);
}

// While hidden, the panel keeps its stale geometry, and the next show works out the place from the
// current display: 1920 - 350 = 1570.
TEST_F(PlacementTest, ADisplayChangeWhileHiddenPlacesNothing)
{
    fill(1);
    tray().show();
    tray().hide(false);
    const int requests = tray().panel().frameRequests();
    PlatformDisplay d = testsupport::makeDisplay(1, Rect(0, 0, 1920, 1080), 1, true);
    platform->virtualDisplays().setDisplays({d});
    EXPECT_EQ(tray().panel().frameRequests(), requests);
    tray().show();
    EXPECT_EQ(tray().panel().geometry(), QRect(1570, 0, 350, 1080));
}

// When captures may not include the tray, the property is removed rather than set to false, hence
// the checks on isValid. A change of the setting reaches the panel and the registered preview at
// once, without another show.
TEST_F(PlacementTest, CaptureVisibilityMarksThePanelAndThePreview)
{
    settings().setShowInCaptures(true);
    fill(1);
    QWidget preview;
    tray().setPreviewPanel(&preview);
    tray().show();
    EXPECT_TRUE(tray().panel().property("tobrinel.capturable").toBool());
    settings().setShowInCaptures(false);
    EXPECT_FALSE(tray().panel().property("tobrinel.capturable").isValid());
    EXPECT_FALSE(preview.property("tobrinel.capturable").isValid());
    settings().setShowInCaptures(true);
    EXPECT_TRUE(preview.property("tobrinel.capturable").toBool());
}
