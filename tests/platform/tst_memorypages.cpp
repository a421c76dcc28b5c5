#include "platform/memorypages.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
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

} // namespace

// Touched while another thread writes into the buffer, the pages hold what
// was written; a buffer not on page bounds is touched only inside.
TEST(MemoryPages, TouchedPagesKeepWhatIsWrittenMeanwhile)
{
    for (const bool fromTheEnd : {false, true}) {
        const std::size_t words = (std::size_t(8) << 20) / 4;
        std::vector<std::uint32_t> buffer(words + 3);
        std::uint32_t *inside = buffer.data() + 1; // off any page bound
        std::iota(inside, inside + words, 7u);
        std::atomic<bool> go{false};
        const std::atomic<bool> never{false};
        std::thread writer([&] {
            while (!go.load())
                std::this_thread::yield();
            for (std::size_t i = 0; i < words; ++i)
                __atomic_store_n(&inside[i], std::uint32_t(i * 3), __ATOMIC_RELAXED);
        });
        std::thread toucher([&] {
            go = true;
            EXPECT_TRUE(MemoryPages::touch(inside, words * 4, fromTheEnd, never));
        });
        writer.join();
        toucher.join();
        for (std::size_t i = 0; i < words; i += 997)
            ASSERT_EQ(inside[i], std::uint32_t(i * 3)) << i << (fromTheEnd ? " from the end" : "");
        EXPECT_EQ(buffer.front(), 0u);
        EXPECT_EQ(buffer.back(), 0u);
    }
}

// Told to stop, the touch returns without going on, before it began or in
// the middle: the buffer may then go at once.
TEST(MemoryPages, AStoppedTouchLeavesTheBufferFreeToGo)
{
    {
        Mapped m(std::size_t(4) << 20);
        const std::atomic<bool> stopped{true};
        EXPECT_FALSE(MemoryPages::touch(m.data, m.bytes, false, stopped));
    }
    for (int round = 0; round < 20; ++round) {
        auto m = std::make_unique<Mapped>(std::size_t(32) << 20);
        std::atomic<bool> stop{false};
        std::thread toucher([&] { MemoryPages::touch(m->data, m->bytes, round % 2 == 1, stop); });
        QTest::qWait(round % 5);
        stop = true;
        toucher.join();
        m.reset(); // unmapped: a touch now would crash
    }
    Mapped m(std::size_t(4) << 20);
    const std::atomic<bool> never{false};
    EXPECT_TRUE(MemoryPages::touch(m.data, m.bytes, true, never));
}
