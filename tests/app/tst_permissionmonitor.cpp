/*
 * Runs a PermissionMonitor on a virtual platform whose permission and clock the tests set by hand.
 * They change the permission first and then let the monitor notice it, by calling refresh or by
 * advancing the clock under a polling timer. What the monitor found when it was built decides how
 * a later grant is read.
 */
#include "app/permissionmonitor.h"

#include "platform/virtual/virtualplatform.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace std::chrono_literals;
using State = PermissionMonitor::State;

TEST(PermissionMonitor, GrantedAfterLaunchNeedsARelaunch)
{
    VirtualPlatform platform;
    platform.virtualPermission().setGranted(false);
    // The permission must be withheld before this line, since the monitor takes its first reading
    // when it is built.
    PermissionMonitor monitor(platform.permission(), platform.clock());
    EXPECT_EQ(monitor.state(), State::off);
    platform.virtualPermission().setGranted(true);
    monitor.refresh();
    EXPECT_EQ(monitor.state(), State::grantedNeedsRelaunch);
    EXPECT_FALSE(monitor.wasRevoked());
    platform.virtualPermission().setGranted(false);
    monitor.refresh();
    EXPECT_EQ(monitor.state(), State::off);
    // The state went from grantedNeedsRelaunch back to off without ever being on, so this loss is
    // no revocation.
    EXPECT_FALSE(monitor.wasRevoked());
}

TEST(PermissionMonitor, RevocationIsRememberedWhenGrantedAgain)
{
    VirtualPlatform platform;
    PermissionMonitor monitor(platform.permission(), platform.clock());
    ASSERT_EQ(monitor.state(), State::on);
    platform.virtualPermission().setGranted(false);
    monitor.refresh();
    EXPECT_EQ(monitor.state(), State::off);
    EXPECT_TRUE(monitor.wasRevoked());
    platform.virtualPermission().setGranted(true);
    monitor.refresh();
    // Access was there at launch, so its return needs no relaunch, yet the revocation stays on
    // record.
    EXPECT_EQ(monitor.state(), State::on);
    EXPECT_TRUE(monitor.wasRevoked());
}

TEST(PermissionMonitor, ARefreshWithoutChangeTellsNobody)
{
    VirtualPlatform platform;
    PermissionMonitor monitor(platform.permission(), platform.clock());
    QSignalSpy state(&monitor, &PermissionMonitor::stateChanged);
    QSignalSpy revoked(&monitor, &PermissionMonitor::wasRevokedChanged);
    monitor.refresh();
    monitor.refresh();
    EXPECT_EQ(state.count(), 0);
    EXPECT_EQ(revoked.count(), 0);
}

TEST(PermissionMonitor, PollingAgainKeepsOneTimerAtTheNewInterval)
{
    VirtualPlatform platform;
    platform.virtualPermission().setGranted(false);
    PermissionMonitor monitor(platform.permission(), platform.clock());
    QSignalSpy state(&monitor, &PermissionMonitor::stateChanged);
    monitor.startPolling(2s);
    monitor.startPolling(5s);
    EXPECT_EQ(platform.clock().pendingCount(), 1u);

    // The answer is always the opposite of the state, so each refresh shows as a change.
    int ticks = 0;
    // A leftover 2 s timer would also show changes at 2, 4, 6 and 8 s, giving six ticks instead of
    // two.
    for (int second = 1; second <= 10; ++second) {
        platform.virtualPermission().setGranted(monitor.state() == State::off);
        // Counting signals per step catches a refresh in the very second it happens.
        const auto before = state.count();
        platform.virtualClock().advance(1s);
        if (state.count() != before)
            ++ticks;
    }
    EXPECT_EQ(ticks, 2); // at 5 s and at 10 s
    EXPECT_EQ(platform.clock().pendingCount(), 1u);
}

TEST(PermissionMonitor, AskingForAccessLeavesTheStateAlone)
{
    VirtualPlatform platform;
    platform.virtualPermission().setGranted(false);
    platform.virtualPermission().setGrantsOnRequest(true);
    PermissionMonitor monitor(platform.permission(), platform.clock());
    // The request would be granted here, but the monitor has not refreshed, so its state stays
    // off.
    monitor.requestAccess();
    EXPECT_EQ(platform.virtualPermission().requestCount(), 1);
    EXPECT_EQ(monitor.state(), State::off);
}
