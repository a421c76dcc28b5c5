// Opening, showing and closing the review window, and what the tray's
// discards and the desktop's focus changes do to it.
#include "review/editor/reviewcontroller.h"

#include "app/appmodel.h"
#include "app/notices.h"
#include "export/annotationrenderer.h"
#include "export/bitmapmemory.h"
#include "capture/overlaycontroller.h"
#include "capture/screencapturer.h"
#include "capture/windowlisting.h"
#include "menubar/copiedmessage.h"
#include "platform/platform.h"
#include "platform/windowcapture.h"
#include "platform/windowlist.h"
#include "review/editor/traylink.h"
#include "review/window/reviewhostingview.h"
#include "review/window/reviewhudwindow.h"
#include "review/window/reviewlayout.h"
#include "review/window/reviewview.h"
#include "ui/mainthread.h"
#include "ui/mappedwindow.h"
#include "ui/motion.h"
#include "ui/ownwindows.h"
#include "ui/windowfade.h"

#include <QFuture>
#include <QGuiApplication>
#include <QLayout>
#include <QWindow>
#include <QLoggingCategory>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lc, "tobrinel.review", QtInfoMsg)

// The platform's ease-out and ease-in timing curves.
QEasingCurve easeOut()
{
    return TimingCurve{{0, 0}, {0.58, 1}, 0}.easing();
}

QEasingCurve easeIn()
{
    return TimingCurve{{0.42, 0}, {1, 1}, 0}.easing();
}

// The window in `frame`, and never larger: a window manager may size a
// window to the largest its hints allow (fluxbox does, once it frames it),
// which Qt leaves at the X server's limit.
void placeWindow(QWidget *window, const QRect &frame)
{
    window->setMaximumSize(frame.size());
    window->setGeometry(frame);
}

ReviewHostingView *hostingOf(QWidget *window)
{
    return window ? window->findChild<ReviewHostingView *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Fades show only where a compositor blends the window.
bool fades(const ReviewHUDWindow &window)
{
    return Motion::isAllowed() && window.isTranslucent();
}

} // namespace

ReviewHUDWindow *ReviewController::hudWindow() const
{
    return qobject_cast<ReviewHUDWindow *>(m_window.data());
}

bool ReviewController::isReviewOpen() const
{
    return m_window && m_window->isVisible() && !m_closing;
}

void ReviewController::open(const QUuid &capture, const CaptureHandover &handover)
{
    UI_ASSERT_MAIN_THREAD();
    const bool visible = m_window && m_window->isVisible();
    if (!visible) {
        // What had the keyboard before a capture's overlay took it, else
        // the desktop's active window. One of our own windows keeps the one
        // noted before; with none noted, it gets the keyboard back itself
        // (the tray, after a double click on a capture there).
        // The tray's panel, which took the keyboard on a click, stands in
        // for the program it took it from.
        std::optional<ActiveWindow> active =
            handover.keyboardBefore ? handover.keyboardBefore : m_model.platform().workspace().activeWindow();
        if (active && isOurWindow(*active))
            if (std::optional<ActiveWindow> before = m_tray.keyboardBeforePanel(active->number))
                active = before;
        // Opened again at once after a close gave the keyboard back to
        // another program: the window manager may not say so yet (fluxbox
        // names no window, or still the review, for a moment), and that
        // program is the one the user works in.
        if ((!active || (isOurWindow(*active) && !m_keyboardReturn.noted())) && m_keyboardReturn.givenBack())
            active = m_keyboardReturn.givenBack();
        if (!active || !isOurWindow(*active))
            m_keyboardReturn.set(active);
        else
            m_keyboardReturn.note();
        qCDebug(lc, "review opened; the keyboard goes back to %x", m_keyboardReturn.noted() ? m_keyboardReturn.noted()->number : 0u);
    }
    if (m_captureID != capture || !visible || m_closing)
        load(capture, handover.still);
    showWindow(handover.display);
    m_tray.reveal(capture);
}

