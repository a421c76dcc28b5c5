#pragma once

#include "model/geometry.h"

#include <QtGlobal>
#include <Qt>

#include <cstdint>
#include <optional>

class OverlayController;

// The overlay's keys by position (virtual key codes of a US keyboard).
namespace OverlayKey {
inline constexpr quint32 returnKey = 36;
inline constexpr quint32 keypadEnter = 76;
inline constexpr quint32 tab = 48;
inline constexpr quint32 space = 49;
inline constexpr quint32 escape = 53;
inline constexpr quint32 left = 123;
inline constexpr quint32 right = 124;
inline constexpr quint32 down = 125;
inline constexpr quint32 up = 126;
inline constexpr quint32 r = 15;
inline constexpr quint32 p = 35;
inline constexpr quint32 n = 45;
inline constexpr quint32 m = 46;
// The digit of a key code, 0 to 9; none for other keys.
[[nodiscard]] std::optional<int> digit(quint32 code);
} // namespace OverlayKey

// Turns one panel's events into controller calls. It decides which operation
// an event means; the operations themselves are the controller's.
class OverlayInput
{
public:
    OverlayInput(OverlayController &controller, std::uint32_t display);

    void mousePress(Point global);
    void mouseMove(Point global, bool buttonHeld);
    void mouseRelease(Point global, Qt::KeyboardModifiers modifiers);
    void keyPress(quint32 code, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    void keyRelease(quint32 code);
    // The modifier keys held changed (a modifier key went down or up).
    void modifiersChanged(Qt::KeyboardModifiers modifiers);

private:
    OverlayController &m_controller;
    std::uint32_t m_display;
};
