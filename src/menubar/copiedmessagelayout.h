#pragma once

#include "model/geometry.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

// Where everything of the "Copied" card sits, in the view's points (y down).
// The view is 144 points tall; the card is the 48-point band in its middle,
// with room for its shadow above, below and beside it.
namespace CopiedMessageLayout {

inline constexpr qreal viewHeight = 144;
inline constexpr qreal cardHeight = 48;
inline constexpr qreal shadowRoom = 48;
// A press on the thumbnail must move further than this to start a drag.
inline constexpr qreal dragThreshold = 3;

enum class Hint { atRest, pictureHovered, dragging };
[[nodiscard]] QString hintText(Hint hint);
// "Dragging" wins over "picture hovered", as the card shows it.
[[nodiscard]] Hint hintFor(bool isDragging, bool pictureHovered);

[[nodiscard]] qreal titleWidth();       // "Copied", 13 pt semibold
[[nodiscard]] qreal hintWidth(Hint hint); // 13 pt medium
[[nodiscard]] qreal reviewButtonWidth(); // "Review" at 12 pt medium plus 20, rounded up

[[nodiscard]] qreal cardWidth(Hint hint, bool withReview);
// Wide enough for the widest state, so the window never resizes.
[[nodiscard]] int fittingWidth(bool showsReview);

struct Geometry
{
    QRectF card;
    QRectF slot;    // the thumbnail
    QRectF check;   // the check mark's 16-point square
    qreal titleX = 0;
    qreal hintX = 0;
    std::optional<QRectF> review;  // the "Review" button, when shown
};
[[nodiscard]] Geometry compute(qreal viewWidth, bool isDragging, bool showsReview);

// The panel's frame for a screen (global, y down): centred, the card's top
// 44 points below the screen's top or its bottom 28 points above the bottom.
[[nodiscard]] Rect panelFrame(const Rect &screen, int width, bool atTop);

// The drag image's size in points for a capture of `pixels` at `scale`:
// at most 110 × 72, never smaller than 8 on a side, the capture's proportions
// otherwise.
[[nodiscard]] QSize dragImageSize(QSize pixels, double scale);
// Where the pointer holds the drag image, so that the grabbed point keeps its
// place relative to the thumbnail.
[[nodiscard]] QPointF dragHotSpot(QPointF down, const QRectF &slot, QSize imageSize);

} // namespace CopiedMessageLayout
