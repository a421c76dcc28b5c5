#include "capture/overlayview.h"

#include "capture/overlaycontroller.h"
#include "capture/overlaypainter.h"
#include "capture/overlaypanel.h"
#include "platform/keytable.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

OverlayView::OverlayView(OverlayPanel &panel, OverlayController &controller)
    : QWidget(&panel), m_panel(panel), m_input(controller, panel.displayId())
{
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void OverlayView::refresh()
{
    update();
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
    p.end();
    Q_EMIT painted();
}

void OverlayView::enterEvent(QEnterEvent *e)
{
    m_input.mouseEnter(Point::fromQt(e->globalPosition()));
}

void OverlayView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_input.mousePress(Point::fromQt(e->globalPosition()));
}

void OverlayView::mouseMoveEvent(QMouseEvent *e)
{
    m_input.mouseMove(Point::fromQt(e->globalPosition()), e->buttons() & Qt::LeftButton);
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
    m_input.keyPress(*code, e->modifiers(), e->isAutoRepeat());
}

void OverlayView::keyReleaseEvent(QKeyEvent *e)
{
    const auto code = virtualKey(*e);
    if (!code)
        return;
    if (const Qt::KeyboardModifier m = OverlayKey::modifierOfKey(*code); m != Qt::NoModifier) {
        m_input.modifiersChanged(e->modifiers() & ~m);
        return;
    }
    if (*code == capsLock || e->isAutoRepeat())
        return;
    m_input.keyRelease(*code);
}
