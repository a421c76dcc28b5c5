/*
 * Checks how a style setter changes the selected mark and the entry remembered for its slot, and
 * which paint a tool starts with. apply takes a setter and a Context and returns a Change with an
 * optional mark, an optional slot and that slot's entry. The helpers derive inputs and expected
 * values from a few constant marks and from the slot defaults, so a table row names just the
 * fields that matter. The later tests cover the remembered zoom, the order in which toolPaint
 * looks for a colour, and custom paints.
 */
#include "review/editor/markstyle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace MarkStyle;
using Tool = ReviewTool;

// Shared by the marks below, so an expected mark built from scratch can equal one that apply
// converted from another kind.
const QUuid kId = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000aa}"));

Mark mark(Mark::Kind kind, MarkColor color = MarkColor::red)
{
    return Mark::make(kId, std::move(kind), color, MarkWeight::medium);
}

// Works on its own copy, so the constants below stay unchanged and can serve as input and expected
// value in the same row.
Mark with(Mark m, const std::function<void(Mark &)> &change)
{
    change(m);
    return m;
}

// Starts from the slot's defaults, which is also what apply starts from when the context's memory
// holds nothing for that slot.
Entry entry(Slot slot, const std::function<void(Entry &)> &change)
{
    Entry e = Entry::defaults(slot);
    change(e);
    return e;
}

// The usual state with a mark selected: the tool is select, while the style tool follows the type
// of the mark. Rows that need these to differ change the context afterwards.
Context selecting(const Mark &m, double scale = 1, bool light = true)
{
    Context c;
    c.selected = m;
    c.styleMark = m;
    c.tool = Tool::select;
    c.styleTool = Tool::forMark(m.kind.type());
    c.captureScale = scale;
    c.lightAroundSelected = light;
    return c;
}

const Mark kArrow = mark(Mark::Kind::Arrow{{0, 0}, {10, 10}});
const Mark kRuler = mark(Mark::Kind::Ruler{{0, 0}, {10, 0}});
const Mark kSpotRed = mark(Mark::Kind::Spotlight{Rect(1, 2, 30, 40)});
const Mark kSpotMint = mark(Mark::Kind::Spotlight{Rect(1, 2, 30, 40)}, MarkColor::mint);
const Mark kRedactInk = mark(Mark::Kind::Hide{Rect(0, 0, 50, 20), HideStyle::redact}, MarkColor::ink);
const Mark kRedactBlue = mark(Mark::Kind::Hide{Rect(0, 0, 50, 20), HideStyle::redact}, MarkColor::blue);
// A spot radius of 20 shown at a lens radius of 60, which is a zoom of 3.
const Mark kLens = mark(Mark::Kind::Magnifier{{10, 10}, 20, {100, 100}, 60});
const Mark kRect = mark(Mark::Kind::Rect{Rect(0, 0, 20, 20)});

} // namespace

// An empty mark means that no mark changes, and an empty slot that nothing is remembered.
struct SetterCase
{
    const char *name;
    Setter setter;
    Context context;
    std::optional<Mark> mark;
    std::optional<Slot> slot;
    Entry entry;
};

class MarkStyleSetters : public testing::TestWithParam<SetterCase>
{
};

TEST_P(MarkStyleSetters, ChangeTheMarkAndItsSlot)
{
    const SetterCase c = GetParam();
    const Change change = apply(c.setter, c.context);
    EXPECT_EQ(change.mark, c.mark);
    EXPECT_EQ(change.slot, c.slot);
    // Without a slot the entry has no meaning, so it is not compared.
    if (c.slot) {
        EXPECT_EQ(change.entry, c.entry);
    }
}

