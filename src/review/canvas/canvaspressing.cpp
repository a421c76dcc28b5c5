/*
 * Takes a left press from the Qt event to the canvas state and settles it at the release.
 * mouseDown() gathers what lies under the point, CanvasPress::decide() names the action, and
 * carryOut() applies it through the controller or by setting a drag, a draft or a pending point in
 * m_state. mouseUp() reads that state to store or drop the result and ends in endDrag(), which
 * clears it. The path points, callout anchor and magnifier spot are not cleared there, because
 * they wait for a later press.
 */
#include "review/canvas/canvasview.h"

#include "app/appmodel.h"
#include "export/labelchips.h"
#include "platform/inputstate.h"
#include "platform/platform.h"
#include "review/canvas/canvasdragging.h"
#include "review/editor/reviewcontroller.h"
#include "ui/mainthread.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

#include <cmath>

// --- events ---

void CanvasView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons go to the base class and leave the click count alone.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    const QStyleHints *hints = QGuiApplication::styleHints();
    // Counted before mouseDown() can return early, so a press that only ends a text edit still
    // counts towards the next one.
    const int clicks = m_clicks.press(event->timestamp(), event->position(), hints->mouseDoubleClickInterval(),
                                      hints->mouseDoubleClickDistance(),
                                      event->type() == QEvent::MouseButtonDblClick);
    mouseDown(event->position(), event->modifiers(), clicks);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt on X11 delivers the second press of a double click to widgets only
    // as this event (press, release, double click, release): it is that press.
    mousePressEvent(event);
}

void CanvasView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    mouseUp();
}

// --- the press ---

void CanvasView::mouseDown(QPointF at, Qt::KeyboardModifiers modifiers, int clicks)
{
    UI_ASSERT_MAIN_THREAD();
    if (m_textView) {
        // A press ends the edit; with the text or callout tool still current
        // that is all it does (a finished new text switched to select).
        finishTextEditing();
        const ReviewTool tool = m_controller.tool();
        if (tool == ReviewTool::text || tool == ReviewTool::callout)
            return;
    }
    setFocus(Qt::MouseFocusReason);
    const Point v = Point::fromQt(at);
    const Point p = toCanvas(v);
    // The pointer is brought up to date and the marks of an earlier drag are dropped before
    // anything new starts.
    m_state.pointer = p;
    m_state.litEdges.clear();
    m_state.growth.reset();

    CanvasPress::Input in;
    // Read after finishTextEditing(), which can change the current tool.
    in.tool = m_controller.tool();
    in.pathInProgress = m_state.pathPoints.has_value();
    in.calloutAnchor = m_state.calloutAnchor.has_value();
    in.magnifierSpot = m_state.magnifierSpot.has_value();
    const double margin = CanvasPress::kOutsideMargin;
    in.nearImage = imageRect().insetBy(-margin, -margin).contains(v);
    // The crop tool ignores marks and their handles, so neither is looked up for it. The handle
    // found here is passed on to carryOut(), so the one that was decided on is the one dragged.
    const std::optional<CanvasDrag::Value> handle = in.tool == ReviewTool::crop ? std::nullopt : handleDrag(p);
    in.onHandle = handle.has_value();
    in.mark = in.tool == ReviewTool::crop ? std::nullopt : markAt(p);
    in.hasSelection = m_controller.selectedMarkID().has_value();
    in.clicks = clicks;
    in.modifiers = modifiers;
    // Asked only where it counts: a spring whose Alt went up ends on asking.
    in.springHeld = CanvasPress::isPlacingTool(in.tool) && !in.pending() && m_controller.springHeld();
    carryOut(CanvasPress::decide(in), in, handle, p);
}

