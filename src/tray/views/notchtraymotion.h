#pragma once

#include "ui/motion.h"

#include <QObject>
#include <QPointer>

class TrayController;

// The notch tray's one animated value: 0 folded, 1 open. It follows the
// controller's notchShown, moving with the opening or folding spring when
// the change is animated and motion is allowed, else jumping; a fold's
// completion runs once, when the fold settles (at once when it jumps). The
// outline, the row's opacity, scale and blur are all read from it.
class NotchTrayMotion : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress NOTIFY progressChanged)

public:
    explicit NotchTrayMotion(TrayController &controller, QObject *parent = nullptr);

    [[nodiscard]] qreal progress() const { return m_progress; }
    [[nodiscard]] bool isMoving() const;

    // What the row shows at a progress (it may overshoot; the outline clamps).
    [[nodiscard]] static qreal opacity(qreal progress);
    [[nodiscard]] static qreal scale(qreal progress);      // about the top centre
    [[nodiscard]] static qreal blurRadius(qreal progress); // 3 folded, 0 open
    [[nodiscard]] static qreal shadowOpacity(qreal progress);

signals:
    void progressChanged();

private:
    void follow();
    void setProgress(qreal p);

    TrayController &m_controller;
    QPointer<MotionAnimation> m_animation;
    qreal m_progress = 0;
};
