#include "app/animations.h"

#include <atomic>

namespace {
// Read from any thread (a worker may ask while preparing a drawing); an atomic
// keeps that free of data races without a lock.
std::atomic<bool> g_animations{true};
} // namespace

bool animationsEnabled()
{
    return g_animations.load(std::memory_order_relaxed);
}

void setAnimationsEnabled(bool enabled)
{
    g_animations.store(enabled, std::memory_order_relaxed);
}
