#pragma once

#include <QMargins>

class QKeyEvent;
class QObject;
class QWidget;

// Shows one of our ordinary windows: centred in the primary screen's
// available area the first time (`placed` remembers it), then raised and
// asked to be activated.
void presentWindow(QWidget *window, bool &placed);

// Moves a shown window of ours so that its frame (the window manager's
// decoration included) lies inside the free area of the screen it is on,
// as far as it fits: after it grew, say. Its top edge wins when it is taller
// than the area. Nothing while it is hidden.
void keepInsideScreen(QWidget *window);

// The window manager's frame around a top-level window of ours, in Qt's
// logical pixels: what the window manager last announced around the window
// (WindowFrames), else the margins Qt keeps. Qt reads those once and
// keeps them until the property changes, so a window placed before the
// window manager first framed it counts a frame of none.
[[nodiscard]] QMargins frameMarginsOf(const QWidget *window);

// From now on every framed top-level window of ours (one with the window
// manager's title bar: settings, about, welcome, save as) is moved inside
// the free area of its screen, by its frame, each time the window manager
// maps it: its frame is known only then, and a window placed by its client
// area before (Qt's Static gravity) may have its title bar above the screen
// where the window manager does not correct it (fluxbox). Call once the
// application object exists; answers the watch (its deletion ends it).
QObject *keepOwnFramedWindowsInsideTheirScreens();

// Whether a key press closes one of our ordinary windows: Esc, or Ctrl+W with
// no other modifier held (Caps Lock included).
[[nodiscard]] bool isCloseWindowKey(const QKeyEvent &event);
// Only Ctrl+W, as above.
[[nodiscard]] bool isCloseWindowShortcut(const QKeyEvent &event);
