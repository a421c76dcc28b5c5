/*
 * Answers questions about the pointer, its buttons and the modifier keys by asking the X server
 * anew each time, and moves the pointer. Nothing is cached, so each answer costs a round trip.
 * Positions pass through the displays' DeviceSpace, from device pixels to logical ones when read
 * and back when the pointer is moved.
 */
#include "platform/x11/x11input.h"

#include "platform/x11/x11displays.h"
#include "platform/x11/xcbconnection.h"

#include <xcb/xfixes.h>

#include <cmath>
#include <cstring>

namespace x11 {

X11InputState::X11InputState(XcbConnection &connection, const X11Displays &displays)
    : m_connection(connection)
    , m_displays(displays)
{
}

X11InputState::PointerState X11InputState::query() const
{
    xcb_connection_t *c = m_connection.c();
    Reply<xcb_query_pointer_reply_t> r(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, m_connection.root()), nullptr));
    // A failed query reads as position 0,0 in device pixels with no button or modifier held.
    if (!r)
        return {};
    return {r->root_x, r->root_y, r->mask};
}

Point X11InputState::pointerPosition() const
{
    const PointerState s = query();
    return m_displays.space().toLogical(QPointF(s.x, s.y));
}

void X11InputState::movePointer(Point global)
{
    xcb_connection_t *c = m_connection.c();
    const QPointF to = m_displays.space().toDevice(global);
    // With no source window the move is unconditional, and the root as destination makes the
    // coordinates absolute. They are rounded to whole pixels: 10.6 becomes 11.
    xcb_warp_pointer(c, XCB_WINDOW_NONE, m_connection.root(), 0, 0, 0, 0, std::int16_t(std::lround(to.x())),
                     std::int16_t(std::lround(to.y())));
    xcb_flush(c);
}

Qt::MouseButtons X11InputState::pressedButtons() const
{
    const std::uint16_t mask = query().mask;
    Qt::MouseButtons b;
    if (mask & XCB_BUTTON_MASK_1)
        b |= Qt::LeftButton;
    // X counts the middle button as 2 and the right one as 3.
    if (mask & XCB_BUTTON_MASK_2)
        b |= Qt::MiddleButton;
    if (mask & XCB_BUTTON_MASK_3)
        b |= Qt::RightButton;
    return b;
}

Qt::KeyboardModifiers X11InputState::modifiers() const
{
    // The usual layout: Alt on Mod1, Super on Mod4.
    const std::uint16_t mask = query().mask;
    Qt::KeyboardModifiers m;
    if (mask & XCB_MOD_MASK_SHIFT)
        m |= Qt::ShiftModifier;
    if (mask & XCB_MOD_MASK_CONTROL)
        m |= Qt::ControlModifier;
    if (mask & XCB_MOD_MASK_1)
        m |= Qt::AltModifier;
    if (mask & XCB_MOD_MASK_4)
        m |= Qt::MetaModifier;
    return m;
}

std::optional<PointerPicture> X11InputState::pointerPicture() const
{
    if (!m_connection.hasXfixes())
        return std::nullopt;
    xcb_connection_t *c = m_connection.c();
    Reply<xcb_xfixes_get_cursor_image_reply_t> r(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!r || r->width == 0 || r->height == 0)
        return std::nullopt;
    const int length = xcb_xfixes_get_cursor_image_cursor_image_length(r.get());
    // The length counts 32-bit pixels: a 24 by 24 cursor needs 576, and a shorter reply would be
    // read past its end.
    if (length < int(r->width) * int(r->height))
        return std::nullopt;
    // Premultiplied ARGB, one 32-bit value per pixel: Qt's own layout.
    QImage image(r->width, r->height, QImage::Format_ARGB32_Premultiplied);
    const std::uint32_t *src = xcb_xfixes_get_cursor_image_cursor_image(r.get());
    // Copied by rows, each placed where QImage puts it; the source rows follow one another without
    // padding.
    for (int y = 0; y < int(r->height); ++y)
        std::memcpy(image.scanLine(y), src + std::size_t(y) * r->width, std::size_t(r->width) * 4);
    // At the scale of the display under the pointer.
    image.setDevicePixelRatio(m_displays.space().scaleOf(QRectF(r->x, r->y, 1, 1)));
    // The hot spot stays in the picture's own pixels, not divided by the scale.
    return PointerPicture{image, Point{double(r->xhot), double(r->yhot)}};
}

} // namespace x11
