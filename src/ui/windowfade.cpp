#include "ui/windowfade.h"

#include <algorithm>
#include <memory>

namespace {
constexpr Duration kFrame = std::chrono::milliseconds(16);
} // namespace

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

void WindowFade::step()
{
    if (!m_window) {
        m_done = nullptr;
        return;
    }
    const Duration elapsed = m_clock.now() - m_start;
    const qreal t = m_length.count() > 0
                        ? std::clamp(qreal(elapsed.count()) / qreal(m_length.count()), 0.0, 1.0)
                        : 1.0;
    m_window->setWindowOpacity(m_from + (m_to - m_from) * m_curve.valueForProgress(t));
    if (t >= 1) {
        // Taken out first: `done` may start the next fade.
        auto done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done();
        return;
    }
    m_step = m_clock.schedule(kFrame, [this] { step(); });
}
