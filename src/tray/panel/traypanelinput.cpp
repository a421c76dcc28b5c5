// The tray panel's pointer gestures: clicks on captures, trash buttons and
// headers, drags out, the resize band and dock dragging by the handle.
#include "tray/panel/traypanel.h"

#include "app/appmodel.h"
#include "platform/displays.h"
#include "platform/inputstate.h"
#include "platform/platform.h"
#include "tray/controller/traycontroller.h"
#include "tray/panel/docktargets.h"
#include "tray/panel/trayhostingview.h"
#include "tray/views/trayscene.h"
#include "ui/mainthread.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTextEdit>
#include <QWindow>

#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcPanelInput, "tobrinel.tray.input", QtInfoMsg)

constexpr Qt::KeyboardModifiers kClickModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
constexpr double kDockInset = 12;

// Walks up the parents because childAt reports the deepest widget: a click in a QTextEdit lands on
// its viewport, not on the edit itself. A null widget skips the loop and gives false.
bool isTextField(const QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w))
            return true;
    }
    return false;
}

// A press at `at` (in `window`) that leaves a name being edited alone: in a
// text field, or on a tray element that keeps the editing.
bool keepsNameEditing(QWidget *window, QPointF at)
{
    QWidget *hit = window->childAt(at.toPoint());
    if (isTextField(hit))
        return true;
    // qobject_cast takes the null that childAt gives where no child lies, so a press on bare panel
    // also ends as false and closes the name editor.
    auto *scene = qobject_cast<TrayScene *>(hit);
    if (!scene)
        return false;
    const TrayElement *e = scene->elementAt(scene->mapFrom(window, at));
    return e && e->keepsNameEditing;
}

// The first display in list order wins where frames overlap. A point in a gap between displays
// gives nullopt, which each caller handles in its own way: dockStep leaves the targets as they
// are, dockDrop falls back to the tray's own screen.
std::optional<PlatformDisplay> displayHolding(const QList<PlatformDisplay> &displays, Point p)
{
    for (const PlatformDisplay &d : displays) {
        if (d.frame.contains(p))
            return d;
    }
    return std::nullopt;
}

// Where a dock target puts the tray. The corner is empty for targets that stand for an edge as a
// whole.
struct DockPlace
{
    TrayEdge edge;
    std::optional<TrayCorner> corner;
};

DockPlace placeOf(DockTarget target)
{
    switch (target) {
    case DockTarget::topLeft:
        return {TrayEdge::left, TrayCorner::top};
    case DockTarget::topRight:
        return {TrayEdge::right, TrayCorner::top};
    case DockTarget::bottomLeft:
        return {TrayEdge::left, TrayCorner::bottom};
    case DockTarget::bottomRight:
        return {TrayEdge::right, TrayCorner::bottom};
    case DockTarget::left:
        return {TrayEdge::left, std::nullopt};
    case DockTarget::right:
        return {TrayEdge::right, std::nullopt};
    case DockTarget::bottom:
        return {TrayEdge::bottom, std::nullopt};
    case DockTarget::notch:
        return {TrayEdge::top, std::nullopt};
    }
    // Reached only by a value outside the cases above; the right edge is also what dockDrop uses
    // when it finds no display.
    return {TrayEdge::right, std::nullopt};
}

DockTarget nearestTarget(const PlatformDisplay &display, Point pointer)
{
    // The targets are measured in the free area, but the display's own top is passed too: a tray
    // on the top edge is placed in the full frame, not below a panel.
    return DockTarget::nearest(pointer, display.visibleFrame(), kDockInset, display.frame.minY());
}

} // namespace

bool TrayPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the QWindow, so it sees input before Qt hands it to a child widget.
    // Returning true here keeps the event from the views altogether.
    if (watched != windowHandle())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Expose) {
        // Painted as soon as this returns: with what is ready now.
        if (TrayScene *scene = m_hosting->scene(); scene && isVisible())
            scene->beforePaint();
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return handleMouse(static_cast<QMouseEvent *>(event));
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        return handleKeyEvent(static_cast<QKeyEvent *>(event));
    default:
        return QWidget::eventFilter(watched, event);
    }
}

