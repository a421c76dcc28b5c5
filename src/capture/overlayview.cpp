#include "capture/overlayview.h"

#include "app/animations.h"
#include "capture/overlaycontroller.h"
#include "capture/overlaylegendpainter.h"
#include "capture/overlaypainter.h"
#include "capture/overlaypanel.h"
#include "capture/overlayreadoutpainter.h"
#include "platform/inputstate.h"
#include "platform/keytable.h"
#include "platform/platform.h"
#include "platform/workspace.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

OverlayView::OverlayView(OverlayPanel &panel, OverlayController &controller)
    : QWidget(&panel), m_panel(panel), m_controller(controller), m_input(controller, panel.displayId())
{
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

DisplayInfo OverlayView::viewDisplay() const
{
    return DisplayInfo::from(m_panel.display());
}

void OverlayView::invalidate(std::optional<Rect> &last, const std::optional<Rect> &now)
{
    if (last == now)
        return;
    if (last)
        update(last->integral().toQt().toAlignedRect());
    if (now)
        update(now->integral().toQt().toAlignedRect());
    last = now;
}

void OverlayView::refresh()
{
    const OverlaySession &s = m_controller.session();
    const DisplayInfo view = viewDisplay();

    std::optional<Rect> tagRect;
    if (s.mode != CaptureMode::area) {
        const auto picked = s.pickedWindow();
        if (const auto tag = OverlayReadouts::tagLayout(s, view, m_panel.display().name,
                                                        picked ? m_controller.displayOfWindow(*picked) : std::nullopt))
            tagRect = tag->rect().insetBy(-2, -2);
    }
    invalidate(m_lastTagRect, tagRect);

    std::optional<Rect> pointerBox;
    std::optional<Rect> readoutBox;
    if (s.mode == CaptureMode::area && s.isAdjustingArea()) {
        if (const auto column = adjustColumn())
            readoutBox = column->box.insetBy(-4, -4);
    } else if (s.mode == CaptureMode::area) {
        if (const auto cluster = OverlayReadouts::pointerCluster(s, view))
            pointerBox = cluster->box;
    }
    // The marker and rows move with every pointer movement: the old and
    // new places are repainted even when the box is the same size.
    if (m_lastPointerBox && pointerBox && *m_lastPointerBox != *pointerBox) {
        update(m_lastPointerBox->integral().toQt().toAlignedRect());
        m_lastPointerBox.reset();
    }
    invalidate(m_lastPointerBox, pointerBox);
    if (m_lastReadoutBox && readoutBox)
        update(readoutBox->integral().toQt().toAlignedRect()); // ratio hover, size changes
    invalidate(m_lastReadoutBox, readoutBox);

    updateLegend();
}

void OverlayView::updateLegend()
{
    const OverlaySession &s = m_controller.session();
    const DisplayInfo view = viewDisplay();
    std::optional<LegendModel> model;
    if (OverlayLegend::showsLegend(s, view)) {
        const bool mayAnimate =
            animationsEnabled() && !m_controller.platform().workspace().reduceMotion() && isVisible();
        const double top =
            m_slide.top(m_lastLegend ? std::optional(m_lastLegend->bar.minY()) : std::nullopt,
                        OverlayLegend::targetTop(s, view.frame.height()), m_controller.platform().clock().now(),
                        mayAnimate);
        model = OverlayLegend::model(s, view, top);
    } else {
        m_slide.stop();
    }
    if (model == m_lastLegend)
        return;
    const std::optional<Rect> box = model ? std::optional(model->box()) : std::nullopt;
    if (m_lastLegendBox)
        update(m_lastLegendBox->integral().toQt().toAlignedRect());
    if (box)
        update(box->integral().toQt().toAlignedRect());
    m_lastLegendBox = box;
    m_lastLegend = std::move(model);
}

void OverlayView::legendTick()
{
    m_tickQueued = false;
    if (!m_slide.isRunning())
        return;
    updateLegend();
    // Keep frames coming until the slide ends, even when a frame moved
    // nothing (the eased motion rounds to the same point near its end).
    if (m_slide.isRunning() && m_lastLegendBox)
        update(m_lastLegendBox->integral().toQt().toAlignedRect());
}

void OverlayView::setRatioExpanded(bool expanded)
{
    if (m_ratioExpanded == expanded)
        return;
    m_ratioExpanded = expanded;
    refresh();
}

std::optional<ReadoutColumn> OverlayView::adjustColumn() const
{
    const OverlaySession &s = m_controller.session();
    if (s.mode != CaptureMode::area || !s.isAdjustingArea())
        return std::nullopt;
    return OverlayReadouts::adjustColumn(s, viewDisplay(), m_ratioExpanded);
}

void OverlayView::hideEvent(QHideEvent *e)
{
    // A run's legend and readouts are not the next run's: nothing slides
    // from where the last run left the bar.
    m_lastLegend.reset();
    m_lastLegendBox.reset();
    m_lastPointerBox.reset();
    m_lastReadoutBox.reset();
    m_lastTagRect.reset();
    m_slide.stop();
    m_ratioExpanded = false;
    QWidget::hideEvent(e);
}

std::optional<quint32> OverlayView::virtualKey(const QKeyEvent &e)
{
    if (e.nativeScanCode() != 0)
        if (auto code = KeyTable::virtualKeyFromX(e.nativeScanCode()))
            return code;
    return KeyTable::virtualKeyFromQtKey(e.key(), e.modifiers());
}

void OverlayView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    OverlayPainter::paint(p, m_panel.backdrop(), Rect(0, 0, width(), height()), m_panel.shapes());

    const OverlaySession &s = m_controller.session();
    const DisplayInfo view = viewDisplay();
    if (m_controller.isActive()) {
        updateLegend();
        if (m_lastLegend)
            LegendPainter::draw(p, *m_lastLegend);
        if (s.mode != CaptureMode::area) {
            const auto picked = s.pickedWindow();
            if (const auto tag = OverlayReadouts::tagLayout(
                    s, view, m_panel.display().name, picked ? m_controller.displayOfWindow(*picked) : std::nullopt))
                ReadoutPainter::drawTag(p, *tag, s.displays, view.id);
        } else if (s.isAdjustingArea()) {
            if (const auto column = adjustColumn())
                for (const PlacedRow &r : column->rows)
                    ReadoutPainter::drawRow(p, r.row, r.frame);
        } else if (const auto cluster = OverlayReadouts::pointerCluster(s, view)) {
            ReadoutPainter::drawCluster(p, *cluster, s, view);
        }
    }
    p.end();
    if (m_slide.isRunning() && !m_tickQueued) {
        // The next frame of the slide follows the one just drawn.
        m_tickQueued = true;
        QMetaObject::invokeMethod(this, &OverlayView::legendTick, Qt::QueuedConnection);
    }
    Q_EMIT painted();
}

