/*
 * Emits woke() after a sleep, from one of two sources chosen once in the constructor. If the
 * logind signal can be connected, no poll is started; otherwise a repeating delay on the given
 * clock compares successive clock gaps through checkGap.
 */
#include "platform/x11/wakewatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLoggingCategory>

#include <time.h>

namespace {

Q_LOGGING_CATEGORY(lcWake, "tobrinel.platform", QtInfoMsg)

Duration readClock(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

const QString logindService = QStringLiteral("org.freedesktop.login1");

} // namespace

WakeWatcher::WakeWatcher(Clock &clock, bool useLogind, QObject *parent) : QObject(parent), m_clock(clock)
{
    if (useLogind) {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (bus.isConnected() && bus.interface()
            && bus.interface()->isServiceRegistered(logindService).value()
            && bus.connect(logindService, QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                           this, SLOT(prepareForSleep(bool)))) {
            m_source = Source::logind;
            qCDebug(lcWake) << "wake from logind";
            return;
        }
    }
    // The first reading is the baseline: from zero, sleep before this object existed would count
    // as a wake.
    m_lastGap = clockGap();
    schedulePoll();
}

WakeWatcher::~WakeWatcher()
{
    m_poll.cancel();
}

Duration WakeWatcher::clockGap()
{
    return readClock(CLOCK_BOOTTIME) - readClock(CLOCK_MONOTONIC);
}

void WakeWatcher::checkGap(Duration gap)
{
    const bool slept = sleptBetween(m_lastGap, gap);
    // Stored even without a wake, so small drifts do not add up: gaps of 10 s, 11 s and 12 s
    // report nothing, 10 s then 13 s does.
    m_lastGap = gap;
    if (slept)
        emit woke();
}

void WakeWatcher::prepareForSleep(bool starting)
{
    // The signal also comes with true, before the sleep begins.
    if (!starting)
        emit woke();
}

void WakeWatcher::schedulePoll()
{
    m_poll = m_clock.schedule(pollInterval, [this] {
        checkGap(clockGap());
        // Each poll schedules the next, replacing the handle the destructor cancels.
        schedulePoll();
    });
}
