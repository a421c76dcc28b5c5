/*
 * Runs a short-lived message window from its fade-in to its removal. The controller owns a panel
 * without a parent, the view inside it and a pointer watcher. Pointer movements reach
 * pointerMoved, which turns on the panel's mouse input over the card and tells the view where the
 * pointer is; the view's callbacks lead back to resumeCountdown or close. The countdown lives in
 * m_deadline while it runs and in m_remaining while it is held. close ends the message through
 * orderOut, at once or after a fade.
 */
#include "menubar/copiedmessage.h"

#include "menubar/copiedmessagelayout.h"
#include "menubar/copiedmessageview.h"
#include "menubar/pointerwatcher.h"
#include "platform/inputstate.h"
#include "platform/platform.h"
#include "platform/windowframes.h"
#include "ui/mainthread.h"
#include "ui/motion.h"
#include "ui/windowfade.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QWindow>

#include <algorithm>

namespace {

// Empty means no override. compositing() looks here on each call, before its cached answer.
std::optional<bool> &compositingOverride()
{
    static std::optional<bool> value;
    return value;
}

} // namespace

// The window starts transparent for input, matching m_ignoresMouse = true. The two must agree,
// because setIgnoresMouseEvents does nothing when asked for the value it already holds.
CopiedPanel::CopiedPanel(bool translucent)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Copied"));
}

void CopiedPanel::setIgnoresMouseEvents(bool ignores)
{
    if (m_ignoresMouse == ignores)
        return;
    m_ignoresMouse = ignores;
    // On the native window, so that the panel stays mapped: QWidget's own
    // setWindowFlags hides the window to apply them.
    if (QWindow *w = windowHandle())
        w->setFlag(Qt::WindowTransparentForInput, ignores);
    else
        setWindowFlag(Qt::WindowTransparentForInput, ignores);
}

void CopiedMessageController::setCompositingOverride(std::optional<bool> compositing)
{
    compositingOverride() = compositing;
}

bool CopiedMessageController::compositing()
{
    if (compositingOverride())
        return *compositingOverride();
    // Asked once: if WindowFrames::current() is null at the first call without an override, false
    // stays for the rest of the process.
    static const bool running = WindowFrames::current() && WindowFrames::current()->compositorRunning();
    return running;
}

CopiedMessageController::CopiedMessageController(Platform &platform, QImage image, QUrl fileUrl, Rect screen,
                                                 bool atTop, std::function<void()> onReview, double scale,
                                                 QObject *parent)
    : QObject(parent)
    , m_platform(platform)
    , m_fade(platform.clock())
    , m_translucent(compositing())
{
    UI_ASSERT_MAIN_THREAD();
    m_panel = new CopiedPanel(m_translucent);
    // bool(onReview) must be read here, before the callback is moved into the lambda below.
    m_view = new CopiedMessageView(std::move(image), scale, std::move(fileUrl), bool(onReview), m_panel);
    m_view->setTranslucent(m_translucent);
    const int width = CopiedMessageLayout::fittingWidth(m_view->showsReview());
    const Rect frame = CopiedMessageLayout::panelFrame(screen, width, atTop);
    m_panel->setGeometry(frame.toQt().toRect());
    m_view->setGeometry(0, 0, width, int(CopiedMessageLayout::viewHeight));

    QPointer<CopiedMessageController> self(this);
    m_view->onReview = [self, onReview = std::move(onReview)] {
        if (!self)
            return;
        if (onReview)
            onReview();
        if (self)
            self->close(false);
    };
    m_view->onHoverChange = [self] {
        if (self)
            self->resumeCountdown();
    };
    m_view->onDragEnded = [self] {
        if (!self)
            return;
        // A finished drag gives the full 1.6 s again, whatever was left before it.
        self->m_remaining = countdown;
        self->resumeCountdown();
    };
    m_view->onPointerLeft = [self] {
        if (self && self->m_panel)
            self->m_panel->setIgnoresMouseEvents(true);
    };
    m_view->pointerNow = [self]() -> std::optional<QPointF> {
        if (!self || !self->m_panel)
            return std::nullopt;
        const Point p = self->m_platform.input().pointerPosition();
        return p.toQt() - QPointF(self->m_panel->pos());
    };
    // Without a compositor the shadow room would show as black: the window is
    // cut to the card.
    m_view->stateChanged();

    m_pointer = new PointerWatcher(platform.clock(), platform.input(), this);
    connect(m_pointer, &PointerWatcher::moved, this, &CopiedMessageController::pointerMoved);
}

