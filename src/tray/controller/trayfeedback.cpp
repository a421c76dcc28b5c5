// The tray's toasts and the low-disk warning.
#include "tray/controller/traycontroller.h"

#include "app/appmodel.h"
#include "platform/platform.h"
#include "platform/workspace.h"
#include "ui/mainthread.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

void TrayController::showFeedback(Feedback feedback, Duration duration)
{
    UI_ASSERT_MAIN_THREAD();
    m_feedbackTask.cancel();
    m_heldFeedbackOverdue = false;
    const QUuid id = feedback.id;
    setFeedback(std::move(feedback));
    QPointer<TrayController> self(this);
    m_feedbackTask = m_model.platform().clock().schedule(duration, [self, id] {
        // Only its own toast: a newer one, or none, stays as it is.
        if (!self || !self->m_feedback || self->m_feedback->id != id)
            return;
        if (self->m_heldFeedback == id) {
            self->m_heldFeedbackOverdue = true;
            return;
        }
        self->setFeedback(std::nullopt);
        self->feedbackEnded(id);
    });
}

void TrayController::holdFeedback(const QUuid &id, bool held)
{
    UI_ASSERT_MAIN_THREAD();
    if (held) {
        m_heldFeedback = id;
        return;
    }
    if (m_heldFeedback != id)
        return;
    m_heldFeedback.reset();
    if (!std::exchange(m_heldFeedbackOverdue, false) || !m_feedback || m_feedback->id != id)
        return;
    setFeedback(std::nullopt);
    feedbackEnded(id);
}

void TrayController::warnIfDiskLow()
{
    const std::optional<std::int64_t> free =
        m_model.platform().workspace().freeDiskSpace(m_model.trayFolder());
    if (!free || *free >= lowDiskSpace)
        return;
    // asprintf ignores the locale: the point is always ".".
    const QString text = QString::asprintf("%.1f GB left. New captures may fail.", double(*free) / 1e9);
    showFeedback(Feedback::make(text, Feedback::Icon::warning), warningToastTime);
}

QString TrayController::storeFailureText(const QString &error)
{
    return QStringLiteral("The tray could not be saved: ") + error;
}

QString TrayController::discardRefusalText(const QString &error)
{
    return QStringLiteral("Not discarded: ") + error;
}

void TrayController::tellRefusal(const QString &text)
{
    UI_ASSERT_MAIN_THREAD();
    showFeedback(Feedback::make(text, Feedback::Icon::warning), warningToastTime);
    if (!m_isShown)
        show();
}

void TrayController::showStoreFailure(const QString &error)
{
    // The store took the change back and the model published the tray as
    // the folder holds it: the tray shows what the next launch shows, and
    // this says why the change is not there.
    showFeedback(Feedback::make(storeFailureText(error), Feedback::Icon::warning), warningToastTime);
}

QCoro::Task<void> TrayController::reportRefusal(QCoro::Task<TrayEdit> edit)
{
    QPointer<TrayController> self(this);
    const TrayEdit done = co_await std::move(edit);
    if (self && !done.ok)
        self->showStoreFailure(done.error);
}
