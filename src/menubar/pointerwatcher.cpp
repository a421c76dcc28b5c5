/*
 * Reads the pointer through a delay that each poll renews, and emits moved() only when the
 * position differs from the last one read.
 */
#include "menubar/pointerwatcher.h"

#include "platform/inputstate.h"

#include <QPointer>

PointerWatcher::PointerWatcher(Clock &clock, const InputState &input, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_input(input)
{
}

PointerWatcher::~PointerWatcher()
{
    m_poll.cancel();
}

void PointerWatcher::start()
{
    m_poll.cancel();
    m_last = m_input.pointerPosition();
    QPointer<PointerWatcher> self(this);
    m_poll = m_clock.schedule(interval, [self] {
        if (self)
            self->poll();
    });
}

void PointerWatcher::stop()
{
    m_poll.cancel();
}

void PointerWatcher::poll()
{
    // Renewed before the signal: a slot that calls stop() then cancels this delay, and watching
    // really ends.
    QPointer<PointerWatcher> self(this);
    m_poll = m_clock.schedule(interval, [self] {
        if (self)
            self->poll();
    });
    const Point now = m_input.pointerPosition();
    if (now == m_last)
        return;
    m_last = now;
    emit moved(now);
}
