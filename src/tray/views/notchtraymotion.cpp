/*
 * Turns each notchShownChanged into a run of the progress value. follow() drops a running
 * animation, starts another from the current progress and, at the end, tells the controller
 * through notchMotionSettled(). The static functions derive the row's look and the shadow from a
 * progress without touching any state.
 */
#include "tray/views/notchtraymotion.h"

#include "tray/controller/traycontroller.h"

#include <algorithm>

// Starts at the end that matches the controller's state, so a tray created open does not play its
// opening.
NotchTrayMotion::NotchTrayMotion(TrayController &controller, QObject *parent)
    : QObject(parent), m_controller(controller), m_progress(controller.notchShown() ? 1 : 0)
{
    connect(&controller, &TrayController::notchShownChanged, this, &NotchTrayMotion::follow);
}

bool NotchTrayMotion::isMoving() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void NotchTrayMotion::follow()
{
    const bool shown = m_controller.notchShown();
    const qreal target = shown ? 1 : 0;
    if (m_animation) {
        // A reversal starts from where the outline is; the stopped fold's
        // completion is not run (the controller has replaced it).
        m_animation->disconnect(this);
        m_animation->stop();
        m_animation->deleteLater();
    }
    if (!m_controller.notchMotion().animated) {
        setProgress(target);
        m_controller.notchMotionSettled();
        return;
    }
    auto *a = new MotionAnimation(this);
    // Stored before run(), which may finish before it returns. The QPointer clears itself once the
    // finished animation is deleted.
    m_animation = a;
    a->setCurve(shown ? Motion::notchOpen() : Motion::notchClose());
    a->setStartValue(m_progress);
    a->setEndValue(target);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setProgress(v.toReal()); });
    connect(a, &QAbstractAnimation::finished, this, [this, a, target] {
        // Lands exactly on 0 or 1 before the controller hears that the motion has settled.
        setProgress(target);
        a->deleteLater();
        m_controller.notchMotionSettled();
    });
    // Without motion this lands on the end and finishes before it returns.
    a->run();
}

void NotchTrayMotion::setProgress(qreal p)
{
    if (p == m_progress)
        return;
    m_progress = p;
    emit progressChanged();
}

qreal NotchTrayMotion::opacity(qreal progress) { return std::clamp(progress, 0.0, 1.0); }

// Not clamped, so the spring's overshoot shows: 1.05 gives 1.005.
qreal NotchTrayMotion::scale(qreal progress) { return 0.9 + 0.1 * progress; }

qreal NotchTrayMotion::blurRadius(qreal progress) { return 3 * (1 - std::clamp(progress, 0.0, 1.0)); }

qreal NotchTrayMotion::shadowOpacity(qreal progress) { return 0.45 * std::clamp(progress, 0.0, 1.0); }