void ReviewController::makeWindow()
{
    auto *window = new ReviewHUDWindow(m_model.platform().clock(), CopiedMessageController::compositing());
    auto *hosting = new ReviewHostingView(*this, window);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(hosting);
    // The content keeps clear of the held card as it resizes or a sheet
    // widens it, not only when the review is shown again.
    m_tray.watchCard(hosting, [hosting] { hosting->view()->relayout(); });
    QPointer<ReviewController> self(this);
    window->onClose = [self] {
        if (self)
            self->windowDidClose();
    };
    window->onCloseRequest = [self] {
        if (self)
            self->close();
    };
    // A click in the window while the held tray (or another program) has the
    // keyboard: the user turns back to the review. Asked as at the map, which
    // every window manager answers; the server says where the keyboard is, as
    // Qt's idea of it can lag behind a window manager's moves.
    window->onPressed = [self] {
        if (!self || !self->isReviewOpen() || !self->m_window->internalWinId())
            return;
        WindowCapture &windows = self->m_model.platform().windowCapture();
        const auto number = std::uint32_t(self->m_window->internalWinId());
        if (windows.hasKeyboard(number)) {
            // The window manager raised the review with the click (xfwm4,
            // i3), before handing it on, and there is no activation to say
            // so: the held tray goes back on top.
            self->m_tray.bringToFront();
            return;
        }
        // The activation raises the window over the held tray, which Qt may
        // not report when it thought the window active already.
        if (windows.activate(number))
            self->m_tray.bringToFront();
    };
    // Activation raises the window over the held tray: the tray goes back on top.
    window->onActivated = [self] {
        if (self && self->isReviewOpen())
            self->m_tray.bringToFront();
    };
    m_window = window;
    // Opaque, it covers the whole display while it shows: the X server need
    // not keep a copy of it, which at every showing would make and fill a
    // bitmap the size of the display before the window maps (a quarter of a
    // second at 5K) and pass every flush through it. Translucent, the
    // compositor draws it.
    if (!window->isTranslucent())
        m_model.platform().windowCapture().keepNoCopyOf(std::uint32_t(window->winId()));
    new MappedWatch(window, [self] {
        if (self)
            self->windowMapped();
    });
    connect(&Notices::instance(), &Notices::captureVisibilityPosted, this,
            &ReviewController::applyCaptureVisibility);
}

namespace {

// Draws marks of several kinds once over a picture of `pixels`, as the first
// open of a capture of that size draws it (the finished image and the
// composed canvas), and lets all of it go. No text: the worker would keep
// its fonts' caches for as long as it lives.
void drawOnce(QSize pixels, double scale)
{
    QImage picture = unsetBitmap(pixels, QImage::Format_RGB32);
    if (picture.isNull())
        return;
    picture.fill(Qt::white);
    const double w = pixels.width();
    const double h = pixels.height();
    const auto at = [&](double x, double y, double width, double height) {
        return Rect(x * w, y * h, width * w, height * h);
    };
    Annotations marks;
    marks.marks = {
        Mark::make(QUuid::createUuid(), Mark::Kind::Rect{at(0.1, 0.1, 0.2, 0.2)}, MarkColor::red, MarkWeight::medium),
        Mark::make(QUuid::createUuid(), Mark::Kind::Ellipse{at(0.4, 0.1, 0.2, 0.2)}, MarkColor::blue, MarkWeight::medium),
        Mark::make(QUuid::createUuid(), Mark::Kind::Arrow{Point{0.1 * w, 0.6 * h}, Point{0.3 * w, 0.5 * h}},
                   MarkColor::orange, MarkWeight::large),
        Mark::make(QUuid::createUuid(), Mark::Kind::Highlight{at(0.7, 0.1, 0.2, 0.05)}, MarkColor::yellow,
                   MarkWeight::medium),
    };
    (void)AnnotationRenderer::render(picture, marks, {}, {}, scale);
    (void)AnnotationRenderer::canvasImage(picture, marks, {});
}

} // namespace

