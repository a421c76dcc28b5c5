// The operations behind the overlay's keys and mouse: drawing, adjusting,
// nudging, repeating the last area, ratios, the pointer and window picks.

#include "capture/overlaycontroller.h"
#include "capture/overlayhighlight.h"

#include "platform/inputstate.h"
#include "platform/platform.h"
#include "platform/workspace.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// The legend sits this far above a display's bottom edge (margin, bar, hint).
constexpr double legendReach = 28 + 44 + 120;

// The far edges count as inside, so the result can land on maxX or maxY, where a neighbouring
// display may begin. Callers look up the scale again with the clamped point for that reason. The
// rect must not be inverted, as std::clamp needs its low bound first.
Point clampInto(Point p, const Rect &r)
{
    return {std::clamp(p.x, r.minX(), r.maxX()), std::clamp(p.y, r.minY(), r.maxY())};
}

} // namespace

std::optional<DisplayInfo> OverlayController::displayAt(Point p) const
{
    return OverlayHighlight::displayNear(m_session.displays, p);
}

// The box around all displays. With displays of different sizes it can hold places that lie on no
// display.
Rect OverlayController::displaysBounds() const
{
    Rect bounds = Rect::null();
    for (const DisplayInfo &d : m_session.displays)
        bounds = bounds.united(d.frame);
    return bounds;
}

Rect OverlayController::alignToPixels(const Rect &r) const
{
    constexpr double e = 0.001;
    const auto d1 = displayAt({r.minX() + e, r.minY() + e});
    const auto d2 = displayAt({r.maxX() + e, r.maxY() + e});
    const double s1 = d1 ? d1->scale : 2;
    const double s2 = d2 ? d2->scale : 2;
    const double left = std::floor((r.minX() + e) * s1) / s1;
    const double top = std::floor((r.minY() + e) * s1) / s1;
    const double right = std::floor((r.maxX() + e) * s2) / s2;
    const double bottom = std::floor((r.maxY() + e) * s2) / s2;
    return Rect(left, top, right - left, bottom - top);
}

// Starts a drag in one of two ways: it grabs an edge of the selection being adjusted, or begins a
// new selection at the point. Nothing happens until the display's freeze has settled, or while a
// confirmation runs.
void OverlayController::pressArea(Point q)
{
    OverlaySession &s = m_session;
    s.pointer = q;
    const auto d = displayAt(q);
    if (!d || !s.isSettled(d->id) || s.confirming)
        return;
    s.failure.reset();
    Point p = clampInto(q, d->frame);
    const auto pd = displayAt(p);
    const double scale = pd ? pd->scale : 2;
    // Rounds down to a whole pixel: at scale 2, x = 10.7 is pixel 21, so 10.5 points.
    p = {std::floor(p.x * scale) / scale, std::floor(p.y * scale) / scale};
    if (s.adjustKeyHeld)
        s.adjusting = true;
    if (s.adjusting && s.selection) {
        if (const auto edges = SelectionEdges::hit(p, *s.selection)) {
            s.adjustEdges = *edges;
            // The drag is measured from this rect and point. The anchor is set as well, because
            // dragArea and releaseArea take a missing anchor to mean that no drag is under way.
            s.adjustStart = OverlaySession::AdjustStart{*s.selection, p};
            s.anchor = p;
            s.lastDragPoint = p;
            s.showsSameAreaHint = false;
            refresh();
            return;
        }
    }
    // Without edges and a start, dragArea draws a new selection from the anchor instead of moving
    // old edges.
    s.adjustEdges.reset();
    s.adjustStart.reset();
    s.pressDisplay = d->id;
    s.anchor = p;
    s.selection = Rect(p.x, p.y, 0, 0);
    s.lastDragPoint = p;
    s.showsSameAreaHint = false;
    s.sameAreaMoved = false;
    // On a display ending at y = 900 the legend's reach of 192 begins at 708, so a press below
    // that sends the legend to the top.
    s.legendAtTop = p.y > d->frame.maxY() - legendReach;
    refresh();
}

