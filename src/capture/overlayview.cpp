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

Qt::KeyboardModifier modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

} // namespace

void OverlayView::keyPressEvent(QKeyEvent *e)
{
    // Platforms differ on whether a modifier's own press carries it: set it.
    if (const Qt::KeyboardModifier m = modifierOfKey(e->key()); m != Qt::NoModifier) {
        m_input.modifiersChanged(e->modifiers() | m);
        return;
    }
    if (const auto code = virtualKey(*e))
        m_input.keyPress(*code, e->modifiers(), e->isAutoRepeat());
}

void OverlayView::keyReleaseEvent(QKeyEvent *e)
{
    if (const Qt::KeyboardModifier m = modifierOfKey(e->key()); m != Qt::NoModifier) {
        m_input.modifiersChanged(e->modifiers() & ~m);
        return;
    }
    if (e->isAutoRepeat())
        return;
    if (const auto code = virtualKey(*e))
        m_input.keyRelease(*code);
}
