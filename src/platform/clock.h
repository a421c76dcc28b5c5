#pragma once

#include <QDateTime>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace QCoro {
template<typename T>
class Task;
}

// The continuous clock: counts time since boot, including time asleep
// (CLOCK_BOOTTIME). It has no now() of its own: ask a Clock, so that tests
// can move time by hand.
struct BootClock
{
    using rep = std::int64_t;
    using period = std::nano;
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;
};
using Instant = BootClock::time_point;
using Duration = std::chrono::nanoseconds;

class Clock;

namespace clockdetail {

enum class DelayStatus { Pending, Fired, Cancelled };

struct DelayState
{
    Clock *clock = nullptr; // null once the delay has left its clock
    Instant deadline{};
    std::uint64_t sequence = 0;
    DelayStatus status = DelayStatus::Pending;
    std::function<void()> action;
    std::vector<std::coroutine_handle<>> waiters;
};

} // namespace clockdetail

// One scheduled delay. Copies share it; dropping every copy does not cancel it.
// Awaiting it resumes the coroutine on the main thread with true when the delay
// fires and false when it is cancelled (or its clock goes away first), so that
// no coroutine is left suspended for ever.
class Delay
{
public:
    Delay() = default; // no delay: never pending; awaiting it gives false at once

    // Stops the delay from firing. Its action never runs; awaiting coroutines
    // resume with false before cancel() returns. No effect once it has fired.
    void cancel();
    [[nodiscard]] bool isPending() const;
    [[nodiscard]] bool hasFired() const;
    [[nodiscard]] bool isCancelled() const;
    [[nodiscard]] std::optional<Instant> deadline() const;

    struct Awaiter
    {
        std::shared_ptr<clockdetail::DelayState> state;
        [[nodiscard]] bool await_ready() const noexcept
        {
            return !state || state->status != clockdetail::DelayStatus::Pending;
        }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        [[nodiscard]] bool await_resume() const noexcept
        {
            return state && state->status == clockdetail::DelayStatus::Fired;
        }
    };
    [[nodiscard]] Awaiter operator co_await() const noexcept { return Awaiter{m_state}; }

private:
    friend class Clock;
    explicit Delay(std::shared_ptr<clockdetail::DelayState> s) : m_state(std::move(s)) {}
    std::shared_ptr<clockdetail::DelayState> m_state;
};

// Wall time, the continuous clock and delays. Every timer of the application
// goes through a Clock. Main thread only: delays fire, and awaiting coroutines
// resume, on the main thread.
class Clock
{
public:
    Clock() = default;
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;
    // Pending delays are cancelled (their waiters resume with false).
    virtual ~Clock();

    // The current date and time (UTC).
    [[nodiscard]] virtual QDateTime wallTime() const = 0;
    // The continuous clock's now.
    [[nodiscard]] virtual Instant now() const = 0;

    // Runs `action` (may be empty) once `after` has passed on the continuous
    // clock. Delays due at the same instant fire in the order they were made.
    // A delay never fires inside schedule() itself, even with `after` <= 0.
    Delay schedule(Duration after, std::function<void()> action = {});
    // A delay to await: `co_await clock.delay(350ms)`.
    Delay delay(Duration after) { return schedule(after); }
    // Awaits a delay; true when it ran its time, false when the clock went away.
    QCoro::Task<bool> sleep(Duration after);

    // Delays waiting to fire.
    [[nodiscard]] std::size_t pendingCount() const { return m_pending.size(); }

protected:
    [[nodiscard]] std::optional<Instant> nextDeadline() const;
    // Fires, in order, every pending delay due at or before `upTo`, including
    // delays that the fired ones schedule within that time. Before each one,
    // `aboutToFire` is told its deadline (the virtual clock moves to it).
    void fireDue(Instant upTo);
    virtual void aboutToFire(Instant /*deadline*/) {}
    // The earliest deadline may have changed: backends re-arm their timer.
    virtual void deadlinesChanged() {}
    // Backends call this from their own destructor, while they can still react.
    void cancelAll();

private:
    friend class Delay;
    using Key = std::pair<Instant, std::uint64_t>;
    void cancel(const std::shared_ptr<clockdetail::DelayState> &s);
    static void finish(const std::shared_ptr<clockdetail::DelayState> &s,
                       clockdetail::DelayStatus status);

    std::map<Key, std::shared_ptr<clockdetail::DelayState>> m_pending;
    std::uint64_t m_sequence = 0;
};
