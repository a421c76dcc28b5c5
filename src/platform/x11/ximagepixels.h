#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>

namespace x11 {

// The server sends Z-pixmap images of this depth as 32-bit words with the
// least significant byte first: Qt's own RGB32 and ARGB32 layout.
[[nodiscard]] bool isRgb32(const xcb_setup_t *setup, std::uint8_t depth);

// X leaves the fourth byte of a depth-24 pixel undefined (often 0), while
// QImage::Format_RGB32 promises 0xFF there: Qt copies such pixels as they are
// onto images with alpha, where they would vanish. Sets that byte on `count`
// pixels.
void makeOpaque(std::uint32_t *pixels, std::size_t count);

} // namespace x11
