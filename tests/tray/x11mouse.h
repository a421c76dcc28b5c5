#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

// The pointer as Qt on X11 hands it to a window: each event goes to the
// window itself, so that its event filters see it first and Qt passes it on
// to the widget under the point (and to its parents when that one ignores
// it). A double click is a press, a release, then the second press only as
// MouseButtonDblClick (no second MouseButtonPress comes), and a release.
namespace x11mouse {

inline void send(QWindow *window, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const bool up = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove;
    const Qt::MouseButtons held = up ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, window->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  modifiers);
    QCoreApplication::sendEvent(window, &e);
}

inline void click(QWindow *window, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    send(window, QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
    send(window, QEvent::MouseButtonRelease, at, Qt::LeftButton, modifiers);
}

inline void doubleClick(QWindow *window, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    click(window, at, modifiers);
    send(window, QEvent::MouseButtonDblClick, at, Qt::LeftButton, modifiers);
    send(window, QEvent::MouseButtonRelease, at, Qt::LeftButton, modifiers);
}

// A wheel as X11 reports it: each notch an event of its own, 120 eighths of
// a degree and no pixel distance, to the window under the pointer.
inline void wheel(QWindow *window, QPointF at, QPoint angle)
{
    QWheelEvent e(at, window->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &e);
}

// The window of a widget's top level (made when it has none yet) and a
// point of the widget in it.
inline QWindow *windowOf(QWidget *w)
{
    QWidget *top = w->window();
    (void)top->winId();
    return top->windowHandle();
}
inline QPointF inWindow(QWidget *w, QPointF at)
{
    return w->mapTo(w->window(), at);
}

} // namespace x11mouse
