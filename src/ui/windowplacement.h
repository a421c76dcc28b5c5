#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

struct FrameExtents;
class QKeyEvent;
class QObject;
class QWidget;

// Shows one of our ordinary windows: fitted to its room on the screen,
// centred in the main display's free area the first time (`placed`
// remembers it), then raised and asked to be activated.
void presentWindow(QWidget *window, bool &placed);

// The room a window of ours has on the screen it is on: the free area (the
// desktop's panels left out) of the display that holds its centre, less the
// window manager's frame around it (frameMarginsOf). Never negative.
[[nodiscard]] QSize roomOnScreen(const QWidget *window);

// A window of ours that sizes itself (the settings window, to its page):
// asked to fit that size to its room on the screen (roomOnScreen), it
// makes itself no larger.
class FitsItsRoom
{
public:
    virtual void fitToRoom() = 0;

protected:
    ~FitsItsRoom() = default;
};

// Fits a window of ours to its room on the screen: one that sizes itself is
// asked to (FitsItsRoom), any other is made smaller where it is larger than
// the room, as far as its minimum size lets it; then, while it shows, it is
// moved inside as keepInsideScreen moves it.
void fitInsideScreen(QWidget *window);

// Moves a shown window of ours so that its frame (the window manager's
// decoration included) lies inside the free area of the screen it is on,
// as far as it fits: after it grew, say. Its top edge wins when it is taller
// than the area. Nothing while it is hidden.
void keepInsideScreen(QWidget *window);

// The window manager's frame around a top-level window of ours, in Qt's
// logical pixels: what the window manager last announced around the window
// (WindowFrames), else the margins Qt keeps. Qt reads those once and keeps
// them until the property changes, so a window placed before the window
// manager first framed it counts a frame of none. Bounded as boundedFrame
// bounds it, by the free area (the screen less its panels) the window is on.
[[nodiscard]] QMargins frameMarginsOf(const QWidget *window);

// A frame announced in device pixels (`ratio` per logical pixel) in logical
// pixels, rounded up so that it is never counted smaller than it is, and
// bounded by the screen: any program may announce any frame around a window
// of ours, so each side takes no more than the room that the screen of
// `screen` size leaves beside a window of `client` size on that axis (the
// left and top first), or a sixteenth of the screen where that is more (a
// window for a moment as tall as its screen keeps its title bar). A window
// that leaves that much room stays on the screen whatever the announcement
// says.
[[nodiscard]] QMargins boundedFrame(const FrameExtents &extents, qreal ratio, QSize client, QSize screen);

// The free area (the desktop's panels left out) of the display that holds
// `at`'s centre, else of the main display; Qt's screens when no platform is
// in use. Whole logical pixels inside it.
[[nodiscard]] QRect freeAreaAround(const QRect &at);

// From now on every framed top-level window of ours (one with the window
// manager's title bar: settings, about, welcome, save as) is fitted to the
// free area of its screen, by its frame (fitInsideScreen: made no larger,
// then moved inside), when the window manager maps it after the
// application showed it, and again while it stays shown each time the
// window manager announces another frame around it: its frame is
// known only once framed, and a window placed by its client area before
// (Qt's Static gravity) may have its title bar above the screen where the
// window manager does not correct it (fluxbox), some window managers
// announcing the frame only after the map. A window mapped again without the
// application showing it (restored by the user, say) stays where the user
// left it. Call once the application object exists; answers the watch (its
// deletion ends it).
QObject *keepOwnFramedWindowsInsideTheirScreens();

// Whether a key press closes one of our ordinary windows: Esc, or Ctrl+W with
// no other modifier held (Caps Lock included).
[[nodiscard]] bool isCloseWindowKey(const QKeyEvent &event);
// Only Ctrl+W, as above.
[[nodiscard]] bool isCloseWindowShortcut(const QKeyEvent &event);
