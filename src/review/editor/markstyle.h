#pragma once

#include "model/mark.h"
#include "model/reviewtoolmemory.h"
#include "review/editor/reviewtool.h"

#include <QMap>

#include <optional>
#include <variant>

// The looks of marks as values: what the next mark gets, and what each style
// setter does to a mark and to its remembered slot. The controller picks the
// marks, commits and remembers the results.
namespace MarkStyle {

using Slot = ReviewToolMemory::Slot;
using Entry = ReviewToolMemory::Entry;

struct Look
{
    MarkPaint paint;
    MarkWeight weight;
    friend bool operator==(const Look &, const Look &) = default;
};
// The next mark's paint and weight for a tool: its pending colour, else
// its remembered colour for the side under the pointer; red, medium for a
// tool without a slot.
[[nodiscard]] Look toolPaint(ReviewTool tool, const ReviewToolMemory &memory,
                             const QMap<Slot, MarkPaint> &pending, bool light);
// The remembered paint of one side of an entry.
[[nodiscard]] MarkPaint sidePaint(const Entry &entry, bool light);
// The entry with the paint remembered on one side (a palette paint clears that side's hex).
[[nodiscard]] Entry withPaint(Entry entry, const MarkPaint &paint, bool light);
// The paint of a custom colour: a strong-row colour's own value is that
// palette colour; any other is custom, with its nearest strong colour.
[[nodiscard]] MarkPaint customPaint(quint32 rgb);

struct SetWeight { MarkWeight weight; };
struct SetMagnifierZoom { qint64 zoom; };
struct SetShowsConnector { bool shows; };
struct SetRulerUnits { RulerUnits units; };
struct SetTextStyle { MarkTextStyle style; };
struct SetDash { int dash; }; // 0 solid, 1 dashed, 2 dotted
struct SetFillColour { std::optional<quint32> rgb; };
struct SetFill { qint64 percent; };
struct SetSpotlight { bool on; };
struct SetHideStyle { HideStyle style; };
using Setter = std::variant<SetWeight, SetMagnifierZoom, SetShowsConnector, SetRulerUnits, SetTextStyle, SetDash,
                            SetFillColour, SetFill, SetSpotlight, SetHideStyle>;

// A new mark of a tool dressed from its slot's entry: weight, the ruler's
// minimal look and units, the look and heads of arrows, lines and path
// arrows, line width and dash with the minimal look, fills, plain text, the
// connector, the callout's leader. Label styles are not copied.
[[nodiscard]] Mark dressNewMark(Mark mark, ReviewTool tool, const Entry &entry);
// The label style remembered for a mark's tool, else the default one.
[[nodiscard]] MarkTextStyle textStyleFor(const Mark &mark, const ReviewToolMemory &memory);

// What the editor holds when a setter runs.
struct Context
{
    std::optional<Mark> selected; // the selected mark
    std::optional<Mark> styleMark; // the mark the inspector styles
    ReviewTool tool = ReviewTool::arrow; // the current tool
    ReviewTool styleTool = ReviewTool::arrow; // the tool the inspector styles
    ReviewToolMemory memory;
    double captureScale = 1;
    bool lightAroundSelected = true; // the image around the selected mark's anchor
};

struct Change
{
    std::optional<Mark> mark; // the changed mark to store; none: no mark
    std::optional<Slot> slot; // the slot to remember in; none: nothing remembered
    Entry entry{}; // that slot's new entry
};

// The mark and slot a setter goes to, and their new values.
[[nodiscard]] Change apply(const Setter &setter, const Context &context);

} // namespace MarkStyle
