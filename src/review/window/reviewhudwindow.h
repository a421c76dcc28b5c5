#pragma once

#include "platform/clock.h"
#include "ui/windowfade.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>

// The review's window: frameless, above ordinary windows, off the taskbar,
// translucent where a compositor blends it. Made once and only hidden
// afterwards. Main thread only.
class ReviewHUDWindow : public QWidget
{
    Q_OBJECT
public:
    ReviewHUDWindow(Clock &clock, bool translucent);
    ~ReviewHUDWindow() override;

    // Run after a visible window was ordered out by closeWindow().
    std::function<void()> onClose = [] {};
    // The window manager asked to close the window (Alt+F4).
    std::function<void()> onCloseRequest = [] {};
    // The window became the active one (the window manager raised it too).
    std::function<void()> onActivated = [] {};
    // A button went down in the window (seen before any of its widgets).
    std::function<void()> onPressed = [] {};

    // Orders the window out; runs `onClose` when it was visible.
    void closeWindow();
    // While set, clicks go to the windows below.
    void setIgnoresMouseEvents(bool ignores);
    [[nodiscard]] bool ignoresMouseEvents() const { return m_ignoresMouse; }
    [[nodiscard]] bool isTranslucent() const { return m_translucent; }
    [[nodiscard]] WindowFade &fade() { return m_fade; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowFade m_fade;
    bool m_translucent = false;
    bool m_ignoresMouse = false;
    QPointer<QWindow> m_watched; // the native window whose presses are seen first
};
