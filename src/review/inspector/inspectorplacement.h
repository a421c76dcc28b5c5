#pragma once

#include "review/editor/reviewtool.h"

#include <QList>

#include <optional>

// Where the inspector panel sits beside the tool bar and how tall it is, as
// pure rules: the review window's root view and `ReviewInspector` both use
// them, so the window can place the column before the panel is laid out.
namespace InspectorPlacement {

inline constexpr qreal width = 212;
inline constexpr qreal minimumHeight = 40;
// Each tool-bar button takes 36 points; the first starts 6 below the bar's top.
inline constexpr qreal buttonPitch = 36;
inline constexpr qreal firstButtonTop = 6;
// The content height assumed before the first measure.
inline constexpr qreal initialContentHeight = 200;

// How far below the bar's top the anchor's button starts: the first bar
// tool's place without an anchor, 0 for an anchor not on the bar or an empty bar.
[[nodiscard]] qreal anchorOffset(const std::optional<ReviewTool> &anchor, const QList<ReviewTool> &barTools);

// The offset on the way from one anchor's to another's, `progress` (the
// eased motion, 1 at rest) of the way along.
[[nodiscard]] qreal slidOffset(qreal from, qreal to, qreal progress);

struct Frame
{
    qreal height = 0;
    qreal topPadding = 0; // from the column's top to the panel's top
    bool scrolls = false;

    friend bool operator==(const Frame &, const Frame &) = default;
};

// The panel as tall as its content within [40, maxHeight], lined up with its
// button unless its bottom would pass `maxHeight`.
[[nodiscard]] Frame frame(qreal maxHeight, qreal barTop, qreal contentHeight, qreal anchorOffset);

// The root view's inputs for an overlay `overlayHeight` tall whose tool bar,
// `barHeight` tall, is centred in a column starting 64 points down.
[[nodiscard]] qreal maxHeight(qreal overlayHeight);
[[nodiscard]] qreal barTop(qreal overlayHeight, qreal barHeight);

} // namespace InspectorPlacement
