/*
 * Flashes a small round dot at a display's notch zone, holds it, then fades it out through the
 * window's opacity. Two delayed tasks on the platform's clock drive this: showOn schedules the
 * hide task, which starts a chain of fade steps or hides the window directly. Showing the dot
 * again cancels both, so only one timeline runs at a time.
 */
#include "tray/panel/notchdot.h"

#include "menubar/copiedmessage.h"
#include "platform/displays.h"
#include "platform/platform.h"
#include "tray/controller/trayplacement.h"
#include "tray/panel/clickthrough.h"
#include "ui/mainthread.h"
#include "ui/motion.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPointer>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

constexpr Duration kFadeStep = std::chrono::milliseconds(16);

} // namespace

NotchDotPanel::NotchDotPanel(Platform &platform)
    : QWidget(nullptr, kClickThroughWindowFlags)
    , m_platform(platform)
{
    UI_ASSERT_MAIN_THREAD();
    setUpClickThroughWindow(this, QStringLiteral("Notch dot"));
    resize(int(size), int(size));
}

NotchDotPanel::~NotchDotPanel()
{
    m_hideTask.cancel();
    m_fadeStep.cancel();
}

void NotchDotPanel::showOn(const PlatformDisplay &display)
{
    UI_ASSERT_MAIN_THREAD();
    const NotchZone zone = TrayPlacement::notchZone(display);
    // The zone's dot is relative to the display, so the display's origin is added to get global
    // points.
    const Point centre{display.frame.minX() + zone.dot.x, display.frame.minY() + zone.dot.y};
    m_frame = Rect(centre.x - size / 2, centre.y - size / 2, size, size);
    setGeometry(int(std::floor(m_frame.minX())), int(std::floor(m_frame.minY())), int(size), int(size));
    if (!CopiedMessageController::compositing()) {
        // Without a compositor the transparent corners would show black.
        setMask(QRegion(rect(), QRegion::Ellipse));
    } else if (!mask().isEmpty()) {
        clearMask();
    }
    // Must come before the opacity is reset, or a pending step of an earlier fade would dim the
    // new flash.
    m_fadeStep.cancel();
    setWindowOpacity(1);
    if (!isVisible())
        show();
    raise();
    repaint();

    m_hideTask.cancel();
    // The guarded pointer turns null when the panel is destroyed, so a late callback does nothing.
    QPointer<NotchDotPanel> self(this);
    m_hideTask = m_platform.clock().schedule(stay, [self] {
        if (!self)
            return;
        if (Motion::isAllowed() && CopiedMessageController::compositing())
            self->startFade();
        else
            self->orderOut();
    });
}

void NotchDotPanel::orderOut()
{
    m_hideTask.cancel();
    m_fadeStep.cancel();
    hide();
}

void NotchDotPanel::startFade()
{
    m_fadeStart = m_platform.clock().now();
    QPointer<NotchDotPanel> self(this);
    // Going through the clock even for the first step makes the fade count as pending from its
    // start.
    m_fadeStep = m_platform.clock().schedule(Duration::zero(), [self] {
        if (self)
            self->fadeStep();
    });
}

void NotchDotPanel::fadeStep()
{
    // The opacity follows elapsed time, not the number of steps, so late steps do not lengthen the
    // fade: 50 ms into 200 ms gives t 0.25 and opacity 0.75.
    const double t = std::clamp(double((m_platform.clock().now() - m_fadeStart).count()) / double(fade.count()), 0.0, 1.0);
    setWindowOpacity(1 - t);
    if (t >= 1) {
        // Gone only when nothing showed it again meanwhile.
        if (windowOpacity() == 0)
            hide();
        return;
    }
    // The last step lands on the fade's end.
    const Duration left = fade - (m_platform.clock().now() - m_fadeStart);
    QPointer<NotchDotPanel> self(this);
    // With 8 ms left, the next step comes after 8 ms instead of 16.
    m_fadeStep = m_platform.clock().schedule(std::min(kFadeStep, left), [self] {
        if (self)
            self->fadeStep();
    });
}

void NotchDotPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::foreground();
    fill.setAlphaF(CopiedMessageController::compositing() ? 0.9 : 1);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
}
