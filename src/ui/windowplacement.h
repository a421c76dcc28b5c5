#pragma once

class QKeyEvent;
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

// Whether a key press closes one of our ordinary windows: Esc, or Ctrl+W with
// no other modifier held (Caps Lock included).
[[nodiscard]] bool isCloseWindowKey(const QKeyEvent &event);
// Only Ctrl+W, as above.
[[nodiscard]] bool isCloseWindowShortcut(const QKeyEvent &event);
