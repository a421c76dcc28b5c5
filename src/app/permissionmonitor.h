#pragma once

#include "platform/clock.h"

#include <QObject>

class Permission;

// Whether the application may capture the screen, in three states: off;
// granted since launch, which needs a relaunch to take effect; on. Also
// remembers whether a permission it had was taken away. Main thread only.
class PermissionMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool wasRevoked READ wasRevoked NOTIFY wasRevokedChanged)

public:
    enum class State { off, grantedNeedsRelaunch, on };
    Q_ENUM(State)

    // Asks the permission once: the answer at creation is the answer at launch.
    PermissionMonitor(Permission &permission, Clock &clock, QObject *parent = nullptr);
    ~PermissionMonitor() override;

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] bool wasRevoked() const { return m_wasRevoked; }
    [[nodiscard]] bool grantedAtLaunch() const { return m_grantedAtLaunch; }

    // Reads the permission again.
    void refresh();
    // Refreshes every `interval` from now on; a second call replaces the first.
    void startPolling(Duration interval);
    // Asks the system for the permission; the answer shows at a later refresh.
    void requestAccess();

signals:
    void stateChanged();
    void wasRevokedChanged();

private:
    void armTimer();

    Permission &m_permission;
    Clock &m_clock;
    bool m_grantedAtLaunch;
    State m_state;
    bool m_wasRevoked = false;
    Duration m_interval{};
    Delay m_timer;
};
