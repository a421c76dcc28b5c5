/*
 * Keeps pending delays in a map ordered by deadline and then sequence number, so the front entry
 * is the next to fire. Firing and cancelling both take the entry out of the map and end in finish,
 * which settles the shared state, runs the action if the delay fired and resumes the waiters.
 * Backends supply the time and call fireDue.
 */
#include "platform/clock.h"

#include <QCoreApplication>
#include <QThread>

#include <qcoro/qcorotask.h>

namespace {

bool onMainThread()
{
    // Without an application object there is no main thread to compare with, so any thread passes.
    return !QCoreApplication::instance()
        || QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

using clockdetail::DelayState;
using clockdetail::DelayStatus;

void Delay::cancel()
{
    if (!m_state || m_state->status != DelayStatus::Pending)
        return;
    Q_ASSERT(onMainThread());
    if (m_state->clock)
        m_state->clock->cancel(m_state);
}

bool Delay::isPending() const
{
    return m_state && m_state->status == DelayStatus::Pending;
}

bool Delay::hasFired() const
{
    return m_state && m_state->status == DelayStatus::Fired;
}

bool Delay::isCancelled() const
{
    return m_state && m_state->status == DelayStatus::Cancelled;
}

std::optional<Instant> Delay::deadline() const
{
    if (!m_state)
        return std::nullopt;
    return m_state->deadline;
}

Clock::~Clock()
{
    cancelAll();
}

Delay Clock::schedule(Duration after, std::function<void()> action)
{
    Q_ASSERT(onMainThread());
    auto s = std::make_shared<DelayState>();
    s->clock = this;
    // A negative wait counts as zero, so the deadline never lies before now.
    s->deadline = now() + std::max(after, Duration::zero());
    s->sequence = ++m_sequence;
    s->action = std::move(action);
    const bool earliest = m_pending.empty() || Key{s->deadline, s->sequence} < m_pending.begin()->first;
    m_pending.emplace(Key{s->deadline, s->sequence}, s);
    if (earliest)
        deadlinesChanged();
    return Delay(std::move(s));
}

QCoro::Task<bool> Clock::sleep(Duration after)
{
    const Delay d = schedule(after);
    // `d` lives in the coroutine's frame and shares the state until the wait ends.
    co_return co_await d;
}

std::optional<Instant> Clock::nextDeadline() const
{
    if (m_pending.empty())
        return std::nullopt;
    return m_pending.begin()->first.first;
}

void Clock::fireDue(Instant upTo)
{
    Q_ASSERT(onMainThread());
    // One at a time from the front: an action may schedule or cancel others.
    while (!m_pending.empty() && m_pending.begin()->first.first <= upTo) {
        // Extracted before its action runs, so the action sees it as no longer pending and may
        // change the map freely.
        auto node = m_pending.extract(m_pending.begin());
        const std::shared_ptr<DelayState> s = std::move(node.mapped());
        aboutToFire(s->deadline);
        finish(s, DelayStatus::Fired);
    }
    deadlinesChanged();
}

void Clock::cancel(const std::shared_ptr<DelayState> &s)
{
    const bool wasFirst = !m_pending.empty() && m_pending.begin()->second == s;
    m_pending.erase(Key{s->deadline, s->sequence});
    finish(s, DelayStatus::Cancelled);
    if (wasFirst)
        deadlinesChanged();
}

void Clock::cancelAll()
{
    while (!m_pending.empty()) {
        auto node = m_pending.extract(m_pending.begin());
        finish(node.mapped(), DelayStatus::Cancelled);
    }
}

void Clock::finish(const std::shared_ptr<DelayState> &s, DelayStatus status)
{
    // The state is settled, and action and waiters moved to locals, before outside code runs: that
    // code may query this delay or drop the last reference to it.
    s->clock = nullptr;
    s->status = status;
    auto action = std::move(s->action);
    s->action = nullptr;
    auto waiters = std::move(s->waiters);
    s->waiters.clear();
    if (status == DelayStatus::Fired && action)
        action();
    for (auto h : waiters)
        h.resume();
}
