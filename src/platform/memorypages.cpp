#include "platform/memorypages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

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

// Pages wholly inside [begin, begin + bytes), first to last or last to first,
// each written once; false when stopped.
bool touchPages(std::uintptr_t begin, std::size_t bytes, bool fromTheEnd, const std::atomic<bool> &stop)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t end = begin + bytes;
    if (end < first + sizeof(std::uint32_t))
        return true;
    const std::size_t count = (end - sizeof(std::uint32_t) - first) / page + 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (stop.load(std::memory_order_relaxed))
            return false;
        const std::uintptr_t p = first + (fromTheEnd ? count - 1 - i : i) * page;
        __atomic_fetch_add(reinterpret_cast<std::uint32_t *>(p), 0u, __ATOMIC_RELAXED);
    }
    return true;
}

} // namespace

bool touch(void *begin, std::size_t bytes, bool fromTheEnd, const std::atomic<bool> &stop)
{
    if (!begin || bytes == 0)
        return true;
    auto *start = static_cast<std::uint8_t *>(begin);
    // In steps of 2 MB: the kernel makes a step's pages at once, then each
    // is touched.
    constexpr std::size_t chunk = std::size_t(2) << 20;
    for (std::size_t done = 0; done < bytes;) {
        if (stop.load(std::memory_order_relaxed))
            return false;
        const std::size_t n = std::min(chunk, bytes - done);
        const std::size_t from = fromTheEnd ? bytes - done - n : done;
        prefault(start + from, n);
        if (!touchPages(std::uintptr_t(start + from), n, fromTheEnd, stop))
            return false;
        done += n;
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

void trimHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void mapBlocksFrom(std::size_t bytes)
{
#if defined(__GLIBC__)
    // Setting the bound fixes it (the library no longer moves it).
    mallopt(M_MMAP_THRESHOLD, int(bytes));
#else
    (void)bytes;
#endif
}

} // namespace MemoryPages
