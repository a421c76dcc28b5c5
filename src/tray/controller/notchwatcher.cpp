/*
 * Turns pointer readings into opening and closing of the notch tray, with one delayed task for
 * each direction. update() starts or stops the pointer watcher, whose moves arrive in
 * pointerMoved(). There an open notch arms or cancels the fold, while a folded one has the step
 * from the previous position to the new one judged by the notch zone. Both tasks check the state
 * again when they fire, as it may have changed during the wait.
 */
#include "tray/controller/notchwatcher.h"

#include "app/appmodel.h"
#include "menubar/pointerwatcher.h"
#include "platform/inputstate.h"
#include "platform/platform.h"
#include "tray/controller/traycontroller.h"
#include "tray/controller/trayplacement.h"
#include "tray/panel/traypanel.h"
#include "ui/mainthread.h"

NotchWatcher::NotchWatcher(TrayController &controller, Platform &platform, QObject *parent)
    : QObject(parent)
    , m_controller(&controller)
    , m_platform(platform)
{
}

NotchWatcher::~NotchWatcher()
{
    m_foldTask.cancel();
    m_pauseTask.cancel();
}

bool NotchWatcher::isWatching() const
{
    return m_pointer && m_pointer->isWatching();
}

void NotchWatcher::update()
{
    UI_ASSERT_MAIN_THREAD();
    const bool watch = m_controller && m_controller->isShown()
                    && m_controller->model().settings().trayEdge() == TrayEdge::top;
    if (!watch) {
        stop();
        return;
    }
    // Returning here keeps the last position and any pending task as they are when update() is
    // called again while watching.
    if (isWatching())
        return;
    if (!m_pointer) {
        m_pointer = new PointerWatcher(m_platform.clock(), m_platform.input(), this);
        connect(m_pointer, &PointerWatcher::moved, this, [this] { pointerMoved(); });
    }
    m_pointer->start();
}

void NotchWatcher::stop()
{
    if (!isWatching())
        return;
    m_pointer->stop();
    m_foldTask.cancel();
    m_pauseTask.cancel();
    // Without this, the first reading after a restart would be paired with a position from before
    // the stop and could pass for an entry into the zone.
    m_last.reset();
}

bool NotchWatcher::folded() const
{
    return m_controller && m_controller->layout().edge == TrayEdge::top && !m_controller->notchOpen();
}

void NotchWatcher::pointerMoved()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_controller)
        return;
    const Point p = m_platform.input().pointerPosition();
    const std::optional<Point> from = m_last;
    // Stored before either branch, so the position stays current while the notch is open too.
    m_last = p;

    if (m_controller->notchOpen()) {
        const TrayPanel *panel = m_controller->existingPanel();
        if (!panel)
            return;
        const Rect c = panel->cardInWindow();
        const QPoint origin = panel->geometry().topLeft();
        // The card comes in window coordinates, so the window's origin is added. With the room of
        // 4, a card 300 wide at x 100 spans 96 to 404.
        const Rect card(c.minX() + origin.x() - cardRoom, c.minY() + origin.y() - cardRoom, c.width() + 2 * cardRoom,
                        c.height() + 2 * cardRoom);
        // A fold already pending is not restarted by further moves outside, so the delay counts
        // from the first reading outside the card.
        if (card.contains(p))
            m_foldTask.cancel();
        else if (!m_foldTask.isPending())
            startFold();
        return;
    }
    if (!folded() || !from)
        return;
    const std::optional<PlatformDisplay> screen = m_platform.displays().displayAt(p);
    if (!screen)
        return;
    const NotchZone zone = TrayPlacement::notchZone(*screen);
    // The zone takes points relative to the display's top left corner: on a display starting at x
    // 1920, a pointer at 2000 is passed as 80.
    const Point origin{screen->frame.minX(), screen->frame.minY()};
    switch (zone.entry(*from - origin, p - origin)) {
    case NotchZone::Entry::open:
        m_pauseTask.cancel();
        openNotch(*screen);
        break;
    case NotchZone::Entry::openAfterPause:
        startPause(*screen);
        break;
    // A pending pause goes on running here; its task reads the position itself when it fires.
    case NotchZone::Entry::none:
        break;
    }
}

void NotchWatcher::startFold()
{
    QPointer<NotchWatcher> self(this);
    m_foldTask = m_platform.clock().schedule(foldDelay, [self] {
        if (!self)
            return;
        self->m_foldTask = {};
        // If closing is refused nothing tries again by itself; the next move outside the card
        // starts a new delay.
        if (self->canCloseNotch())
            self->closeNotch(true);
    });
}

void NotchWatcher::startPause(const PlatformDisplay &screen)
{
    m_pauseTask.cancel();
    QPointer<NotchWatcher> self(this);
    m_pauseTask = m_platform.clock().schedule(NotchZone::pause, [self, screen] {
        if (!self)
            return;
        self->m_pauseTask = {};
        if (!self->folded())
            return;
        const NotchZone zone = TrayPlacement::notchZone(screen);
        const Point p = self->m_platform.input().pointerPosition();
        if (zone.contains(p - Point{screen.frame.minX(), screen.frame.minY()}))
            self->openNotch(screen);
    });
}
