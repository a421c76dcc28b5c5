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
// and, when the buffer's size differs from the window's, repaints the whole
// window into a buffer of the right size before its next paint. Shrinks the
// buffer of `window` to one pixel; true when it did. A hidden window costs
// nothing until it is shown again. A window on screen keeps what it shows
// (the X server or the compositor holds its picture) and is drawn afresh in
// full when the server next asks for its picture (Qt does so for a paint
// request, but would answer an expose event with nothing to paint by showing
// its buffer as it is); the window the user works in (the active one) keeps
// its buffer.
bool releaseWindowBuffer(QWidget *window);
// The same for every top-level window of ours.
void releaseWindowBuffers();
