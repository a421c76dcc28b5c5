/*
 * Turns a press into a decision without touching the canvas: decide() reads a snapshot of the
 * situation and names one action, which the caller carries out. bodyDrag() and cropPress() pick
 * the drag that a press starts, and the helpers after them work out points and sizes for new
 * marks. Only ClickCounter remembers anything between calls; the rest depend on their arguments
 * alone.
 */
#include "review/canvas/canvaspress.h"

#include "model/marklook.h"

#include <QLineF>

#include <algorithm>
#include <array>
#include <cmath>

namespace CanvasPress {

int ClickCounter::press(quint64 timestamp, QPointF at, int interval, double distance, bool doubleClick)
{
    // Unsigned timestamps are put in order before subtracting, as an earlier one would wrap
    // around. The gap runs from the previous press, not the first: with an interval of 400,
    // presses at 1000, 1300 and 1600 count 1, 2, 3. Without a previous press even a double click
    // counts as 1.
    const bool follows = (doubleClick && m_last)
        || (m_last && timestamp >= *m_last && timestamp - *m_last <= quint64(std::max(interval, 0))
            && QLineF(m_lastAt, at).length() <= distance);
    m_count = follows ? m_count + 1 : 1;
    m_last = timestamp;
    m_lastAt = at;
    return m_count;
}

bool isDrawingTool(ReviewTool tool)
{
    switch (tool) {
    case ReviewTool::arrow:
    case ReviewTool::line:
    case ReviewTool::rect:
    case ReviewTool::ellipse:
    case ReviewTool::highlight:
    case ReviewTool::hide:
    case ReviewTool::ruler:
        return true;
    default:
        return false;
    }
}

bool isPlacingTool(ReviewTool tool)
{
    switch (tool) {
    case ReviewTool::text:
    case ReviewTool::callout:
    case ReviewTool::step:
    case ReviewTool::picker:
    case ReviewTool::magnifier:
    case ReviewTool::path:
        return true;
    default:
        return false;
    }
}

namespace {

Decision selectPress(const Input &in)
{
    if (in.onHandle)
        return {Action::dragHandle};
    if (!in.mark)
        return {Action::clearSelection};
    // Exactly two: a third press selects and drags again, as does a double click on a mark that
    // takes no label.
    if (in.clicks == 2) {
        if (in.mark->kind.is<Mark::Kind::Text>() || in.mark->kind.is<Mark::Kind::Callout>())
            return {Action::editText};
        if (in.mark->acceptsLabel())
            return {Action::editLabel};
    }
    return {Action::selectAndDrag};
}

} // namespace

Decision decide(const Input &in)
{
    if (in.tool == ReviewTool::crop)
        return {Action::crop};
    const bool pending = in.pending();
    // A pending path, callout or magnifier may take its next click outside the image, and a handle
    // there can still be grabbed.
    if (!pending && !in.nearImage && !in.onHandle)
        return {in.hasSelection ? Action::deselect : Action::close};
    if (in.tool != ReviewTool::select && !pending && in.onHandle)
        return {Action::dragHandle};
    // Shift, or a spring-loaded tool held, places on top of a mark.
    if (isPlacingTool(in.tool) && !pending && !in.springHeld && !(in.modifiers & Qt::ShiftModifier) && in.mark
        && !in.mark->isImage())
        return {Action::selectAndDrag, true};
    // A mark under the press does not stop a draft; the release tells a click from a drawing.
    if (isDrawingTool(in.tool))
        return {Action::draw};
    switch (in.tool) {
    case ReviewTool::select:
        return selectPress(in);
    case ReviewTool::path:
        // The second press of a double click ends the path without adding a point of its own.
        return {in.pathInProgress && in.clicks >= 2 ? Action::finishPath : Action::addPathPoint};
    case ReviewTool::text:
        return {Action::beginText};
    case ReviewTool::callout:
        return {in.calloutAnchor ? Action::beginCallout : Action::setCalloutAnchor};
    case ReviewTool::step:
        return {Action::placeStep};
    case ReviewTool::magnifier:
        return {in.magnifierSpot ? Action::placeMagnifier : Action::setMagnifierSpot};
    case ReviewTool::picker:
        return {in.modifiers & Qt::ControlModifier ? Action::copyColour : Action::pickColour};
    default:
        return {Action::clearSelection};
    }
}

CanvasDrag::Value bodyDrag(const Mark &mark, Point p, double viewScale)
{
    // View points become canvas pixels: at a view scale of 0.5 the 6 points reach 12 pixels.
    const double grab = kAnchorGrab / viewScale;
    if (const auto *c = mark.kind.get<Mark::Kind::Callout>(); c && p.distance(c->anchor) > grab)
        return CanvasDrag::Part{mark, p, CanvasPart::Chip{}};
    if (const auto *s = mark.kind.get<Mark::Kind::Swatch>(); s && p.distance(s->pixel) > grab)
        return CanvasDrag::Part{mark, p, CanvasPart::Chip{}};
    if (const auto *m = mark.kind.get<Mark::Kind::Magnifier>()) {
        // The lens is tested first, so it wins where it overlaps the spot.
        if (p.distance(m->centre) <= m->radius)
            return CanvasDrag::Part{mark, p, CanvasPart::Loupe{}};
        return CanvasDrag::Part{mark, p, CanvasPart::Spot{}};
    }
    return CanvasDrag::Move{mark, p};
}

Crop cropPress(const std::optional<Size> &image, const std::optional<Rect> &draft, Point p, double viewScale)
{
    const Rect full = image ? Rect(0, 0, image->width, image->height) : Rect();
    if (draft || image) {
        const Rect r = draft ? draft->standardized() : full;
        const double tolerance = kCropCornerGrab / viewScale;
        const std::array<Point, 4> corners{Point{r.minX(), r.minY()}, Point{r.maxX(), r.minY()},
                                           Point{r.maxX(), r.maxY()}, Point{r.minX(), r.maxY()}};
        // The corners run around the rectangle, so two steps on is the diagonal opposite: pressing
        // corner 3, bottom left, hands over corner 1, top right.
        for (std::size_t i = 0; i < corners.size(); ++i)
            if (p.distance(corners[i]) <= tolerance)
                return {CanvasDrag::CropCorner{corners[(i + 2) % 4]}, std::nullopt};
        // Without a draft a press inside the image starts a new crop.
        if (draft && r.contains(p))
            return {CanvasDrag::MoveCrop{r, p}, std::nullopt};
    }
    Point at = p;
    if (image)
        at = {std::clamp(p.x, 0.0, image->width), std::clamp(p.y, 0.0, image->height)};
    return {CanvasDrag::NewCrop{}, Rect(at, Size{0, 0})};
}

QList<Point> thinnedPath(const QList<Point> &points)
{
    QList<Point> kept;
    // Measured from the last kept point, so small steps add up: x = 0, 1.5, 3 keeps 0 and 3.
    for (const Point &p : points)
        if (kept.isEmpty() || p.distance(kept.back()) > kPathPointGap)
            kept.append(p);
    return kept;
}

Point swatchChipOrigin(Point p, double w, double h, double s)
{
    // For p = (30, 100), a chip of 80 × 20 and s = 1, x is 30 - 48 - 40 = -58 and flips to 38,
    // while y stays at 40.
    Point o{p.x - 48 * s - w / 2, p.y - 40 * s - h};
    if (o.x < 0)
        o.x = p.x + 48 * s - w / 2;
    if (o.y < 0)
        o.y = p.y + 40 * s;
    return o;
}

Point pixelCentre(Point p)
{
    return {std::floor(p.x) + 0.5, std::floor(p.y) + 0.5};
}

double magnifierRadius(MarkWeight weight, double captureScale, int sizeStep)
{
    // Each size step doubles the radius and each negative one halves it.
    return weight.magnifierDiameter() * 0.5 * captureScale * std::pow(2.0, sizeStep);
}

double magnifierZoom(const std::optional<qint64> &remembered)
{
    return double(std::max<qint64>(remembered.value_or(3), 1));
}

} // namespace CanvasPress
