/*
 * Exercises two clocks that hand out Delay handles and awaitable delays. VirtualClock moves only
 * through advance(), so its tests check deadlines to the millisecond without waiting. SystemClock
 * is held against the kernel's boot time and needs a running event loop, which QCoro::waitFor()
 * supplies. In both, a delay ends by firing or by being cancelled, and an awaiting task learns
 * which from the bool it gets.
 */
#include "platform/virtual/virtualclock.h"
#include "platform/x11/systemclock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <ctime>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

class VirtualClockTest : public testing::Test
{
protected:
    // gtest builds a new fixture for each test, so no pending delay or advanced time carries over.
    VirtualClock clock;
};

TEST_F(VirtualClockTest, DelayFiresOnceWhenItsTimeHasPassedAndNotBefore)
{
    int fired = 0;
    const Delay d = clock.schedule(350ms, [&] { ++fired; });
    clock.advance(349ms);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(d.isPending());
    clock.advance(1ms);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(d.hasFired());
    clock.advance(10s);
    EXPECT_EQ(fired, 1);
}

TEST_F(VirtualClockTest, DelayFiresInOneAdvanceOfExactlyItsTime)
{
    int fired = 0;
    // The returned handle is dropped at once and the callback still runs, so destroying a Delay
    // does not cancel it.
    clock.schedule(350ms, [&] { ++fired; });
    clock.advance(350ms);
    EXPECT_EQ(fired, 1);
}

TEST_F(VirtualClockTest, CancelledDelayNeverFires)
{
    int fired = 0;
    Delay d = clock.schedule(350ms, [&] { ++fired; });
    clock.advance(100ms);
    d.cancel();
    EXPECT_TRUE(d.isCancelled());
    // Cancelling takes the delay out of the queue at once, without waiting for its deadline.
    EXPECT_EQ(clock.pendingCount(), 0u);
    clock.advance(1s);
    EXPECT_EQ(fired, 0);
    d.cancel(); // a second cancel changes nothing
    EXPECT_TRUE(d.isCancelled());
}

TEST_F(VirtualClockTest, CancelAfterFiringChangesNothing)
{
    // Without a callback, the handle's state is the only sign that the delay fired.
    Delay d = clock.schedule(10ms);
    clock.advance(10ms);
    d.cancel();
    EXPECT_TRUE(d.hasFired());
    EXPECT_FALSE(d.isCancelled());
}

TEST_F(VirtualClockTest, DueDelaysFireInDeadlineOrderWithTheClockAtEachDeadline)
{
    const Instant start = clock.now();
    std::vector<std::pair<int, Duration>> log;
    // n is captured by copy because the parameter is gone by the time the delay fires; log and
    // start outlive the calls and are taken by reference.
    auto record = [&](int n) { return [&, n] { log.emplace_back(n, clock.now() - start); }; };
    clock.schedule(300ms, record(3));
    clock.schedule(100ms, record(1));
    clock.schedule(200ms, record(2));
    clock.schedule(200ms, record(22)); // same deadline: made later, fires later
    clock.advance(1s);
    const std::vector<std::pair<int, Duration>> want{
        {1, 100ms}, {2, 200ms}, {22, 200ms}, {3, 300ms}};
    EXPECT_EQ(log, want);
    // The callbacks saw 100, 200, 200 and 300 ms, yet the clock still ends at the full second
    // asked for.
    EXPECT_EQ(clock.now() - start, 1s);
}

TEST_F(VirtualClockTest, DelayMadeByAFiringDelayFiresInTheSameAdvanceWhenDue)
{
    std::vector<int> log;
    // At 100 ms the callback schedules delays for 200 ms and 5.1 s. The first falls inside the 250
    // ms advance because it counts from the deadline being served; counted from the end of the
    // advance it would be due at 350 ms and stay out of the log.
    clock.schedule(100ms, [&] {
        log.push_back(1);
        clock.schedule(100ms, [&] { log.push_back(2); });
        clock.schedule(5s, [&] { log.push_back(3); });
    });
    clock.advance(250ms);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_EQ(clock.pendingCount(), 1u);
}

TEST_F(VirtualClockTest, ADelayCanCancelAnotherDueInTheSameAdvance)
{
    int fired = 0;
    Delay later = clock.schedule(200ms, [&] { ++fired; });
    // The callback runs while advance() is at work, so the queue must tolerate removals between
    // two firings.
    clock.schedule(100ms, [&] { later.cancel(); });
    clock.advance(1s);
    EXPECT_EQ(fired, 0);
}

TEST_F(VirtualClockTest, ZeroDelayWaitsForTheNextAdvance)
{
    int fired = 0;
    clock.schedule(0ms, [&] { ++fired; });
    // A negative time acts like zero: not run inside schedule(), but due at the next advance, even
    // one of 0 ms.
    clock.schedule(-5ms, [&] { ++fired; });
    EXPECT_EQ(fired, 0);
    clock.advance(0ms);
    EXPECT_EQ(fired, 2);
}

TEST_F(VirtualClockTest, WallTimeMovesWithTheContinuousClock)
{
    const QDateTime start = clock.wallTime();
    clock.advance(1500ms);
    EXPECT_EQ(start.msecsTo(clock.wallTime()), 1500);
    const QDateTime set = QDateTime::fromString(QStringLiteral("2025-06-01T08:00:00Z"), Qt::ISODate);
    const Instant before = clock.now();
    // Setting the wall time leaves now() alone, so pending deadlines do not shift. Afterwards both
    // move on together.
    clock.setWallTime(set);
    EXPECT_EQ(clock.wallTime(), set);
    EXPECT_EQ(clock.now(), before);
    clock.advance(2s);
    EXPECT_EQ(clock.wallTime(), set.addSecs(2));
}