// Follows the pointer. Without an anchor it only updates the hover state; otherwise it shifts the
// selection, draws it from the anchor, or drags the edges chosen by pressArea or enterAdjust.
void OverlayController::dragArea(Point q)
{
    OverlaySession &s = m_session;
    s.pointer = q;
    if (!s.anchor) {
        refresh();
        return;
    }
    Point p = q;
    if (const auto d = displayAt(q)) {
        p = clampInto(q, d->frame);
        const auto pd = displayAt(p);
        const double scale = pd ? pd->scale : 2;
        p = {std::floor(p.x * scale) / scale, std::floor(p.y * scale) / scale};
    }
    const Rect b = displaysBounds();
    if (!s.adjustEdges || !s.adjustStart) {
        if (s.spaceHeld && s.lastDragPoint && s.selection) {
            // The anchor shifts by what the selection really moved, which the bounds may have cut
            // short, so drawing goes on from the same corner once space is let go.
            const Rect moved = moveSelection(*s.selection, p - *s.lastDragPoint, b);
            *s.anchor += Point{moved.minX() - s.selection->minX(), moved.minY() - s.selection->minY()};
            s.selection = moved;
        } else {
            Rect r;
            const auto ratio = s.ratioValue();
            if (s.adjusting && ratio) {
                r = RatioFit::rubberBand(*s.anchor, p, *ratio, b);
            } else {
                r = Rect(std::min(s.anchor->x, p.x), std::min(s.anchor->y, p.y), std::abs(p.x - s.anchor->x),
                         std::abs(p.y - s.anchor->y));
                // Holds one side at the stored rect, and the side that changed more follows the
                // pointer. From 200 × 100, a drag to 260 × 110 gives 260 × 100; a tie frees the
                // width.
                if (s.modifiers.testFlag(Qt::ShiftModifier) && s.axisLockOrigin) {
                    const Rect l = *s.axisLockOrigin;
                    if (std::abs(r.width() - l.width()) >= std::abs(r.height() - l.height()))
                        r = Rect(r.minX(), l.minY(), r.width(), l.height());
                    else
                        r = Rect(l.minX(), r.minY(), l.width(), r.height());
                }
            }
            const Rect clipped = r.intersected(b);
            s.selection = clipped.isNull() ? Rect(p.x, p.y, 0, 0) : clipped;
            // Once the selection has some size this fixes the corner being dragged, so the next
            // move takes the edge branch below.
            if (s.adjusting)
                enterAdjust(p, false);
        }
    } else {
        // The offset counts from the start of the drag, not from the last move, so pixel rounding
        // does not add up over many moves.
        const SelectionEdges e = *s.adjustEdges;
        const Rect start = s.adjustStart->rect;
        const Point o = p - s.adjustStart->point;
        Rect r;
        if (e == SelectionEdges::all)
            r = moveSelection(start, o, b);
        else if (const auto ratio = s.ratioValue())
            r = RatioFit::dragEdges(e, start, o, *ratio, b);
        else
            r = SelectionEdges::drag(e, start, o).intersected(b);
        // A null result leaves the selection as it was.
        if (!r.isNull())
            s.selection = alignToPixels(r);
    }
    s.lastDragPoint = p;
    refresh();
}

