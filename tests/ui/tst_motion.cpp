/*
 * Checks the motion curves, the springs behind them, and the rule that decides whether an
 * animation runs at all. Motion is allowed when animations are enabled and the workspace does not
 * ask for reduced motion; otherwise run() goes straight to the end value. The switch and the
 * workspace pointer are shared by the whole process, so the fixture sets them before each of its
 * tests and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include "app/animations.h"
#include "platform/virtual/virtualplatform.h"
#include "platform/workspace.h"
#include "ui/motion.h"

#include <QSignalSpy>

#include <memory>

namespace {

TEST(Motion, ConstantsHoldTheirCurves)
{
    const auto &tray = std::get<Spring>(Motion::tray().shape());
    EXPECT_EQ(tray, (Spring{0.2, 0.85, 0}));
    EXPECT_EQ(std::get<Spring>(Motion::notchClose().shape()), tray);
    EXPECT_EQ(std::get<Spring>(Motion::notchOpen().shape()), (Spring{0.3, 0.76, 0}));
    EXPECT_EQ(Motion::place().durationMs(), 260);
    // The curve holds its duration in seconds, 0.26, which must agree with the 260 ms above.
    EXPECT_EQ(std::get<TimingCurve>(Motion::place().shape()), (TimingCurve{{0.25, 0.8}, {0.25, 1.0}, 0.26}));
    // Compares addresses: repeated calls must return the same object, not a new one.
    EXPECT_EQ(&Motion::tray(), &Motion::tray());
}

TEST(Motion, CurvesStartAtZeroAndEndAtOne)
{
    for (const MotionCurve *curve : {&Motion::tray(), &Motion::place(), &Motion::notchOpen(), &Motion::notchClose()}) {
        EXPECT_EQ(curve->valueForProgress(0), 0);
        EXPECT_EQ(curve->valueForProgress(1), 1);
        EXPECT_GT(curve->valueForProgress(0.5), 0.5);  // all of them lead early
        EXPECT_GT(curve->durationMs(), 100);
        EXPECT_LT(curve->durationMs(), 1000);
    }
    // The place curve eases out like its Bézier: fast start, slow end.
    EXPECT_NEAR(Motion::place().valueForProgress(0.25), Motion::placeTiming().valueForProgress(0.25), 1e-3);
}

TEST(Motion, SpringsSettleAndTheLooserOneOvershoots)
{
    const Spring open{0.3, 0.76, 0};
    qreal peak = 0;
    for (int ms = 0; ms < 1000; ++ms)
        peak = std::max(peak, open.valueAt(ms / 1000.0));
    // A damping of 0.76, started from rest, overshoots by about 2.5 percent, which lies between
    // these bounds.
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.1);
    const qreal settle = open.settlingDuration();
    // A loose spring crosses its end value and swings back, so being close at one instant proves
    // little; it must stay close for the next half second.
    for (int ms = 0; ms < 500; ++ms)
        EXPECT_LT(std::abs(1 - open.valueAt(settle + ms / 1000.0)), 1e-3);
    EXPECT_NEAR((Spring{0.5, 1, 0}.valueAt(5)), 1, 1e-6);  // critically damped
    EXPECT_NEAR((Spring{0.5, 2, 0}.valueAt(5)), 1, 1e-3);  // overdamped
    EXPECT_EQ((Spring{0.5, 2, 0}.valueAt(0)), 0);
}

class MotionRun : public testing::Test
{
protected:
    void SetUp() override
    {
        setAnimationsEnabled(true);
        Motion::useWorkspace(&m_platform->workspace());
    }
    // Runs before the fixture's members are destroyed, so Motion lets go of the workspace while
    // the platform still exists.
    void TearDown() override
    {
        Motion::useWorkspace(nullptr);
        setAnimationsEnabled(true);
    }
    // The cast is unchecked and relies on the virtual platform's workspace being a
    // VirtualWorkspace. Not to be called once m_platform is reset.
    VirtualWorkspace &workspace() { return static_cast<VirtualWorkspace &>(m_platform->workspace()); }

    std::unique_ptr<VirtualPlatform> m_platform = std::make_unique<VirtualPlatform>();
};

// The four rows cover each combination of the two settings; runs is true only for animations on
// and reduceMotion off.
struct Gate
{
    const char *name;
    bool animations;
    bool reduceMotion;
    bool runs;
};

void PrintTo(const Gate &g, std::ostream *os)
{
    *os << g.name;
}

// Takes the parameter interface alone, because MotionRun already brings in testing::Test.
class MotionGate : public MotionRun, public testing::WithParamInterface<Gate> {};

TEST_P(MotionGate, RunsOrJumpsToTheEnd)
{
    setAnimationsEnabled(GetParam().animations);
    workspace().setReduceMotion(GetParam().reduceMotion);
    EXPECT_EQ(Motion::isAllowed(), GetParam().runs);

    MotionAnimation animation;
    animation.setCurve(Motion::tray());
    animation.setStartValue(0.0);
    animation.setEndValue(10.0);
    // Connected before run(), since a jump to the end emits finished inside that call.
    QSignalSpy finished(&animation, &QAbstractAnimation::finished);
    animation.run();
    if (GetParam().runs) {
        EXPECT_EQ(animation.state(), QAbstractAnimation::Running);
        EXPECT_EQ(finished.count(), 0);
        animation.stop();
    } else {
        EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
        // The signal still comes, exactly once, so code waiting for the end goes on when motion is
        // off.
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(animation.currentValue().toDouble(), 10.0);
    }
}

INSTANTIATE_TEST_SUITE_P(All, MotionGate,
                         testing::Values(Gate{"Allowed", true, false, true},
                                         Gate{"AnimationsOff", false, false, false},
                                         Gate{"ReduceMotion", true, true, false},
                                         Gate{"Both", false, true, false}),
                         [](const testing::TestParamInfo<Gate> &info) { return std::string(info.param.name); });

TEST_F(MotionRun, PropertyAnimationLandsOnItsTargetAtOnce)
{
    workspace().setReduceMotion(true);
    QObject target;
    target.setProperty("level", 0.0);
    auto *animation = new MotionPropertyAnimation(&target, "level");
    animation->setCurve(Motion::place());
    animation->setEndValue(4.0);
    QPointer<QAbstractAnimation> guard(animation);
    animation->run(QAbstractAnimation::DeleteWhenStopped);
    EXPECT_EQ(target.property("level").toDouble(), 4.0);
    // DeleteWhenStopped deletes through deleteLater(), and no event loop runs here, so the
    // deferred delete has to be delivered by hand before the guard can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(MotionRun, FollowsTheSpringBetweenItsEnds)
{
    MotionAnimation animation;
    animation.setCurve(Motion::notchOpen());
    animation.setStartValue(0.0);
    animation.setEndValue(100.0);
    const int half = animation.duration() / 2;
    // Sets the time without starting the animation, so no real time passes and the value is
    // repeatable.
    animation.setCurrentTime(half);
    const auto spring = std::get<Spring>(Motion::notchOpen().shape());
    // The animation counts in milliseconds and the spring in seconds, hence the division; the
    // spring's 0 to 1 is scaled to the range of 100.
    EXPECT_NEAR(animation.currentValue().toDouble(), 100 * spring.valueAt(half / 1000.0), 1e-6);
}

TEST_F(MotionRun, WorkspaceGoneReadsAsOff)
{
    workspace().setReduceMotion(true);
    EXPECT_FALSE(Motion::isAllowed());
    // Destroys the workspace while Motion still has it set. The reduced motion it asked for must
    // go with it, and the next call must not reach into the destroyed object.
    m_platform.reset();
    EXPECT_TRUE(Motion::isAllowed());
}

} // namespace
