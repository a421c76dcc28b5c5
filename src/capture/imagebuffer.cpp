#include "capture/imagebuffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace ImageBuffer {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

struct Pool
{
    std::mutex mutex;
    void *kept = nullptr;
    std::size_t keptSize = 0;

    ~Pool() { std::free(kept); }
};

// Shared with every outstanding image, so that one freed after the pool's
// static owner is gone still finds it.
const std::shared_ptr<Pool> &pool()
{
    static const std::shared_ptr<Pool> p = std::make_shared<Pool>();
    return p;
}

struct Block
{
    std::shared_ptr<Pool> pool;
    void *memory;
    std::size_t size;
};

void giveBack(void *info)
{
    auto *block = static_cast<Block *>(info);
    {
        const std::lock_guard lock(block->pool->mutex);
        std::free(block->pool->kept);
        block->pool->kept = block->memory;
        block->pool->keptSize = block->size;
    }
    delete block;
}

void *allocate(std::size_t size)
{
    if (size < kHugePage)
        return std::malloc(size);
    void *p = std::aligned_alloc(kHugePage, size);
    if (p)
        madvise(p, size, MADV_HUGEPAGE); // a hint; without it pages are 4 KiB
    return p;
}

} // namespace

QImage make(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0 || QImage::toPixelFormat(format).bitsPerPixel() != 32)
        return {};
    const std::size_t stride = std::size_t(width) * 4;
    const std::size_t bytes = stride * std::size_t(height);
    // Rounded up so that a reused buffer fits sizes near its own.
    const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;

    const std::shared_ptr<Pool> &p = pool();
    void *memory = nullptr;
    std::size_t memorySize = 0;
    {
        const std::lock_guard lock(p->mutex);
        // Reused only when not much larger: a small image must not hold a 5K buffer.
        if (p->kept && p->keptSize >= size && p->keptSize <= size + size / 4) {
            memory = std::exchange(p->kept, nullptr);
            memorySize = std::exchange(p->keptSize, 0);
        }
    }
    if (!memory) {
        memory = allocate(size);
        memorySize = size;
    }
    if (!memory)
        return {};
    auto *block = new Block{p, memory, memorySize};
    QImage image(static_cast<uchar *>(memory), width, height, qsizetype(stride), format, &giveBack, block);
    if (image.isNull()) {
        giveBack(block);
        return {};
    }
    return image;
}

void release()
{
    const std::shared_ptr<Pool> &p = pool();
    const std::lock_guard lock(p->mutex);
    std::free(std::exchange(p->kept, nullptr));
    p->keptSize = 0;
}

} // namespace ImageBuffer
