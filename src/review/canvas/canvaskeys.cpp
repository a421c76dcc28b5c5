#include "review/canvas/canvasview.h"

#include "review/canvas/canvashandles.h"
#include "review/editor/reviewcontroller.h"
#include "ui/mainthread.h"

#include <cmath>

bool CanvasView::handleKey(int key)
{
    UI_ASSERT_MAIN_THREAD();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_state.pathPoints) {
            finishPath();
            return true;
        }
        const std::optional<Mark> selected = m_controller.selectedMark();
        if (!selected)
            return false;
        // Text marks are retyped, labelled marks get their label edited: both
        // in the in-place editor, which takes the keys from here on.
        if (selected->kind.is<Mark::Kind::Text>() || selected->kind.is<Mark::Kind::Callout>()) {
            editTextMark(*selected);
            return true;
        }
        if (selected->acceptsLabel()) {
            editLabel(*selected);
            return true;
        }
        return false;
    }
    if (key == Qt::Key_Escape) {
        if (m_state.pathPoints) {
            m_state.pathPoints->removeLast();
            if (m_state.pathPoints->isEmpty())
                m_state.pathPoints.reset();
            update();
            return true;
        }
        if (m_state.magnifierSpot || m_state.calloutAnchor) {
            m_state.magnifierSpot.reset();
            m_state.calloutAnchor.reset();
            update();
            return true;
        }
    }
    return false;
}

void CanvasView::resetToolState()
{
    UI_ASSERT_MAIN_THREAD();
    // A press under way belongs to the tool it began with. A spring-loaded
    // tool coming in leaves it alone: its release waits for the press.
    if (m_state.dragStart && !m_controller.springLoaded())
        endPressForToolChange();
    m_state.pathPoints.reset();
    m_state.magnifierSpot.reset();
    m_state.calloutAnchor.reset();
    if (m_state.cursorHidden) {
        m_state.cursorHidden = false;
        setShownCursor(Qt::ArrowCursor);
    }
    update();
}

void CanvasView::endPressForToolChange()
{
    // A mark dragged so far stays where it was dragged, shown again in the
    // image, as one change; a new mark's draft and a crop drag go.
    const bool cropDrag = m_state.drag
        && (std::holds_alternative<CanvasDrag::MoveCrop>(*m_state.drag)
            || std::holds_alternative<CanvasDrag::CropCorner>(*m_state.drag)
            || std::holds_alternative<CanvasDrag::NewCrop>(*m_state.drag));
    if (m_state.drag && !cropDrag && m_state.draft) {
        const Mark dragged = *m_state.draft;
        m_controller.setHiddenMarkID(std::nullopt);
        m_controller.updateMark(dragged);
        // The crop tool took the crop as its draft before the change; the
        // store may have moved the canvas's origin since.
        if (m_controller.tool() == ReviewTool::crop)
            m_controller.setCropDraft(m_controller.annotations().crop);
    }
    endDrag();
}

void CanvasView::finishPath()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_state.pathPoints)
        return;
    const QList<Point> kept = CanvasPress::thinnedPath(*std::exchange(m_state.pathPoints, std::nullopt));
    update();
    if (kept.size() < 2)
        return;
    placeMark(m_controller.newMark(Mark::Kind::Path{kept}, false, kept.front()));
}

void CanvasView::placeMark(const Mark &mark)
{
    UI_ASSERT_MAIN_THREAD();
    m_controller.addMark(mark);
    m_controller.setSelectedMarkID(m_controller.tool() == ReviewTool::step ? std::nullopt
                                                                            : std::optional<QUuid>(mark.id));
    m_controller.markCreated(mark.id);
}

QList<std::pair<Point, bool>> CanvasView::magnifierRadiusHandles(const Mark &mark)
{
    const auto *m = mark.kind.get<Mark::Kind::Magnifier>();
    if (!m)
        return {};
    const Point d = m->spot - m->centre;
    const double length = d.length();
    // Coinciding circles: the handles go diagonally, up and to the right.
    const Point unit = length > 0 ? d / length : Point{1, -1};
    return {{m->spot + unit * m->spotRadius, true}, {m->centre - unit * m->radius, false}};
}

double CanvasView::distanceToSegment(Point p, Point a, Point b)
{
    const Point e = b - a;
    const double lengthSquared = e.x * e.x + e.y * e.y;
    if (!(lengthSquared > 0))
        return p.distance(a);
    const double t = std::clamp(((p.x - a.x) * e.x + (p.y - a.y) * e.y) / lengthSquared, 0.0, 1.0);
    return p.distance(a + e * t);
}

bool CanvasView::isLargeEnough(const Mark &draft)
{
    if (const auto ends = draft.endpoints())
        return ends->from.distance(ends->to) > 6;
    switch (draft.kind.type()) {
    case Mark::Kind::rect:
    case Mark::Kind::spotlight:
    case Mark::Kind::ellipse:
    case Mark::Kind::highlight:
    case Mark::Kind::scribble:
    case Mark::Kind::hide:
    case Mark::Kind::image: {
        const Rect r = draft.rect()->standardized();
        return r.size.width > 3 && r.size.height > 3;
    }
    default:
        return true;
    }
}

CanvasMeasure CanvasView::measure() const
{
    return CanvasMeasure::of(m_controller, viewScale(), true);
}

std::optional<Mark> CanvasView::markAt(Point p) const
{
    return CanvasHandles::markAt(m_controller.annotations().marks, p, measure());
}

std::optional<CanvasDrag::Value> CanvasView::handleDrag(Point p) const
{
    return CanvasHandles::handleDrag(m_controller.selectedMark(), p, measure());
}

std::optional<int> CanvasView::rotationZoneCorner(const Mark &mark, Point p) const
{
    return CanvasHandles::rotationZoneCorner(mark, p, measure());
}
