#pragma once

#include <QWidget>

#include <functional>

class ReviewController;

// The bridge between the review's layout and its canvas: makes the canvas
// view once, and after each change of what the canvas draws asks it to
// repaint and, unless a text is being typed or another control holds the
// keyboard, gives it the keyboard on the next turn of the event loop.
namespace ReviewCanvas {

// The canvas view for the controller, a child of `parent`; it registers
// itself with the controller.
[[nodiscard]] QWidget *make(ReviewController &controller, QWidget *parent);
// Keeps `canvas` following the controller. While `keepsKeyboard` answers
// true (a field of the inspector is being typed in, say) the keyboard stays
// where it is.
void follow(ReviewController &controller, QWidget *canvas, std::function<bool()> keepsKeyboard = {});
// Whether a press at `at` (the canvas's coordinates) lands on the picture,
// which belongs to the canvas rather than to the backdrop below it.
[[nodiscard]] bool isOnPicture(QWidget *canvas, QPointF at);
// The part of `canvas` (its coordinates) that it paints opaquely: what its
// parent draws there is hidden.
[[nodiscard]] QRegion coveredArea(QWidget *canvas);

} // namespace ReviewCanvas