void ReviewController::warmUp()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_window)
        makeWindow();
    const std::optional<TrayScreen> screen = m_tray.trayScreen();
    if (m_window->isVisible() || !screen)
        return;
    placeWindow(m_window, ReviewLayout::reviewFrame(*screen).toQt().toRect());
    // The native window, and with it the buffer Qt keeps for it.
    m_window->winId();
    if (!m_windowBuffer)
        m_windowBuffer = std::make_unique<WindowBuffer>(m_window);
    m_windowBuffer->prepare();
    m_warmingUp = true;
    primeWindowLater(++m_warming);
    // The capture a first open most often shows.
    const auto &captures = m_model.tray().captures;
    const auto newest = std::max_element(captures.cbegin(), captures.cend(),
                                         [](const CaptureRecord &a, const CaptureRecord &b) { return a.takenAt < b.takenAt; });
    if (newest != captures.cend()) {
        expectOpen(newest->id);
        // Laid out as it will show, for the canvas's reduction.
        if (QLayout *layout = m_window->layout())
            layout->activate();
        if (ReviewHostingView *hosting = hostingOf(m_window))
            hosting->layoutNow();
        renderAhead(newest->id);
    }
    drawAhead(*screen);
}

void ReviewController::paintControlsAhead()
{
    if (m_window && !m_window->isVisible()) {
        if (ReviewHostingView *hosting = hostingOf(m_window))
            hosting->view()->paintControlsAhead();
    }
}

void ReviewController::drawAhead(const TrayScreen &screen)
{
    if (m_drawingAhead)
        return;
    const double scale = screen.display.scale > 0 ? screen.display.scale : 1;
    const QSize pixels(int(std::lround(screen.display.frame.width() * scale)),
                       int(std::lround(screen.display.frame.height() * scale)));
    if (pixels.isEmpty())
        return;
    m_drawingAhead = true;
    QtConcurrent::run([pixels, scale] { drawOnce(pixels, scale); }).then(this, [this, pixels] {
        m_drawingAhead = false;
        qCDebug(lc) << "review drawing warmed up at" << pixels;
        emit drawnAhead(pixels);
    });
}

void ReviewController::primeWindowLater(std::uint64_t warming)
{
    QPointer<ReviewController> self(this);
    m_model.platform().clock().schedule(Duration::zero(), [self, warming] {
        if (!self || self->m_warming != warming)
            return;
        // Some 2 MB a turn, a few milliseconds even on a virtual machine. An
        // open meanwhile, or the quiet release, ends it.
        constexpr std::size_t slice = std::size_t(2) << 20;
        if (!self->m_windowBuffer->prime(slice)) {
            self->primeWindowLater(warming);
            return;
        }
        self->handWindowLater(warming);
    });
}

void ReviewController::handWindowLater(std::uint64_t warming)
{
    QPointer<ReviewController> self(this);
    m_model.platform().clock().schedule(Duration::zero(), [self, warming] {
        // A later warm-up goes on from where this one is.
        if (!self || self->m_warming != warming)
            return;
        ReviewHUDWindow *window = self->hudWindow();
        const auto finish = [&] {
            self->endUnseen();
            self->m_warmingUp = false;
            qCDebug(lc) << "review window warmed up";
        };
        // Translucent, the window goes through the compositor at each showing
        // anyway (and it is not mapped unseen under one).
        if (!window || window->isVisible() || window->isTranslucent() || !window->internalWinId()) {
            finish();
            return;
        }
        // The X server reads a window's shared buffer for the first time at
        // its first flush, page by page (some 100-400 ms at 5K on a virtual
        // machine), and only where the flush lands: a window unmapped, or
        // off the screen and not redirected, reads none of it.
        if (!self->m_mappedUnseen) {
            // Qt takes the size of a window's first exposure from its
            // QWindow, which a hidden widget's geometry has not reached yet.
            // Set once no window manager takes it for a request.
            const auto place = [window] {
                if (QWindow *handle = window->windowHandle(); handle && handle->geometry() != window->geometry())
                    handle->setGeometry(window->geometry());
            };
            self->m_mappedUnseen =
                self->m_model.platform().windowCapture().mapUnseen(std::uint32_t(window->internalWinId()), place);
            if (!self->m_mappedUnseen) {
                finish();
                return;
            }
        }
        constexpr std::size_t slice = std::size_t(2) << 20;
        if (!self->m_windowBuffer->hand(slice)) {
            self->handWindowLater(warming);
            return;
        }
        finish();
    });
}

void ReviewController::endUnseen()
{
    if (!m_mappedUnseen)
        return;
    m_mappedUnseen = false;
    if (m_window && m_window->internalWinId())
        m_model.platform().windowCapture().unmapUnseen(std::uint32_t(m_window->internalWinId()));
}

