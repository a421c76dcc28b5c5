#include "ui/windowplacement.h"

#include "platform/windowframes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdint>
#include <optional>

namespace {

// The frame announced around the window (WindowFrames), device pixels turned
// into logical ones, rounded up so that the frame is never counted smaller
// than it is. None without a platform, or while the window manager has not
// announced it (not yet framed, or no window manager).
std::optional<QMargins> announcedFrame(const QWidget *window)
{
    const WindowFrames *frames = WindowFrames::current();
    if (!frames || !window || !window->internalWinId())
        return std::nullopt;
    const std::optional<FrameExtents> extents = frames->frameExtents(std::uint32_t(window->internalWinId()));
    if (!extents)
        return std::nullopt;
    const qreal ratio = window->devicePixelRatioF() > 0 ? window->devicePixelRatioF() : 1.0;
    const auto logical = [ratio](std::uint32_t device) { return int(std::ceil(device / ratio - 1e-6)); };
    return QMargins(logical(extents->left), logical(extents->top), logical(extents->right), logical(extents->bottom));
}

// Whether the window manager gives `window` a frame of its own drawing:
// an ordinary window or dialog that does not draw its own.
bool isFramed(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !(window->windowFlags() & Qt::FramelessWindowHint)
        && !(window->windowFlags() & Qt::X11BypassWindowManagerHint);
}

// Keeps each framed window of ours inside its screen at each map.
class FramedWindowsInside : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Expose || !watched->isWindowType())
            return false;
        auto *window = static_cast<QWindow *>(watched);
        // Qt marks the window exposed before this event reaches it.
        const bool exposed = window->isExposed();
        const bool mapped = exposed && !window->property(exposedProperty).toBool();
        window->setProperty(exposedProperty, exposed);
        if (!mapped)
            return false;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->windowHandle() == window && isFramed(widget))
                keepInsideScreen(widget);
        return false;
    }

private:
    static constexpr const char *exposedProperty = "_tobrinel_exposed";
};

} // namespace

QMargins frameMarginsOf(const QWidget *window)
{
    if (!window)
        return {};
    if (const std::optional<QMargins> announced = announcedFrame(window))
        return *announced;
    const QRect client = window->geometry();
    const QRect frame = window->frameGeometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

QObject *keepOwnFramedWindowsInsideTheirScreens()
{
    static QPointer<FramedWindowsInside> watch;
    if (!watch && qApp) {
        watch = new FramedWindowsInside(qApp);
        qApp->installEventFilter(watch);
    }
    return watch;
}

void presentWindow(QWidget *window, bool &placed)
{
    if (!placed) {
        placed = true;
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QMargins margins = frameMarginsOf(window);
            QRect frame = window->geometry().marginsAdded(margins);
            frame.moveCenter(screen->availableGeometry().center());
            window->setGeometry(frame.marginsRemoved(margins));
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
    const QMargins margins = frameMarginsOf(window);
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
    // By the client area: Qt's own frame margins may be older than the
    // window manager's.
    if (dx != 0 || dy != 0)
        window->setGeometry(client.translated(dx, dy));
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
