#include "tray/panel/traypanel.h"

#include "app/appmodel.h"
#include "menubar/copiedmessage.h"
#include "platform/inputtime.h"
#include "platform/platform.h"
#include "platform/windowcapture.h"
#include "platform/workspace.h"
#include "tray/controller/traycontroller.h"
#include "tray/controller/trayplacement.h"
#include "tray/panel/docktargets.h"
#include "tray/panel/trayhostingview.h"
#include "tray/views/trayscene.h"
#include "tray/views/trayview.h"
#include "ui/mainthread.h"
#include "ui/mappedwindow.h"
#include "ui/motion.h"
#include "ui/ownwindows.h"
#include "ui/windowfade.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QEvent>
#include <QPropertyAnimation>
#include <QRegion>
#include <QWindow>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// By its rounded edges: a frame ending on the screen's or the free area's
// edge still ends there when it starts on half a point (a panel of an odd
// number of pixels at a scale of 2).
QRect whole(const Rect &r)
{
    const int left = int(std::lround(r.minX()));
    const int top = int(std::lround(r.minY()));
    return QRect(left, top, int(std::lround(r.maxX())) - left, int(std::lround(r.maxY())) - top);
}

// Clicks this close to the card still reach the tray ...
constexpr double kPointerRoom = 8;
// ... but never in the band along the screen's edges where a docked card
// keeps its distance: panels and their tray icons stand there, and a click
// meant for them must not give the tray the keyboard.
constexpr double kEdgeBand = 12;
constexpr int kMoveMs = 260;
constexpr int kFadeMs = 150;

} // namespace

TrayPanel::TrayPanel(TrayController &controller, Platform &platform)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_controller(&controller)
    , m_platform(platform)
{
    UI_ASSERT_MAIN_THREAD();
    inputtime::follow();
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Tray"));
    m_roomAroundCard = TrayView::shadowRoom();
    m_pointerRoom = QMarginsF(kPointerRoom, kPointerRoom, kPointerRoom, kPointerRoom);
    m_hosting = new TrayHostingView(controller, *this);
    m_hosting->setContent(new TrayView(controller));
    create();
    setRefusesKey(true);
    applyDesktopStates();
    new MappedWatch(this, [this] { mapped(); });
    // Every press, move and release reaches the gestures before any view.
    windowHandle()->installEventFilter(this);
    updateLevel();
    if (const std::optional<ActiveWindow> active = platform.workspace().activeWindow();
        !active || !isOurWindow(*active))
        m_lastOutside = active;
    connect(&platform.workspace(), &Workspace::activeWindowChanged, this, &TrayPanel::activeWindowChanged);
}

void TrayPanel::activeWindowChanged()
{
    const std::optional<ActiveWindow> active = m_platform.workspace().activeWindow();
    if (active && isOurWindow(*active))
        return;
    m_lastOutside = active;
    // The user went on to another program: the one the panel took the
    // keyboard from is no longer where a review opened from here returns
    // (and may close, its id going to another program's window).
    if (active && m_keyboardFrom && *active != *m_keyboardFrom)
        m_keyboardFrom.reset();
}

TrayPanel::~TrayPanel()
{
    if (m_frameAnimation)
        m_frameAnimation->stop();
    if (m_fade)
        m_fade->stop();
}

void TrayPanel::updateLevel()
{
    if (!m_controller)
        return;
    const TrayController &c = *m_controller;
    int level = 0;
    if (c.layout().edge == TrayEdge::top || m_docking)
        level = 26;
    else if (c.model().settings().trayKeepOnTop() || c.reviewHolds() || c.keyDocking())
        level = 3;
    if (level == m_level)
        return;
    m_level = level;
    if (!isVisible())
        return; // asked for when the panel is next shown
    applyKeepAbove();
    if (level >= 3)
        raise();
}

void TrayPanel::applyKeepAbove()
{
    // By number, not Qt's stays-on-top flag: Qt re-creates a window whose
    // flag changed when it is next shown, dropping its input region and
    // desktop, and writes its own window state at every show.
    if (internalWinId())
        m_platform.windowCapture().setKeepAbove(std::uint32_t(internalWinId()), m_level >= 3);
}

