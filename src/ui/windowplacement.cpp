#include "ui/windowplacement.h"

#include "platform/displays.h"
#include "platform/windowframes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {

// The display that holds the point, else the main one; none without a
// platform or displays.
std::optional<PlatformDisplay> displayAround(QPoint at)
{
    const WindowFrames *frames = WindowFrames::current();
    if (!frames)
        return std::nullopt;
    const Displays &displays = frames->displays();
    if (std::optional<PlatformDisplay> display = displays.displayAt(Point{double(at.x()), double(at.y())}))
        return display;
    return displays.mainDisplay();
}

// The whole logical pixels inside a rectangle that may end on a fraction.
QRect innerPixels(const Rect &r)
{
    const int left = int(std::ceil(r.minX() - 1e-6));
    const int top = int(std::ceil(r.minY() - 1e-6));
    const int right = int(std::floor(r.maxX() + 1e-6));
    const int bottom = int(std::floor(r.maxY() + 1e-6));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The whole screen around `at`: the display's frame, else Qt's screen.
QRect screenAround(const QRect &at, const QWidget *window)
{
    if (const std::optional<PlatformDisplay> display = displayAround(at.center()))
        return innerPixels(display->frame);
    QScreen *screen = QGuiApplication::screenAt(at.center());
    if (!screen && window)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

// Whether the window manager gives `window` a frame of its own drawing:
// an ordinary window or dialog that does not draw its own.
bool isFramed(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !(window->windowFlags() & Qt::FramelessWindowHint)
        && !(window->windowFlags() & Qt::X11BypassWindowManagerHint);
}

std::uint32_t numberOf(const QWidget *window)
{
    return window ? std::uint32_t(window->internalWinId()) : 0;
}

// Keeps each framed window of ours inside its screen when it maps after the
// application showed it, and while it stays shown, as its frame changes.
class FramedWindowsInside : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The application's own show: Qt also sends a show of its own (a
        // spontaneous one) as a minimised window is restored.
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && isFramed(widget)) {
                widget->setProperty(placeAtMapProperty, true);
                followFrames();
            }
            return false;
        }
        if (event->type() != QEvent::Expose || !watched->isWindowType())
            return false;
        auto *window = static_cast<QWindow *>(watched);
        // Qt marks the window exposed before this event reaches it.
        const bool exposed = window->isExposed();
        const bool mapped = exposed && !window->property(exposedProperty).toBool();
        window->setProperty(exposedProperty, exposed);
        if (!mapped)
            return false;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() != window || !isFramed(widget))
                continue;
            // Mapped again without a show of ours (restored from a
            // minimised state, say): where the user left it.
            if (!widget->property(placeAtMapProperty).toBool())
                continue;
            widget->setProperty(placeAtMapProperty, false);
            noteFrame(widget);
            fitInsideScreen(widget);
        }
        return false;
    }

private:
    static constexpr const char *exposedProperty = "_tobrinel_exposed";
    static constexpr const char *placeAtMapProperty = "_tobrinel_placeAtMap";
    static constexpr const char *frameProperty = "_tobrinel_frameSeen";

    // The frame last seen around the window, as a text that tells none from
    // any frame; true when it differs from what was noted before.
    static bool noteFrame(QWidget *widget)
    {
        const WindowFrames *frames = WindowFrames::current();
        const std::optional<FrameExtents> now = frames ? frames->frameExtents(numberOf(widget)) : std::nullopt;
        const QString text = now ? QStringLiteral("%1 %2 %3 %4").arg(now->left).arg(now->right).arg(now->top).arg(
                                       now->bottom)
                                 : QStringLiteral("none");
        const bool changed = widget->property(frameProperty).toString() != text;
        widget->setProperty(frameProperty, text);
        return changed;
    }

    // Listens to the window frames in use (made after this watch, in the
    // application).
    void followFrames()
    {
        WindowFrames *frames = WindowFrames::current();
        if (!frames || frames == m_frames)
            return;
        if (m_frames)
            disconnect(m_frames, nullptr, this, nullptr);
        m_frames = frames;
        connect(frames, &WindowFrames::frameExtentsChanged, this, &FramedWindowsInside::frameChanged);
    }

    // The window manager announced a frame around a window: one of ours
    // that shows is kept inside by it when the frame differs from the one
    // it was last placed by (a window manager that announces the frame
    // after the map; one that writes the same frame again at a restore
    // moves nothing).
    void frameChanged(std::uint32_t number)
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (numberOf(widget) != number || !isFramed(widget) || !widget->isVisible())
                continue;
            const QWindow *handle = widget->windowHandle();
            if (!handle || !handle->isExposed())
                continue;
            if (noteFrame(widget))
                fitInsideScreen(widget);
        }
    }

    QPointer<WindowFrames> m_frames;
};

} // namespace

