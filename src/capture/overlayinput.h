#pragma once

#include "model/geometry.h"

#include <QtGlobal>
#include <Qt>

#include <cstdint>
#include <optional>

class OverlayController;
class OverlayView;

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
    // Every pointer and key event comes with the modifier keys it says are
    // held (see catchUpModifiers).
    // The left button went down.
    void mousePress(Point global, Qt::KeyboardModifiers modifiers);
    // The pointer moved, with the left button held or not.
    void mouseMove(Point global, bool buttonHeld, Qt::KeyboardModifiers modifiers);
    // The left button came up.
    void mouseRelease(Point global, Qt::KeyboardModifiers modifiers);
    // `time`: the X server's time of the event in ms (0: unknown).
    void keyPress(quint32 code, Qt::KeyboardModifiers modifiers, bool autoRepeat, quint64 time = 0);
    void keyRelease(quint32 code, quint64 time = 0);
    // The modifier keys held changed (a modifier key went down or up).
    void modifiersChanged(Qt::KeyboardModifiers modifiers);
    // The modifier keys held now, as an event or the server tells them. The
    // X server sends a modifier key's press and release only to the window
    // that has the keyboard then: the keys of the shortcut that opened the
    // overlay usually come up before the overlay has it, and the Alt of
    // Ctrl+Alt+Shift+4 would stay held (a drag would only adjust, never
    // capture). A difference from what the overlay heard last is taken as
    // the change it did not hear.
    void catchUpModifiers(Qt::KeyboardModifiers held);

    // The current press began on the legend bar or its hint: its drag and
    // release do nothing.
    [[nodiscard]] bool pressOnLegend() const { return m_pressOnLegend; }

private:
    void followPointer(Point global);
    void updateRatioHover(Point local);
    [[nodiscard]] Point toLocal(Point global) const;
    // This panel's view: what it drew last is what a press can land on.
    [[nodiscard]] OverlayView *view() const;
    [[nodiscard]] bool legendTakesPress(Point local) const;
    [[nodiscard]] std::optional<int> ratioChipAt(Point local) const;

    OverlayController &m_controller;
    std::uint32_t m_display;
    bool m_pressOnLegend = false;
    struct Release
    {
        quint32 code = 0;
        quint64 time = 0;
    };
    std::optional<Release> m_lastRelease;
};
