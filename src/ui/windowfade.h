#pragma once

#include "platform/clock.h"

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

#include <functional>

// Shows a top-level window of ours fully opaque: its opacity 1 with no
// opacity left on the window for a compositor to read (X11: the
// _NET_WM_WINDOW_OPACITY property removed, which window managers take off
// its frame too), and drawn anew.
void showOpaque(QWidget *window);

// Fades a top-level window's opacity, one step per frame on the platform
// clock, so that a virtual clock drives it in tests. A new fade replaces the
// one under way (its `done` is dropped). A fade that ends at 1 leaves the
// window as showOpaque does. Main thread only.
class WindowFade
{
public:
    explicit WindowFade(Clock &clock) : m_clock(clock) {}
    ~WindowFade() { cancel(); }
    WindowFade(const WindowFade &) = delete;
    WindowFade &operator=(const WindowFade &) = delete;

    // From `from` to `to` over `length`; `done` runs once the target is set.
    void run(QWidget *window, qreal from, qreal to, Duration length, QEasingCurve curve = QEasingCurve::Linear,
             std::function<void()> done = {});
    // Stops where it is; `done` does not run. For a window about to hide.
    void cancel();
    // Stops; `done` does not run; the window, when shown, is left as
    // showOpaque leaves it.
    void stop();
    [[nodiscard]] bool isRunning() const { return m_step.isPending(); }

private:
    void step();

    Clock &m_clock;
    QPointer<QWidget> m_window;
    qreal m_from = 0;
    qreal m_to = 1;
    Duration m_length{};
    Instant m_start{};
    QEasingCurve m_curve;
    std::function<void()> m_done;
    Delay m_step;
};
