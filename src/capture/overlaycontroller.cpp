#include "capture/overlaycontroller.h"

#include "capture/overlaylegendpainter.h"
#include "capture/overlaypanel.h"
#include "capture/overlayview.h"
#include "capture/overlaywarmup.h"
#include "capture/pendingfreeze.h"
#include "capture/screencapturer.h"
#include "capture/windowlisting.h"
#include "platform/displays.h"
#include "platform/inputstate.h"
#include "platform/memorypages.h"
#include "platform/platform.h"
#include "platform/windowcapture.h"
#include "platform/windowlist.h"
#include "ui/ownwindows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcOverlay, "tobrinel.overlay", QtInfoMsg)

namespace {

DisplayInfo toDisplayInfo(const PlatformDisplay &d)
{
    return DisplayInfo{d.id, d.uuid, d.frame, d.scale};
}

QString secondsText(Duration d)
{
    return QString::number(std::chrono::duration<double>(d).count(), 'f', 6) + QStringLiteral("s");
}

// Outside the coroutines: g++ 12 cannot expand the message context's
// function name inside one.
void logWarmUp(Duration d)
{
    qCInfo(lcOverlay).noquote() << "capture warmed up in" << secondsText(d);
}

void logWarmUpFinished(Duration d)
{
    qCInfo(lcOverlay).noquote() << "warm-up finished in" << secondsText(d);
}

QCoro::Task<void> runFreeze(QPointer<OverlayController> controller, ScreenCapturer &capturer,
                            std::shared_ptr<PendingFreeze> freeze, std::uint32_t display,
                            QSet<std::uint32_t> kept, Size size, double scale,
                            std::function<void()> settled)
{
    auto still = co_await FrozenScreen::capture(capturer, display, std::move(kept), size, scale);
    // The confirmation may wait on it even when the run has gone.
    freeze->finish(still ? std::optional<FrozenScreen>(std::move(still).value()) : std::nullopt);
    if (controller)
        settled();
}

} // namespace

OverlayController::OverlayController(Platform &platform, ScreenCapturer &capturer, QObject *parent)
    : QObject(parent), m_platform(platform), m_capturer(capturer), m_keyboardReturn(platform)
{
    rebuildPanels();
    connect(&platform.displays(), &Displays::displaysChanged, this, &OverlayController::displaysChanged);
    if (qApp)
        qApp->installEventFilter(this);
}

bool OverlayController::eventFilter(QObject *watched, QEvent *event)
{
    // While the overlay shows it takes every key, also one Qt hands to
    // another window of ours: Qt gives keys to the window it last saw take
    // the focus, which lags behind a window manager's moves (the review put
    // back after the freeze, or focused again by it).
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && m_active && m_panelsShown
        && watched->isWindowType()) {
        const auto *window = static_cast<QWindow *>(watched);
        const bool toPanel = std::any_of(m_panels.cbegin(), m_panels.cend(),
                                         [&](const OverlayPanel *p) { return p->windowHandle() == window; });
        if (!toPanel) {
            OverlayPanel *target = nullptr;
            for (OverlayPanel *p : m_panels)
                if (!target || p->frame().contains(m_session.pointer))
                    target = p;
            if (target && target->windowHandle()) {
                const std::unique_ptr<QEvent> copy(event->clone());
                QCoreApplication::sendEvent(target->windowHandle(), copy.get());
                return true;
            }
        }
    }
    if (type != QEvent::Hide || m_active || !watched->isWidgetType())
        return false;
    const auto *w = static_cast<const QWidget *>(watched);
    // Menus and tool tips hide all the time and hold little; the panels'
    // own hiding ends a run, which starts the quiet period itself. Any
    // window of ours, not only the last: the tray may stay on screen all day.
    const Qt::WindowType kind = w->windowType();
    if (!w->isWindow() || kind == Qt::Popup || kind == Qt::ToolTip
        || qobject_cast<const OverlayPanel *>(w))
        return false;
    startQuietPeriod();
    return false;
}

