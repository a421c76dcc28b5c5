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
// long as the window lives (on X11 a shared-memory segment of its full size).
// Shrinks the buffer of a hidden `window` to one pixel; true when it did. The
// window is drawn in full into a buffer of its size when it is next shown.
//
// A window on screen keeps its buffer: Qt paints, scrolls and flushes into
// it at any time (a child's partial repaint, an expose without a compositor,
// an activation), and a buffer of the wrong size there shows an empty or
// stale window until the next full repaint.
bool releaseWindowBuffer(QWidget *window);
// The same for every top-level window of ours.
void releaseWindowBuffers();
