#pragma once

#include <QPointer>

#include <cstddef>

struct ActiveWindow;

// Whether the desktop's active window is one of this process's own: it names
// our process, or it is one of our top-level widgets (a window manager may
// leave the process out).
[[nodiscard]] bool isOurWindow(const ActiveWindow &window);

class QObject;
class QRect;
class QWidget;

// Has the window manager keep `window` above `parent` (X11's
// WM_TRANSIENT_FOR, through WindowFrames), or lets it go with none. Both
// must be our own top-level windows. Nothing happens without a platform or
// before the windows exist natively.
// While the window manager has not yet mapped `parent` the window is left
// with none: ask again once it has.
void keepAbove(QWidget *window, QWidget *parent);

// Allows `window` (one of our top-level windows) no larger than `screen`,
// the frame of the display it is placed on, in Qt's coordinates: a window
// manager may size a window to the largest its hints allow (fluxbox does when
// it frames one), which Qt otherwise leaves at the X server's limit. A
// smaller largest size of the window's own stays. The hints' base size is
// written as none: at a display scale other than 1 Qt writes its unset base
// size scaled (-2 × -2), which fluxbox takes for the window's smallest size
// and makes 65534 × 65534 pixels. Nothing before the window exists natively;
// `limitOwnWindowsToTheirScreens` covers each show.
void limitToScreen(QWidget *window, const QRect &screen);
// From now on every top-level window of ours is limited, at each show, to
// the screen it is shown on (`limitToScreen`), before it is mapped. Call once
// the application object exists; answers the watch (its deletion ends it).
QObject *limitOwnWindowsToTheirScreens();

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

// The drawing buffer that Qt keeps for a hidden top-level window, made ahead
// of its first paint: a fresh buffer as large as a 5K display costs a fault
// per page in that paint, on a virtual machine a few hundred milliseconds.
// Its pages are made on this (the GUI) thread inside Qt's own paint cycle,
// where the buffer is ours to write, a slice at a time, so that the event
// loop goes on between. The window must exist natively.
class WindowBuffer
{
public:
    explicit WindowBuffer(QWidget *window) : m_window(window) {}

    // Makes the buffer at the window's size when Qt holds none of that size.
    void prepare();
    // Has the next `bytes` of its pages made; true once the whole buffer is
    // done, or when there is nothing to do (the window shows, or Qt holds a
    // buffer of another size for it, as after the quiet release).
    bool prime(std::size_t bytes);
    // Hands the next `bytes` of the buffer to the window system (a flush of
    // its next rows); true once all of it went, or when there is nothing to
    // do (the window shows, or Qt holds a buffer of another size for it).
    // What a hidden window's flush reaches depends on the window system:
    // nothing unless the window is mapped, as WindowCapture::mapUnseen does.
    bool hand(std::size_t bytes);
    // Whether every page of the buffer Qt holds was made by `prime` (until
    // it is given back or made anew).
    [[nodiscard]] bool primed() const;
    // Gives the buffer back (`releaseWindowBuffer`); only while hidden.
    void release();

private:
    QPointer<QWidget> m_window;
    // Rows of the buffer, in device pixels, whose pages are made; reset when
    // the buffer is made anew.
    int m_primedRows = 0;
    int m_bufferRows = 0;
    // Rows, in logical pixels, that `hand` flushed.
    int m_handedRows = 0;
};
