/*
 * Feeds the watcher clock gaps by hand and runs its polling on a virtual clock, to check when it
 * reports a wake.
 */
#include "platform/x11/wakewatcher.h"

#include "platform/virtual/virtualclock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace std::chrono_literals;

TEST(WakeWatcher, AGrowingGapBetweenTheClocksIsASleep)
{
    VirtualClock clock;
    WakeWatcher watcher(clock, false);
    EXPECT_EQ(watcher.source(), WakeWatcher::Source::clockGap);
    QSignalSpy woke(&watcher, &WakeWatcher::woke);

    // `wakes` is the running total. 101 s to 102.9 s grows by 1.9 s and is no wake, though 2.9 s
    // above the start; 2 s more in one poll is.
    struct Step
    {
        Duration gap;
        int wakes;
    };
    // Readings of CLOCK_BOOTTIME − CLOCK_MONOTONIC, one poll apart.
    const Step steps[] = {{100s, 0}, {100s, 0}, {101s, 0}, {102900ms, 0}, {1h, 1}, {1h, 1}, {1h + 2s, 2}};
    watcher.checkGap(100s); // from the real reading at creation
    // Going from the real reading to 100 s may itself have counted as a wake.
    woke.clear();
    for (const Step &s : steps) {
        watcher.checkGap(s.gap);
        EXPECT_EQ(woke.count(), s.wakes) << s.gap.count();
    }
}

TEST(WakeWatcher, PollsOnTheClockWithoutReportingAWakeWhileAwake)
{
    VirtualClock clock;
    WakeWatcher watcher(clock, false);
    QSignalSpy woke(&watcher, &WakeWatcher::woke);
    EXPECT_EQ(clock.pendingCount(), 1u);
    clock.advance(WakeWatcher::pollInterval * 3);
    // Each poll arms exactly one next.
    EXPECT_EQ(clock.pendingCount(), 1u);
    EXPECT_EQ(woke.count(), 0);
}
