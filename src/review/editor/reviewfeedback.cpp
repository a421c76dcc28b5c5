/*
 * Puts up a message with an optional titled action and takes both down after the given time,
 * unless a newer message has replaced it by then.
 */
#include "review/editor/reviewcontroller.h"

#include "app/appmodel.h"
#include "platform/platform.h"
#include "ui/mainthread.h"

void ReviewController::showFeedback(const QString &text, const std::optional<QString> &actionTitle,
                                    std::function<void()> action, Duration lasting)
{
    UI_ASSERT_MAIN_THREAD();
    const QUuid id = QUuid::createUuid();
    setFeedback(Feedback{id, text, actionTitle});
    feedbackAction = std::move(action);
    // Never cancelled: an older toast's expiry finds a newer id and leaves it.
    QPointer<ReviewController> self(this);
    m_model.platform().clock().schedule(lasting, [self, id] {
        if (!self || !self->m_feedback || self->m_feedback->id != id)
            return;
        // Message and action go together, so nothing the action captured is held on after its
        // message.
        self->setFeedback(std::nullopt);
        self->feedbackAction = {};
    });
}