// Several rows pin side effects of a setter. Dashed and dotted exclude each other, so SetDash{2}
// on a dashed arrow clears the dashes. Turning a red spotlight into a highlight makes it yellow
// and drops its custom hex, while mint is kept; turning a highlight into a spotlight drops its
// rotation. An ink redaction on dark surroundings becomes a red hatch, but a blue one stays blue.
// Setting a px ruler to both gives the same mark as one whose units were not touched.
INSTANTIATE_TEST_SUITE_P(
    Setters, MarkStyleSetters,
    testing::Values(
        SetterCase{"dashedArrow", SetDash{1}, selecting(kArrow),
                   with(kArrow, [](Mark &m) { m.dashed = true; }), Slot::arrow,
                   entry(Slot::arrow, [](Entry &e) { e.dashed = true; e.dotted = false; })},
        SetterCase{"dottedArrow", SetDash{2}, selecting(with(kArrow, [](Mark &m) { m.dashed = true; })),
                   with(kArrow, [](Mark &m) { m.dotted = true; }), Slot::arrow,
                   entry(Slot::arrow, [](Entry &e) { e.dashed = false; e.dotted = true; })},
        SetterCase{"rulerBoth", SetRulerUnits{RulerUnits::both},
                   selecting(with(kRuler, [](Mark &m) { m.rulerUnits = RulerUnits::px; })), kRuler, Slot::ruler,
                   entry(Slot::ruler, [](Entry &e) { e.rulerUnits = RulerUnits::both; })},
        SetterCase{"redSpotlightOff", SetSpotlight{false}, selecting(with(kSpotRed, [](Mark &m) { m.hex = 0x123456; })),
                   mark(Mark::Kind::Highlight{Rect(1, 2, 30, 40)}, MarkColor::yellow), Slot::highlight,
                   entry(Slot::highlight, [](Entry &e) { e.variant = QStringLiteral("highlight"); })},
        SetterCase{"mintSpotlightOff", SetSpotlight{false}, selecting(kSpotMint),
                   mark(Mark::Kind::Highlight{Rect(1, 2, 30, 40)}, MarkColor::mint), Slot::highlight,
                   entry(Slot::highlight, [](Entry &e) { e.variant = QStringLiteral("highlight"); })},
        SetterCase{"highlightOn", SetSpotlight{true},
                   selecting(with(mark(Mark::Kind::Highlight{Rect(1, 2, 3, 4)}), [](Mark &m) { m.rotation = 0.5; })),
                   mark(Mark::Kind::Spotlight{Rect(1, 2, 3, 4)}), Slot::highlight,
                   entry(Slot::highlight, [](Entry &e) { e.variant = QStringLiteral("spotlight"); })},
        SetterCase{"inkRedactionHatchOnDark", SetHideStyle{HideStyle::hatch}, selecting(kRedactInk, 1, false),
                   mark(Mark::Kind::Hide{Rect(0, 0, 50, 20), HideStyle::hatch}, MarkColor::red), Slot::hide,
                   entry(Slot::hide, [](Entry &e) { e.variant = QStringLiteral("hatch"); })},
        SetterCase{"blueRedactionHatch", SetHideStyle{HideStyle::hatch}, selecting(kRedactBlue),
                   mark(Mark::Kind::Hide{Rect(0, 0, 50, 20), HideStyle::hatch}, MarkColor::blue), Slot::hide,
                   entry(Slot::hide, [](Entry &e) { e.variant = QStringLiteral("hatch"); })},
        SetterCase{"largeLensAtTwo", SetWeight{MarkWeight::large}, selecting(kLens, 2),
                   with(kLens,
                        [](Mark &m) {
                            m.weight = MarkWeight::large;
                            // The spot follows the lens so that the zoom of 3 holds: 160 / 3 is
                            // about 53.3. The lensZoomFour row goes the other way, keeping the
                            // lens at 60 and shrinking the spot to 60 / 4 = 15.
                            m.kind = Mark::Kind::Magnifier{{10, 10}, 160.0 / 3, {100, 100}, 160};
                        }),
                   Slot::magnifier, entry(Slot::magnifier, [](Entry &e) { e.weight = MarkWeight::large; })},
        SetterCase{"lensZoomFour", SetMagnifierZoom{4}, selecting(kLens),
                   mark(Mark::Kind::Magnifier{{10, 10}, 15, {100, 100}, 60}), Slot::magnifier,
                   entry(Slot::magnifier, [](Entry &e) { e.zoom = 4; })},
        SetterCase{"connectorHidden", SetShowsConnector{false}, selecting(kLens),
                   with(kLens, [](Mark &m) { m.hidesConnector = true; }), Slot::magnifier,
                   entry(Slot::magnifier, [](Entry &e) { e.hidesConnector = true; })},
        SetterCase{"connectorShown", SetShowsConnector{true},
                   selecting(with(kLens, [](Mark &m) { m.hidesConnector = true; })), kLens, Slot::magnifier,
                   entry(Slot::magnifier, [](Entry &e) { e.hidesConnector = false; })},
        SetterCase{"fillOfPreviewedTool", SetFill{40},
                   [] {
                       // A rectangle is selected, but the style on show is that of the ellipse
                       // tool and belongs to no mark. The fill must go to the ellipse slot and
                       // leave the rectangle alone.
                       Context c = selecting(kRect);
                       c.styleTool = Tool::ellipse;
                       c.styleMark = std::nullopt;
                       return c;
                   }(),
                   std::nullopt, Slot::ellipse, entry(Slot::ellipse, [](Entry &e) { e.fill = 40; })},
        SetterCase{"weightWithNothingSelected", SetWeight{MarkWeight::small},
                   [] {
                       // With no mark selected, the slot comes from the current tool.
                       Context c;
                       c.tool = Tool::text;
                       return c;
                   }(),
                   std::nullopt, Slot::text, entry(Slot::text, [](Entry &e) { e.weight = MarkWeight::small; })},
        SetterCase{"weightWithSelectTool", SetWeight{MarkWeight::small},
                   [] {
                       // Differs from the row above in the tool alone: select has no slot, so
                       // there is neither a mark to change nor an entry to remember.
                       Context c;
                       c.tool = Tool::select;
                       return c;
                   }(),
                   std::nullopt, std::nullopt, Entry{}}),
    [](const testing::TestParamInfo<SetterCase> &info) { return std::string(info.param.name); });

