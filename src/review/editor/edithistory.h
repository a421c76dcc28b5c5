#pragma once

#include "model/annotations.h"
#include "model/geometry.h"
#include "review/editor/reviewtypes.h"

#include <optional>

// The rules of committing, undoing and redoing an edit, as values: the
// controller hands in its history, its continuous-edit state and the values,
// and applies what comes out.
namespace EditHistory {

// A value in its canonical form: rebased so that its canvas starts at (0, 0)
// for an original of `imageSize`; unchanged without an original.
[[nodiscard]] Annotations canonical(const Annotations &value, const std::optional<Size> &imageSize);

struct Step
{
    ReviewHistory history;
    ContinuousEdit continuous = ContinuousEdit::none;
    bool historyChanged = false; // the history is to be written back
    std::optional<Annotations> apply; // none: nothing changed, nothing happens
};

// A commit of `value` over `current`: none to apply when its canonical form
// equals `current`; else one undo entry holding `current` (redo emptied),
// except while a continuous edit has already recorded its entry.
[[nodiscard]] Step commit(const ReviewHistory &history, ContinuousEdit continuous, const Annotations &current,
                          const Annotations &value, const std::optional<Size> &imageSize);
// Undo and redo move whole values between the stacks; none to apply when
// the stack is empty. The continuous-edit state is kept.
[[nodiscard]] Step undo(const ReviewHistory &history, ContinuousEdit continuous, const Annotations &current);
[[nodiscard]] Step redo(const ReviewHistory &history, ContinuousEdit continuous, const Annotations &current);

struct View
{
    std::optional<double> zoom; // none: fit
    double fitZoom = 1;
    std::optional<Point> viewCentre;
    friend bool operator==(const View &, const View &) = default;
};
// The view after the canvas changed from `before` to `after`, so that the
// image stays where it was on screen: a fitted view keeps its scale and the
// centre moves with the image's origin. Unchanged without an original or
// when neither the canvas size nor the image origin changed.
[[nodiscard]] View keepViewCentre(const View &view, const Annotations &before, const Annotations &after,
                                  const std::optional<Size> &imageSize);

} // namespace EditHistory
