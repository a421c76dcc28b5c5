#include "capture/overlayinput.h"

#include "capture/overlaycontroller.h"
#include "capture/overlaypanel.h"
#include "capture/overlayview.h"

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

Qt::KeyboardModifier modifierOfKey(quint32 code)
{
    switch (code) {
    case 56: // left Shift
    case 60: // right Shift
        return Qt::ShiftModifier;
    case 55: // left Ctrl (command)
    case 54: // right Ctrl
        return Qt::ControlModifier;
    case 58: // left Alt (option)
    case 61: // right Alt, AltGr on most layouts
        return Qt::AltModifier;
    case 59: // left Super (control)
    case 62: // right Super
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

} // namespace OverlayKey

OverlayInput::OverlayInput(OverlayController &controller, std::uint32_t display)
    : m_controller(controller), m_display(display)
{}

Point OverlayInput::toLocal(Point global) const
{
    if (const OverlayPanel *panel = m_controller.panelFor(m_display))
        return {global.x - panel->frame().minX(), global.y - panel->frame().minY()};
    return global;
}

OverlayView *OverlayInput::view() const
{
    const OverlayPanel *panel = m_controller.panelFor(m_display);
    return panel ? panel->view() : nullptr;
}

// The pointer's position rules the window pick and which panel has the
// keyboard, except during a drag, whose panel keeps it.
void OverlayInput::followPointer(Point global)
{
    OverlaySession &s = m_controller.session();
    s.pointer = global;
    s.windowPinnedByTab = false;
    m_controller.pickWindowUnderPointer();
    if (!s.anchor)
        m_controller.focusPanel(global);
    m_controller.refresh();
}

void OverlayInput::mouseEnter(Point global)
{
    if (m_controller.isActive())
        followPointer(global);
}

void OverlayInput::mousePress(Point global, Qt::KeyboardModifiers modifiers)
{
    OverlaySession &s = m_controller.session();
    if (!m_controller.isActive())
        return;
    catchUpModifiers(modifiers);
    const Point local = toLocal(global);
    m_pressOnLegend = false;
    if (s.mode == CaptureMode::area && !s.anchor && legendTakesPress(local)) {
        m_pressOnLegend = true;
        return;
    }
    if (s.mode != CaptureMode::area) {
        // A click, however far the pointer moves before the release: the
        // release confirms what is picked then.
        if (s.mode == CaptureMode::screen && !s.isSettled(m_display))
            return;
        if (s.confirming)
            return;
        s.failure.reset();
        s.clickPending = true;
        return;
    }
    if (s.isAdjustingArea() && !s.anchor) {
        if (const auto n = ratioChipAt(local)) {
            m_controller.selectRatio(*n);
            return;
        }
    }
    m_controller.pressArea(global);
}

void OverlayInput::mouseMove(Point global, bool buttonHeld, Qt::KeyboardModifiers modifiers)
{
    OverlaySession &s = m_controller.session();
    if (!m_controller.isActive())
        return;
    catchUpModifiers(modifiers);
    if (buttonHeld) {
        if (m_pressOnLegend)
            return;
        if (s.mode == CaptureMode::area)
            m_controller.dragArea(global);
        else
            followPointer(global);
        return;
    }
    followPointer(global);
    updateRatioHover(toLocal(global));
}

void OverlayInput::mouseRelease(Point global, Qt::KeyboardModifiers modifiers)
{
    OverlaySession &s = m_controller.session();
    if (m_pressOnLegend) {
        m_pressOnLegend = false;
        return;
    }
    if (!m_controller.isActive())
        return;
    catchUpModifiers(modifiers);
    if (s.mode == CaptureMode::area) {
        // The keys held at the release are the one reading a capture uses.
        s.modifiers = modifiers & keptModifiers;
        m_controller.releaseArea();
        return;
    }
    if (!s.clickPending)
        return;
    s.clickPending = false;
    s.pointer = global;
    m_controller.pickWindowUnderPointer();
    s.modifiers = modifiers & keptModifiers;
    m_controller.confirm();
}

void OverlayInput::updateRatioHover(Point local)
{
    const OverlaySession &s = m_controller.session();
    OverlayView *v = view();
    if (!v)
        return;
    // The row as drawn now: collapsed, the hover first finds its one chip;
    // expanded, the whole row keeps it open.
    bool over = false;
    if (s.mode == CaptureMode::area && s.isAdjustingArea() && !s.anchor)
        if (const auto column = v->adjustColumn())
            over = OverlayReadouts::hoversRatioRow(*column, local);
    v->setRatioExpanded(over);
}

void OverlayInput::modifiersChanged(Qt::KeyboardModifiers f)
{
    OverlaySession &s = m_controller.session();
    if (!m_controller.isActive())
        return;
    f &= keptModifiers;
    // The axis lock starts from the selection as it is when Shift goes down;
    // none when Shift was held before anything was drawn.
    if (f.testFlag(Qt::ShiftModifier) && !s.modifiers.testFlag(Qt::ShiftModifier))
        s.axisLockOrigin = s.selection;
    else if (!f.testFlag(Qt::ShiftModifier))
        s.axisLockOrigin.reset();
    // Alt is the only adjust modifier here (a stored fn acts as Alt).
    if (s.options.adjustKey.kind == AdjustKey::Kind::option)
        s.adjustKeyHeld = f.testFlag(Qt::AltModifier);
    s.modifiers = f;
    if (s.adjustKeyHeld && s.mode == CaptureMode::area && s.anchor) {
        s.adjusting = true;
        m_controller.enterAdjust(s.pointer, true);
    }
    m_controller.refresh();
}

void OverlayInput::catchUpModifiers(Qt::KeyboardModifiers held)
{
    if (m_controller.isActive() && (held & keptModifiers) != m_controller.session().modifiers)
        modifiersChanged(held);
}

void OverlayInput::keyPress(quint32 code, Qt::KeyboardModifiers modifiers, bool autoRepeat, quint64 time)
{
    using namespace OverlayKey;
    OverlaySession &s = m_controller.session();
    if (!m_controller.isActive())
        return;
    // The X server repeats a held key as a release and a press with the same
    // time. Qt tells them apart only when the press is already queued as it
    // handles the release, which a busy machine does not promise: then the
    // release came through as one, and is taken back here.
    const bool lateRepeat = !autoRepeat && time != 0 && m_lastRelease && m_lastRelease->code == code
                            && m_lastRelease->time == time;
    m_lastRelease.reset();
    catchUpModifiers(modifiers);
    if (lateRepeat) {
        autoRepeat = true;
        if (code == space && s.anchor)
            s.spaceHeld = true;
        else if (code == m)
            s.magnifierKeyHeld = true;
        else if (s.options.adjustKey.kind == AdjustKey::Kind::key && code == s.options.adjustKey.code)
            s.adjustKeyHeld = true;
    }
    if (s.confirming && code != escape)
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
    switch (code) {
    case returnKey:
    case keypadEnter:
        s.modifiers = modifiers & keptModifiers;
        m_controller.confirm();
        return;
    case tab:
        if (s.mode == CaptureMode::window) {
            m_controller.cycleWindow(shift);
        } else if (keyboardAdjust) {
            s.adjustCorner = nextCorner(s.adjustCorner);
            m_controller.refresh();
        }
        return;
    case space:
        // Held, it moves the selection being drawn; the drag reads it.
        if (s.anchor && !autoRepeat)
            s.spaceHeld = true;
        return;
    case escape:
        m_controller.cancel();
        return;
    case left:
    case right:
    case up:
    case down: {
        const int dx = code == left ? -1 : code == right ? 1 : 0;
        const int dy = code == up ? -1 : code == down ? 1 : 0;
        if (keyboardAdjust)
            m_controller.nudgeSelection(dx, dy, shift);
        else
            m_controller.movePointer(dx, dy, shift);
        return;
    }
    case r:
        if (!autoRepeat)
            m_controller.repeatLastArea();
        return;
    case p:
        if (!autoRepeat) {
            s.includePointer = !s.includePointer;
            m_controller.refresh();
        }
        return;
    case n:
        // Every auto-repeat toggles too.
        s.forceNewBatch = !s.forceNewBatch;
        m_controller.refresh();
        return;
    case m:
        if (!autoRepeat) {
            s.magnifierKeyHeld = true;
            s.magnifierToggledOn = !s.magnifierToggledOn;
            m_controller.refresh();
        }
        return;
    default:
        // An auto-repeated digit turns the chosen ratio again, as a fresh press does.
        if (const auto d = digit(code))
            m_controller.selectRatio(*d);
        return;
    }
}

void OverlayInput::keyRelease(quint32 code, quint64 time)
{
    OverlaySession &s = m_controller.session();
    if (!m_controller.isActive())
        return;
    m_lastRelease = Release{code, time};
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

bool OverlayInput::legendTakesPress(Point local) const
{
    const OverlayView *v = view();
    return v && v->lastLegend() && v->lastLegend()->takesPress(local);
}

std::optional<int> OverlayInput::ratioChipAt(Point local) const
{
    const OverlayView *v = view();
    const auto column = v ? v->adjustColumn() : std::nullopt;
    if (!column)
        return std::nullopt;
    for (const ChoiceTarget &t : OverlayReadouts::choiceTargets(*column))
        if (t.rect.contains(local))
            return t.number;
    return std::nullopt;
}
