#pragma once

#include "platform/clock.h"

#include <memory>

class QSocketNotifier;

// The real clocks: wall time from the system, the continuous clock from
// CLOCK_BOOTTIME. Delays wait on a CLOCK_BOOTTIME timerfd, so a delay that
// spans a suspend ends on time by the continuous clock (Qt's timers use
// CLOCK_MONOTONIC, which stops while the machine sleeps).
class SystemClock final : public Clock
{
public:
    SystemClock();
    ~SystemClock() override;

    [[nodiscard]] QDateTime wallTime() const override;
    [[nodiscard]] Instant now() const override;

    // The continuous clock read straight from the system.
    [[nodiscard]] static Instant bootTime();

private:
    void deadlinesChanged() override;
    void onTimer();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
