#pragma once

#include "platform/clock.h"

#include <QObject>

#include <chrono>

// Tells when the computer wakes from sleep. Where logind runs, its
// PrepareForSleep(false) signal on the system bus says so; elsewhere the gap
// between CLOCK_BOOTTIME and CLOCK_MONOTONIC is watched: the monotonic clock
// stops while the machine is suspended, the boot-time clock does not, so the
// gap grows by the time asleep.
class WakeWatcher : public QObject
{
    Q_OBJECT
public:
    // How often the clock gap is looked at, and how much it must grow to count
    // as a sleep (timer slack and scheduling delays stay far below it).
    static constexpr Duration pollInterval = std::chrono::seconds(5);
    static constexpr Duration sleepThreshold = std::chrono::seconds(2);

    enum class Source { logind, clockGap };

    // `useLogind` false skips the system bus (tests of the clock gap).
    explicit WakeWatcher(Clock &clock, bool useLogind = true, QObject *parent = nullptr);
    ~WakeWatcher() override;

    [[nodiscard]] Source source() const { return m_source; }

    // CLOCK_BOOTTIME minus CLOCK_MONOTONIC, now.
    [[nodiscard]] static Duration clockGap();
    // Whether the gap grew enough between two readings to mean a sleep.
    [[nodiscard]] static bool sleptBetween(Duration gapBefore, Duration gapAfter)
    {
        return gapAfter - gapBefore >= sleepThreshold;
    }
    // One look at the gap, as the poll makes it; `gap` is the reading now.
    void checkGap(Duration gap);

signals:
    void woke();

private slots:
    void prepareForSleep(bool starting);

private:
    void schedulePoll();

    Clock &m_clock;
    Source m_source = Source::clockGap;
    Duration m_lastGap{};
    Delay m_poll;
};