bool TrayPanel::handleMouse(QMouseEvent *event)
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_controller)
        return false;
    // The hosting view fills the panel: its points are the window's, y down.
    const Point q = Point::fromQt(event->position());
    const Point global = Point::fromQt(event->globalPosition());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return event->button() == Qt::LeftButton && mousePressed(event, q, global);
    case QEvent::MouseMove:
        // Only a move with the left button down can belong to a gesture. A plain hover just
        // refreshes the cursor and goes on to the views.
        if (!(event->buttons() & Qt::LeftButton)) {
            m_hosting->updateResizeCursor(q);
            return false;
        }
        return mouseDragged(q, global);
    case QEvent::MouseButtonRelease:
        return event->button() == Qt::LeftButton && mouseReleased(q, global);
    default:
        return false;
    }
}

void TrayPanel::clearClicks()
{
    m_pendingDrag.reset();
    m_pendingClick.reset();
    m_pendingHeaderClick.reset();
    m_pendingTrash.reset();
}

bool TrayPanel::mousePressed(QMouseEvent *event, Point q, Point global)
{
    TrayController &c = *m_controller;
    const Point p = q; // the tray's spots are in the hosting view, y down
    // A click on the card: the user turns to the tray, whose keys (copy,
    // save, discard) now go to it (the panel refuses the keyboard until
    // then, so that window managers do not hand it over on their own). Held
    // beside the review, a plain click on a capture shows it in the review
    // instead, which keeps the keyboard: taken here, the two windows would
    // ask for it one after the other and the window manager's answers decide
    // which gets it.
    const bool plain = !(event->modifiers() & kClickModifiers);
    const std::optional<QUuid> capture = c.captureAt(p);
    const bool showsInReview = plain && capture && !c.pendingDiscard().contains(*capture) && !c.trashAt(p);
    qCDebug(lcPanelInput, "%s at %.1f,%.1f (time %llu) on %s%s",
            event->type() == QEvent::MouseButtonDblClick ? "double click" : "press", q.x, q.y,
            qulonglong(event->timestamp()),
            capture ? qPrintable(capture->toString(QUuid::WithoutBraces)) : "no capture",
            m_refusesKey ? ", keyboard refused" : "");
    // Stamped with the press's own time rather than the last input's, so that focusFor can tell
    // when the keyboard has gone to another window since this click.
    if (m_refusesKey && !(c.reviewHolds() && showsInReview))
        takeKeyboard(std::uint32_t(event->timestamp()));
    if (c.editingBatchID() && !keepsNameEditing(this, event->position()))
        c.endNameEditing();

    // The resize band is tested first and so wins over the handle and over captures beneath it.
    // Start and later moves are kept in desktop coordinates, because the window itself may move
    // during the gesture and window coordinates would shift with it.
    if (const std::optional<TrayEdge> edge = m_hosting->resizeEdge(q)) {
        m_pendingResize = PendingResize{global, c.cardExtent(), c.layout().mini, *edge};
        m_resizing = false;
        clearClicks();
        setWholeWindowTakesPointer(true);
        return true;
    }
    if (c.isOnHandle(p)) {
        // The frame at the press is the fixed base for the whole drag; dockStep adds the pointer's
        // total travel to it, so rounding does not build up from move to move.
        m_pendingDock = PendingDock{global, Rect::fromQt(QRectF(geometry()))};
        m_pendingDrag.reset();
        m_pendingClick.reset();
        m_pendingHeaderClick.reset();
        setWholeWindowTakesPointer(true);
        return false; // the views see the press too
    }
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    if (plain && doubleClick) {
        if (const std::optional<QUuid> batch = c.headerNameAt(p)) {
            // Forgotten before the editor opens, so that the release ending this double click does
            // not also count as a click on the header.
            clearClicks();
            c.beginNameEditing(*batch);
            return true;
        }
    }
    m_pendingDrag.reset();
    if (const std::optional<TrayDrag> subject = c.dragSubject(p))
        m_pendingDrag = PendingDrag{*subject, q, global};
    // Nothing is acted on yet: mouseReleased compares these with what lies under the pointer then.
    // A double click stores no capture and no header, while the trash button is armed whatever the
    // modifiers.
    m_pendingClick = plain && !doubleClick ? capture : std::nullopt;
    m_pendingTrash = c.trashAt(p);
    m_pendingHeaderClick = plain && !doubleClick && !isActiveWindow() ? c.headerAt(p) : std::nullopt;
    return false;
}

