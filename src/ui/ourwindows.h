#pragma once

struct ActiveWindow;

// Whether the desktop's active window is one of this process's own: its
// process id is ours, or its number is one of our top-level windows (the
// window manager may name no process).
[[nodiscard]] bool isOurWindow(const ActiveWindow &window);

class QWidget;

// Has the window manager keep `window` above `parent` (X11's
// WM_TRANSIENT_FOR), or lets it go with none. Both must be our own top-level
// windows. Nothing happens off X11 or before the windows exist natively.
void keepAbove(QWidget *window, QWidget *parent);
