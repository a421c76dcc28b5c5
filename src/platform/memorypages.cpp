#include "platform/memorypages.h"

#include <QThreadPool>

#include <sys/mman.h>
#include <unistd.h>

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

void prefaultInBackground(const void *begin, std::size_t bytes, bool fromTheEnd)
{
    QThreadPool::globalInstance()->start([begin, bytes, fromTheEnd] {
        if (!fromTheEnd) {
            prefault(begin, bytes);
            return;
        }
        constexpr std::size_t chunk = std::size_t(2) << 20;
        const auto *start = static_cast<const std::uint8_t *>(begin);
        for (std::size_t end = bytes; end > 0;) {
            const std::size_t from = end > chunk ? end - chunk : 0;
            if (!prefault(start + from, end - from))
                return;
            end = from;
        }
    });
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
