#pragma once

#include "model/mark.h"
#include "model/reviewtoolmemory.h"
#include "review/editor/reviewtool.h"

#include <QList>
#include <QPointer>

#include <functional>

#include <optional>

class FillSlider;
class InspectorRow;
class PaintRow;
class ReviewController;

// The rows under the inspector's header for each drawing tool, and the
// pure rules that choose their selections.
namespace InspectorSection {

// The controls a panel may keep while they are in use (a colour pick, a
// fill drag) instead of rebuilding them.
struct Live
{
    QPointer<PaintRow> paintRow;
    QPointer<InspectorRow> colourRow; // the row that holds `paintRow`
    QPointer<FillSlider> fillSlider;
};

// The style tool's rows, in order. `live` is set to the section's colour row
// and fill slider, where it has them; `numbering` builds the step tool's
// "Numbering" row. With `keep`, a colour row that offers the same colours
// under the same label is taken over from it (showing the current paint)
// instead of made anew, so that its open picker stays.
[[nodiscard]] QList<InspectorRow *> rows(ReviewController &controller, ReviewTool tool, Live &live,
                                         const std::function<InspectorRow *()> &numbering,
                                         const Live *keep = nullptr);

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

// The fill row's values: the style mark's, else (without one) the entry's;
// no colour means the line's, and no strength the drawn 10 %.
[[nodiscard]] std::optional<quint32> fillColour(const std::optional<Mark> &mark,
                                                const std::optional<ReviewToolMemory::Entry> &entry);
[[nodiscard]] qint64 fillPercent(const std::optional<Mark> &mark, const std::optional<ReviewToolMemory::Entry> &entry);
// The line's colour value: the paint's own, else its palette colour's.
[[nodiscard]] quint32 lineColour(const MarkPaint &paint);

// The look and heads shown for arrows, lines and path arrows: the style
// mark's, else the entry's with the same defaults (a line has no end head).
[[nodiscard]] MarkLook shownLook(const std::optional<Mark> &mark, const std::optional<ReviewToolMemory::Entry> &entry);
[[nodiscard]] ArrowHead shownHead(const std::optional<Mark> &mark, const std::optional<ReviewToolMemory::Entry> &entry,
                                  ReviewTool tool);
[[nodiscard]] ArrowHead shownStartHead(const std::optional<Mark> &mark,
                                       const std::optional<ReviewToolMemory::Entry> &entry, ReviewTool tool);

// Each of these stores its value in the style tool's slot and in the style
// mark, as one undoable edit.
// A line width, with its weight and no hairline.
void setLineWidth(ReviewController &controller, double width);
// Standard is stored as no look.
void setLook(ReviewController &controller, MarkLook look);
void setEndHead(ReviewController &controller, ArrowHead head);
// A start head draws both ends; none removes both.
void setStartHead(ReviewController &controller, ArrowHead head);

} // namespace InspectorSection