OverlayController::~OverlayController()
{
    m_noticeDelay.cancel();
    m_quietDelay.cancel();
    if (m_cursorHidden)
        QGuiApplication::restoreOverrideCursor();
    qDeleteAll(m_panels);
}

OverlayPanel *OverlayController::panelFor(std::uint32_t display) const
{
    for (OverlayPanel *p : m_panels)
        if (p->displayId() == display)
            return p;
    return nullptr;
}

void OverlayController::rebuildPanels()
{
    for (OverlayPanel *p : m_panels)
        p->hideOverlay();
    m_platform.windowCapture().keepFocusThroughGrab(false);
    qDeleteAll(m_panels);
    m_panels.clear();
    for (const PlatformDisplay &d : m_platform.displays().displays()) {
        auto *panel = new OverlayPanel(d, *this);
        // Made now rather than at the first show, and never copied by the
        // window system: both would slow down showing it.
        m_platform.windowCapture().keepNoCopyOf(std::uint32_t(panel->winId()));
        m_panels.append(panel);
    }
    Q_EMIT panelsRebuilt();
}

void OverlayController::displaysChanged()
{
    // The run's displays, stills and panels no longer match the screen: end
    // it as a cancel so that the next capture starts afresh.
    const bool wasActive = m_active;
    if (wasActive)
        teardown();
    rebuildPanels();
    if (wasActive) {
        qCInfo(lcOverlay, "displays changed during a run; cancelled");
        if (onCancel)
            onCancel();
    }
}

QSet<std::uint32_t> OverlayController::capturableWindows() const
{
    QSet<std::uint32_t> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->property(capturableProperty).toBool() && w->internalWinId())
            out.insert(std::uint32_t(w->internalWinId()));
    return out;
}

void OverlayController::begin(CaptureMode mode, std::optional<QString> batchName,
                              std::optional<QString> staleBatchHint, const OverlayOptions &options)
{
    if (m_active)
        return;
    const QList<PlatformDisplay> displays = m_platform.displays().displays();
    if (m_panels.size() != displays.size())
        rebuildPanels();
    m_active = true;
    m_quietDelay.cancel();
    const std::uint64_t run = ++m_run;
    m_inBegin = true;
    m_keyboardReturn.forget();
    m_keyboardReturn.note();
    m_session.reset();

    InputState &input = m_platform.input();
    if (const auto picture = input.pointerPicture()) {
        const double dpr = picture->image.devicePixelRatio() > 0 ? picture->image.devicePixelRatio() : 1;
        m_session.pointerShot = PointerShot{picture->image, picture->hotSpot / dpr, input.pointerPosition()};
    }
    m_session.includePointer = options.includePointer;
    m_session.mode = mode;
    for (const PlatformDisplay &d : displays)
        m_session.displays.append(toDisplayInfo(d));
    m_session.ownWindows = capturableWindows() + (openMenuWindows ? openMenuWindows() : QSet<std::uint32_t>());
    startFreezes();

    const QList<PlatformWindow> listed = m_platform.windowList().windows();
    m_session.windows = onScreenWindows(listed, m_session.ownWindows);
    m_session.windowPlaces = otherWindowPlaces(listed);
    m_session.batchName = std::move(batchName);
    m_session.options = options;
    m_session.options.adjustKey = options.adjustKey.acting();
    m_session.staleBatchHint = std::move(staleBatchHint);
    m_session.pointer = input.pointerPosition();
    m_session.modifiers = input.modifiers();
    // A key of its own starts up.
    m_session.adjustKeyHeld = m_session.options.adjustKey.kind == AdjustKey::Kind::option
                              && m_session.modifiers.testFlag(Qt::AltModifier);
    pickWindowUnderPointer();

    QPointer<OverlayController> self(this);
    m_platform.clock().schedule(showDeadline, [self, run] {
        if (!self || self->m_run != run || !self->m_active)
            return;
        qCInfo(lcOverlay, "show deadline reached");
        self->showPanels();
    });

    m_inBegin = false;
    // Freezes that finished while begin ran settle now, in order.
    const auto later = std::move(m_settleLater);
    m_settleLater.clear();
    for (const auto &[display, freeze] : later)
        settle(display, freeze);
}