void OverlayView::enterEvent(QEnterEvent *e)
{
    m_input.mouseEnter(Point::fromQt(e->globalPosition()));
}

void OverlayView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_input.mousePress(Point::fromQt(e->globalPosition()), e->modifiers());
}

void OverlayView::mouseMoveEvent(QMouseEvent *e)
{
    m_input.mouseMove(Point::fromQt(e->globalPosition()), e->buttons() & Qt::LeftButton, e->modifiers());
}

void OverlayView::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_input.mouseRelease(Point::fromQt(e->globalPosition()), e->modifiers());
}

namespace {

// Modifier keys are told apart by position like every other key, so that a
// layout that moves their symbols (AltGr, swapped Ctrl and Caps Lock) keeps
// the physical key's meaning. Caps Lock is no modifier the overlay reads,
// but it is not a key press either.
constexpr quint32 capsLock = 57;

} // namespace

void OverlayView::keyPressEvent(QKeyEvent *e)
{
    const auto code = virtualKey(*e);
    if (!code)
        return;
    // The X state of a key event is the state before it: the modifier of
    // the key itself is added here.
    if (const Qt::KeyboardModifier m = OverlayKey::modifierOfKey(*code); m != Qt::NoModifier) {
        m_input.modifiersChanged(e->modifiers() | m);
        return;
    }
    if (*code == capsLock) {
        m_input.modifiersChanged(e->modifiers());
        return;
    }
    m_input.keyPress(*code, e->modifiers(), e->isAutoRepeat(), e->timestamp());
}

void OverlayView::keyReleaseEvent(QKeyEvent *e)
{
    const auto code = virtualKey(*e);
    if (!code)
        return;
    if (OverlayKey::modifierOfKey(*code) != Qt::NoModifier) {
        // The state after the release, as the server has it: with both keys
        // of one modifier down (two Shifts), releasing one keeps it held.
        m_input.modifiersChanged(m_controller.platform().input().modifiers());
        return;
    }
    if (*code == capsLock || e->isAutoRepeat())
        return;
    m_input.keyRelease(*code, e->timestamp());
}
