/*
 * Works out the result of each edit, undo or redo without touching the editor: every function
 * takes the current state by const reference or copy and returns a new value. A commit first
 * normalises the incoming value and compares it with the current one, so a no-op leaves both
 * stacks alone. Undo and redo share one routine that differs only in which stack it pops. The view
 * function is separate and shifts the centre to follow the image when the canvas changes.
 */
#include "review/editor/edithistory.h"

namespace EditHistory {

Annotations canonical(const Annotations &value, const std::optional<Size> &imageSize)
{
    return imageSize ? value.rebased(*imageSize) : value;
}

Step commit(const ReviewHistory &history, ContinuousEdit continuous, const Annotations &current,
            const Annotations &value, const std::optional<Size> &imageSize)
{
    Step step{history, continuous, false, std::nullopt};
    Annotations next = canonical(value, imageSize);
    if (next == current)
        return step;
    // From here the value is applied in any case; what follows only decides whether an undo entry
    // goes with it.
    step.apply = std::move(next);
    if (continuous == ContinuousEdit::recorded)
        return step;
    // Only a real change gets this far, so a started edit that has changed nothing yet still
    // records its entry at the first change.
    if (continuous == ContinuousEdit::started)
        step.continuous = ContinuousEdit::recorded;
    step.history.undo.append(current);
    step.history.redo.clear();
    step.historyChanged = true;
    return step;
}

namespace {

Step swap(ReviewHistory history, ContinuousEdit continuous, const Annotations &current, bool isUndo)
{
    QList<Annotations> &from = isUndo ? history.undo : history.redo;
    QList<Annotations> &to = isUndo ? history.redo : history.undo;
    if (from.isEmpty())
        return {std::move(history), continuous, false, std::nullopt};
    // Taken out before the history is moved into the result, because from and to refer into that
    // same object.
    Annotations value = from.takeLast();
    to.append(current);
    return {std::move(history), continuous, true, std::move(value)};
}

} // namespace

Step undo(const ReviewHistory &history, ContinuousEdit continuous, const Annotations &current)
{
    return swap(history, continuous, current, true);
}

Step redo(const ReviewHistory &history, ContinuousEdit continuous, const Annotations &current)
{
    return swap(history, continuous, current, false);
}

View keepViewCentre(const View &view, const Annotations &before, const Annotations &after,
                    const std::optional<Size> &imageSize)
{
    if (!imageSize)
        return view;
    const Rect oldCanvas = before.canvasRect(*imageSize);
    const Rect newCanvas = after.canvasRect(*imageSize);
    const Point oldOrigin = before.imageOrigin();
    const Point newOrigin = after.imageOrigin();
    if (oldCanvas.width() == newCanvas.width() && oldCanvas.height() == newCanvas.height()
        && oldOrigin == newOrigin)
        return view;
    // A fitted view has its centre at the middle of the old canvas, even if a centre is stored.
    // With an 800 by 600 canvas and an origin going from (0, 0) to (40, 0), the centre goes from
    // (400, 300) to (440, 300).
    const Point centre = view.zoom && view.viewCentre
        ? *view.viewCentre
        : Point{oldCanvas.width() / 2, oldCanvas.height() / 2};
    View out = view;
    if (!out.zoom)
        out.zoom = view.fitZoom;
    out.viewCentre = centre + (newOrigin - oldOrigin);
    return out;
}

} // namespace EditHistory
