/*
 * Turns mouse movement over the canvas into state for the painter. Without the left button, a move
 * updates the hover light, the pointer position and the cursor. With it, a move reshapes the crop,
 * a dragged mark or a new draft, provided a press has recorded its start. Mark drags go through
 * fixed stages: stick to edges, apply the drag, align to other marks, store the draft and work out
 * how far the canvas would grow. The result stays in the shared canvas state as a draft, and the
 * committed annotations are not edited here.
 */
#include "review/canvas/canvasview.h"

#include "export/labelchips.h"
#include "export/markbounds.h"
#include "model/markalignment.h"
#include "review/canvas/canvasdragging.h"
#include "review/canvas/canvashandles.h"
#include "review/editor/reviewcontroller.h"
#include "ui/mainthread.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cmath>
#include <numbers>

namespace {

// The rotation arrow bulges away from the mark's centre: 135° past the
// direction from the centre to the pointer.
constexpr double kCursorTurn = 3 * std::numbers::pi / 4;
constexpr double kCursorSize = 32;
constexpr double kCursorArc = 11;

// One table serves all views and has no lock, so it belongs to the main thread. Keys from
// cursorStep are multiples of 5 from 0 to 355, which bounds those entries at 72.
QHash<int, QCursor> &rotationCursors()
{
    static QHash<int, QCursor> cursors;
    return cursors;
}

} // namespace

// --- hover and cursors ---

void CanvasView::mouseMoveEvent(QMouseEvent *event)
{
    UI_ASSERT_MAIN_THREAD();
    // Other buttons do not count as a drag: moving with just the right one held is handled as
    // hovering.
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(event->position(), event->modifiers());
    else
        mouseMoved(event->position());
}

void CanvasView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    mouseExited();
}

bool CanvasView::pointerIsOverCanvas(QPointF at) const
{
    const QWidget *top = window();
    if (!top || top == this)
        return true;
    // childAt finds the topmost widget at that place, so a panel lying over the canvas makes the
    // answer false, while the canvas's own children still count as canvas.
    const QWidget *under = top->childAt(mapTo(top, at.toPoint()));
    return !under || under == this || isAncestorOf(under);
}

void CanvasView::mouseMoved(QPointF at)
{
    UI_ASSERT_MAIN_THREAD();
    const Point c = toCanvas(Point::fromQt(at));
    m_controller.updateHoverLight(c);
    const bool over = pointerIsOverCanvas(at);
    // Clearing the pointer under a covering widget also removes the previews and the loupe, which
    // are painted when a pointer is set.
    m_state.pointer = over ? std::optional(c) : std::nullopt;

    std::optional<double> angle;
    // The turned cursor needs all of it: a selected mark, a pointer over the canvas, a rotate
    // handle at this point and a corner's rotation zone. Otherwise the angle stays empty and the
    // plain cursor rules apply.
    if (const std::optional<Mark> selected = m_controller.selectedMark(); selected && over) {
        const auto drag = handleDrag(c);
        if (drag && std::holds_alternative<CanvasDrag::Rotate>(*drag) && rotationZoneCorner(*selected, c))
            angle = rotationCursorAngle(*selected, c);
    }
    setCanvasCursor(over, angle);

    // These are the cases in which the painter draws something at the pointer; other hover moves
    // request no repaint here.
    const ReviewTool tool = m_controller.tool();
    if (tool == ReviewTool::picker || tool == ReviewTool::magnifier || m_state.pathPoints || m_state.calloutAnchor)
        update();
}

void CanvasView::mouseExited()
{
    UI_ASSERT_MAIN_THREAD();
    if (m_state.cursorHidden) {
        // The flag must follow the cursor really shown, or setCanvasCursor would take the next
        // change for one already made.
        m_state.cursorHidden = false;
        setShownCursor(Qt::ArrowCursor);
    }
    m_state.pointer.reset();
    update();
}

void CanvasView::setShownCursor(const QCursor &cursor)
{
    ++m_cursorsSet;
    setCursor(cursor);
}