void ReviewController::showWindow(const std::optional<FrozenDisplay> &frozen)
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_window)
        makeWindow();
    applyCaptureVisibility();
    ReviewHUDWindow *window = hudWindow();
    const bool wasVisible = window->isVisible();
    const std::optional<TrayScreen> screen = m_tray.trayScreen();
    if (!wasVisible && screen)
        placeWindow(window, ReviewLayout::reviewFrame(*screen).toQt().toRect());
    m_tray.setReviewHolds(true);
    m_tray.show();
    if (m_grabbingBackdrop)
        return; // the grab under way maps the window
    if (!wasVisible && !window->isTranslucent() && screen) {
        if (const QImage backdrop = frozen ? frozenBackdrop(*frozen, *screen) : QImage(); !backdrop.isNull()) {
            if (ReviewHostingView *hosting = hostingOf(m_window))
                hosting->view()->setBackdrop(backdrop, screen->display.frame.toQt());
        } else if (m_capturer) {
            grabBackdropThenPresent();
            return;
        }
    }
    presentWindow(wasVisible);
}

QImage ReviewController::frozenBackdrop(const FrozenDisplay &frozen, const TrayScreen &screen) const
{
    if (frozen.image.isNull())
        return {};
    const PlatformDisplay &display = screen.display;
    if (frozen.screen.id != display.id || frozen.screen.frame != display.frame || frozen.screen.scale != display.scale)
        return {};
    // Windows opened, closed, moved or restacked since the freeze: the
    // display shows something else now. (What a window draws inside itself
    // meanwhile is not seen; a grab is a still picture too.)
    if (otherWindowPlaces(m_model.platform().windowList().windows()) != frozen.windows)
        return {};
    // The whole display: the window manager may put the window elsewhere
    // than asked, and the backdrop is drawn from where it really is.
    return frozen.image;
}

QCoro::Task<void> ReviewController::grabBackdropThenPresent()
{
    QPointer<ReviewController> self(this);
    m_grabbingBackdrop = true;
    const std::optional<TrayScreen> screen = m_tray.trayScreen();
    QImage picture;
    if (screen) {
        // The whole display, as for a frozen one.
        const Rect area{0, 0, screen->display.frame.width(), screen->display.frame.height()};
        // Our own windows are left out: the tray stays above the window.
        auto grabbed = co_await m_capturer->captureDisplay(screen->display.id, {}, area, screen->display.scale);
        if (!self)
            co_return;
        if (grabbed)
            picture = *grabbed;
        else
            qCWarning(lc) << "the backdrop's picture of the display failed:" << grabbed.error().detail;
    }
    m_grabbingBackdrop = false;
    if (!m_window || m_window->isVisible())
        co_return;
    if (ReviewHostingView *hosting = hostingOf(m_window)) {
        if (screen)
            hosting->view()->setBackdrop(picture, screen->display.frame.toQt());
        else
            hosting->view()->setBackdrop(picture);
    }
    presentWindow(false);
}

void ReviewController::windowMapped()
{
    ReviewHUDWindow *window = hudWindow();
    if (!window || !isReviewOpen() || !window->internalWinId())
        return;
    WindowCapture &windows = m_model.platform().windowCapture();
    const auto number = std::uint32_t(window->internalWinId());
    windows.keepOffTaskbar(number);
    // The tray is held above the window only now that the window manager
    // manages it (see keepAbove).
    m_tray.bringToFront();
    // Put back after a capture's freeze took it off the screen: the
    // overlay has the keyboard, and gives it back when it ends. A window
    // manager that framed it anew at that map may have put it elsewhere (i3
    // under a compositor, a few pixels up or down, its edge off the
    // screen): back where it stands.
    if (!std::exchange(m_activateAtMap, false)) {
        fitWindowToScreen();
        return;
    }
    // The keyboard, now that the window manager manages the window (a
    // request before that is lost). The activation raises the window over
    // the held tray: `onActivated` raises the tray again, which takes no
    // keyboard.
    // The server says when the keyboard came: Qt reports nothing when it
    // comes back to the window it still counted as focused (shown again
    // before Qt reported the focus leaving it).
    if (windows.activate(number) && windows.hasKeyboard(number))
        m_hadFocus = true;
}

