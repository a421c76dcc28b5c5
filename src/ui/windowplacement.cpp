#include "ui/windowplacement.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

void presentWindow(QWidget *window, bool &placed)
{
    if (!placed) {
        placed = true;
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void keepInsideScreen(QWidget *window)
{
    if (!window || !window->isVisible())
        return;
    // The frame's margins as the window manager last gave them; the size is
    // the one just set, which the frame may not know yet.
    const QRect client = window->geometry();
    const QRect frame = window->frameGeometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    const QRect wanted = client.marginsAdded(margins);
    QScreen *screen = QGuiApplication::screenAt(wanted.center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    int dx = 0;
    int dy = 0;
    if (wanted.right() > area.right())
        dx = area.right() - wanted.right();
    if (wanted.left() + dx < area.left())
        dx = area.left() - wanted.left();
    if (wanted.bottom() > area.bottom())
        dy = area.bottom() - wanted.bottom();
    if (wanted.top() + dy < area.top())
        dy = area.top() - wanted.top();
    if (dx != 0 || dy != 0)
        window->move(window->pos() + QPoint(dx, dy));
}

namespace {
// X11's Lock modifier bit in a key event's state. Qt does not count Caps Lock
// as a modifier; the close shortcut wants no other modifier held, Caps Lock
// included, so it is read from the native state (0 off X11).
constexpr quint32 x11LockMask = 1u << 1;
} // namespace

bool isCloseWindowShortcut(const QKeyEvent &event)
{
    if (event.key() != Qt::Key_W)
        return false;
    const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
    return held == Qt::ControlModifier && !(event.nativeModifiers() & x11LockMask);
}

bool isCloseWindowKey(const QKeyEvent &event)
{
    if (event.key() == Qt::Key_Escape && !(event.modifiers() & ~Qt::KeypadModifier))
        return true;
    return isCloseWindowShortcut(event);
}