void CanvasView::setCanvasCursor(bool hidden, std::optional<double> angle)
{
    const ReviewTool tool = m_controller.tool();
    // The argument merely permits hiding; the tool decides. The magnifier hides the cursor until
    // its spot is chosen, as the preview draws a cross there.
    const bool hide = hidden && (tool == ReviewTool::picker || (tool == ReviewTool::magnifier && !m_state.magnifierSpot));
    if (!angle || hide) {
        // Moves arrive in quick succession, so an unchanged cursor is not set again.
        if (hide == m_state.cursorHidden && !m_state.cursorTurn)
            return;
        m_state.cursorHidden = hide;
        m_state.cursorTurn.reset();
        setShownCursor(hide ? QCursor(Qt::BlankCursor) : QCursor(Qt::ArrowCursor));
        return;
    }
    const int step = cursorStep(*angle);
    if (!m_state.cursorHidden && m_state.cursorTurn == step)
        return;
    // A hidden cursor and a turned one exclude each other: each branch clears the other's state
    // before it sets its own.
    m_state.cursorHidden = false;
    m_state.cursorTurn = step;
    setShownCursor(rotationCursor(step));
}

std::optional<double> CanvasView::rotationCursorAngle(const Mark &mark, Point p) const
{
    const auto o = AnnotationRenderer::rotationCenter(mark, m_controller.captureScale());
    if (!o)
        return std::nullopt;
    // With y pointing down, angles grow clockwise, as in QPainter's rotate. A pointer straight to
    // the right of the centre gives 0, so the cursor is turned by 135°.
    return std::atan2(p.y - o->y, p.x - o->x) + kCursorTurn;
}

int CanvasView::cursorStep(double radians)
{
    // Steps of 5° let nearby angles share a cursor: 137° gives 27.4, rounded to 27, hence 135.
    const double q = std::round(radians * 180 / std::numbers::pi / 5);
    int d = int(std::fmod(5 * q, 360));
    // fmod keeps the sign, so -3° first becomes -5 and then 355; the result lies from 0 to 355.
    if (d < 0)
        d += 360;
    return d;
}

QCursor CanvasView::rotationCursor(int degrees)
{
    UI_ASSERT_MAIN_THREAD();
    auto &cursors = rotationCursors();
    if (const auto it = cursors.constFind(degrees); it != cursors.constEnd())
        return *it;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpr = screen ? screen->devicePixelRatio() : 1.0;
    // The pixmap is sized in device pixels and rounded up for fractional ratios: 32 points at a
    // ratio of 1.25 need 40 pixels.
    QPixmap image(int(std::ceil(kCursorSize * dpr)), int(std::ceil(kCursorSize * dpr)));
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the cursor.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawRotationCursor(p, degrees, kCursorSize, kCursorArc);
    }
    const QCursor cursor(image, int(kCursorSize / 2), int(kCursorSize / 2));
    cursors.insert(degrees, cursor);
    return cursor;
}

int CanvasView::rotationCursorsMade()
{
    return int(rotationCursors().size());
}

