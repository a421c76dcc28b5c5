#include "capture/overlayinput.h"

#include "capture/overlaycontroller.h"

#include <array>

namespace OverlayKey {

std::optional<int> digit(quint32 code)
{
    static constexpr std::array<quint32, 10> codes{29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == code)
            return int(i);
    return std::nullopt;
}

} // namespace OverlayKey

OverlayInput::OverlayInput(OverlayController &controller, std::uint32_t display)
    : m_controller(controller), m_display(display)
{}

void OverlayInput::mousePress(Point global)
{
    OverlaySession &s = m_controller.session();
    if (!m_controller.isActive())
        return;
    if (s.mode == CaptureMode::area) {
        m_controller.pressArea(global);
        return;
    }
    if (s.mode == CaptureMode::screen && !s.isSettled(m_display))
        return;
    if (s.confirming)
        return;
    s.failure.reset();
    s.clickPending = true;
}

void OverlayInput::mouseMove(Point global, bool buttonHeld)
{
    OverlaySession &s = m_controller.session();
    if (!m_controller.isActive())
        return;
    if (buttonHeld && s.mode == CaptureMode::area) {
        m_controller.dragArea(global);
        return;
    }
    s.pointer = global;
    s.windowPinnedByTab = false;
    m_controller.pickWindowUnderPointer();
    if (!s.anchor)
        m_controller.focusPanel(global);
    m_controller.refresh();
}

void OverlayInput::mouseRelease(Point global, Qt::KeyboardModifiers modifiers)
{
    OverlaySession &s = m_controller.session();
    if (!m_controller.isActive())
        return;
    if (s.mode == CaptureMode::area) {
        s.modifiers = modifiers;
        m_controller.releaseArea();
        return;
    }
    if (!s.clickPending)
        return;
    s.clickPending = false;
    s.pointer = global;
    m_controller.pickWindowUnderPointer();
    s.modifiers = modifiers;
    m_controller.confirm();
}

void OverlayInput::modifiersChanged(Qt::KeyboardModifiers f)
{
    OverlaySession &s = m_controller.session();
    if (!m_controller.isActive())
        return;
    if (f.testFlag(Qt::ShiftModifier) && !s.modifiers.testFlag(Qt::ShiftModifier))
        s.axisLockOrigin = s.selection;
    else if (!f.testFlag(Qt::ShiftModifier))
        s.axisLockOrigin.reset();
    // X11 has no fn modifier: only Alt can be an adjust modifier here.
    if (s.options.adjustKey.kind == AdjustKey::Kind::option)
        s.adjustKeyHeld = f.testFlag(Qt::AltModifier);
    s.modifiers = f;
    if (s.adjustKeyHeld && s.mode == CaptureMode::area && s.anchor) {
        s.adjusting = true;
        m_controller.enterAdjust(s.pointer, true);
    }
    m_controller.refresh();
}

void OverlayInput::keyPress(quint32 code, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    using namespace OverlayKey;
    OverlaySession &s = m_controller.session();
    if (!m_controller.isActive())
        return;
    if (code == escape) {
        m_controller.cancel();
        return;
    }
    if (s.confirming)
        return;
    if (!autoRepeat)
        m_controller.clearNotice();
    if (s.options.adjustKey.kind == AdjustKey::Kind::key && code == s.options.adjustKey.code) {
        if (autoRepeat)
            return;
        s.adjustKeyHeld = true;
        if (s.mode == CaptureMode::area && s.anchor) {
            s.adjusting = true;
            m_controller.enterAdjust(s.pointer, true);
        }
        m_controller.refresh();
        return;
    }
    const bool keyboardAdjust = s.isAdjustingArea() && !s.anchor;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    if (code == returnKey || code == keypadEnter) {
        s.modifiers = modifiers;
        m_controller.confirm();
    } else if (code == tab) {
        if (s.mode == CaptureMode::window) {
            m_controller.cycleWindow(shift);
        } else if (keyboardAdjust) {
            s.adjustCorner = nextCorner(s.adjustCorner);
            m_controller.refresh();
        }
    } else if (code == space) {
        if (s.anchor && !autoRepeat)
            s.spaceHeld = true;
    } else if (code == left || code == right || code == up || code == down) {
        const int dx = code == left ? -1 : code == right ? 1 : 0;
        const int dy = code == up ? -1 : code == down ? 1 : 0;
        if (keyboardAdjust)
            m_controller.nudgeSelection(dx, dy, shift);
        else
            m_controller.movePointer(dx, dy, shift);
    } else if (const auto d = digit(code)) {
        m_controller.selectRatio(*d);
    } else if (code == r) {
        if (!autoRepeat)
            m_controller.repeatLastArea();
    } else if (code == p) {
        if (!autoRepeat) {
            s.includePointer = !s.includePointer;
            m_controller.refresh();
        }
    } else if (code == n) {
        s.forceNewBatch = !s.forceNewBatch;
        m_controller.refresh();
    } else if (code == m) {
        if (!autoRepeat) {
            s.magnifierKeyHeld = true;
            s.magnifierToggledOn = !s.magnifierToggledOn;
            m_controller.refresh();
        }
    }
}

void OverlayInput::keyRelease(quint32 code)
{
    OverlaySession &s = m_controller.session();
    if (!m_controller.isActive())
        return;
    if (s.options.adjustKey.kind == AdjustKey::Kind::key && code == s.options.adjustKey.code) {
        s.adjustKeyHeld = false;
        m_controller.refresh();
    } else if (code == OverlayKey::m) {
        s.magnifierKeyHeld = false;
        m_controller.refresh();
    } else if (code == OverlayKey::space) {
        s.spaceHeld = false;
    }
}