TEST(MarkStyle, TheLensTakesTheRememberedZoom)
{
    Context c = selecting(kLens, 1);
    // The remembered zoom of 5 deliberately disagrees with the lens's own zoom of 3, to show which
    // one wins.
    c.memory.setEntry(Slot::magnifier, entry(Slot::magnifier, [](Entry &e) { e.zoom = 5; }));
    const Change change = apply(SetWeight{MarkWeight::small}, c);
    const auto *lens = change.mark->kind.get<Mark::Kind::Magnifier>();
    EXPECT_DOUBLE_EQ(lens->radius, 48);
    // 48 / 5 = 9.6; keeping the lens's own zoom would give 48 / 3 = 16.
    EXPECT_DOUBLE_EQ(lens->spotRadius, 48.0 / 5);
}

// The light flag chooses which of the two remembered colours applies, and pendingBlue adds a
// pending colour for the arrow slot alone.
struct PaintCase
{
    const char *name;
    Tool tool;
    bool light;
    bool pendingBlue;
    MarkPaint paint;
    MarkWeight weight;
};

class MarkStyleToolPaint : public testing::TestWithParam<PaintCase>
{
};

TEST_P(MarkStyleToolPaint, ComesFromThePendingOrRememberedColour)
{
    const PaintCase c = GetParam();
    QMap<Slot, MarkPaint> pending;
    if (c.pendingBlue)
        pending.insert(Slot::arrow, {MarkColor::blue, std::nullopt});
    ReviewToolMemory memory;
    // Violet is set on the dark side only, so the arrowLight row would fail if the two sides were
    // mixed up.
    memory.setEntry(Slot::arrow, entry(Slot::arrow, [](Entry &e) { e.dark = MarkColor::violet; }));
    EXPECT_EQ(toolPaint(c.tool, memory, pending, c.light), (Look{c.paint, c.weight}));
}

// A pending colour beats the remembered one: the arrow on dark is violet without it and blue with
// it. The select tool has no slot and stays at red and medium even with a pending colour. The
// callout ignores the arrow's pending blue and shows its own default, a custom hex together with
// the nearest named colour.
INSTANTIATE_TEST_SUITE_P(
    Tools, MarkStyleToolPaint,
    testing::Values(PaintCase{"select", Tool::select, true, true, {MarkColor::red, std::nullopt}, MarkWeight::medium},
                    PaintCase{"arrowLight", Tool::arrow, true, false, {MarkColor::red, std::nullopt}, MarkWeight::medium},
                    PaintCase{"arrowDark", Tool::arrow, false, false, {MarkColor::violet, std::nullopt}, MarkWeight::medium},
                    PaintCase{"arrowPending", Tool::arrow, false, true, {MarkColor::blue, std::nullopt}, MarkWeight::medium},
                    PaintCase{"calloutCustom", Tool::callout, true, true, {MarkColor::nearest(0x5B6A8F), 0x5B6A8F}, MarkWeight::small},
                    PaintCase{"hideLarge", Tool::hide, false, false, {MarkColor::red, std::nullopt}, MarkWeight::large}),
    [](const testing::TestParamInfo<PaintCase> &info) { return std::string(info.param.name); });

TEST(MarkStyle, PaintsRememberedOnOneSide)
{
    const Entry e = Entry::defaults(Slot::callout);
    // The last argument picks the side to write, here dark. A named colour leaves no hex on that
    // side, and the light side keeps its own.
    const Entry dark = withPaint(e, {MarkColor::blue, std::nullopt}, false);
    EXPECT_EQ(dark.dark, MarkColor::blue);
    EXPECT_EQ(dark.darkHex, std::nullopt);
    EXPECT_EQ(dark.lightHex, e.lightHex);
    // A hex that is exactly a named colour becomes that name without a hex; another value keeps
    // its hex beside the nearest name.
    EXPECT_EQ(customPaint(0xE5484D), (MarkPaint{MarkColor::red, std::nullopt}));
    EXPECT_EQ(customPaint(0x123456), (MarkPaint{MarkColor::nearest(0x123456), 0x123456}));
}
