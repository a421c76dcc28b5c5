#pragma once

#include "platform/inputstate.h"

namespace x11 {

class X11Displays;
class XcbConnection;

// The core pointer and keyboard state; the pointer's picture from XFixes.
class X11InputState final : public InputState
{
public:
    // `displays` turns the server's pixels into global logical ones.
    X11InputState(XcbConnection &connection, const X11Displays &displays);

    [[nodiscard]] Point pointerPosition() const override;
    void movePointer(Point global) override;
    [[nodiscard]] Qt::MouseButtons pressedButtons() const override;
    [[nodiscard]] Qt::KeyboardModifiers modifiers() const override;
    [[nodiscard]] std::optional<PointerPicture> pointerPicture() const override;

private:
    struct PointerState
    {
        int x = 0;
        int y = 0;
        std::uint16_t mask = 0;
    };
    [[nodiscard]] PointerState query() const;

    XcbConnection &m_connection;
    const X11Displays &m_displays;
};

} // namespace x11
