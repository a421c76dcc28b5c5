/*
 * Keeps at most one ready panel and one "Copied" message, each replaced by its successor.
 * setPanel() cancels the pending hide, so a timed hide has to be started after it.
 */
#include "menubar/hudpanel.h"

#include "menubar/copiedmessage.h"
#include "ui/mainthread.h"

#include <qcoro/qcorotask.h>

HUDPanel::HUDPanel(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

HUDPanel::~HUDPanel()
{
    m_hideTask.cancel();
    orderOutPanel();
    if (m_copied) {
        // The hook is removed first, so closing does not call back into a panel that is being
        // destroyed.
        m_copied->onClose = nullptr;
        m_copied->close(false);
    }
}

void HUDPanel::orderOutPanel()
{
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
    }
    m_panel = nullptr;
}

void HUDPanel::setPanel(QWidget *panel)
{
    UI_ASSERT_MAIN_THREAD();
    m_hideTask.cancel();
    // Setting the same panel again keeps it on screen and only drops its pending hide.
    if (m_panel != panel)
        orderOutPanel();
    m_panel = panel;
    if (panel)
        panel->show();
}

QCoro::Task<void> HUDPanel::hide(Duration after)
{
    UI_ASSERT_MAIN_THREAD();
    m_hideTask.cancel();
    const Delay delay = m_clock.delay(after);
    m_hideTask = delay;
    // Lives in the coroutine's frame, so the code after the wait can tell that the object is gone.
    QPointer<HUDPanel> self(this);
    const bool ran = co_await delay;
    // Cancelled: a newer message replaced this one, or the holder went away.
    if (!ran || !self)
        co_return;
    self->orderOutPanel();
}

void HUDPanel::showCopied(CopiedMessageController *message)
{
    UI_ASSERT_MAIN_THREAD();
    // A null `message` just closes the current one; the message already kept is not closed before
    // being shown again.
    if (m_copied && m_copied != message)
        m_copied->close(false);
    if (!message)
        return;
    message->setParent(this);
    message->onClose = forgetCopied(message);
    m_copied = message;
    message->show();
}

std::function<void()> HUDPanel::forgetCopied(CopiedMessageController *message)
{
    QPointer<HUDPanel> self(this);
    QPointer<CopiedMessageController> weak(message);
    return [self, weak] {
        if (!self || !weak)
            return;
        if (self->m_copied == weak)
            self->m_copied = nullptr;
        // Released once it is off the screen; it never shows again.
        weak->deleteLater();
    };
}