// Turns a selection still being drawn into an edge drag without a new press. It does nothing when
// edges are already held or the selection has no size.
void OverlayController::enterAdjust(Point t, bool useDragPoint)
{
    OverlaySession &s = m_session;
    if (s.mode != CaptureMode::area || !s.anchor || s.adjustEdges || !s.selection || s.selection->width() <= 0
        || s.selection->height() <= 0)
        return;
    const Point h = useDragPoint ? s.lastDragPoint.value_or(*s.anchor) : t;
    s.adjusting = true;
    // The dragged corner is the one on the pointer's side of the anchor: from (100, 100) to (60,
    // 140) the left and bottom edges follow. Equal coordinates count as right and bottom.
    const bool right = h.x >= s.anchor->x;
    const bool bottom = h.y >= s.anchor->y;
    s.adjustEdges = (right ? SelectionEdges::right : SelectionEdges::left)
                    | (bottom ? SelectionEdges::bottom : SelectionEdges::top);
    s.adjustStart = OverlaySession::AdjustStart{*s.selection, h};
    // Outlives the drag, as selectRatio and nudgeSelection work from this corner later.
    s.adjustCorner = bottom ? (right ? SelectionCorner::bottomRight : SelectionCorner::bottomLeft)
                            : (right ? SelectionCorner::topRight : SelectionCorner::topLeft);
    refresh();
}

// Ends the drag. While adjusting, the selection stays for more changes; otherwise the release
// confirms it at once.
void OverlayController::releaseArea()
{
    OverlaySession &s = m_session;
    if (!s.anchor)
        return;
    const bool ok = s.selection && s.selection->width() > 0 && s.selection->height() > 0;
    if (s.adjusting && ok) {
        s.anchor.reset();
        s.adjustEdges.reset();
        s.adjustStart.reset();
        refresh();
    } else if (!s.adjusting && ok) {
        // The caller has set the modifiers of the release: the one reading.
        confirm();
    } else {
        // A press without a real drag leaves an empty selection, which is dropped with the drag's
        // state.
        s.pressDisplay.reset();
        s.anchor.reset();
        s.selection.reset();
        s.legendAtTop = false;
        refresh();
    }
}

void OverlayController::nudgeSelection(int dx, int dy, bool large)
{
    OverlaySession &s = m_session;
    if (!s.selection)
        return;
    const auto d = displayAt(s.selection->center());
    const double scale = d ? d->scale : 2;
    // Steps count in pixels: at scale 2 a small one is 0.5 points and a large one 5.
    const double step = (large ? 10 : 1) / scale;
    const Point o{dx * step, dy * step};
    const Rect b = displaysBounds();
    Rect r;
    if (s.adjustKeyHeld) {
        if (const auto ratio = s.ratioValue())
            r = alignToPixels(RatioFit::dragEdges(cornerEdges(s.adjustCorner), *s.selection, o, *ratio, b));
        else
            r = resizeFromCorner(s.adjustCorner, *s.selection, o, 1 / scale, b);
    } else {
        r = moveSelection(*s.selection, o, b);
    }
    s.selection = r;
    s.showsSameAreaHint = false;
    refresh();
}

void OverlayController::movePointer(int dx, int dy, bool large)
{
    OverlaySession &s = m_session;
    std::optional<DisplayInfo> screen;
    for (const DisplayInfo &d : s.displays)
        if (!screen && d.frame.contains(s.pointer))
            screen = d;
    if (!screen && !s.displays.isEmpty())
        screen = s.displays.first();
    if (!screen)
        return;
    const double step = (large ? 10 : 1) / screen->scale;
    const Rect f = screen->frame;
    // Kept one step inside the right and bottom edges: those lie off the display.
    const double x = std::clamp(s.pointer.x + dx * step, f.minX(), f.maxX() - step);
    const double y = std::clamp(s.pointer.y + dy * step, f.minY(), f.maxY() - step);
    // The system pointer moves first; the session is then updated here without waiting for a mouse
    // event.
    m_platform.input().movePointer({x, y});
    if (!s.anchor) {
        s.pointer = {x, y};
        // The pin has to go first, as pickWindowUnderPointer returns early while it is set.
        s.windowPinnedByTab = false;
        pickWindowUnderPointer();
        focusPanel(s.pointer);
        refresh();
    } else {
        dragArea({x, y});
    }
}

