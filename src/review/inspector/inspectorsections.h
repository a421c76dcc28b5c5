#pragma once

#include "model/mark.h"
#include "model/reviewtoolmemory.h"
#include "review/editor/reviewtool.h"

#include <QList>
#include <QPointer>

#include <functional>

#include <optional>

class InspectorRow;
class PaintRow;
class ReviewController;

// The rows under the inspector's header for each drawing tool, and the
// pure rules that choose their selections.
namespace InspectorSection {

// The style tool's rows, in order. `paintRow` is set to the section's colour
// row, if it has one; `numbering` builds the step tool's "Numbering" row.
[[nodiscard]] QList<InspectorRow *> rows(ReviewController &controller, ReviewTool tool,
                                         QPointer<PaintRow> &paintRow,
                                         const std::function<InspectorRow *()> &numbering);

inline const QList<double> lineWidths{0.5, 0.75, 1, 1.5, 2};
inline const QList<qint64> zooms{2, 3, 4, 8};

// The width the line-width control shows.
[[nodiscard]] double currentLineWidth(const std::optional<Mark> &mark,
                                      const std::optional<ReviewToolMemory::Entry> &entry);
// The segment within 0.01 of the width; none when none is that close.
[[nodiscard]] std::optional<int> lineWidthSegment(double width);
// The weight that goes with a line width.
[[nodiscard]] MarkWeight weightForLineWidth(double width);
// The magnifier's zoom: its lens over its spot, rounded, 8 from 8 up or for
// a spot of 0; without a magnifier the entry's, else 3.
[[nodiscard]] qint64 magnifierZoom(const std::optional<Mark> &mark, const std::optional<ReviewToolMemory::Entry> &entry);
// 2, 3, 4 and 8 select themselves; anything else selects 3.
[[nodiscard]] int zoomSegment(qint64 zoom);
// 0 solid, 1 dashed, 2 dotted; dotted wins.
[[nodiscard]] int dashSegment(const std::optional<Mark> &mark, const std::optional<ReviewToolMemory::Entry> &entry);

// Stores a line width (with its weight, no hairline) in the style tool's slot
// and in the style mark as one undoable edit.
void setLineWidth(ReviewController &controller, double width);

} // namespace InspectorSection