bool ReviewController::windowHasKeyboard() const
{
    return m_window && m_window->internalWinId()
        && m_model.platform().windowCapture().hasKeyboard(std::uint32_t(m_window->internalWinId()));
}

void ReviewController::presentWindow(bool wasVisible)
{
    // An open during the warm-up: the window is Qt's to map.
    endUnseen();
    ReviewHUDWindow *window = hudWindow();
    const bool wasClosing = m_closing;
    const bool animate = fades(*window);
    if (!wasVisible)
        window->setWindowOpacity(animate ? 0 : 1);
    if (!wasVisible && window->internalWinId())
        m_model.platform().windowCapture().keepOffTaskbar(std::uint32_t(window->internalWinId()));
    if (!wasVisible)
        m_activateAtMap = true;
    window->show();
    if (!wasVisible) {
        if (const std::optional<TrayScreen> screen = m_tray.trayScreen())
            holdFramePosition(window, ReviewLayout::reviewFrame(*screen).toQt().toRect().topLeft());
    }
    // Shown again while the user works in the tray held beside it (a
    // capture clicked there): the keyboard stays where the user put it. The
    // window already stands where it is shown, below the tray. A window
    // still fading out is shown anew: the user left it, and the tray (which
    // no longer refused the keyboard once the review let it go) may have
    // been given the keyboard meanwhile.
    if (!wasVisible || wasClosing || !m_tray.holdsKeyboard()) {
        m_tray.panelLetsKeyboardGo();
        window->raise();
        window->activateWindow();
    }
    if (ReviewHostingView *hosting = hostingOf(window)) {
        hosting->watchKeys();
        hosting->view()->relayout();
    }
    m_tray.bringToFront();
    if (!wasVisible || wasClosing) {
        if (animate) {
            fadeWindow(1, fadeInTime, easeOut());
        } else {
            window->fade().stop();
            showOpaque(window);
        }
    }
    m_closing = false;
    window->setIgnoresMouseEvents(false);
    if (!wasVisible && !m_resignObserver) {
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QPointer<ReviewController> self(this);
            // The review opens while the overlay still has the focus; the
            // focus leaving the overlay as it goes is no other program taking
            // it. Only a loss after the review itself had the focus counts.
            // A window hidden with the focus is still Qt's focus window for a
            // moment, as Qt waits for the focus to come back before it
            // reports the loss: a review shown again within that moment has
            // not had the focus yet, and that late loss is its last showing's.
            m_hadFocus = false;
            m_focusObserver = connect(app, &QGuiApplication::focusWindowChanged, this, [self](QWindow *focused) {
                if (self && focused && self->hudWindow() && focused == self->hudWindow()->windowHandle())
                    self->m_hadFocus = true;
            });
            // Queued and read again: moving the focus between two of our own
            // windows passes through "inactive" for a moment. And asked of
            // the server: Qt's late report of a loss (another window's, or a
            // last showing's) can come after the review has the keyboard and
            // before Qt has heard so.
            m_resignObserver = connect(
                app, &QGuiApplication::applicationStateChanged, this,
                [self](Qt::ApplicationState) {
                    if (self && self->m_hadFocus && QGuiApplication::applicationState() != Qt::ApplicationActive
                        && !self->windowHasKeyboard() && !self->isCapturing())
                        self->appDidResignActive();
                },
                Qt::QueuedConnection);
        }
    }
}

void ReviewController::close()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_window || !m_window->isVisible() || m_closing)
        return;
    ReviewHUDWindow *window = hudWindow();
    if (window && fades(*window)) {
        m_closing = true;
        window->setIgnoresMouseEvents(true);
        m_tray.setReviewHolds(false);
        QPointer<ReviewController> self(this);
        fadeWindow(0, fadeOutTime, easeIn(), [self] {
            if (self)
                self->finishClose();
        });
        return;
    }
    closeUnfaded();
}

void ReviewController::closeAtOnce()
{
    UI_ASSERT_MAIN_THREAD();
    if (m_closing) {
        if (ReviewHUDWindow *window = hudWindow())
            window->fade().cancel();
        finishClose();
        return;
    }
    if (m_window && m_window->isVisible())
        closeUnfaded();
}