void OverlayController::repeatLastArea()
{
    OverlaySession &s = m_session;
    if (s.mode != CaptureMode::area || s.anchor || s.confirming)
        return;
    if (!s.options.lastArea) {
        showNotice(OverlayNotice::of(OverlayNotice::Kind::noAreaYet));
        return;
    }
    const auto f = displayAt(s.pointer);
    if (!f)
        return;
    const SameArea::Placement placed = SameArea::resolve(*s.options.lastArea, s.displays, *f, s.sameAreaMoved);
    s.selection = alignToPixels(placed.rect);
    // confirm looks at this display first, so the placed area goes to the display it was resolved
    // to.
    s.pressDisplay = placed.display.id;
    s.adjusting = true;
    s.adjustCorner = SelectionCorner::bottomRight;
    s.showsSameAreaHint = true;
    // Remembered for the next repeat, which hands it to resolve again; a new press clears it.
    s.sameAreaMoved = placed.outcome == SameArea::Outcome::movedInside;
    switch (placed.outcome) {
    case SameArea::Outcome::displayGone:
        showNotice(OverlayNotice::of(OverlayNotice::Kind::displayGone));
        break;
    case SameArea::Outcome::movedInside:
        showNotice(OverlayNotice::of(OverlayNotice::Kind::movedInside));
        break;
    case SameArea::Outcome::exact:
    case SameArea::Outcome::clipped:
        // This path skips showNotice, so it has to remove an earlier notice, stop its timer and
        // redraw by itself.
        m_noticeDelay.cancel();
        s.notice.reset();
        refresh();
        break;
    }
}

// Takes 0 to drop the ratio or a position counted from 1; a position past the list only beeps.
void OverlayController::selectRatio(int n)
{
    OverlaySession &s = m_session;
    if (!s.isAdjustingArea())
        return;
    if (n == 0) {
        s.ratio.reset();
    } else {
        if (n - 1 < 0 || n - 1 >= s.options.ratios.size()) {
            m_platform.workspace().beep();
            return;
        }
        // Choosing the same ratio again flips it: 2 gives index 1 upright, 2 again turns it, and a
        // third 2 turns it back.
        const bool turned = s.ratio && s.ratio->index == n - 1 && !s.ratio->turned;
        s.ratio = OverlaySession::Ratio{n - 1, turned};
    }
    if (const auto value = s.ratioValue()) {
        const auto d = displayAt(s.selection->center());
        const Rect bounds = d ? d->frame : displaysBounds();
        s.selection = alignToPixels(RatioFit::fitRect(s.adjustCorner, *s.selection, *value, bounds));
    }
    s.showsSameAreaHint = false;
    refresh();
}

void OverlayController::cycleWindow(bool backward)
{
    OverlaySession &s = m_session;
    if (s.mode != CaptureMode::window)
        return;
    const int c = int(s.windows.size());
    if (c == 0)
        return;
    int next;
    // Adding c keeps the remainder from going negative: with 3 windows, going back from 0 gives 2
    // % 3 = 2.
    if (!s.windowIndex)
        next = backward ? c - 1 : 0;
    else
        next = backward ? (*s.windowIndex + c - 1) % c : (*s.windowIndex + 1) % c;
    s.windowIndex = next;
    s.windowPinnedByTab = true;
    refresh();
}

void OverlayController::showNotice(std::optional<OverlayNotice> notice)
{
    // An older timer left running would clear the new notice too early.
    m_noticeDelay.cancel();
    m_session.notice = notice;
    if (notice) {
        QPointer<OverlayController> self(this);
        m_noticeDelay = m_platform.clock().schedule(noticeTime, [self] {
            if (!self)
                return;
            self->m_session.notice.reset();
            self->refresh();
        });
    }
    refresh();
}

void OverlayController::clearNotice()
{
    if (!m_session.notice)
        return;
    m_noticeDelay.cancel();
    m_session.notice.reset();
    refresh();
}