void TrayPanel::applyDesktopStates()
{
    if (!internalWinId())
        return;
    const auto number = std::uint32_t(internalWinId());
    m_platform.windowCapture().setOnEveryDesktop(number);
    m_platform.windowCapture().keepOffTaskbar(number);
}

void TrayPanel::mapped()
{
    // On the desktop in use and on every other, whatever the window manager
    // made of what it read at the map.
    applyDesktopStates();
    // The input region again, now that the window manager has the window:
    // i3 learns it only from a change made while it manages the window, and
    // lets its new frame take the pointer over the whole window otherwise
    // (after every map, also one that went around Qt).
    updateMouseThrough();
    // Asked for while the window was not on the screen yet (a sheet that
    // needs typing, shown with the panel).
    const std::optional<std::uint32_t> focusAtMap = std::exchange(m_focusAtMap, std::nullopt);
    if (focusAtMap && !m_refusesKey && internalWinId())
        focusFor(*focusAtMap);
}

void TrayPanel::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    // Hidden before it mapped: the keyboard asked for then is not taken at a
    // later map the user did not ask to type into (a capture's arrival, the
    // show shortcut).
    m_focusAtMap.reset();
}

void TrayPanel::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    // Where the window manager really put it: asked once more by the frame's
    // corner when that is not where it was placed. Only a move the window
    // system reports: our own (a dock drag following the pointer, a glide)
    // is where we asked.
    if (!e->spontaneous() || m_docking || !isVisible() || !m_placedFrame || m_frameAnimation
        || m_placeAskedAgain)
        return;
    const QRect placed = whole(*m_placedFrame);
    const QPoint asked = placed.topLeft();
    if (pos() == asked)
        return;
    // Moved to the free area's edge where the room around the card reached
    // past it: the window manager keeps windows off its panels (xfwm4 off a
    // top panel), and would hold the card that far from where it belongs,
    // its foot off the screen. Placed again, inside the area from now on.
    if (!m_insideArea && m_placedArea) {
        // Within a point: at a scale of 2 a panel may end on half a point.
        const QRect area = whole(*m_placedArea);
        const QRect now(pos(), placed.size());
        const auto at = [](int edge, int line) { return std::abs(edge - line) <= 1; };
        if ((placed.top() < area.top() - 1 && at(now.top(), area.top()))
            || (placed.left() < area.left() - 1 && at(now.left(), area.left()))
            || (placed.right() > area.right() + 1 && at(now.right(), area.right()))
            || (placed.bottom() > area.bottom() + 1 && at(now.bottom(), area.bottom()))) {
            m_insideArea = true;
            place(false);
            return;
        }
    }
    m_placeAskedAgain = true;
    holdFramePosition(this, asked);
}

void TrayPanel::place(bool animated)
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_controller)
        return;
    TrayController &c = *m_controller;
    const std::optional<PlatformDisplay> screen = c.trayScreen();
    if (!screen)
        return;
    updateLevel();
    const TrayLayout layout = c.layout();
    const Rect area = layout.edge == TrayEdge::top ? screen->frame : screen->visibleFrame();
    const Size size = c.fittedCardSize(area);
    const Rect card = TrayPlacement::cardFrame(layout, area, size);
    const Rect window
        = TrayPlacement::panelFrame(m_insideArea ? area : screen->frame, TrayPlacement::withShadow(card));
    const QRect target = whole(window);

    const bool jumped = !m_placedFrame || geometry() != whole(*m_placedFrame) || !m_placedEdge
                     || *m_placedEdge != layout.edge;
    m_placedEdge = layout.edge;
    m_placedFrame = window;
    m_placedMini = layout.mini;
    m_placedArea = area;
    m_cardInWindow = Rect(card.minX() - target.x(), card.minY() - target.y(), card.width(), card.height());
    m_roomAroundCard = QMarginsF(m_cardInWindow.minX(), m_cardInWindow.minY(), target.width() - m_cardInWindow.maxX(),
                           target.height() - m_cardInWindow.maxY());
    const auto roomBeside = [](double gap) { return std::clamp(gap - kEdgeBand, 0.0, kPointerRoom); };
    m_pointerRoom = QMarginsF(roomBeside(card.minX() - area.minX()), roomBeside(card.minY() - area.minY()),
                              roomBeside(area.maxX() - card.maxX()), roomBeside(area.maxY() - card.maxY()));

    // The window follows the card: only a jump (a new edge or screen, or a
    // window something else moved) glides there.
    c.setCardSize(size);
    limitToScreen(this, whole(screen->frame));
    applyFrame(target, animated && jumped && Motion::isAllowed() && isVisible());
    m_hosting->cardChanged();
    updateMouseThrough();
}