void OverlayController::startFreezes()
{
    QPointer<OverlayController> self(this);
    for (const DisplayInfo &d : m_session.displays) {
        auto freeze = std::make_shared<PendingFreeze>();
        m_freezes[d.id] = freeze;
        const std::uint32_t id = d.id;
        runFreeze(self, m_capturer, freeze, id, m_session.ownWindows, d.frame.size, d.scale,
                  [self, id, freeze] { self->settle(id, freeze); });
    }
}

void OverlayController::settle(std::uint32_t display, const std::shared_ptr<PendingFreeze> &freeze)
{
    if (m_inBegin) {
        m_settleLater.append({display, freeze});
        return;
    }
    const auto it = m_freezes.find(display);
    if (!m_active || it == m_freezes.end() || it->second != freeze)
        return; // an ended or older run's result
    if (const auto &still = freeze->still()) {
        m_session.stills[display] = *still;
        if (OverlayPanel *panel = panelFor(display))
            panel->setBackdrop(still->image);
    } else {
        m_session.unfrozen.insert(display);
    }
    bool all = true;
    for (const auto &[id, f] : m_freezes)
        all = all && m_session.isSettled(id);
    if (all)
        showPanels();
    refresh();
}

void OverlayController::showPanels()
{
    if (!m_active || m_panelsShown)
        return;
    m_panelsShown = true;
    if (closeMenu)
        closeMenu();
    m_session.pointer = m_platform.input().pointerPosition();
    for (OverlayPanel *p : m_panels)
        p->showOverlay();
    // Our windows put back after the freeze map while the overlay holds the
    // keyboard; a window manager focusing one of them takes none of its keys.
    m_platform.windowCapture().keepFocusThroughGrab(true);
    focusPanel(m_session.pointer);
    qCInfo(lcOverlay, "overlay shown; app active: %d",
           int(QGuiApplication::applicationState() == Qt::ApplicationActive));
    refresh();
    const std::uint64_t run = m_run;
    QPointer<OverlayController> self(this);
    m_platform.clock().schedule(std::chrono::milliseconds(50), [self, run] {
        if (self)
            self->checkFocus(50, run);
    });
}

void OverlayController::checkFocus(int delayMs, std::uint64_t run)
{
    if (!m_active || !m_panelsShown || run != m_run)
        return;
    // The keys of the shortcut that opened the overlay have usually come up
    // by now, unheard by the overlay (see OverlayInput::catchUpModifiers):
    // the legend shows what is held before the pointer first moves.
    if (!m_panels.isEmpty())
        m_panels.first()->view()->input().catchUpModifiers(m_platform.input().modifiers());
    for (OverlayPanel *p : m_panels)
        if (p->isKey())
            return;
    qCInfo(lcOverlay, "overlay not key after %d ms; focusing again", delayMs);
    focusPanel(m_platform.input().pointerPosition());
    if (delayMs == 50) {
        QPointer<OverlayController> self(this);
        m_platform.clock().schedule(std::chrono::milliseconds(200), [self, run] {
            if (self)
                self->checkFocus(200, run);
        });
    }
}

void OverlayController::focusPanel(Point global)
{
    for (OverlayPanel *p : m_panels) {
        if (p->frame().contains(global)) {
            if (!p->isKey())
                p->takeKeyboard();
            return;
        }
    }
}

