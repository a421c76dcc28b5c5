#pragma once

#include "platform/clock.h"

// A clock that moves only when told. Delays fire inside advance(), in order,
// each with now() at its own deadline; a delay made with no time to wait fires
// at the next advance, even advance(0).
class VirtualClock final : public Clock
{
public:
    VirtualClock();
    ~VirtualClock() override;

    [[nodiscard]] QDateTime wallTime() const override;
    [[nodiscard]] Instant now() const override { return m_now; }

    // Moves both clocks forward by `by` (negative counts as 0), firing due delays.
    void advance(Duration by);
    // Sets the date and time without moving the continuous clock or firing anything.
    void setWallTime(const QDateTime &utc);

private:
    void aboutToFire(Instant deadline) override;

    Instant m_now;
    // The wall time is m_wall at m_wallSetAt, plus the time since.
    QDateTime m_wall;
    Instant m_wallSetAt;
};
