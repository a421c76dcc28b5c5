/*
 * Runs opacity fades as a chain of scheduled steps. run stores the fade and schedules the first
 * step; each step works out progress from the time elapsed, so late frames do not lengthen the
 * fade, and schedules the next until the end.
 */
#include "ui/windowfade.h"

#include "platform/windowframes.h"

#include <algorithm>

namespace {
constexpr Duration kFrame = std::chrono::milliseconds(16);
} // namespace

void showOpaque(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    window->setWindowOpacity(1);
    // Comes after setWindowOpacity, which may itself leave an opacity on the window; internalWinId
    // does not create a native window as winId would.
    if (WindowFrames *frames = WindowFrames::current(); frames && window->internalWinId())
        frames->clearOpacity(std::uint32_t(window->internalWinId()));
    if (window->isVisible())
        window->update();
}

void WindowFade::run(QWidget *window, qreal from, qreal to, Duration length, QEasingCurve curve,
                     std::function<void()> done)
{
    m_step.cancel();
    m_window = window;
    m_from = from;
    m_to = to;
    m_length = length;
    m_start = m_clock.now();
    m_curve = std::move(curve);
    m_done = std::move(done);
    m_step = m_clock.schedule(Duration::zero(), [this] { step(); });
}

void WindowFade::cancel()
{
    m_step.cancel();
    m_done = nullptr;
}

void WindowFade::stop()
{
    cancel();
    if (m_window && m_window->isVisible())
        showOpaque(m_window);
}

void WindowFade::step()
{
    if (!m_window) {
        m_done = nullptr;
        return;
    }
    const Duration elapsed = m_clock.now() - m_start;
    // A length of zero ends at the first step; 40 ms into 160 gives 0.25.
    const qreal t = m_length.count() > 0
                        ? std::clamp(qreal(elapsed.count()) / qreal(m_length.count()), 0.0, 1.0)
                        : 1.0;
    if (t >= 1 && m_to >= 1)
        showOpaque(m_window);
    else
        m_window->setWindowOpacity(m_from + (m_to - m_from) * m_curve.valueForProgress(t));
    if (t >= 1) {
        // Taken out first: `done` may start the next fade.
        auto done = std::move(m_done);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly.
        m_done = nullptr;
        if (done)
            done();
        return;
    }
    m_step = m_clock.schedule(kFrame, [this] { step(); });
}
