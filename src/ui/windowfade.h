#pragma once

#include "platform/clock.h"

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

#include <functional>

// Fades a top-level window's opacity, one step per frame on the platform
// clock, so that a virtual clock drives it in tests. A new fade replaces the
// one under way (its `done` is dropped). Main thread only.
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
    // Stops where it is; `done` does not run.
    void cancel();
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
