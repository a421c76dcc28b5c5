#pragma once

#include "platform/windowcapture.h"
#include "platform/x11/framefollower.h"

#include <QHash>
#include <QRect>

#include <memory>

#include <xcb/xcb.h>

class Clock;
class QAbstractNativeEventFilter;
class WindowList;

namespace x11 {

class X11Displays;
class XcbConnection;

// Window grabs and our own windows kept out of grabs, on an X server.
//
// With Composite, every top-level window is redirected automatically from the
// start: the server then keeps each window's pixels off screen (a backing store
// for all of them), so a window can be read whole even where others cover it,
// and a window of ours taken off the screen uncovers what lies beneath at once
// instead of waiting for other programs to repaint. Ours is taken off by
// redirecting it manually (the server stops drawing it) and put back by
// undoing that. When a compositing manager already redirects windows
// manually, the server refuses a second manual redirect; then our window is
// unmapped for the grab and the compositor given a moment to repaint.
// Without Composite a window is cut from the screen as it shows. Windows of
// ours that cover whole displays (the overlay) are taken out of the automatic
// redirection again: for them it only costs a screen-sized pixmap per map;
// so are the frames a window manager puts them in (FrameFollower).
class X11WindowCapture final : public WindowCapture
{
public:
    // `displays` tells each window's scale: its display's.
    X11WindowCapture(XcbConnection &connection, const WindowList &windows, Clock &clock,
                     const X11Displays &displays);
    ~X11WindowCapture() override;

    QCoro::Task<WindowShotResult> grabWindow(std::uint32_t number, bool includeShadow) override;
    QCoro::Task<QList<std::uint32_t>> hideOwnWindows(const QSet<std::uint32_t> &kept) override;
    void showOwnWindows(const QList<std::uint32_t> &numbers) override;
    void keepNoCopyOf(std::uint32_t number) override;
    bool mapUnseen(std::uint32_t number, const std::function<void()> &place = {}) override;
    void unmapUnseen(std::uint32_t number) override;
    void setInputRegion(std::uint32_t number, const std::optional<QRect> &region) override;
    void focusRoot() override;
    void setOnEveryDesktop(std::uint32_t number) override;
    void setKeepAbove(std::uint32_t number, bool above) override;
    void keepOffTaskbar(std::uint32_t number) override;
    bool activate(std::uint32_t number) override;
    bool raiseFrame(std::uint32_t number) override;
    bool takeFocus(std::uint32_t number, std::uint32_t inputTime) override;
    [[nodiscard]] bool hasKeyboard(std::uint32_t number) override;
    void keepFocusThroughGrab(bool on) override;

    [[nodiscard]] bool hasComposite() const { return m_hasComposite; }

private:
    // The window manager is asked not to focus the window when it next maps it.
    void noFocusAtMap(std::uint32_t number);
    enum class HiddenBy { redirect, unmap };
    struct Hidden
    {
        int count = 0;
        xcb_window_t frame = 0;
        HiddenBy by = HiddenBy::redirect;
    };

    void redirectAll();
    [[nodiscard]] xcb_window_t frameOf(xcb_window_t client) const;
    [[nodiscard]] WindowShotResult readWindow(xcb_window_t frame) const;
    [[nodiscard]] WindowShotResult readFromScreen(const QRect &rootPixels) const;
    void sync() const;
    [[nodiscard]] bool compositorRunning();
    // Adds and removes window states: the property and the requests.
    void changeStates(std::uint32_t number, const QList<xcb_atom_t> &add, const QList<xcb_atom_t> &remove);
    [[nodiscard]] std::uint32_t serverTime() const;
    // The focus asked for `number` was refused as older than a move of the
    // window manager's own, not of a program the user clicked since.
    [[nodiscard]] bool focusMovedByWindowManager(std::uint32_t number);

    XcbConnection &m_connection;
    const WindowList &m_windows;
    Clock &m_clock;
    const X11Displays &m_displays;
    bool m_hasComposite = false;
    bool m_redirected = false;
    QHash<std::uint32_t, Hidden> m_hidden;
    // Our windows kept on every desktop and off task bars.
    QSet<std::uint32_t> m_everyDesktop;
    QSet<std::uint32_t> m_offTaskbar;
    // Where each window mapped unseen stood before.
    QHash<std::uint32_t, QPoint> m_mappedUnseen;
    // Installed while a grab of ours is to keep the focus (keepFocusThroughGrab).
    std::unique_ptr<QAbstractNativeEventFilter> m_grabFocus;
    // Last: its thread sends on m_connection until it ends.
    FrameFollower m_frames;
};

} // namespace x11
