// The notch tray's progress following the controller's notchShown, with the
// opening and folding springs or at once, and the fold's completion.
#include "../controller/trayfixture.h"

#include "app/animations.h"
#include "tray/panel/traypanel.h"
#include "tray/views/notchtraymotion.h"

#include <QCoreApplication>

using namespace trayfixture;

namespace {

// A tray docked in the notch of a 1920 × 1080 display with a 27-pt top panel.
class NotchMotionTest : public TrayTest
{
protected:
    NotchMotionTest()
    {
        // The display and the published batch are in place before the edge is set and the tray is
        // shown. The batch is made current, so the tray has two captures to show.
        platform->virtualDisplays().setDisplays({topDisplay(1, Rect(0, 0, 1920, 1080), 27)});
        TrayIndex index;
        index.batches.append(batch(1, {1, 2}));
        index.currentBatchID = index.batches.first().id;
        publish(index);
        model.settings().setTrayEdge(TrayEdge::top);
        tray().show();
    }
    // The animation switch belongs to the whole process, not to a tray. A test that turned it off
    // and stopped at a failed assertion would otherwise leave it off for the tests after it.
    ~NotchMotionTest() override { setAnimationsEnabled(true); }

    // Opens the folded notch tray and lets the reveal come.
    void open()
    {
        tray().openNotch(*tray().trayScreen());
        QCoreApplication::processEvents();
    }
    [[nodiscard]] bool panelVisible() { return tray().existingPanel() && tray().existingPanel()->isVisible(); }
};

} // namespace

TEST_F(NotchMotionTest, AnAnimatedOpeningAndFoldMoveTheProgressAndTheFoldCompletesOnceSettled)
{
    NotchTrayMotion motion(tray());
    ASSERT_EQ(motion.progress(), 0);
    QList<qreal> seen;
    QObject::connect(&motion, &NotchTrayMotion::progressChanged, [&] { seen.append(motion.progress()); });

    open();
    ASSERT_TRUE(tray().notchMotion().animated);
    EXPECT_TRUE(motion.isMoving());
    ASSERT_TRUE(eventually([&] { return !motion.isMoving(); }));
    EXPECT_EQ(motion.progress(), 1);
    // A jump would report the end value and nothing between, so the number of reports and a value
    // inside 0 to 1 together tell a spring from a jump.
    EXPECT_GT(seen.size(), 2) << "the spring passes through values between";
    EXPECT_TRUE(std::any_of(seen.cbegin(), seen.cend(), [](qreal p) { return p > 0 && p < 1; }));

    tray().closeNotch(true);
    ASSERT_TRUE(tray().notchMotion().animated);
    EXPECT_TRUE(panelVisible()) << "the panel stays while the fold runs";
    // The fold's closing work is held here until the progress settles at 0. It has to be looked at
    // before the wait, as settling runs and clears it.
    EXPECT_TRUE(tray().notchMotion().completion);
    ASSERT_TRUE(eventually([&] { return !motion.isMoving(); }));
    EXPECT_EQ(motion.progress(), 0);
    EXPECT_FALSE(panelVisible()) << "the fold's completion ordered the panel out";
    EXPECT_FALSE(tray().notchMotion().completion) << "run once";
}

TEST_F(NotchMotionTest, WithoutMotionOrWithoutAnimationTheProgressJumps)
{
    NotchTrayMotion motion(tray());
    setAnimationsEnabled(false);
    open();
    EXPECT_FALSE(motion.isMoving());
    EXPECT_EQ(motion.progress(), 1);
    // An animated fold is asked for, yet the switch set above wins. Progress and panel are checked
    // right after the call, with no event loop between, so the whole fold must be done when it
    // returns.
    tray().closeNotch(true);
    EXPECT_FALSE(motion.isMoving());
    EXPECT_EQ(motion.progress(), 0);
    EXPECT_FALSE(panelVisible());

    setAnimationsEnabled(true);
    tray().setNotchShown(true);
    EXPECT_EQ(motion.progress(), 1) << "a change that is not animated";
    EXPECT_FALSE(motion.isMoving());
}

TEST_F(NotchMotionTest, AnOpeningDuringTheFoldStartsWhereTheOutlineIsAndDropsTheFold)
{
    NotchTrayMotion motion(tray());
    open();
    ASSERT_TRUE(eventually([&] { return !motion.isMoving(); }));
    tray().closeNotch(true);
    // Below 0.9 the fold is surely under way, so the reopening meets an outline between the ends.
    // At 1 there would be no fold to interrupt.
    ASSERT_TRUE(eventually([&] { return motion.progress() < 0.9; }));
    const qreal from = motion.progress();
    tray().openNotch(*tray().trayScreen());
    QCoreApplication::processEvents();
    EXPECT_LE(std::abs(motion.progress() - from), 0.2) << "no jump back to the end";
    ASSERT_TRUE(eventually([&] { return !motion.isMoving(); }));
    EXPECT_EQ(motion.progress(), 1);
    // The dropped fold's completion would have hidden the panel by now.
    EXPECT_TRUE(panelVisible());
}

TEST(NotchTrayLooks, FoldedIsClearShrunkAndBlurredOpenIsDrawnWithItsShadow)
{
    EXPECT_EQ(NotchTrayMotion::opacity(0), 0);
    EXPECT_EQ(NotchTrayMotion::scale(0), 0.9);
    EXPECT_EQ(NotchTrayMotion::blurRadius(0), 3);
    EXPECT_EQ(NotchTrayMotion::shadowOpacity(0), 0);
    EXPECT_EQ(NotchTrayMotion::opacity(1), 1);
    EXPECT_EQ(NotchTrayMotion::scale(1), 1);
    EXPECT_EQ(NotchTrayMotion::blurRadius(1), 0);
    EXPECT_DOUBLE_EQ(NotchTrayMotion::shadowOpacity(1), 0.45);
    EXPECT_EQ(NotchTrayMotion::opacity(1.2), 1) << "a spring's overshoot";
}

TEST_F(NotchMotionTest, ASideCardDockedInTheNotchIsPutAwayFoldedWithMotionOrWithout)
{
    // Both rounds use one tray: the second begins with the card put away in the notch and moves it
    // back to the right edge first, so each round docks from a side card.
    for (const bool motion : {true, false}) {
        SCOPED_TRACE(motion ? "with motion" : "without motion");
        setAnimationsEnabled(motion);
        model.settings().setTrayEdge(TrayEdge::right);
        tray().relayout();
        QCoreApplication::processEvents();
        ASSERT_TRUE(panelVisible());
        ASSERT_FALSE(tray().notchShown());

        // Already folded as far as the notch tray goes: nothing moves, and
        // the panel goes, as after a fold.
        tray().dock(TrayEdge::top, tray().trayScreen(), std::nullopt);
        EXPECT_TRUE(eventually([&] { return !panelVisible(); })) << "the folded notch tray's panel stays up";
        EXPECT_FALSE(tray().notchOpen());
        // Being shown is the tray's own state and outlives the panel: a folded notch tray is shown
        // with no panel on screen.
        EXPECT_TRUE(tray().isShown());
    }
}