void TrayPanel::applyFrame(const QRect &frame, bool animated)
{
    if (m_frameAnimation)
        m_frameAnimation->stop();
    if (geometry() == frame)
        return;
    ++m_frameRequests;
    m_placeAskedAgain = false;
    if (!animated) {
        setGeometry(frame);
        holdFramePosition(this, frame.topLeft());
        return;
    }
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(kMoveMs);
    animation->setEasingCurve(Motion::placeTiming());
    animation->setStartValue(geometry());
    animation->setEndValue(frame);
    connect(animation, &QPropertyAnimation::valueChanged, this, [this] { updateMouseThrough(); });
    connect(animation, &QPropertyAnimation::finished, this, [this, frame] { holdFramePosition(this, frame.topLeft()); });
    m_frameAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TrayPanel::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    m_hosting->setGeometry(rect());
}

void TrayPanel::updateMouseThrough()
{
    if (!internalWinId())
        return;
    const auto number = std::uint32_t(internalWinId());
    if (m_wholeWindow) {
        m_platform.windowCapture().setInputRegion(number, std::nullopt);
    } else {
        const qreal dpr = devicePixelRatioF();
        const Rect c = m_cardInWindow;
        const QRectF room = QRectF(c.minX(), c.minY(), c.width(), c.height()).marginsAdded(m_pointerRoom);
        const QRectF device(room.topLeft() * dpr, room.size() * dpr);
        m_platform.windowCapture().setInputRegion(number, device.toAlignedRect());
    }
    applyShape();
}

void TrayPanel::applyShape()
{
    // Without a compositor the transparent room around the card would show
    // black: the window is cut to the card.
    if (CopiedMessageController::compositing()) {
        if (!mask().isEmpty())
            clearMask();
        return;
    }
    const QRect card = QRectF(m_cardInWindow.minX(), m_cardInWindow.minY(), m_cardInWindow.width(),
                              m_cardInWindow.height())
                           .toAlignedRect();
    if (mask() != QRegion(card))
        setMask(QRegion(card));
}

void TrayPanel::setWholeWindowTakesPointer(bool whole)
{
    if (whole == m_wholeWindow)
        return;
    m_wholeWindow = whole;
    updateMouseThrough();
}

void TrayPanel::setDocking(bool docking)
{
    if (docking == m_docking)
        return;
    m_docking = docking;
    updateLevel();
}

void TrayPanel::setRefusesKey(bool refuses)
{
    m_refusesKey = refuses;
    if (refuses)
        m_focusAtMap.reset();
    if (QWindow *w = windowHandle())
        w->setFlag(Qt::WindowDoesNotAcceptFocus, refuses);
    // After a change of Qt's flags xfwm4 no longer kept the panel above (it
    // went below the review it is held beside): asked for again.
    if (isVisible())
        applyKeepAbove();
}

void TrayPanel::takeKeyboard()
{
    takeKeyboard(inputtime::last());
}

void TrayPanel::takeKeyboard(std::uint32_t inputTime)
{
    // i3 gives the panel the keyboard on the click itself, before the press
    // reaches it: what had it then is the last window outside ours.
    const std::optional<ActiveWindow> active = m_platform.workspace().activeWindow();
    m_keyboardFrom = active && !isOurWindow(*active) ? active : m_lastOutside;
    if (m_refusesKey)
        setRefusesKey(false);
    raise();
    // Not yet mapped, the panel takes it once it is.
    if (!internalWinId() || !focusFor(inputTime))
        m_focusAtMap = inputTime;
}