void ReviewController::closeUnfaded()
{
    m_tray.setPanelRefusesKey(true);
    if (ReviewHUDWindow *window = hudWindow()) {
        window->fade().cancel();
        window->closeWindow();
    } else {
        // A stand-in window of tests: hidden the same way.
        m_window->hide();
        windowDidClose();
    }
    m_tray.setPanelRefusesKey(false);
}

void ReviewController::finishClose()
{
    UI_ASSERT_MAIN_THREAD();
    ReviewHUDWindow *window = hudWindow();
    if (!window || !m_closing)
        return;
    m_closing = false;
    m_tray.setPanelRefusesKey(true);
    window->closeWindow();
    m_tray.setPanelRefusesKey(false);
    window->setWindowOpacity(1);
    window->setIgnoresMouseEvents(false);
}

void ReviewController::fadeWindow(qreal target, Duration length, const QEasingCurve &curve,
                                  std::function<void()> done)
{
    if (ReviewHUDWindow *window = hudWindow())
        window->fade().run(window, window->windowOpacity(), target, length, curve, std::move(done));
}

void ReviewController::windowDidClose()
{
    UI_ASSERT_MAIN_THREAD();
    // A window closed during a press (another program took the focus while
    // the button was down) hears no release. A text still being typed is
    // kept; a colour pick left open is cancelled, which lets go of the
    // inspector it held open.
    leaveCapture();
    // The inspector shows again only when the pointer rests on a tool.
    m_inspectorHide.cancel();
    hideInspector();
    if (m_resignObserver) {
        disconnect(m_resignObserver);
        m_resignObserver = {};
    }
    if (m_focusObserver) {
        disconnect(m_focusObserver);
        m_focusObserver = {};
    }
    m_tray.setReviewHolds(false);
    setCaptureID(std::nullopt);
    setOriginal(QImage());
    setRendered(QImage());
    setBase(QImage());
    setLayerImages({});
    m_hiddenBase = QImage();
    if (ReviewHostingView *hosting = hostingOf(m_window))
        hosting->view()->setBackdrop(QImage());
    // What a reopen would show again is kept for a quiet period at most.
    expireDecodedAheadLater();
    // Nothing happens when that window has gone meanwhile, or is ours and
    // hidden.
    m_activateAtMap = false;
    m_keyboardReturn.giveBack();
}

void ReviewController::fitWindowToScreen()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_window || !m_window->isVisible())
        return;
    const std::optional<TrayScreen> screen = m_tray.trayScreen();
    if (!screen)
        return;
    const QRect frame = ReviewLayout::reviewFrame(*screen).toQt().toRect();
    placeWindow(m_window, frame);
    holdFramePosition(m_window, frame.topLeft());
    if (ReviewHostingView *hosting = hostingOf(m_window))
        hosting->view()->relayout();
}

void ReviewController::applyCaptureVisibility()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_window)
        return;
    const bool capturable = m_model.settings().showInCaptures();
    m_window->setProperty(capturableProperty, capturable ? QVariant(true) : QVariant());
}

void ReviewController::appDidResignActive()
{
    UI_ASSERT_MAIN_THREAD();
    if (!isReviewOpen())
        return;
    // The user chose another window, which keeps the focus.
    m_keyboardReturn.forget();
    close();
}

void ReviewController::trayDidDiscard(const QSet<QUuid> &ids)
{
    UI_ASSERT_MAIN_THREAD();
    // Pending, and gone for good once their undo lapses.
    for (const QUuid &id : ids)
        m_decodedAhead.drop(id);
    if (m_discardingHere || !isReviewOpen() || !m_captureID || !ids.contains(*m_captureID))
        return;
    const QList<QUuid> group = m_model.group(*m_captureID).ids;
    const qsizetype place = std::max<qsizetype>(group.indexOf(*m_captureID), 0);
    const QSet<QUuid> pending = m_tray.pendingDiscard();
    const auto remains = [&](const QUuid &id) { return !ids.contains(id) && !pending.contains(id); };
    std::optional<QUuid> next;
    for (qsizetype i = place + 1; i < group.size() && !next; ++i)
        if (remains(group[i]))
            next = group[i];
    for (qsizetype i = std::min(place, group.size()) - 1; i >= 0 && !next; --i)
        if (remains(group[i]))
            next = group[i];
    if (!next) {
        close();
        return;
    }
    load(*next);
    m_tray.reveal(*next);
}
