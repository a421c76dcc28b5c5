/*
 * Turns overlay and content sizes into the panel's place: `maxHeight` and `barTop` give the
 * column's limits, `anchorOffset` finds the button, and `frame` combines these with the content
 * height.
 */
#include "review/inspector/inspectorplacement.h"

#include <algorithm>

namespace InspectorPlacement {

qreal anchorOffset(const std::optional<ReviewTool> &anchor, const QList<ReviewTool> &barTools)
{
    if (!anchor && barTools.isEmpty())
        return 0;
    const ReviewTool tool = anchor ? *anchor : barTools.first();
    const qsizetype index = barTools.indexOf(tool);
    if (index < 0)
        return 0;
    return buttonPitch * qreal(index) + firstButtonTop;
}

qreal slidOffset(qreal from, qreal to, qreal progress) { return from + (to - from) * progress; }

Frame frame(qreal maxHeight, qreal barTop, qreal contentHeight, qreal anchorOffset)
{
    Frame f;
    f.height = std::max(std::min(maxHeight, contentHeight), minimumHeight);
    // The panel moves up just enough to fit: with maxHeight 500, height 200, barTop 150 and offset
    // 186, min(300, 336) gives 300.
    f.topPadding = std::max<qreal>(0, std::min(maxHeight - f.height, barTop + anchorOffset));
    f.scrolls = contentHeight > maxHeight;
    return f;
}

qreal maxHeight(qreal overlayHeight) { return std::max<qreal>(overlayHeight - 76, 80); }

qreal barTop(qreal overlayHeight, qreal barHeight) { return std::max<qreal>(0, (overlayHeight - barHeight) / 2 - 64); }

} // namespace InspectorPlacement
