#pragma once

struct ActiveWindow;

// Whether the desktop's active window is one of this process's own: it names
// our process, or it is one of our top-level widgets (a window manager may
// leave the process out).
[[nodiscard]] bool isOurWindow(const ActiveWindow &window);

class QWidget;

// Has the window manager keep `window` above `parent` (X11's
// WM_TRANSIENT_FOR), or lets it go with none. Both must be our own top-level
// windows. Nothing happens off X11 or before the windows exist natively.
void keepAbove(QWidget *window, QWidget *parent);

// Qt keeps a top-level window's drawing buffer from its first paint for as
// long as the window lives (on X11 a shared-memory segment of its full size)
// and resizes it to the window's size before its next paint. Shrinks the
// buffer of `window` to one pixel when the window is hidden; true when it
// did. Costs nothing until the window is shown again.
bool releaseWindowBuffer(QWidget *window);
// The same for every hidden top-level window of ours.
void releaseHiddenWindowBuffers();
