#include "platform/memorypages.h"

#include <QThreadPool>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14
#endif

namespace MemoryPages {

bool prefault(const void *begin, std::size_t bytes)
{
    if (!begin || bytes == 0)
        return true;
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = std::uintptr_t(begin) & ~(page - 1);
    const auto end = std::uintptr_t(begin) + bytes;
    return madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_WRITE) == 0;
}

namespace {

std::atomic<int> g_pending{0};

enum Phase : int { queued, running, done, dropped };

} // namespace

struct BackgroundPrefault::State
{
    std::atomic<int> phase{queued};
    std::atomic<bool> cancel{false};
};

namespace {

// Pages wholly inside [begin, begin + bytes), first to last or last to first,
// each written once; false when cancelled.
bool touch(const BackgroundPrefault::State &state, std::uintptr_t begin, std::size_t bytes, bool fromTheEnd)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t end = begin + bytes;
    if (end < first + sizeof(std::uint32_t))
        return true;
    const std::size_t count = (end - sizeof(std::uint32_t) - first) / page + 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (state.cancel.load(std::memory_order_relaxed))
            return false;
        const std::uintptr_t p = first + (fromTheEnd ? count - 1 - i : i) * page;
        __atomic_fetch_add(reinterpret_cast<std::uint32_t *>(p), 0u, __ATOMIC_RELAXED);
    }
    return true;
}

} // namespace

BackgroundPrefault BackgroundPrefault::start(const void *begin, std::size_t bytes, bool fromTheEnd)
{
    BackgroundPrefault job;
    if (!begin || bytes == 0)
        return job;
    job.m_state = std::make_shared<State>();
    g_pending.fetch_add(1, std::memory_order_acq_rel);
    QThreadPool::globalInstance()->start([state = job.m_state, begin, bytes, fromTheEnd] {
        int expected = queued;
        if (!state->phase.compare_exchange_strong(expected, running, std::memory_order_acq_rel))
            return; // stopped before it began
        const auto start = static_cast<const std::uint8_t *>(begin);
        // In steps of 2 MB: the kernel makes a step's pages at once, then
        // each is touched.
        constexpr std::size_t chunk = std::size_t(2) << 20;
        for (std::size_t done = 0; done < bytes && !state->cancel.load(std::memory_order_relaxed);) {
            const std::size_t n = std::min(chunk, bytes - done);
            const std::size_t from = fromTheEnd ? bytes - done - n : done;
            prefault(start + from, n);
            if (!touch(*state, std::uintptr_t(start + from), n, fromTheEnd))
                break;
            done += n;
        }
        state->phase.store(Phase::done, std::memory_order_release);
        g_pending.fetch_sub(1, std::memory_order_acq_rel);
    });
    return job;
}

BackgroundPrefault &BackgroundPrefault::operator=(BackgroundPrefault &&other) noexcept
{
    if (this != &other) {
        stop();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void BackgroundPrefault::stop()
{
    if (!m_state)
        return;
    m_state->cancel.store(true, std::memory_order_relaxed);
    int expected = queued;
    if (m_state->phase.compare_exchange_strong(expected, dropped, std::memory_order_acq_rel)) {
        g_pending.fetch_sub(1, std::memory_order_acq_rel);
    } else {
        while (m_state->phase.load(std::memory_order_acquire) == running)
            std::this_thread::yield();
    }
    m_state.reset();
}

int pendingInBackground()
{
    return g_pending.load(std::memory_order_acquire);
}

bool waitForBackground(std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (pendingInBackground() > 0) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void *mapLarge(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
#ifdef MADV_HUGEPAGE
    // Only advice: where huge pages are off it fails, and the pages come
    // one by one as usual.
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

void unmapLarge(void *begin, std::size_t bytes)
{
    if (begin)
        munmap(begin, bytes);
}

void shareThreadHeaps()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

void trimHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace MemoryPages
