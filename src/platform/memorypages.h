#pragma once

#include <atomic>
#include <cstddef>

// Pages of large buffers. A fresh buffer as large as a 5K display has some
// 14,400 pages, each costing a page fault on first touch; on a virtual
// machine those faults take longer than filling the buffer.
namespace MemoryPages {

// Gives a range of this process's memory all its pages at once (one system
// call, not a fault per page), ready to be written; what they hold does not
// change. False where the kernel cannot (before Linux 5.14): the pages then
// come one fault at a time, as without it.
bool prefault(const void *begin, std::size_t bytes);

// Writes each page wholly inside [begin, begin + bytes) once without
// changing what it holds (an atomic add of nothing, safe while others write
// into it), in steps of 2 MB that are first made with `prefault`: some
// virtual machines make a page's mapping only when it is touched, whatever
// the kernel was told before. With `fromTheEnd` the pages come last to first,
// for a buffer that is being filled first to last meanwhile: each page is
// made once, by whichever side reaches it first. Returns early, false, once
// `stop` reads true. Only for memory the caller allocated and frees itself,
// which must stay for the whole call.
bool touch(void *begin, std::size_t bytes, bool fromTheEnd, const std::atomic<bool> &stop);

// A zeroed buffer of its own mapping, which the kernel may back with huge
// pages: a fresh 5K frame then costs some thirty faults, not 14,400. Null
// when the system has no room. Given back with `unmapLarge`.
[[nodiscard]] void *mapLarge(std::size_t bytes);
void unmapLarge(void *begin, std::size_t bytes);

// Gives back what the C library keeps of freed memory.
void trimHeap();

// From now on every block of at least `bytes` that the C library hands out
// (pictures: screen images, marks' buffers, decoded originals, thumbnails
// being made) is a mapping of its own, given back to the system when it is
// freed, on whichever thread frees it. Left to itself, the library raises
// that bound after the first large block freed, and later pictures come
// from its heaps, one per thread, which keep what is freed in them (the
// heaps of worker threads are not trimmed). Call once, at start, before
// other threads run.
void mapBlocksFrom(std::size_t bytes);
// The bound the application sets: a megabyte, some 500 × 500 pixels.
inline constexpr std::size_t kOwnMappingFrom = std::size_t(1) << 20;

} // namespace MemoryPages