void CanvasView::drawRotationCursor(QPainter &p, int degrees, double size, double r)
{
    p.save();
    // With the origin in the middle, the rotation turns about the hot spot, so the arrow's arc
    // passes through it at every angle.
    p.translate(size / 2, size / 2);
    p.rotate(degrees);
    // The factor is the cosine of 45°, so the circle about (e, e) passes through the origin. For a
    // radius of 11, e is about 7.78 and k about -3.22.
    const double e = r * 0.7071067811865476;
    const double k = e - r;
    QPainterPath path;
    // A quarter circle about (e, e) from (e, k) through the hot spot to (k, e).
    path.arcMoveTo(QRectF(e - r, e - r, 2 * r, 2 * r), 90);
    path.arcTo(QRectF(e - r, e - r, 2 * r, 2 * r), 90, 90);
    // Both arrowheads begin with a new subpath, so no line joins them to the arc's other end.
    path.moveTo(e - 3.5, k - 3);
    path.lineTo(e, k);
    path.lineTo(e - 3.5, k + 3);
    path.moveTo(k - 3, e - 3.5);
    path.lineTo(k, e);
    path.lineTo(k + 3, e - 3.5);
    p.setBrush(Qt::NoBrush);
    // The wide white stroke lies beneath the dark one and leaves a rim of 1.2 on each side, which
    // keeps the cursor visible on dark and light pictures.
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(QColor(0x1C, 0x1C, 0x1E), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.restore();
}

// --- dragging ---

void CanvasView::mouseDragged(QPointF at, Qt::KeyboardModifiers modifiers)
{
    UI_ASSERT_MAIN_THREAD();
    // A press that recorded no start leaves nothing to drag.
    if (!m_state.dragStart)
        return;
    const Point p = toCanvas(Point::fromQt(at));
    m_state.pointer = p;
    if (m_controller.tool() == ReviewTool::crop) {
        dragCrop(p);
        update();
        return;
    }
    // Only what the drag draws is repainted: where it was and where it is.
    const std::optional<ChangingArea> before = changingArea();
    // This comes after the old area was taken, so edges lit by the last move are repainted too.
    // The sticking helpers append to the list, so it has to start empty on each move.
    m_state.litEdges.clear();
    // The drag is tested first because dragging a mark also fills the draft; the other way round,
    // its second move would be treated as drawing a new shape.
    if (m_state.drag)
        dragMark(*m_state.drag, p, modifiers);
    else if (m_state.draft)
        reshapeDraft(p, modifiers);
    updateChangedArea(before);
}

void CanvasView::dragMark(const CanvasDrag::Value &drag, Point p, Qt::KeyboardModifiers modifiers)
{
    const auto *part = std::get_if<CanvasDrag::Part>(&drag);
    // A mark, a chip or a loupe moved as a whole sticks by its frame after the drag is applied.
    // For other drags the pointer itself sticks beforehand, so the dragged point lands on the
    // edge.
    const bool movesWhole = std::holds_alternative<CanvasDrag::Move>(drag)
        || (part && (std::holds_alternative<CanvasPart::Chip>(part->part) || std::holds_alternative<CanvasPart::Loupe>(part->part)));
    if (!movesWhole)
        p = stickPointToEdges(p, m_state.draft ? m_state.draft : m_controller.selectedMark());
    std::optional<Mark> m = CanvasDragging::applyDrag(drag, p, modifiers & Qt::ShiftModifier, viewScale());
    if (!m)
        return;
    if (std::holds_alternative<CanvasDrag::Rotate>(drag))
        setCanvasCursor(true, rotationCursorAngle(*m, p));
    if (movesWhole)
        m = stickMarkToEdges(*m);
    m_state.guides.clear();
    // Alignment runs on the mark already stuck to the edges and may shift it again. It applies to
    // whole-mark moves, and holding Control turns it off.
    if (std::holds_alternative<CanvasDrag::Move>(drag) && !(modifiers & Qt::ControlModifier))
        m = alignToMarks(*m);
    // No draft yet means this is the drag's first step with a result. The committed mark is hidden
    // so that it does not show beside its draft, and the targets are dropped, so the next aligned
    // step gathers them afresh.
    if (!m_state.draft) {
        m_alignTargets.reset();
        m_controller.setHiddenMarkID(m->id);
    }
    m_state.draft = m;
    updateGrowth(m->isImage() ? std::nullopt : m);
}

void CanvasView::reshapeDraft(Point p, Qt::KeyboardModifiers modifiers)
{
    p = stickPointToEdges(p, m_state.draft);
    CanvasDragging::DraftTool tool;
    tool.tool = m_controller.tool();
    tool.spotlight = m_controller.highlightIsSpotlight();
    tool.hideStyle = m_controller.hideToolStyle();
    const auto kind = CanvasDragging::draftKind(tool, *m_state.dragStart, p, modifiers & Qt::ShiftModifier,
                                                modifiers & Qt::ControlModifier);
    // Replacing the kind alone keeps the draft's id and style from one move to the next. Without a
    // kind the draft is dropped, and further moves of this press do not bring it back.
    if (kind)
        m_state.draft->kind = *kind;
    else
        m_state.draft.reset();
    updateGrowth(m_state.draft);
}

void CanvasView::dragCrop(Point p)
{
    const QImage &rendered = m_controller.rendered();
    std::optional<Size> image;
    if (!rendered.isNull()) {
        image = Size{double(rendered.width()), double(rendered.height())};
        // The crop cannot leave the image: in one of 200 x 100, a pointer at (-12, 50) counts as
        // (0, 50).
        p = {std::clamp(p.x, 0.0, image->width), std::clamp(p.y, 0.0, image->height)};
    }
    const auto rect = CanvasDragging::cropRect(m_state.drag, p, *m_state.dragStart, image);
    // An unchanged rectangle is not set again, which spares the controller needless updates.
    if (rect && m_controller.cropDraft() != rect)
        m_controller.setCropDraft(rect);
}

Point CanvasView::stickPointToEdges(Point p, const std::optional<Mark> &leaving)
{
    const QImage &rendered = m_controller.rendered();
    if (rendered.isNull())
        return p;
    // Bounds known for this mark take precedence; a new draft without any sticks to the edges of
    // the whole image.
    std::optional<Rect> bounds = leaving ? m_controller.canvasBounds(leaving->id) : std::nullopt;
    if (!bounds)
        bounds = Rect(0, 0, rendered.width(), rendered.height());
    // Dividing by the view scale keeps the catching distance constant on screen: at 0.5 it spans
    // twice as many canvas pixels as at 1.
    const auto stuck = CanvasDragging::stickPoint(p, *bounds, CanvasDragging::kEdgeStick / viewScale());
    m_state.litEdges.append(stuck.lit);
    return stuck.point;
}

Mark CanvasView::stickMarkToEdges(const Mark &mark)
{
    const std::optional<Rect> bounds = m_controller.canvasBounds(mark.id);
    if (!bounds)
        return mark;
    const Rect frame = m_controller.markFrame(mark);
    if (frame.isNull())
        return mark;
    const auto stuck = CanvasDragging::stickFrame(frame, *bounds, CanvasDragging::kEdgeStick / viewScale());
    m_state.litEdges.append(stuck.lit);
    // The edges are lit even without a shift, as the frame may already lie exactly on one.
    if (stuck.offset == Point{})
        return mark;
    return mark.offsetBy(stuck.offset.x, stuck.offset.y);
}

Rect CanvasView::alignmentFrame(const Mark &mark) const
{
    return CanvasDragging::alignmentFrame(mark, measure());
}

Mark CanvasView::alignToMarks(const Mark &mark)
{
    const QImage &rendered = m_controller.rendered();
    if (rendered.isNull())
        return mark;
    const CanvasMeasure m = measure();
    // The other marks stay put during a drag, so their frames are gathered once and reused on
    // later moves.
    if (!m_alignTargets) {
        QList<Rect> targets{Rect(0, 0, rendered.width(), rendered.height())};
        // The mark's own id is left out; otherwise it would snap back to the place it is being
        // dragged from.
        for (const Mark &other : m_controller.annotations().marks)
            if (other.id != mark.id)
                targets.append(CanvasDragging::alignmentFrame(other, m));
        m_alignTargets = targets;
    }
    const MarkAlignment::Result snapped = MarkAlignment::snap(CanvasDragging::alignmentFrame(mark, m), *m_alignTargets,
                                                              CanvasDragging::kAlignment / m.viewScale);
    m_state.guides = snapped.guides;
    if (snapped.offset == Point{})
        return mark;
    return mark.offsetBy(snapped.offset.x, snapped.offset.y);
}

void CanvasView::updateGrowth(const std::optional<Mark> &mark)
{
    // Clearing first means that each early return below leaves no growth showing.
    m_state.growth.reset();
    if (!mark || mark->isImage())
        return;
    const std::optional<Rect> bounds = m_controller.canvasBounds(mark->id);
    if (!bounds)
        return;
    const Rect frame = m_controller.markFrame(*mark);
    if (frame.isNull())
        return;
    const double t = CanvasDragging::kGrowthTolerance;
    // The negative inset widens the bounds, so a frame sticking out by no more than the tolerance
    // does not count as growth.
    if (bounds->insetBy(-t, -t).contains(frame))
        return;
    // draftSteps includes a number for a draft not yet in the batch, so the lookup finds one here
    // as well.
    const qint64 number =
        CanvasPainter::draftSteps(m_controller.batchAnnotations(), m_controller.captureID(), *mark).value(mark->id);
    const Rect drawn = AnnotationRenderer::markBounds(*mark, m_controller.captureScale(), number);
    // The frame decides whether the canvas grows, but the drawn bounds decide how far. Uniting
    // them with the present bounds means the area cannot shrink, and it is then brought to whole
    // pixels.
    m_state.growth = CanvasState::Growth{*bounds, bounds->united(drawn).integral()};
}
