#pragma once

#include <QEasingCurve>
#include <QPointF>
#include <QPropertyAnimation>
#include <QVariantAnimation>

#include <functional>
#include <variant>

class QAbstractAnimation;
class Workspace;

// A spring that starts at rest at 0 and settles at 1. `response` is the period
// of the undamped oscillation in seconds; a damping fraction below 1 overshoots.
struct Spring
{
    qreal response = 0.5;
    qreal dampingFraction = 1;
    qreal blendDuration = 0;

    [[nodiscard]] qreal valueAt(qreal seconds) const;
    // Time after which the spring stays within a thousandth of its target.
    [[nodiscard]] qreal settlingDuration() const;

    friend bool operator==(const Spring &, const Spring &) = default;
};

// A cubic timing curve through (0, 0), c1, c2 and (1, 1), over `duration` seconds.
struct TimingCurve
{
    QPointF c1;
    QPointF c2;
    qreal duration = 0;

    [[nodiscard]] QEasingCurve easing() const;

    friend bool operator==(const TimingCurve &, const TimingCurve &) = default;
};

// One of the kit's animation curves: progress 0..1 over its duration maps to a
// value that starts at 0 and ends at exactly 1 (a spring may overshoot between).
class MotionCurve
{
public:
    explicit MotionCurve(Spring spring);
    explicit MotionCurve(TimingCurve curve);

    [[nodiscard]] int durationMs() const { return m_durationMs; }
    [[nodiscard]] qreal valueForProgress(qreal progress) const;
    [[nodiscard]] const std::variant<Spring, TimingCurve> &shape() const { return m_shape; }

private:
    std::variant<Spring, TimingCurve> m_shape;
    QEasingCurve m_easing;  // the timing curve's, unused for springs
    int m_durationMs = 0;
};

// The shared animation constants, and whether animations run at all.
namespace Motion {
[[nodiscard]] const MotionCurve &tray();        // content changes of the tray
[[nodiscard]] const MotionCurve &place();       // tray moves, the view side, 0.26 s
[[nodiscard]] const MotionCurve &notchOpen();   // opening the notch tray
[[nodiscard]] const MotionCurve &notchClose();  // folding the notch tray
// The easing of the tray panel's own frame animations, the same curve as
// place() with its control points held in single precision.
[[nodiscard]] const QEasingCurve &placeTiming();

// Motion is allowed while the animations flag is on and the desktop's Reduce
// Motion preference is off; otherwise every change is applied at once.
[[nodiscard]] bool isAllowed();
// Where Reduce Motion is read from (the platform's workspace service). Until
// one is set it reads as off.
void setReduceMotionQuery(std::function<bool()> query);
// Reads Reduce Motion from the platform's workspace service while it exists
// (the shell calls this once at start-up); nullptr reads it as off again.
void useWorkspace(const Workspace *workspace);

// Starts `animation`, or, when motion is not allowed, runs it to its end at
// once: its final value is applied and finished() is emitted before this
// returns.
void run(QAbstractAnimation *animation,
         QAbstractAnimation::DeletionPolicy policy = QAbstractAnimation::KeepWhenStopped);
} // namespace Motion

// A Qt animation that follows a MotionCurve (springs are no QEasingCurve).
template <class Base>
class BasicMotionAnimation : public Base
{
public:
    using Base::Base;

    void setCurve(const MotionCurve &curve)
    {
        m_curve = curve;
        this->setEasingCurve(QEasingCurve::Linear);
        this->setDuration(curve.durationMs());
    }
    [[nodiscard]] const MotionCurve &curve() const { return m_curve; }

    // Motion::run on this animation.
    void run(QAbstractAnimation::DeletionPolicy policy = QAbstractAnimation::KeepWhenStopped)
    {
        Motion::run(this, policy);
    }

protected:
    QVariant interpolated(const QVariant &from, const QVariant &to, qreal progress) const override
    {
        return Base::interpolated(from, to, m_curve.valueForProgress(progress));
    }

private:
    MotionCurve m_curve = Motion::place();
};

using MotionAnimation = BasicMotionAnimation<QVariantAnimation>;
using MotionPropertyAnimation = BasicMotionAnimation<QPropertyAnimation>;