QMargins boundedFrame(const FrameExtents &extents, qreal ratio, QSize client, QSize screen)
{
    if (!(ratio > 0) || !std::isfinite(ratio))
        ratio = 1;
    const auto logical = [ratio](std::uint32_t device) { return std::ceil(double(device) / ratio - 1e-6); };
    // The first side takes what room there is, the second what it leaves.
    // A window for a moment as tall or wide as its screen, or more (a page
    // that grew, before the window is fitted to it), still keeps a
    // sixteenth of the screen for its frame: its title bar counts.
    const auto pair = [&](std::uint32_t first, std::uint32_t second, int clientSize, int screenSize) {
        const double room = std::max({0.0, double(screenSize) - std::max(0, clientSize), screenSize / 16.0});
        const double a = std::clamp(logical(first), 0.0, room);
        const double b = std::clamp(logical(second), 0.0, room - a);
        return std::pair<int, int>(int(a), int(b));
    };
    const auto [left, right] = pair(extents.left, extents.right, client.width(), screen.width());
    const auto [top, bottom] = pair(extents.top, extents.bottom, client.height(), screen.height());
    return QMargins(left, top, right, bottom);
}

QMargins frameMarginsOf(const QWidget *window)
{
    if (!window)
        return {};
    const QRect client = window->geometry();
    // Bounded by the part of the screen that panels leave free, which the
    // window is kept inside: a window that fits there stays there, panels'
    // rows beside, whatever frame is announced.
    QRect screen = freeAreaAround(client);
    if (screen.isEmpty())
        screen = screenAround(client, window);
    const qreal ratio = window->devicePixelRatioF() > 0 ? window->devicePixelRatioF() : 1.0;
    if (const WindowFrames *frames = WindowFrames::current(); frames && window->internalWinId()) {
        if (const std::optional<FrameExtents> announced = frames->frameExtents(numberOf(window)))
            return boundedFrame(*announced, ratio, client.size(), screen.size());
    }
    // Qt's margins, from the same announcement as Qt last read it: bounded
    // alike, taken in wide numbers.
    const QRect frame = window->frameGeometry();
    const auto side = [ratio](qint64 logical) {
        return std::uint32_t(std::clamp<qint64>(logical, 0, 0x7fffffff) * ratio);
    };
    const FrameExtents qt{side(qint64(client.left()) - frame.left()), side(qint64(frame.right()) - client.right()),
                          side(qint64(client.top()) - frame.top()), side(qint64(frame.bottom()) - client.bottom())};
    return boundedFrame(qt, ratio, client.size(), screen.size());
}

QRect freeAreaAround(const QRect &at)
{
    if (const std::optional<PlatformDisplay> display = displayAround(at.center()))
        return innerPixels(display->visibleFrame());
    QScreen *screen = QGuiApplication::screenAt(at.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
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

QSize roomOnScreen(const QWidget *window)
{
    if (!window)
        return {};
    const QRect client = window->geometry();
    QRect area = freeAreaAround(client);
    if (area.isEmpty())
        area = screenAround(client, window);
    const QMargins margins = frameMarginsOf(window);
    return QSize(std::max(0, area.width() - margins.left() - margins.right()),
                 std::max(0, area.height() - margins.top() - margins.bottom()));
}

namespace {

// A window made no larger than its room, as far as it lets itself be.
void fitSize(QWidget *window)
{
    if (auto *fits = dynamic_cast<FitsItsRoom *>(window)) {
        fits->fitToRoom();
        return;
    }
    const QSize room = roomOnScreen(window);
    if (room.isEmpty())
        return;
    const QSize now = window->size();
    const QSize fitted = now.boundedTo(room).expandedTo(window->minimumSize());
    if (fitted != now)
        window->resize(fitted);
}

} // namespace

void fitInsideScreen(QWidget *window)
{
    if (!window)
        return;
    fitSize(window);
    keepInsideScreen(window);
}

void presentWindow(QWidget *window, bool &placed)
{
    fitSize(window);
    if (!placed) {
        placed = true;
        // The main display's free area.
        QRect area;
        if (const WindowFrames *frames = WindowFrames::current()) {
            if (const std::optional<PlatformDisplay> main = frames->displays().mainDisplay())
                area = innerPixels(main->visibleFrame());
        }
        if (area.isEmpty()) {
            if (QScreen *screen = QGuiApplication::primaryScreen())
                area = screen->availableGeometry();
        }
        if (!area.isEmpty()) {
            const QMargins margins = frameMarginsOf(window);
            QRect frame = window->geometry().marginsAdded(margins);
            frame.moveCenter(area.center());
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
    QRect area;
    if (displayAround(wanted.center())) {
        area = freeAreaAround(wanted);
    } else {
        QScreen *screen = QGuiApplication::screenAt(wanted.center());
        if (!screen)
            screen = window->screen();
        if (!screen)
            return;
        area = screen->availableGeometry();
    }
    if (area.isEmpty())
        return;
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
