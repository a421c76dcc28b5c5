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

} // namespace MemoryPages
