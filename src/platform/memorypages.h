#pragma once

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

// The same on a worker thread: returns at once. The range may go meanwhile
// (the kernel then refuses, and nothing happens). With `fromTheEnd` the pages
// come last to first, for a buffer that is being filled first to last
// meanwhile: each page is made once, by whichever side reaches it first.
void prefaultInBackground(const void *begin, std::size_t bytes, bool fromTheEnd = false);

// Gives back what the C library keeps of freed memory.
void trimHeap();

} // namespace MemoryPages