OverlayHighlight::Highlight OverlayController::highlightFor(const OverlayPanel &panel,
                                                            std::optional<std::uint32_t> pointerDisplay) const
{
    const Rect t = panel.frame();
    switch (m_session.mode) {
    case CaptureMode::area:
        return OverlayHighlight::makeArea(m_session, t, panel.displayId());
    case CaptureMode::window: {
        OverlayHighlight::Window w;
        if (const auto picked = m_session.pickedWindow())
            w.frame = picked->frame.offsetBy(-t.minX(), -t.minY());
        return w;
    }
    case CaptureMode::screen:
        return OverlayHighlight::Screen{pointerDisplay == panel.displayId()};
    }
    return OverlayHighlight::Area{};
}

void OverlayController::refresh()
{
    std::optional<std::uint32_t> pointerDisplay;
    for (const DisplayInfo &d : m_session.displays)
        if (!pointerDisplay && d.frame.contains(m_session.pointer))
            pointerDisplay = d.id;
    if (!pointerDisplay && !m_session.displays.isEmpty())
        pointerDisplay = m_session.displays.first().id;
    for (OverlayPanel *p : m_panels) {
        p->apply(highlightFor(*p, pointerDisplay));
        p->view()->refresh();
    }
    updateCursor();
}

Qt::CursorShape OverlayController::resizeCursor(SelectionEdges e)
{
    using E = SelectionEdges;
    if (e == E::all)
        return Qt::OpenHandCursor;
    if (e == (E::left | E::top) || e == (E::bottom | E::right))
        return Qt::SizeFDiagCursor;
    if (e == (E::top | E::right) || e == (E::left | E::bottom))
        return Qt::SizeBDiagCursor;
    if (e == E::left || e == E::right)
        return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

std::optional<Qt::CursorShape> OverlayController::cursorForState() const
{
    if (m_session.mode != CaptureMode::area)
        return Qt::ArrowCursor;
    if (!m_session.isAdjustingArea())
        return std::nullopt;
    if (m_session.adjustEdges)
        return resizeCursor(*m_session.adjustEdges);
    if (const auto edges = SelectionEdges::hit(m_session.pointer, *m_session.selection))
        return resizeCursor(*edges);
    return Qt::ArrowCursor;
}

void OverlayController::updateCursor()
{
    if (!m_active || !m_panelsShown)
        return;
    if (const auto c = cursorForState()) {
        if (m_cursorHidden) {
            QGuiApplication::restoreOverrideCursor();
            m_cursorHidden = false;
        }
        for (OverlayPanel *p : m_panels)
            p->view()->setCursor(*c);
    } else {
        for (OverlayPanel *p : m_panels)
            p->view()->setCursor(Qt::BlankCursor);
        if (!m_cursorHidden) {
            QGuiApplication::setOverrideCursor(Qt::BlankCursor);
            m_cursorHidden = true;
        }
    }
}

void OverlayController::pickWindowUnderPointer()
{
    if (m_session.mode != CaptureMode::window || m_session.windowPinnedByTab)
        return;
    m_session.windowIndex.reset();
    for (int i = 0; i < m_session.windows.size(); ++i) {
        if (m_session.windows.at(i).frame.contains(m_session.pointer)) {
            m_session.windowIndex = i;
            return;
        }
    }
}

std::optional<DisplayInfo> OverlayController::displayOfWindow(const WindowInfo &w) const
{
    const Point c = w.frame.center();
    for (const DisplayInfo &d : m_session.displays)
        if (d.frame.contains(c))
            return d;
    if (!m_session.displays.isEmpty())
        return m_session.displays.first();
    return std::nullopt;
}

void OverlayController::teardown()
{
    if (!m_active)
        return;
    m_active = false;
    m_noticeDelay.cancel();
    m_capturer.prewarm();
    if (m_cursorHidden) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorHidden = false;
    }
    for (OverlayPanel *p : m_panels)
        p->hideOverlay();
    m_platform.windowCapture().keepFocusThroughGrab(false);
    // The keyboard goes back to what had it: another program, or the review
    // still open beside the tray (which a window manager passing it on by
    // its own order would skip).
    if (m_panelsShown)
        m_keyboardReturn.giveBack();
    m_keyboardReturn.forget();
    m_panelsShown = false;
    m_session.stills.clear();
    m_freezes.clear();
    m_settleLater.clear();
    startQuietPeriod();
    if (m_capturer.isCold()) {
        QPointer<OverlayController> self(this);
        m_warmAgainDelay.cancel();
        m_warmAgainDelay = m_platform.clock().schedule(warmAgainAfter, [self] {
            if (self && !self->m_active && self->m_capturer.isCold())
                self->m_capturer.warmAgain();
        });
    }
    Q_EMIT runEnded();
}