bool TrayPanel::mouseDragged(Point q, Point global)
{
    if (m_pendingResize) {
        resizeStep(global);
        return true;
    }
    if (m_pendingDock) {
        dockStep(global);
        return true;
    }
    if (!m_pendingDrag)
        return false;
    // Measured from the press point, not from the last move: 3 right and 2 down is about 3.6 and
    // stays a click, 3 right and 3 down is about 4.2 and starts the drag.
    if (m_pendingDrag->point.distance(q) > dragThreshold) {
        const PendingDrag drag = *m_pendingDrag;
        // The drag is copied and the pending state emptied first, since events handled inside
        // beginDrag could otherwise find this press still armed.
        clearClicks();
        // Runs the drag to its end (an event loop of its own).
        m_controller->beginDrag(drag.subject, drag.global);
    }
    // An armed press takes its moves even below the threshold, so the views do not see them.
    return true;
}

bool TrayPanel::mouseReleased(Point q, Point global)
{
    if (m_pendingResize) {
        m_pendingResize.reset();
        m_resizing = false;
        setWholeWindowTakesPointer(false);
        endResize();
        return true;
    }
    if (m_pendingDock) {
        m_pendingDock.reset();
        setWholeWindowTakesPointer(false);
        if (!m_docking)
            return false; // the handle was only clicked
        // Docking ends before the drop, so the level is already back to normal when the controller
        // docks the tray.
        setDocking(false);
        if (m_dockTargets)
            m_dockTargets->hide();
        dockDrop(global);
        return true;
    }
    TrayController &c = *m_controller;
    const Point p = q;
    m_pendingDrag.reset();
    // Each member is emptied before any action runs, so that a handler which re-enters the panel
    // does not find the same click again.
    const std::optional<QUuid> click = std::exchange(m_pendingClick, std::nullopt);
    const std::optional<QUuid> trash = std::exchange(m_pendingTrash, std::nullopt);
    const std::optional<QUuid> header = std::exchange(m_pendingHeaderClick, std::nullopt);
    qCDebug(lcPanelInput, "release at %.1f,%.1f%s", q.x, q.y, click ? " (a click on a capture)" : "");
    // An action may destroy the controller, so it is checked again before each later one. Each
    // action also needs the same item under the pointer as at the press: pressing one capture and
    // releasing on another does nothing.
    QPointer<TrayController> alive(&c);
    if (click && c.captureAt(p) == click)
        c.click(*click, Qt::NoModifier);
    if (alive && trash && c.trashAt(p) == trash)
        c.discard({*trash});
    if (alive && header && c.headerAt(p) == header)
        c.panelHeaderClicked(*header, c.headerNameAt(p) == header);
    return false;
}

