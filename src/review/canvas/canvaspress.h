#pragma once

#include "model/geometry.h"
#include "model/mark.h"
#include "review/canvas/canvasstate.h"
#include "review/editor/reviewtool.h"

#include <QList>
#include <QPointF>
#include <Qt>

#include <optional>

// What a press on the canvas does, decided from what lies under it; the
// canvas carries the answer out. Pure; canvas pixels unless said otherwise.
namespace CanvasPress {

// In view points.
inline constexpr double kOutsideMargin = 24;   // a press this close to the image counts as on it
inline constexpr double kAnchorGrab = 6;       // a callout's anchor, a swatch's pixel
inline constexpr double kCropCornerGrab = 20;
// In canvas pixels.
inline constexpr double kPathPointGap = 2;     // closer path points are one
inline constexpr double kMinCropSide = 4;      // a new crop thinner than this is no crop

// Counts the presses of one multiple click. Qt tells only a second press as a
// double click (on X11 that event is the only news of the second press) and
// never counts on, so the canvas counts for itself.
class ClickCounter
{
public:
    // The count of this press: 1, or one more than the previous press's when
    // it comes within `interval` ms and `distance` points of it. A press Qt
    // delivered as a double click follows the previous one whatever its
    // measure says: Qt has judged it so.
    int press(quint64 timestamp, QPointF at, int interval, double distance, bool doubleClick = false);

private:
    std::optional<quint64> m_last;
    QPointF m_lastAt;
    int m_count = 0;
};

// The drawing tools start a draft at the press; the placing tools use a
// click and select a mark they land on instead.
[[nodiscard]] bool isDrawingTool(ReviewTool tool);
[[nodiscard]] bool isPlacingTool(ReviewTool tool);

struct Input
{
    ReviewTool tool = ReviewTool::select;
    bool pathInProgress = false;
    bool calloutAnchor = false;   // a callout waits for its second click
    bool magnifierSpot = false;   // a magnifier waits for its second click
    bool nearImage = false;       // within the image grown by kOutsideMargin view points
    bool onHandle = false;        // a handle of the selected mark lies under the press
    std::optional<Mark> mark;     // the topmost mark under the press
    bool hasSelection = false;
    int clicks = 1;
    Qt::KeyboardModifiers modifiers;
    bool springHeld = false;      // a spring-loaded tool is held (Alt down)

    [[nodiscard]] bool pending() const { return pathInProgress || calloutAnchor || magnifierSpot; }
};

enum class Action {
    deselect,          // outside, with a selection: only deselects
    close,             // outside, nothing selected: closes the review
    dragHandle,        // the handle under the press starts its drag
    selectAndDrag,     // select tool (or a placing tool landing on a mark): the mark, dragged by its body
    editText,          // select tool, double click on a text or callout
    editLabel,         // select tool, double click on a mark that takes a label
    clearSelection,    // select tool on empty canvas
    draw,              // drawing tool: a draft from the press point
    finishPath,
    addPathPoint,
    beginText,
    setCalloutAnchor,
    beginCallout,
    placeStep,
    setMagnifierSpot,
    placeMagnifier,
    pickColour,
    copyColour,
    crop,
};

// `switchesToSelect`: a placing tool that selects the mark under it.
struct Decision
{
    Action action = Action::clearSelection;
    bool switchesToSelect = false;

    friend bool operator==(const Decision &, const Decision &) = default;
};

[[nodiscard]] Decision decide(const Input &in);

// The drag of a press on a mark's body: a callout's or swatch's chip alone
// away from its anchor or pixel, a magnifier's lens or spot, else the whole mark.
[[nodiscard]] CanvasDrag::Value bodyDrag(const Mark &mark, Point p, double viewScale);

struct Crop
{
    CanvasDrag::Value drag;
    std::optional<Rect> newDraft;  // the empty draft a new crop starts with
};
// The crop tool's press: a corner of the draft (or of the whole image
// without one), the inside of the draft, else a new crop at p clamped into
// the image.
[[nodiscard]] Crop cropPress(const std::optional<Size> &image, const std::optional<Rect> &draft, Point p,
                             double viewScale);

// A path's clicked points with those too close to the last kept one left out.
[[nodiscard]] QList<Point> thinnedPath(const QList<Point> &points);

// A new colour swatch's chip origin for a chip of w × h at scale s picked at
// p: above and to the left, each coordinate that would be negative below or
// to the right instead.
[[nodiscard]] Point swatchChipOrigin(Point p, double w, double h, double s);
// The centre of the pixel under p.
[[nodiscard]] Point pixelCentre(Point p);
// A new magnifier's lens radius.
[[nodiscard]] double magnifierRadius(MarkWeight weight, double captureScale, int sizeStep);
// The zoom a new magnifier takes from its tool's remembered one: 3 without
// one, at least 1 (a stored 0 or less would make its spot infinite).
[[nodiscard]] double magnifierZoom(const std::optional<qint64> &remembered);

} // namespace CanvasPress
