/*
 * Keeps a continuous time that starts at 1000 s and moves only forward, and derives the wall time
 * from it.
 */
#include "platform/virtual/virtualclock.h"



using namespace std::chrono_literals;

VirtualClock::VirtualClock()
    // An arbitrary boot time, well away from zero so that subtracting a few
    // seconds stays positive.
    : m_now(Instant(1000s))
    , m_wall(QDate(2024, 3, 1), QTime(14, 5, 9), Qt::UTC)
    , m_wallSetAt(m_now)
{
}

VirtualClock::~VirtualClock()
{
    cancelAll();
}

void VirtualClock::advance(Duration by)
{
    by = std::max(by, Duration::zero());
    const Instant target = m_now + by;
    fireDue(target);
    // Covers what is left of the way when no delay was due exactly at the target.
    aboutToFire(target);
}

void VirtualClock::setWallTime(const QDateTime &utc)
{
    m_wall = utc.toUTC();
    m_wallSetAt = m_now;
}

QDateTime VirtualClock::wallTime() const
{
    // With the wall time set at 1000 s and read at 1002.5 s, 2500 ms are added.
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(m_now - m_wallSetAt);
    return m_wall.addMSecs(since.count());
}

void VirtualClock::aboutToFire(Instant deadline)
{
    if (deadline > m_now)
        m_now = deadline;
}