void TrayPanel::resizeStep(Point m)
{
    if (!m_controller || !m_pendingResize)
        return;
    TrayController &c = *m_controller;
    const PendingResize r = *m_pendingResize;
    double delta = 0;
    // The sign is chosen so that a positive delta means a larger card. On the right edge, a press
    // at x 1600 dragged to 1570 gives 30; on the left edge, 300 dragged to 270 gives -30. The top
    // edge leaves it at 0, which never passes the threshold.
    switch (r.edge) {
    case TrayEdge::right:
        delta = r.start.x - m.x;
        break;
    case TrayEdge::left:
        delta = m.x - r.start.x;
        break;
    case TrayEdge::bottom:
        delta = r.start.y - m.y; // y grows downwards: up makes the strip taller
        break;
    case TrayEdge::top:
        break;
    }
    if (!m_resizing) {
        if (std::abs(delta) <= resizeThreshold)
            return;
        // Once set, the threshold no longer applies in this gesture, so the card can be dragged
        // back to exactly its starting size.
        m_resizing = true;
        c.hidePreview();
    }
    const TrayResize preset = r.edge == TrayEdge::bottom ? TrayResize::bottomHeight : TrayResize::sideWidth;
    if (c.reviewHolds()) {
        // The starting size is clamped before the delta is added, so the card answers at once even
        // from a size outside the range. With limits of, say, 100 and 300, a start of 60 and a
        // delta of 20 give 120 rather than 100. Beside the review the drag neither minimises the
        // tray nor uses any give.
        const double wanted = preset.clamp(preset.clamp(r.size) + delta);
        if (wanted != c.cardExtent()) {
            c.storeCardExtent(wanted);
            place(false);
        }
        return;
    }
    AppSettings &settings = c.model().settings();
    // Read afresh at each move, because an earlier move of this same drag may have minimised or
    // restored the tray; r.mini still tells how it began.
    const bool miniNow = c.layout().mini;
    const TrayResize::Outcome outcome = preset.outcome(r.mini, miniNow, r.size, delta);
    if (outcome.isMinimised()) {
        if (!settings.trayMinimised()) {
            c.hidePreview();
            settings.setTrayMinimised(true);
            c.relayout();
        }
        return;
    }
    // The size may be read only here, after the minimised outcome has returned.
    const double size = *outcome.size;
    if (!miniNow) {
        const double give = r.mini ? 0 : preset.rubberBand(false, r.size, delta).shrink;
        // The give is added back to the extent before comparing: an extent of 190 with a give of
        // 10 matches a size of 200. When both values are unchanged the panel is not placed again.
        if (c.cardExtent() + c.resizeGive() == size && c.resizeGive() == give)
            return;
        c.setResizeGive(give);
        c.storeCardExtent(size);
        place(false);
        return;
    }
    // Dragged out of the minimised form: the new size is stored before the setting changes, so
    // relayout runs with both in place.
    c.setResizeGive(0);
    c.storeCardExtent(size);
    if (settings.trayMinimised()) {
        c.hidePreview();
        settings.setTrayMinimised(false);
        c.relayout();
    }
}

void TrayPanel::endResize()
{
    // Also reached when the band was pressed but not dragged; with no give there is nothing to
    // spring back from.
    if (!m_controller || m_controller->resizeGive() == 0)
        return;
    m_controller->setResizeGive(0);
    place(true);
}

DockTargetsPanel &TrayPanel::dockTargets()
{
    // mouseReleased tests the pointer itself instead of calling this, so that ending a drag does
    // not create the targets just to hide them.
    if (!m_dockTargets)
        m_dockTargets = std::make_unique<DockTargetsPanel>();
    return *m_dockTargets;
}

void TrayPanel::dockStep(Point m)
{
    if (!m_controller || !m_pendingDock)
        return;
    const PendingDock d = *m_pendingDock;
    if (!m_docking) {
        if (d.start.distance(m) <= dockThreshold)
            return;
        setDocking(true); // level 26
        m_controller->hidePreview();
    }
    // A glide still running would go on writing the geometry and pull the window away from the
    // pointer.
    if (m_frameAnimation)
        m_frameAnimation->stop();
    // Frame at press plus pointer travel: a frame at 1000,200 pressed at 1010,210 with the pointer
    // now at 900,260 moves to 890,250.
    move(int(std::lround(d.frame.minX() + m.x - d.start.x)), int(std::lround(d.frame.minY() + m.y - d.start.y)));
    const std::optional<PlatformDisplay> screen = displayHolding(m_platform.displays().displays(), m);
    if (!screen)
        return;
    dockTargets().showOn(*screen, nearestTarget(*screen, m));
}

void TrayPanel::dockDrop(Point m)
{
    if (!m_controller)
        return;
    TrayController &c = *m_controller;
    std::optional<PlatformDisplay> screen = displayHolding(m_platform.displays().displays(), m);
    if (!screen)
        screen = c.trayScreen();
    if (!screen) {
        c.dock(TrayEdge::right, std::nullopt, std::nullopt);
        return;
    }
    // Chosen by the same function that dockStep passes to the targets, so a drop on a display goes
    // to the target shown for that point.
    const DockPlace place = placeOf(nearestTarget(*screen, m));
    c.dock(place.edge, screen, place.corner);
}
