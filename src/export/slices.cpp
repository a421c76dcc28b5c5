/*
 * Splits a range of rows into contiguous slices, one thread each, and joins them all before
 * returning.
 */
#include "export/slices.h"

#include <QtGlobal>

#include <algorithm>
#include <thread>
#include <vector>

namespace Slices {

void run(int n, std::size_t work, const std::function<void(int, int)> &fn)
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int parts = work < kParallelFrom ? 1 : std::min(n, cores);
    if (parts <= 1) {
        fn(0, n);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(parts - 1));
    // Neighbouring slices compute their shared bound alike, so none overlap: 10 rows in 4 parts
    // start at 0, 2, 5, 7.
    for (int p = 1; p < parts; ++p)
        threads.emplace_back([&fn, n, parts, p] { fn(int(qint64(n) * p / parts), int(qint64(n) * (p + 1) / parts)); });
    fn(0, int(qint64(n) / parts));
    for (std::thread &t : threads)
        t.join();
}

} // namespace Slices