// `in` and `handle` must be the ones the decision was made from. decide() gives selectAndDrag,
// editText and editLabel only with a mark under the press, and dragHandle only with a handle,
// which is why the mark is dereferenced here without a test.
void CanvasView::carryOut(const CanvasPress::Decision &decision, const CanvasPress::Input &in,
                          const std::optional<CanvasDrag::Value> &handle, Point p)
{
    using CanvasPress::Action;
    // Presses outside the image end here, before a drag start is recorded.
    switch (decision.action) {
    case Action::deselect:
        m_controller.setSelectedMarkID(std::nullopt);
        update();
        return;
    case Action::close:
        m_controller.close();
        return;
    default:
        break;
    }
    m_state.dragStart = p;
    switch (decision.action) {
    case Action::dragHandle:
        m_state.drag = handle;
        break;
    case Action::selectAndDrag:
        if (decision.switchesToSelect)
            m_controller.setTool(ReviewTool::select);
        m_controller.setSelectedMarkID(in.mark->id);
        m_state.drag = bodyDrag(*in.mark, p);
        break;
    case Action::editText:
        m_controller.setSelectedMarkID(in.mark->id);
        editTextMark(*in.mark);
        break;
    case Action::editLabel:
        m_controller.setSelectedMarkID(in.mark->id);
        editLabel(*in.mark);
        break;
    case Action::clearSelection:
        m_controller.setSelectedMarkID(std::nullopt);
        break;
    case Action::draw: {
        m_controller.setSelectedMarkID(std::nullopt);
        // Kept for the release: if the draft stays too small, mouseUp() treats the press as a
        // click and selects this mark.
        m_state.clickedMark = in.mark;
        CanvasDragging::DraftTool tool;
        tool.tool = in.tool;
        tool.spotlight = m_controller.highlightIsSpotlight();
        tool.hideStyle = m_controller.hideToolStyle();
        // The draft begins with both ends at p. If draftKind() gives no kind there is no draft
        // yet.
        if (const auto kind = CanvasDragging::draftKind(tool, p, p, false, false))
            m_state.draft = m_controller.newMark(*kind, false, p);
        break;
    }
    case Action::finishPath:
        finishPath();
        break;
    case Action::addPathPoint: {
        // The first point creates the list, and its presence is what makes the next press see a
        // path in progress.
        const Point q = stickPointToEdges(p, std::nullopt);
        if (m_state.pathPoints)
            m_state.pathPoints->append(q);
        else
            m_state.pathPoints = QList<Point>{q};
        break;
    }
    case Action::beginText:
        beginText(p);
        break;
    case Action::setCalloutAnchor:
        m_state.calloutAnchor = p;
        break;
    case Action::beginCallout:
        // The exchange empties the anchor while reading it, so the callout is no longer pending
        // and the next press can set a new anchor. decide() chooses this action only when the
        // anchor is set.
        beginCallout(*std::exchange(m_state.calloutAnchor, std::nullopt), p);
        break;
    case Action::placeStep:
        placeMark(m_controller.newMark(Mark::Kind::Step{p}, false, p));
        break;
    case Action::setMagnifierSpot:
        m_state.magnifierSpot = p;
        break;
    case Action::placeMagnifier:
        // Taken and emptied like the callout's anchor, so one spot serves one magnifier.
        placeMagnifier(*std::exchange(m_state.magnifierSpot, std::nullopt), p);
        break;
    case Action::pickColour:
    case Action::copyColour:
        pickColour(decision.action == Action::copyColour, p);
        break;
    case Action::crop:
        cropPressAt(p);
        break;
    // Both have returned from the first switch.
    case Action::deselect:
    case Action::close:
        break;
    }
    update();
}

void CanvasView::cropPressAt(Point p)
{
    const QImage &rendered = m_controller.rendered();
    std::optional<Size> image;
    // Without an image there is no size, and cropPress() then leaves the point unclamped.
    if (!rendered.isNull())
        image = Size{double(rendered.width()), double(rendered.height())};
    const CanvasPress::Crop crop = CanvasPress::cropPress(image, m_controller.cropDraft(), p, viewScale());
    m_state.drag = crop.drag;
    // Replaces the raw press point that carryOut() stored: a press at x = -10 starts the crop at
    // 0. The draft is still empty here, so a click without a drag leaves one that mouseUp() drops.
    if (crop.newDraft) {
        // The new crop spans from where it starts, inside the image.
        m_state.dragStart = crop.newDraft->origin;
        m_controller.setCropDraft(crop.newDraft);
    }
}

void CanvasView::beginText(Point p)
{
    // The mark is made with the click as its origin first, because measuring the empty label needs
    // the mark's own size scale. With a box 24 high and a click at y = 100, the final origin is at
    // 88.
    Mark mark = m_controller.newMark(Mark::Kind::Text{p, QString()}, false, p);
    const double u = m_controller.captureScale() * mark.sizeScale();
    const Rect box = AnnotationRenderer::labelLayout(mark, QString(), p, u).box;
    // The first line sits centred on the click.
    mark.kind = Mark::Kind::Text{Point{p.x, p.y - box.size.height / 2}, QString()};
    m_state.editingMark.reset();
    beginTyping(mark);
}

void CanvasView::beginCallout(Point anchor, Point p)
{
    Mark mark = m_controller.newMark(Mark::Kind::Callout{p, anchor, QString()}, false, anchor);
    const double u = m_controller.captureScale() * mark.sizeScale();
    const Rect box = AnnotationRenderer::labelLayout(mark, QString(), p, u).box;
    // The chip is centred on the second click both ways, while the anchor stays at the first.
    const Point chip{p.x - box.size.width / 2, p.y - box.size.height / 2};
    mark.kind = Mark::Kind::Callout{chip, anchor, QString()};
    m_state.editingMark.reset();
    beginTyping(mark);
}

