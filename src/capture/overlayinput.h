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
// The modifier a modifier key sets, by position: Shift, Ctrl (command),
// Alt (option), Super (control); NoModifier for every other key.
[[nodiscard]] Qt::KeyboardModifier modifierOfKey(quint32 code);
} // namespace OverlayKey

// Turns one panel's events into controller calls. It decides which operation
// an event means; the operations themselves are the controller's. Points are
// global (y down); the panel's own points are the global ones minus the
// panel's origin.
class OverlayInput
{
public:
    // The modifiers the overlay keeps of an event; the others (Keypad,
    // GroupSwitch) say nothing about what the user holds.
    static constexpr Qt::KeyboardModifiers keptModifiers =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

    OverlayInput(OverlayController &controller, std::uint32_t display);

    // The pointer came onto the panel.
    void mouseEnter(Point global);
    // The left button went down.
    void mousePress(Point global);
    // The pointer moved, with the left button held or not.
    void mouseMove(Point global, bool buttonHeld);
    // The left button came up.
    void mouseRelease(Point global, Qt::KeyboardModifiers modifiers);
    void keyPress(quint32 code, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    void keyRelease(quint32 code);
    // The modifier keys held changed (a modifier key went down or up).
    void modifiersChanged(Qt::KeyboardModifiers modifiers);

    // The current press began on the legend bar or its hint: its drag and
    // release do nothing.
    [[nodiscard]] bool pressOnLegend() const { return m_pressOnLegend; }
    // The pointer is over the ratio row of the adjust readout, which then
    // lists every ratio.
    [[nodiscard]] bool ratioExpanded() const { return m_ratioExpanded; }

private:
    void followPointer(Point global);
    void updateRatioHover(Point local);
    [[nodiscard]] Point toLocal(Point global) const;
    [[nodiscard]] bool legendTakesPress(Point local) const;
    [[nodiscard]] std::optional<int> ratioChipAt(Point local) const;
    [[nodiscard]] bool overRatioRow(Point local) const;
    void refreshView();

    OverlayController &m_controller;
    std::uint32_t m_display;
    bool m_pressOnLegend = false;
    bool m_ratioExpanded = false;
};