CopiedMessageController::~CopiedMessageController()
{
    m_countdown.cancel();
    m_fade.cancel();
    delete m_panel.data();
}

void CopiedMessageController::show()
{
    UI_ASSERT_MAIN_THREAD();
    if (m_closed || !m_panel)
        return;
    const bool animate = Motion::isAllowed() && m_translucent;
    // Opacity is set before show(), so a panel that fades in is not first seen at full strength.
    m_panel->setWindowOpacity(animate ? 0 : 1);
    m_panel->show();
    m_panel->raise();
    if (animate)
        m_fade.run(m_panel, 0, 1, fadeIn);
    m_pointer->start();
}

void CopiedMessageController::pointerMoved(Point global)
{
    UI_ASSERT_MAIN_THREAD();
    if (m_closed || !m_panel)
        return;
    // The view starts at the panel's (0, 0), so a position relative to the panel can be tested
    // against the view's card.
    const QPointF local = global.toQt() - QPointF(m_panel->pos());
    const bool overCard = m_view->geometryNow().card.contains(local);
    if (overCard)
        m_panel->setIgnoresMouseEvents(false);
    // Leaving is told here too: the window may miss its leave event when it
    // stops taking input at the same moment.
    if (overCard || m_view->isHovered())
        m_view->updateHover(local);
    if (m_closed)
        return;
    // The first movement sets the full time. While the countdown runs, this refill does not extend
    // it: resumeCountdown returns early off the card, and on the card works the time out again
    // from the deadline.
    if (!m_remaining)
        m_remaining = countdown;
    resumeCountdown();
}

// Starts, keeps or pauses the countdown according to hover and drag. Started with 1.6 s and paused
// after 0.6 s, it cancels the timer and stores 1.0 s in m_remaining; when the pointer leaves, a
// new deadline is set 1.0 s ahead. Before the first movement neither value is set and nothing
// happens.
void CopiedMessageController::resumeCountdown()
{
    if (m_closed)
        return;
    const Instant now = m_platform.clock().now();
    Duration left{};
    if (m_remaining)
        left = *m_remaining;
    else if (m_deadline)
        left = *m_deadline - now;
    else
        return;
    if (!m_view->isHovered() && !m_view->isDragging()) {
        if (m_countdown.isPending())
            return;
        m_remaining.reset();
        m_deadline = now + left;
        QPointer<CopiedMessageController> self(this);
        m_countdown = m_platform.clock().schedule(left, [self] {
            if (self)
                self->close(true);
        });
    } else {
        m_countdown.cancel();
        // Without a deadline the countdown was already held and m_remaining keeps its value. A
        // deadline that has just passed gives zero, not a negative time.
        if (m_deadline)
            m_remaining = std::max(Duration::zero(), *m_deadline - now);
        m_deadline.reset();
    }
}

void CopiedMessageController::close(bool animated)
{
    UI_ASSERT_MAIN_THREAD();
    if (m_closed)
        return;
    // Set before any fade, so isClosed() is already true while the panel is still fading out.
    m_closed = true;
    m_countdown.cancel();
    m_pointer->stop();
    if (animated && Motion::isAllowed() && m_translucent && m_panel && m_panel->isVisible()) {
        QPointer<CopiedMessageController> self(this);
        // Starts from the present opacity, so closing halfway through the fade-in causes no jump.
        m_fade.run(m_panel, m_panel->windowOpacity(), 0, fadeOut, QEasingCurve::Linear, [self] {
            if (self)
                self->orderOut();
        });
        return;
    }
    m_fade.cancel();
    orderOut();
}

void CopiedMessageController::orderOut()
{
    if (m_panel)
        m_panel->hide();
    if (onClose) {
        // Taken out first: the hook may release this controller.
        auto hook = std::move(onClose);
        onClose = nullptr;
        hook();
    }
}
