#pragma once

#include "platform/screengrabber.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSet>

#include <cstdint>
#include <functional>
#include <optional>

namespace QCoro {
template<typename T>
class Task;
}

// One window's picture.
struct WindowShot
{
    QImage image; // device pixels, devicePixelRatio = scale
    double scale = 1; // the window's display's pixels per logical pixel
};

using WindowShotResult = Result<WindowShot, GrabFailure>;

// What screen grabs need beyond the whole screen: one window alone, and this
// application's own windows kept out of a grab.
class WindowCapture
{
public:
    virtual ~WindowCapture() = default;

    // The window by its number, whole: its frame with the window manager's
    // decorations. Parts that other windows cover show the window itself where
    // the window system keeps window contents (X11: Composite), else what the
    // screen shows there. X11 draws no shadows of its own, so `includeShadow`
    // adds nothing unless the window manager makes one part of the frame.
    // Fails (Failed, with a detail) when the window is gone or the server refuses.
    [[nodiscard]] virtual QCoro::Task<WindowShotResult> grabWindow(std::uint32_t number,
                                                                   bool includeShadow) = 0;

    // Takes this application's visible top-level windows off the screen, except
    // those whose numbers are in `kept`, so that a grab that follows does not
    // show them; answers the numbers of the windows it took off. The screen
    // shows what lies beneath them once this returns. Grabs may overlap: a
    // window stays off until every grab that took it off has put it back.
    [[nodiscard]] virtual QCoro::Task<QList<std::uint32_t>>
    hideOwnWindows(const QSet<std::uint32_t> &kept) = 0;
    // Puts back windows that hideOwnWindows took off.
    virtual void showOwnWindows(const QList<std::uint32_t> &numbers) = 0;

    // A window of ours that no grab reads by itself and that hides everything
    // beneath it while it shows (the capture overlay): the window system need
    // not keep a copy of its pixels. On X11 this leaves it out of Composite's
    // redirection, which otherwise makes every map of a screen-sized window
    // allocate and fill a pixmap as large as the screen (a 5K map then takes
    // a quarter of a second on Xvfb), and asks compositing managers to leave
    // it out of theirs (_NET_WM_BYPASS_COMPOSITOR); the frame a window
    // manager puts it in is left out too while it holds the window, and
    // given back when the window leaves it. Call it once the window exists,
    // before it is first shown.
    virtual void keepNoCopyOf(std::uint32_t number) = 0;

    // Maps a hidden window of ours where nothing shows it, nothing reaches it
    // and no window manager takes it, so that the window system takes a
    // drawing into it while the user sees and feels none of it: the first
    // drawing into a window costs the X server its first read of the
    // window's fresh shared buffer, some 100-400 ms at 5K, which is better
    // paid ahead than at the first showing. (X11: redirected automatically
    // and moved beside the screen, override-redirect, no input region. Never
    // redirected by hand, which the server allows one program per window: a
    // compositing manager starting meanwhile would be refused.) False when
    // it cannot (a compositing manager runs, or there is no Composite): the
    // window stays unmapped. unmapUnseen undoes it, the window back where it
    // was; call it before the window is shown. Its input region is the whole
    // window afterwards. `place`, when given, runs once the window is left
    // to itself and before the map: where the toolkit sets the window's
    // place and size for it (a window manager would take that as a request
    // and make it whenever it gets round to it, which could put the window
    // back on the screen while it is mapped unseen).
    [[nodiscard]] virtual bool mapUnseen(std::uint32_t number, const std::function<void()> &place = {}) = 0;
    // Unmaps a window that mapUnseen mapped, once the window system has taken
    // what was drawn into it; nothing when it is not mapped so.
    virtual void unmapUnseen(std::uint32_t number) = 0;

    // Where a window of ours takes the pointer, in its own device pixels:
    // clicks elsewhere reach what lies below it. None: the whole window.
    virtual void setInputRegion(std::uint32_t number, const std::optional<QRect> &region) = 0;
    // Gives the keyboard focus to the root window, so that no window has it
    // until the user or the window manager picks one.
    virtual void focusRoot() = 0;
    // Keeps a window of ours on every virtual desktop, wherever the user
    // switches to. Call it before each show and again once the window
    // manager has mapped the window: window managers differ in what they read
    // when (X11: _NET_WM_DESKTOP 0xFFFFFFFF and the sticky state written
    // before the map, the same asked of the window manager once it manages
    // the window; some read the desktop property at map time as a desktop
    // number, and some drop both when the window is withdrawn).
    virtual void setOnEveryDesktop(std::uint32_t number) = 0;
    // Keeps a window of ours out of task bars and pagers (X11: the skip-taskbar
    // and skip-pager states). As for setOnEveryDesktop: before each show and
    // once mapped, since window managers rewrite a window's state.
    virtual void keepOffTaskbar(std::uint32_t number) = 0;
    // Gives a mapped window of ours the keyboard as the result of the user's
    // own action (X11: _NET_ACTIVE_WINDOW from an application, stamped with
    // the server's time, which is never older than the user's last input;
    // without a window manager the input focus directly). Ask once the window
    // manager has mapped the window: it ignores requests for windows it does
    // not manage yet. False when the window is not mapped.
    virtual bool activate(std::uint32_t number) = 0;
    // Whether the window has the keyboard focus now (X11: the server's input
    // focus), whatever the toolkit last heard of it.
    [[nodiscard]] virtual bool hasKeyboard(std::uint32_t number) = 0;
    // While on, a window of ours that grabbed the keyboard keeps it in the
    // toolkit's eyes, whatever the window manager focuses meanwhile: the
    // grab sends it every key until it lets go (X11: focus changes made
    // during a grab, which Qt would take for the keyboard moving, and then
    // hand the keys it reads to the window focused so). Turn it on before
    // the grab and off once it is let go.
    virtual void keepFocusThroughGrab(bool on) = 0;
    // Keeps a shown window of ours above other programs' windows, or lets it
    // go back among them (X11: _NET_WM_STATE_ABOVE). Ask again each time the
    // window is shown: toolkits write their own window state when they map a
    // window (Qt re-creates a window whose stays-on-top flag changed, which
    // would drop what was set on it by number).
    virtual void setKeepAbove(std::uint32_t number, bool above) = 0;
    // Puts a mapped window of ours on top where the window manager stacks
    // its windows in an order of its own and ignores a window's raise (i3
    // lifts a floating window only as it focuses it): the frame around it
    // is raised, and the keyboard and the window manager's focus stay where
    // they are. Elsewhere the window's own raise does, and nothing is done.
    // True when raised.
    virtual bool raiseFrame(std::uint32_t number) = 0;
    // Gives a mapped window of ours that takes the keyboard the input focus
    // itself, as such a window may (X11: the focus set by the client): for a
    // window the window manager counts as focused already and therefore
    // answers no activation for (i3 focuses a window that refuses the
    // keyboard as it is clicked, leaving the keyboard where it was). Stamped
    // with `inputTime`, the time of the user's input that asked for it
    // (inputtime.h): the focus is refused where the keyboard moved since,
    // the user having clicked elsewhere while the request waited; 0 stamps
    // it with the server's time. False when the window is not mapped.
    virtual bool takeFocus(std::uint32_t number, std::uint32_t inputTime) = 0;
};
