#include "platform/memorypages.h"

#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace {

struct Mapped
{
    explicit Mapped(std::size_t n) : bytes(n), data(static_cast<std::uint32_t *>(MemoryPages::mapLarge(n))) {}
    ~Mapped() { MemoryPages::unmapLarge(data, bytes); }
    std::size_t bytes;
    std::uint32_t *data;
};

bool noneLeft()
{
    return MemoryPages::waitForBackground(std::chrono::seconds(10));
}

} // namespace

// Made ahead, the pages hold what they held, also what another thread writes
// into them meanwhile; a buffer not on page bounds is touched only inside.
TEST(MemoryPages, PagesMadeAheadKeepWhatIsWrittenMeanwhile)
{
    for (const bool fromTheEnd : {false, true}) {
        const std::size_t words = (std::size_t(8) << 20) / 4;
        std::vector<std::uint32_t> buffer(words + 3);
        std::uint32_t *inside = buffer.data() + 1; // off any page bound
        std::iota(inside, inside + words, 7u);
        std::atomic<bool> go{false};
        std::thread writer([&] {
            while (!go.load())
                std::this_thread::yield();
            for (std::size_t i = 0; i < words; ++i)
                __atomic_store_n(&inside[i], std::uint32_t(i * 3), __ATOMIC_RELAXED);
        });
        {
            auto job = MemoryPages::BackgroundPrefault::start(inside, words * 4, fromTheEnd);
            go = true;
            writer.join();
            ASSERT_TRUE(noneLeft());
        }
        for (std::size_t i = 0; i < words; i += 997)
            ASSERT_EQ(inside[i], std::uint32_t(i * 3)) << i << (fromTheEnd ? " from the end" : "");
        EXPECT_EQ(buffer.front(), 0u);
        EXPECT_EQ(buffer.back(), 0u);
    }
}

// Stopped, the job no longer touches the buffer, which may then go at once:
// stopped before it began, while it runs, or after it ended.
TEST(MemoryPages, AStoppedJobLeavesTheBufferFreeToGo)
{
    // Every worker busy, so that the first job waits in the queue.
    QThreadPool &pool = *QThreadPool::globalInstance();
    std::atomic<bool> release{false};
    for (int i = 0; i < pool.maxThreadCount(); ++i)
        pool.start([&] {
            while (!release.load())
                std::this_thread::yield();
        });
    {
        Mapped m(std::size_t(64) << 20);
        auto queued = MemoryPages::BackgroundPrefault::start(m.data, m.bytes);
        EXPECT_GE(MemoryPages::pendingInBackground(), 1);
        queued.stop();
    }
    release = true;
    pool.waitForDone();
    EXPECT_TRUE(noneLeft());

    for (int round = 0; round < 20; ++round) {
        auto m = std::make_unique<Mapped>(std::size_t(32) << 20);
        auto running = MemoryPages::BackgroundPrefault::start(m->data, m->bytes, round % 2 == 1);
        QTest::qWait(round % 5);
        running.stop();
        m.reset(); // unmapped: a touch now would crash
    }
    EXPECT_TRUE(noneLeft());

    Mapped m(std::size_t(4) << 20);
    {
        auto ended = MemoryPages::BackgroundPrefault::start(m.data, m.bytes);
        ASSERT_TRUE(noneLeft());
    } // stopping an ended job returns at once
    MemoryPages::BackgroundPrefault moved = MemoryPages::BackgroundPrefault::start(m.data, m.bytes);
    moved = MemoryPages::BackgroundPrefault(); // replaced: the old one stops
    EXPECT_TRUE(noneLeft());
}
