#pragma once

#include <cstddef>
#include <functional>

// Image work split by rows over the cores.
namespace Slices {

// Below this many output values work runs on the calling thread: starting
// threads costs more than it saves.
inline constexpr std::size_t kParallelFrom = 1 << 18;

// Runs fn(begin, end) over [0, n) in contiguous slices, one per core when
// `work` (the number of output values) is large enough; returns when all
// are done. The calling thread takes the first slice.
void run(int n, std::size_t work, const std::function<void(int, int)> &fn);

} // namespace Slices