void OverlayController::startQuietPeriod()
{
    m_quietDelay.cancel();
    QPointer<OverlayController> self(this);
    m_quietDelay = m_platform.clock().schedule(m_quietPeriod, [self] {
        if (self && !self->m_active)
            self->releaseMemory();
    });
}

void OverlayController::releaseMemory()
{
    Q_EMIT quietPeriodEnded();
    for (OverlayPanel *p : m_panels)
        p->releaseMemory();
    LegendPainter::releaseCache();
    // Hidden windows' buffers too (a tray panel shown once keeps some 4 MB
    // at 5K); windows on screen keep theirs.
    releaseWindowBuffers();
    m_capturer.releaseMemory();
    MemoryPages::trimHeap();
    qCInfo(lcOverlay, "kept memory released after %lld s without a capture",
           qlonglong(std::chrono::duration_cast<std::chrono::seconds>(m_quietPeriod).count()));
}

void OverlayController::cancel()
{
    if (!m_active)
        return;
    teardown();
    if (onCancel)
        onCancel();
}

QCoro::Task<void> OverlayController::warmUp(std::uint32_t display)
{
    Clock &clock = m_platform.clock();
    const Instant started = clock.now();
    QPointer<OverlayController> self(this);
    co_await m_capturer.warmUp(display);
    logWarmUp(clock.now() - started);
    if (!self || self->m_active)
        co_return;
    // What the first run draws with, made now; unused, it goes like a run's.
    if (const auto d = self->m_platform.displays().display(display))
        OverlayWarmUp::drawOnce(toDisplayInfo(*d));
    self->startWarmJobs(started);
}

void OverlayController::startWarmJobs(Instant started)
{
    // A later warm-up (a wake) takes over from one still at work.
    const std::uint64_t warming = ++m_warming;
    m_warmStarted = started;
    m_warmJobs = 2;
    QPointer<OverlayController> self(this);
    // The capturer's kept memory, made off this thread...
    m_capturer.warmAgain([self, warming] {
        if (self)
            self->warmJobDone(warming);
    });
    // ...and the panels' buffers, a slice at a time on this one.
    for (OverlayPanel *p : m_panels)
        p->prepareBuffer();
    primePanelsLater(warming);
}

void OverlayController::primePanelsLater(std::uint64_t warming)
{
    QPointer<OverlayController> self(this);
    m_platform.clock().schedule(Duration::zero(), [self, warming] {
        if (!self || self->m_warming != warming)
            return;
        // One panel's slice a turn, so that the event loop goes on between:
        // some 2 MB, a few milliseconds even on a virtual machine.
        constexpr std::size_t slice = std::size_t(2) << 20;
        bool done = true;
        for (OverlayPanel *p : self->m_panels) {
            if (!p->primeBuffer(slice)) {
                done = false;
                break;
            }
        }
        // A run meanwhile makes whatever is left at its start.
        if (done || self->m_active)
            self->warmJobDone(warming);
        else
            self->primePanelsLater(warming);
    });
}

void OverlayController::warmJobDone(std::uint64_t warming)
{
    if (warming != m_warming || --m_warmJobs > 0)
        return;
    if (!m_active)
        startQuietPeriod();
    logWarmUpFinished(m_platform.clock().now() - m_warmStarted);
    Q_EMIT warmUpFinished();
}
