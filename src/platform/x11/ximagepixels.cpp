#include "platform/x11/ximagepixels.h"

namespace x11 {

bool isRgb32(const xcb_setup_t *setup, std::uint8_t depth)
{
    if (depth != 24 && depth != 32)
        return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32 && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    }
    return false;
}

void makeOpaque(std::uint32_t *__restrict pixels, std::size_t count)
{
    // A plain loop the compiler turns into vector code: a whole display
    // costs about one more pass over its memory.
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] |= 0xFF000000u;
}

} // namespace x11