void CanvasView::placeMagnifier(Point spot, Point p)
{
    const double r = CanvasPress::magnifierRadius(m_controller.toolWeight(), m_controller.captureScale(),
                                                  m_controller.sizeStep());
    const double zoom =
        CanvasPress::magnifierZoom(m_controller.toolMemory().entry(ReviewToolMemory::Slot::magnifier).zoom);
    Mark::Kind::Magnifier kind;
    kind.spot = spot;
    // The spot is the lens shrunk by the zoom: a radius of 90 at zoom 3 shows a spot of radius 30.
    // magnifierZoom() gives at least 1, so the spot is never larger than the lens.
    kind.spotRadius = r / zoom;
    kind.centre = p;
    kind.radius = r;
    placeMark(m_controller.newMark(kind, false, spot));
}

CanvasDrag::Value CanvasView::bodyDrag(const Mark &mark, Point p) const
{
    return CanvasPress::bodyDrag(mark, p, viewScale());
}

void CanvasView::pickColour(bool copy, Point p)
{
    UI_ASSERT_MAIN_THREAD();
    const QImage image = m_controller.hiddenBaseImage();
    if (image.isNull())
        return;
    // Where no colour can be read, nothing is copied or placed.
    const std::optional<quint32> colour = AnnotationRenderer::pixelColor(image, p);
    if (!colour)
        return;
    if (copy) {
        m_controller.copyColourValue(*colour);
        return;
    }
    const int step = m_controller.sizeStep();
    // Each size step doubles the chip's scale, the same rule as for a magnifier's radius.
    const double s = m_controller.captureScale() * std::pow(2.0, step);
    const ColorFormat format = m_controller.pickerFormat();
    // Laid out at the origin only to learn its size; swatchChipOrigin() then finds the real place.
    // The swatch points at the centre of the picked pixel.
    const Rect chip = AnnotationRenderer::swatchChipRect(*colour, format, Point{0, 0}, s);
    const Mark::Kind::Swatch swatch{CanvasPress::swatchChipOrigin(p, chip.size.width, chip.size.height, s),
                                    CanvasPress::pixelCentre(p), *colour};
    Mark mark = Mark::make(QUuid::createUuid(), swatch, MarkColor::ink, MarkWeight::medium, std::nullopt,
                           std::nullopt, qint64(step));
    if (format != ColorFormat::hex)
        mark.colorFormat = format;
    placeMark(mark);
}

// --- the release ---

void CanvasView::mouseUp()
{
    UI_ASSERT_MAIN_THREAD();
    if (m_controller.tool() == ReviewTool::crop) {
        const std::optional<Rect> draft = m_controller.cropDraft();
        // Only a new crop is dropped for being too small; moving a draft or pulling its corner
        // keeps it at any size. One thin side is enough: 200 × 3 is dropped.
        if (m_state.drag && std::holds_alternative<CanvasDrag::NewCrop>(*m_state.drag) && draft) {
            // Standardized first, as a crop dragged up or left can have negative sides, which
            // would look too thin.
            const Rect r = draft->standardized();
            if (r.size.width < CanvasPress::kMinCropSide || r.size.height < CanvasPress::kMinCropSide)
                m_controller.setCropDraft(std::nullopt);
        }
        endDrag();
        return;
    }
    // No drag means that the press drew, clicked or set something. A draft that is large enough
    // becomes a mark, otherwise a mark under the press is selected unless the spring is held.
    if (!m_state.drag) {
        if (m_state.draft && isLargeEnough(*m_state.draft)) {
            const Mark drawn = *m_state.draft;
            placeMark(drawn);
        } else if (m_state.clickedMark && !m_controller.springHeld()) {
            // A click on a mark with a drawing tool selects it.
            const QUuid clicked = m_state.clickedMark->id;
            m_controller.setTool(ReviewTool::select);
            m_controller.setSelectedMarkID(clicked);
        }
        endDrag();
        return;
    }
    // The mark hidden for the drag shows again, and the dragged copy replaces it. Without a draft
    // there is nothing to write back and the mark stays as it was.
    m_controller.setHiddenMarkID(std::nullopt);
    if (m_state.draft) {
        const Mark dragged = *m_state.draft;
        m_controller.updateMark(dragged);
    }
    endDrag();
}

void CanvasView::endDrag()
{
    UI_ASSERT_MAIN_THREAD();
    m_state.dragStart.reset();
    m_state.drag.reset();
    m_state.draft.reset();
    m_state.clickedMark.reset();
    m_state.litEdges.clear();
    m_state.guides.clear();
    m_state.growth.reset();
    m_alignTargets.reset();
    update();
    // Comes last, when no drag or draft is left that still belongs to the spring-loaded tool.
    releaseSpringIfAltIsUp();
}

void CanvasView::releaseSpringIfAltIsUp()
{
    // A pending release waits for as long as Alt is down, so both conditions must hold.
    if (m_controller.springReleasePending()
        && !(m_controller.model().platform().input().modifiers() & Qt::AltModifier))
        m_controller.releaseSpring();
}
