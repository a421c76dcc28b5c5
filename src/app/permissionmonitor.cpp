#include "app/permissionmonitor.h"

#include "platform/permission.h"

PermissionMonitor::PermissionMonitor(Permission &permission, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_permission(permission)
    , m_clock(clock)
    , m_grantedAtLaunch(permission.isScreenRecordingGranted())
    , m_state(m_grantedAtLaunch ? State::on : State::off)
{
}

PermissionMonitor::~PermissionMonitor()
{
    m_timer.cancel();
}

void PermissionMonitor::refresh()
{
    const bool granted = m_permission.isScreenRecordingGranted();
    const State next = !granted ? State::off
        : m_grantedAtLaunch     ? State::on
                                : State::grantedNeedsRelaunch;
    if (next == State::off && m_state == State::on && !m_wasRevoked) {
        m_wasRevoked = true;
        emit wasRevokedChanged();
    }
    if (next != m_state) {
        m_state = next;
        emit stateChanged();
    }
}

void PermissionMonitor::startPolling(Duration interval)
{
    m_timer.cancel();
    m_interval = interval;
    armTimer();
}

void PermissionMonitor::armTimer()
{
    if (m_interval <= Duration::zero())
        return;
    // The delay's action runs on the main thread; the monitor cancels it when
    // it goes away, so `this` is alive whenever it runs.
    m_timer = m_clock.schedule(m_interval, [this] {
        armTimer();
        refresh();
    });
}

void PermissionMonitor::requestAccess()
{
    // X11 has no settings page for this; the request itself is all there is.
    m_permission.requestScreenRecording();
}