// The coroutine keeps the reference and both pointers across its suspension, so the clock and the
// two variables must outlive the task.
QCoro::Task<bool> awaitDelay(Clock &clock, Duration d, QThread **resumedOn, bool *resumed)
{
    const bool ran = co_await clock.delay(d);
    *resumedOn = QThread::currentThread();
    *resumed = true;
    co_return ran;
}

TEST_F(VirtualClockTest, AwaitingADelayResumesTheTaskOnTheMainThreadWhenItFires)
{
    QThread *resumedOn = nullptr;
    bool resumed = false;
    // A QCoro task starts at once and runs up to its first co_await, so the delay is already
    // counting before the first advance.
    auto task = awaitDelay(clock, 350ms, &resumedOn, &resumed);
    clock.advance(300ms);
    EXPECT_FALSE(resumed);
    clock.advance(50ms);
    // No event loop has run, so the task was resumed inside advance() itself.
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumedOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(QCoro::waitFor(std::move(task)));
}

TEST_F(VirtualClockTest, CancellingResumesTheAwaitingTaskWithFalse)
{
    bool result = true;
    bool resumed = false;
    Delay d = clock.delay(350ms);
    // The lambda captures nothing: parameters are copied into the coroutine frame, while captures
    // would live in the closure. The waiter thus holds its own copy of the Delay, and cancelling d
    // still reaches it, so copies share one state.
    auto waiter = [](Delay d, bool *result, bool *resumed) -> QCoro::Task<> {
        *result = co_await d;
        *resumed = true;
    };
    auto task = waiter(d, &result, &resumed);
    EXPECT_FALSE(resumed);
    d.cancel();
    // The task resumes inside cancel(), before it returns, so code after a cancel() must expect
    // the waiter to have run.
    EXPECT_TRUE(resumed);
    EXPECT_FALSE(result);
}

TEST_F(VirtualClockTest, AwaitingAnEmptyOrFinishedDelayDoesNotSuspend)
{
    auto await = [](Delay d) -> QCoro::Task<bool> { co_return co_await d; };
    // A default-made Delay counts as not having run and gives false; one that has fired gives
    // true.
    EXPECT_FALSE(QCoro::waitFor(await(Delay())));
    Delay d = clock.delay(1ms);
    clock.advance(1ms);
    EXPECT_TRUE(QCoro::waitFor(await(d)));
}

TEST(VirtualClockLifetime, ClockGoingAwayResumesWaitersWithFalse)
{
    auto clock = std::make_unique<VirtualClock>();
    bool result = true;
    bool resumed = false;
    auto waiter = [](Clock &c, bool *result, bool *resumed) -> QCoro::Task<> {
        *result = co_await c.sleep(1s);
        *resumed = true;
    };
    int fired = 0;
    auto task = waiter(*clock, &result, &resumed);
    const Delay d = clock->schedule(1s, [&] { ++fired; });
    // Destroying the clock cancels what is pending: the waiter resumes with false and the
    // scheduled callback does not run. The handle d stays usable after its clock is gone.
    clock.reset();
    EXPECT_TRUE(resumed);
    EXPECT_FALSE(result);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(d.isCancelled());
}

// ---- the system clock

Duration bootNow()
{
    timespec ts{};
    // CLOCK_BOOTTIME also counts the time the machine spends suspended, unlike CLOCK_MONOTONIC.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

TEST(SystemClock, ReadsBootTimeAndWallTime)
{
    SystemClock clock;
    const Duration before = bootNow();
    // The reading is taken between two direct ones, so the check needs no tolerance and does not
    // depend on machine speed.
    const Instant now = clock.now();
    const Duration after = bootNow();
    EXPECT_GE(now.time_since_epoch(), before);
    EXPECT_LE(now.time_since_epoch(), after);
    EXPECT_LE(std::abs(clock.wallTime().msecsTo(QDateTime::currentDateTimeUtc())), 1000);
    EXPECT_EQ(clock.wallTime().timeSpec(), Qt::UTC);
}

TEST(SystemClock, AwaitedDelayResumesOnTheMainThreadAfterItsTime)
{
    SystemClock clock;
    QThread *resumedOn = nullptr;
    bool resumed = false;
    const Instant start = clock.now();
    EXPECT_TRUE(QCoro::waitFor(awaitDelay(clock, 30ms, &resumedOn, &resumed)));
    EXPECT_GE(clock.now() - start, 30ms);
    EXPECT_EQ(resumedOn, QCoreApplication::instance()->thread());
}

TEST(SystemClock, FiresInDeadlineOrderAndSkipsCancelled)
{
    SystemClock clock;
    std::vector<int> log;
    // Scheduled as 40, 10, 20 and 0 ms, so firing in order of creation would give another log.
    clock.schedule(40ms, [&] { log.push_back(3); });
    Delay cancelled = clock.schedule(10ms, [&] { log.push_back(99); });
    clock.schedule(20ms, [&] { log.push_back(2); });
    clock.schedule(0ms, [&] { log.push_back(1); });
    EXPECT_TRUE(log.empty()); // never inside schedule()
    cancelled.cancel();
    // waitFor() runs the event loop that lets the timers fire. 60 ms lies past the last deadline
    // of 40 ms, so the queue is empty afterwards.
    QCoro::waitFor(clock.sleep(60ms));
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(clock.pendingCount(), 0u);
}

} // namespace