bool TrayPanel::focusFor(std::uint32_t inputTime)
{
    const auto number = std::uint32_t(internalWinId());
    WindowCapture &windows = m_platform.windowCapture();
    // The focus itself, first: a window manager that already counts the
    // panel as focused answers no activation (i3 focuses it on the click
    // while it still refuses the keyboard, which stays with the window that
    // had it).
    if (!windows.takeFocus(number, inputTime))
        return false;
    // Refused as older than where the keyboard went since: the user clicked
    // another window while the input waited for us. The keyboard stays
    // there, the window manager is asked nothing (some activate a window
    // whatever the time) and the panel refuses the keyboard again.
    if (!windows.hasKeyboard(number)) {
        setRefusesKey(true);
        return true;
    }
    activateWindow();
    return true;
}

bool TrayPanel::takeKeyboardBack()
{
    if (!isVisible() || !internalWinId())
        return false;
    if (m_refusesKey)
        setRefusesKey(false);
    raise();
    // Asked as a pager would, stamped with the server's time: xfwm4 refuses
    // an application's ask stamped with the last key (the one that closed
    // the other window) once it has passed the keyboard on itself.
    return m_platform.windowCapture().activate(std::uint32_t(internalWinId()));
}

void TrayPanel::prepareBuffer()
{
    QBackingStore *store = backingStore();
    if (!store)
        return;
    if (store->size() != size())
        store->resize(size());
    store->beginPaint(QRegion(rect()));
    store->endPaint();
}

bool TrayPanel::event(QEvent *e)
{
    // About to paint what changed: with the thumbnails ready by now.
    if (e->type() == QEvent::UpdateRequest) {
        if (TrayScene *scene = m_hosting->scene())
            scene->beforePaint();
    }
    return QWidget::event(e);
}

void TrayPanel::orderFront()
{
    if (!isVisible()) {
        applyDesktopStates();
        m_placeAskedAgain = false;
        // Laid out before the window maps, so that the thumbnails it shows
        // are being read while the window manager answers.
        if (TrayScene *scene = m_hosting->scene())
            scene->layoutNow();
        show();
        prepareBuffer();
        applyKeepAbove();
        if (m_placedFrame)
            holdFramePosition(this, whole(*m_placedFrame).topLeft());
    }
    raise();
    updateMouseThrough();
}

void TrayPanel::orderOut()
{
    if (m_fade)
        m_fade->stop();
    hide();
}

void TrayPanel::fadeIn()
{
    if (m_fade)
        m_fade->stop();
    if (isVisible() || !Motion::isAllowed() || !CopiedMessageController::compositing()) {
        showOpaque(this);
        orderFront();
        return;
    }
    setWindowOpacity(0);
    orderFront();
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kFadeMs);
    fade->setEasingCurve(Motion::placeTiming());
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // Ended, the panel is left with no opacity for a compositor to read.
    connect(fade, &QPropertyAnimation::finished, this, [this] { showOpaque(this); });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TrayPanel::releaseKeyFocus()
{
    const bool refused = m_refusesKey;
    setRefusesKey(true);
    m_platform.windowCapture().focusRoot();
    setRefusesKey(refused);
}

void TrayPanel::closeEvent(QCloseEvent *e)
{
    // The window manager's close (i3's kill): the tray hides as the user's
    // hide would, and the window stays for the next show.
    if (!e->spontaneous()) {
        QWidget::closeEvent(e);
        return;
    }
    e->ignore();
    if (m_controller && m_controller->isShown())
        m_controller->hide(true);
    else
        orderOut();
}

void TrayPanel::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange || !m_controller)
        return;
    const bool active = isActiveWindow();
    const bool was = m_controller->isActive();
    m_controller->setActive(active);
    if (was && !active)
        m_controller->endNameEditing();
    // The keyboard went elsewhere: refused again until asked for.
    if (!active && !m_refusesKey)
        setRefusesKey(true);
}
