/*
 * Drives the clock's deadlines from one timerfd watched by the Qt event loop. deadlinesChanged
 * arms the descriptor for the next deadline; when it expires, the notifier calls onTimer, which
 * runs what is due. Deadlines and now() both count from the CLOCK_BOOTTIME epoch, so they can be
 * compared directly.
 */
#include "platform/x11/systemclock.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

SystemClock::SystemClock()
{
    m_fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0)
        qFatal("timerfd_create(CLOCK_BOOTTIME) failed: %s", std::strerror(errno));
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { onTimer(); });
}

SystemClock::~SystemClock()
{
    cancelAll();
    // The notifier goes before the descriptor it watches is closed.
    m_notifier.reset();
    ::close(m_fd);
}

QDateTime SystemClock::wallTime() const
{
    return QDateTime::currentDateTimeUtc();
}

Instant SystemClock::now() const
{
    return bootTime();
}

Instant SystemClock::bootTime()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return Instant(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

void SystemClock::deadlinesChanged()
{
    itimerspec spec{};
    if (const auto next = nextDeadline()) {
        const auto ns = next->time_since_epoch().count();
        // An all-zero value would disarm the timer; a deadline already passed
        // still has to fire, from the event loop.
        const auto at = std::max<std::int64_t>(ns, 1);
        spec.it_value.tv_sec = time_t(at / 1'000'000'000);
        spec.it_value.tv_nsec = long(at % 1'000'000'000);
    }
    // With no deadline the spec is still all zero, which disarms the timer.
    timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void SystemClock::onTimer()
{
    std::uint64_t expirations = 0;
    // Reading clears the expiry; otherwise the descriptor stays readable and the notifier fires
    // again and again. The count itself is not needed.
    while (::read(m_fd, &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
    fireDue(now());
}
