/*
 * Turns springs and timing curves into animation values and starts animations with or without
 * motion. A MotionCurve fixes its duration at construction, from the spring's settling time or the
 * timing curve's own, and later maps progress over that duration to a value. run() asks
 * isAllowed(), which combines the animations flag with a replaceable Reduce Motion query, and
 * either starts the animation normally or jumps it to its end.
 */
#include "ui/motion.h"

#include "app/animations.h"
#include "platform/workspace.h"

#include <QAbstractAnimation>
#include <QPointer>

#include <cmath>

qreal Spring::valueAt(qreal t) const
{
    if (t <= 0)
        return 0;
    // The floor keeps a zero response from dividing by zero and a negative one from making the
    // spring grow.
    const qreal omega = 2 * M_PI / std::max<qreal>(response, 1e-3);
    const qreal zeta = std::max<qreal>(dampingFraction, 0);
    if (zeta < 1) {
        const qreal wd = omega * std::sqrt(1 - zeta * zeta);
        const qreal decay = std::exp(-zeta * omega * t);
        return 1 - decay * (std::cos(wd * t) + zeta * omega / wd * std::sin(wd * t));
    }
    if (zeta == 1)
        return 1 - std::exp(-omega * t) * (1 + omega * t);
    // Overdamped: two real roots r1, r2 < 0, starting at rest at 0.
    const qreal root = omega * std::sqrt(zeta * zeta - 1);
    const qreal r1 = -zeta * omega + root;
    const qreal r2 = -zeta * omega - root;
    // Chosen so that c1 + c2 = -1 and c1 * r1 + c2 * r2 = 0, which makes value and speed 0 at t =
    // 0: roots -2 and -8 give -4/3 and 1/3.
    const qreal c1 = r2 / (r1 - r2);
    const qreal c2 = -r1 / (r1 - r2);
    return 1 + c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

qreal Spring::settlingDuration() const
{
    // Scanned once per constant: the last millisecond at which the spring is
    // still a thousandth or more away from rest, within ten seconds.
    constexpr qreal epsilon = 1e-3;
    qreal last = 0;
    for (int ms = 0; ms <= 10000; ++ms) {
        const qreal t = ms / 1000.0;
        // Later samples overwrite earlier ones, so an overshooting spring is not cut off where it
        // first crosses 1. One still away from rest at ten seconds yields 10.001.
        if (std::abs(1 - valueAt(t)) >= epsilon)
            last = t;
    }
    return last + 0.001;
}

QEasingCurve TimingCurve::easing() const
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

MotionCurve::MotionCurve(Spring spring)
    : m_shape(spring), m_durationMs(int(std::lround(spring.settlingDuration() * 1000)))
{
}

MotionCurve::MotionCurve(TimingCurve curve)
    : m_shape(curve), m_easing(curve.easing()), m_durationMs(int(std::lround(curve.duration * 1000)))
{
}

qreal MotionCurve::valueForProgress(qreal progress) const
{
    if (progress <= 0)
        return 0;
    // Pins the end to exactly 1, since a spring is still slightly off its target when its duration
    // runs out.
    if (progress >= 1)
        return 1;
    if (const auto *spring = std::get_if<Spring>(&m_shape))
        return spring->valueAt(progress * m_durationMs / 1000.0);
    return m_easing.valueForProgress(progress);
}

namespace Motion {

const MotionCurve &tray()
{
    // Static, so the settling scan in the constructor runs on the first call only.
    static const MotionCurve c(Spring{0.2, 0.85, 0});
    return c;
}

const MotionCurve &place()
{
    static const MotionCurve c(TimingCurve{{0.25, 0.8}, {0.25, 1.0}, 0.26});
    return c;
}

const MotionCurve &notchOpen()
{
    static const MotionCurve c(Spring{0.3, 0.76, 0});
    return c;
}

const MotionCurve &notchClose()
{
    static const MotionCurve c(Spring{0.2, 0.85, 0});
    return c;
}

const QEasingCurve &placeTiming()
{
    static const QEasingCurve c = TimingCurve{{0.25, double(0.8f)}, {0.25, 1.0}, 0.26}.easing();
    return c;
}

namespace {
std::function<bool()> &reduceMotionQuery()
{
    static std::function<bool()> query;
    return query;
}
} // namespace

bool isAllowed()
{
    if (!animationsEnabled())
        return false;
    const auto &query = reduceMotionQuery();
    return !(query && query());
}

void setReduceMotionQuery(std::function<bool()> query)
{
    reduceMotionQuery() = std::move(query);
}

void useWorkspace(const Workspace *workspace)
{
    if (!workspace) {
        setReduceMotionQuery({});
        return;
    }
    // The QPointer turns null when the workspace is destroyed; the query then reads as off instead
    // of reaching a dead object.
    setReduceMotionQuery([guard = QPointer<const Workspace>(workspace)] {
        return guard && guard->reduceMotion();
    });
}

void run(QAbstractAnimation *animation, QAbstractAnimation::DeletionPolicy policy)
{
    if (!animation)
        return;
    if (isAllowed()) {
        animation->start(policy);
        return;
    }
    // Started and moved to its end in the same turn: Qt applies the last value,
    // stops the animation and emits finished() without waiting for a frame.
    const int end = animation->totalDuration();
    if (end < 0) {  // endless: there is no end to jump to
        animation->stop();
        return;
    }
    animation->start(policy);
    // A zero-length animation can already have stopped in start(). A backward one ends at time 0,
    // not at its total duration.
    if (animation->state() != QAbstractAnimation::Stopped)
        animation->setCurrentTime(animation->direction() == QAbstractAnimation::Forward ? end : 0);
}

} // namespace Motion
