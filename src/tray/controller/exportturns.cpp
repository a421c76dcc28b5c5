#include "tray/controller/exportturns.h"

#include <QTimer>

ExportTurns::~ExportTurns()
{
    m_state->closed = true;
    // Each waiter sees `closed` and ends without touching its owner.
    while (!m_state->waiting.empty()) {
        const std::coroutine_handle<> h = m_state->waiting.front();
        m_state->waiting.pop_front();
        h.resume();
    }
}

ExportTurns::Turn::~Turn()
{
    if (!m_state)
        return;
    if (m_state->waiting.empty() || m_state->closed) {
        m_state->busy = false;
        return;
    }
    // The turn passes on (busy stays set), on the next turn of the event
    // loop rather than inside the coroutine that is ending.
    const std::coroutine_handle<> next = m_state->waiting.front();
    m_state->waiting.pop_front();
    QTimer::singleShot(0, [next] { next.resume(); });
}
