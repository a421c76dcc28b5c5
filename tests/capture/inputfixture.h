#pragma once

// Keyboard and pointer input fed as Qt events to the overlay panels' native
// windows on the virtual platform, the way the X11 platform hands them on:
// Qt delivers them from there to the widget holding the keyboard grab or
// the focus, or to the widget under the pointer.

#include "capture/overlaycontroller.h"
#include "capture/overlaypanel.h"
#include "capture/overlayview.h"

#include "overlayfixture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QWindow>

#include <chrono>

namespace inputfixture {

// X key codes (kernel input code + 8) of the keys these tests press.
namespace X {
constexpr quint32 key2 = 11;
constexpr quint32 leftShift = 50;
constexpr quint32 leftAlt = 64;
constexpr quint32 rightShift = 62;
constexpr quint32 rightAlt = 108;
constexpr quint32 left = 113;
constexpr quint32 down = 116;
constexpr quint32 keypadEnter = 104;
constexpr quint32 p = 33;
constexpr quint32 n = 57;
constexpr quint32 r = 27;
constexpr quint32 q = 24;
constexpr quint32 k = 45;
constexpr quint32 space = 65;
constexpr quint32 right = 114;
constexpr quint32 tab = 23;
constexpr quint32 returnKey = 36;
constexpr quint32 escape = 9;
} // namespace X

// Display 1 at 1× (0, 0, 400, 300) and display 2 at 2× beside it.
class Input : public OverlayFixture
{
protected:
    Input() : OverlayFixture({{{0, 0, 400, 300}, 1, Qt::red}, {{400, 0, 200, 200}, 2, Qt::blue}}) {}

    void begin(CaptureMode mode, OverlayOptions options = {})
    {
        controller->begin(mode, std::nullopt, std::nullopt, options);
        advance(std::chrono::milliseconds(1));
    }
    OverlayView *view(int panel = 0) { return controller->panels().at(panel)->view(); }
    // The panel's native window, where the window system's events arrive.
    QWindow *window(int panel = 0)
    {
        OverlayPanel *p = controller->panels().at(panel);
        p->winId();
        return p->windowHandle();
    }

    // A key as the X11 platform hands it on: Qt's key and the X key code.
    // Like the X server's, every event carries the modifier keys held
    // before it; a modifier key's own press or release changes them after,
    // and the platform's input reports the state after it at once. A
    // modifier stays held while either of its two keys is down.
    void key(QEvent::Type type, quint32 xCode, int qtKey, Qt::KeyboardModifiers mods = {}, bool repeat = false,
             ulong time = 0)
    {
        const Qt::KeyboardModifiers before = held;
        if (modifierOf(xCode) != Qt::NoModifier) {
            if (type == QEvent::KeyPress)
                modifierKeysDown.insert(xCode);
            else
                modifierKeysDown.remove(xCode);
            held = {};
            for (quint32 down : modifierKeysDown)
                held |= modifierOf(down);
            platform->virtualInput().setModifiers(held);
        }
        QKeyEvent e(type, qtKey, mods | before, xCode, 0, 0, QString(), repeat);
        e.setTimestamp(time);
        QCoreApplication::sendEvent(window(), &e);
    }
    static Qt::KeyboardModifier modifierOf(quint32 xCode)
    {
        switch (xCode) {
        case X::leftShift:
        case X::rightShift:
            return Qt::ShiftModifier;
        case X::leftAlt:
        case X::rightAlt:
            return Qt::AltModifier;
        default:
            return Qt::NoModifier;
        }
    }
    void press(quint32 xCode, int qtKey, Qt::KeyboardModifiers mods = {}, bool repeat = false)
    {
        key(QEvent::KeyPress, xCode, qtKey, mods, repeat);
    }
    void release(quint32 xCode, int qtKey, Qt::KeyboardModifiers mods = {})
    {
        key(QEvent::KeyRelease, xCode, qtKey, mods);
    }
    // Pointer events in global points, delivered to the panel under the
    // press (Qt sends a drag to the window where it began).
    void mouse(QEvent::Type type, Point global, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {},
               int panel = 0)
    {
        const Rect f = controller->panels().at(panel)->frame();
        const QPointF local(global.x - f.minX(), global.y - f.minY());
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, local, local, global.toQt(), button, buttons, mods | held);
        QCoreApplication::sendEvent(window(panel), &e);
    }
    void down(Point p, int panel = 0) { mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, {}, panel); }
    void drag(Point p, int panel = 0) { mouse(QEvent::MouseMove, p, Qt::LeftButton, {}, panel); }
    void up(Point p, Qt::KeyboardModifiers mods = {}, int panel = 0)
    {
        mouse(QEvent::MouseButtonRelease, p, Qt::NoButton, mods, panel);
    }
    void hover(Point p, int panel = 0) { mouse(QEvent::MouseMove, p, Qt::NoButton, {}, panel); }
    // The adjust phase with this selection.
    void adjusting(Rect selection)
    {
        session().adjusting = true;
        session().selection = selection;
        controller->refresh();
    }

    // The modifier keys held, as the key events above left them.
    Qt::KeyboardModifiers held;
    QSet<quint32> modifierKeysDown;
};

} // namespace inputfixture
