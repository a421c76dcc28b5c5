#pragma once

#include <QImage>

// Large 32-bit images whose memory is reused. A fresh multi-megabyte buffer
// costs a page fault per page on first touch, which for a 5K image takes far
// longer than the drawing into it (hundreds of milliseconds on a virtual
// machine); the buffer of the last image given back is kept for the next one
// of about its size, and new buffers ask for huge pages.
namespace ImageBuffer {

// A w × h image of a 32-bit format, contents undefined; null when out of
// memory. Its buffer returns to the pool when the last copy goes, from any
// thread.
[[nodiscard]] QImage make(int width, int height, QImage::Format format);

// Drops the kept buffer (tests, and memory pressure).
void release();

} // namespace ImageBuffer
