/*
 * Decides how marks look, both when they are new and when a style control changes them. New marks
 * get their colour from a pending choice or the tool memory, and their other traits from the
 * tool's entry. A style change goes through a visitor that picks a mark and a slot from the
 * context, edits copies of the mark and the entry, and returns both. Nothing is stored here, so
 * the caller has to write the results back. The mark and the slot are independent: either can be
 * absent while the other is still updated.
 */
#include "review/editor/markstyle.h"

#include "model/overloaded.h"

#include <algorithm>

namespace MarkStyle {

Look toolPaint(ReviewTool tool, const ReviewToolMemory &memory, const QMap<Slot, MarkPaint> &pending, bool light)
{
    const std::optional<Slot> slot = tool.slot();
    if (!slot)
        return {{MarkColor::red, std::nullopt}, MarkWeight::medium};
    const Entry entry = memory.entry(*slot);
    // A pending colour replaces only the paint; the weight still comes from the remembered entry.
    const auto it = pending.constFind(*slot);
    if (it != pending.constEnd())
        return {*it, entry.weight};
    return {sidePaint(entry, light), entry.weight};
}

MarkPaint sidePaint(const Entry &entry, bool light)
{
    const std::optional<quint32> hex = light ? entry.lightHex : entry.darkHex;
    // While a custom value is set, the side's stored palette colour is not read; the palette
    // colour returned is derived from the custom value.
    if (hex)
        return {MarkColor::nearest(*hex), hex};
    return {light ? entry.light : entry.dark, std::nullopt};
}

Entry withPaint(Entry entry, const MarkPaint &paint, bool light)
{
    (light ? entry.light : entry.dark) = paint.color;
    (light ? entry.lightHex : entry.darkHex) = paint.hex;
    return entry;
}

MarkPaint customPaint(quint32 rgb)
{
    // Only the low 24 bits are compared, so anything in the top byte does not stop a match. A
    // match drops the custom value, which leaves a plain palette paint.
    for (const MarkColor c : MarkColor::strong()) {
        if (c.rgb() == (rgb & 0xFFFFFF))
            return {c, std::nullopt};
    }
    return {MarkColor::nearest(rgb), rgb};
}

// The order of the steps matters: the look is settled first, because the line width and dash below
// depend on it, and the callout comes last so that its own dash wins. Flags are stored as true or
// left empty, not as false, so an unset entry and a false one give the same mark.
Mark dressNewMark(Mark mark, ReviewTool tool, const Entry &entry)
{
    mark.weight = entry.weight;
    if (tool == ReviewTool::ruler)
        mark.look = MarkLook::minimal;
    // Arrows, lines and path arrows take the look and the heads their
    // inspector shows for the next mark (and with the minimal look its line
    // width and dash, below): a choice made there is the next mark's.
    if (tool == ReviewTool::arrow || tool == ReviewTool::line || tool == ReviewTool::path) {
        // Any look but minimal is stored as none, which also clears a look the mark came in with.
        mark.look = entry.look == MarkLook::minimal ? std::optional(MarkLook(MarkLook::minimal)) : std::nullopt;
        mark.head = entry.head;
        mark.startHead = entry.startHead;
        mark.bothEnds = entry.bothEnds == true ? std::optional(true) : std::nullopt;
    }
    if (mark.look == MarkLook::minimal) {
        mark.hairline = entry.hairline == true ? std::optional(true) : std::nullopt;
        mark.lineWidth = entry.lineWidth;
        mark.dotted = entry.dotted == true ? std::optional(true) : std::nullopt;
        // Dotted wins when the entry has both flags: dotted true and dashed true give a dotted
        // mark with dashed empty.
        mark.dashed = entry.dashed == true && entry.dotted != true ? std::optional(true) : std::nullopt;
    }
    if (tool == ReviewTool::rect || tool == ReviewTool::ellipse) {
        mark.fill = entry.fill;
        mark.fillHex = entry.fillHex;
    }
    if (tool == ReviewTool::text)
        mark.plain = true;
    if (tool == ReviewTool::magnifier)
        mark.hidesConnector = entry.hidesConnector == true ? std::optional(true) : std::nullopt;
    // Both units are stored as none, so an entry without a choice gives the same mark as one set
    // to both.
    if (tool == ReviewTool::ruler)
        mark.rulerUnits = entry.rulerUnits == RulerUnits::both ? std::nullopt : entry.rulerUnits;
    if (tool == ReviewTool::callout) {
        mark.leaderWidth = 1;
        mark.dashed = true;
        mark.dotted.reset();
    }
    return mark;
}

MarkTextStyle textStyleFor(const Mark &mark, const ReviewToolMemory &memory)
{
    // The default below serves two cases: a kind whose tool has no slot, and a slot with no text
    // style remembered.
    if (const auto slot = ReviewTool::forMark(mark.kind.type()).slot()) {
        if (const auto text = memory.entry(*slot).text)
            return *text;
    }
    return {MarkTextStyle::Vertical::middle, MarkTextStyle::Align::centre, MarkWeight::medium,
            MarkTextStyle::Ink::mark, std::nullopt};
}

namespace {

bool isPastel(MarkColor c)
{
    const auto &row = MarkColor::pastel();
    return std::find(row.begin(), row.end(), c) != row.end();
}

bool isStrong(MarkColor c)
{
    const auto &row = MarkColor::strong();
    return std::find(row.begin(), row.end(), c) != row.end();
}

std::optional<Slot> slotOf(const Mark &mark)
{
    return ReviewTool::forMark(mark.kind.type()).slot();
}

// The selected mark, and its tool's slot; with nothing selected the current tool's.
Change selectedTarget(const Context &c)
{
    // The slot follows the selected mark's kind, not the current tool. If that kind has no slot,
    // the mark still changes but nothing is remembered.
    if (c.selected)
        return {c.selected, slotOf(*c.selected), {}};
    return {std::nullopt, c.tool.slot(), {}};
}

Change styleTarget(const Context &c)
{
    return {c.styleMark, c.styleTool.slot(), {}};
}

Mark weighted(Mark m, MarkWeight w, const Context &c)
{
    m.weight = w;
    if (auto *lens = m.kind.get<Mark::Kind::Magnifier>()) {
        // The radius is half the weight's diameter, scaled to the capture and the mark, and the
        // spot is that radius divided by the remembered zoom, or by 3 when there is none. For
        // example, a diameter of 120 at capture scale 2 and size scale 1 gives a radius of 120
        // and, at zoom 3, a spot radius of 40.
        lens->radius = w.magnifierDiameter() * 0.5 * c.captureScale * m.sizeScale();
        const double zoom = double(c.memory.entry(Slot::magnifier).zoom.value_or(3));
        lens->spotRadius = lens->radius / zoom;
    }
    return m;
}

// Converts between the two kinds and carries the rectangle over. A mark of another kind, or one
// already in the requested state, comes back unchanged.
Mark spotlighted(Mark m, bool on, const Context &c)
{
    if (const auto *spot = m.kind.get<Mark::Kind::Spotlight>(); spot && !on) {
        m.kind = Mark::Kind::Highlight{spot->rect};
        // A highlight keeps a pastel colour; any other is replaced by the remembered light-side
        // one, and the custom value goes with it so that it cannot contradict the new colour.
        if (!isPastel(m.color)) {
            m.color = c.memory.entry(Slot::highlight).light;
            m.hex.reset();
        }
    } else if (const auto *high = m.kind.get<Mark::Kind::Highlight>(); high && on) {
        m.kind = Mark::Kind::Spotlight{high->rect};
        // The rotation is dropped for good: switching back to a highlight does not restore it.
        m.rotation.reset();
    }
    return m;
}

Mark hideStyled(Mark m, HideStyle h, const Context &c)
{
    auto *hide = m.kind.get<Mark::Kind::Hide>();
    if (!hide)
        return m;
    hide->style = h;
    // A hatch needs a strong colour other than ink, so an unsuitable one is replaced by the
    // remembered colour for the image's brightness around the mark. Other styles leave the colour
    // alone.
    if (h == HideStyle::hatch && (m.color == MarkColor::ink || !isStrong(m.color))) {
        const Entry e = c.memory.entry(Slot::hide);
        m.color = c.lightAroundSelected ? e.light : e.dark;
    }
    return m;
}

} // namespace

Change apply(const Setter &setter, const Context &c)
{
    // There is one handler per setter type, so a type added to the variant without a handler here
    // does not compile.
    return std::visit(
        Overloaded{
            [&](const SetWeight &s) {
                Change ch = selectedTarget(c);
                if (ch.mark)
                    ch.mark = weighted(*ch.mark, s.weight, c);
                if (ch.slot) {
                    // The whole entry is copied and one field changed, so writing it back keeps
                    // the slot's other settings. The handlers below do the same.
                    ch.entry = c.memory.entry(*ch.slot);
                    ch.entry.weight = s.weight;
                }
                return ch;
            },
            [&](const SetMagnifierZoom &s) {
                Change ch = styleTarget(c);
                if (ch.mark) {
                    // The lens keeps its size and only the spot changes: a radius of 120 at zoom 4
                    // gives a spot radius of 30. The zoom must not be 0.
                    if (auto *lens = ch.mark->kind.get<Mark::Kind::Magnifier>())
                        lens->spotRadius = lens->radius / double(s.zoom);
                }
                if (ch.slot) {
                    ch.entry = c.memory.entry(*ch.slot);
                    ch.entry.zoom = s.zoom;
                }
                return ch;
            },
            [&](const SetShowsConnector &s) {
                Change ch = styleTarget(c);
                if (ch.mark)
                    ch.mark->hidesConnector = s.shows ? std::nullopt : std::optional(true);
                if (ch.slot) {
                    ch.entry = c.memory.entry(*ch.slot);
                    ch.entry.hidesConnector = !s.shows;
                }
                return ch;
            },
            [&](const SetRulerUnits &s) {
                Change ch = styleTarget(c);
                if (ch.mark)
                    ch.mark->rulerUnits = s.units == RulerUnits::both ? std::nullopt : std::optional(s.units);
                if (ch.slot) {
                    ch.entry = c.memory.entry(*ch.slot);
                    ch.entry.rulerUnits = s.units;
                }
                return ch;
            },
            [&](const SetTextStyle &s) {
                Change ch = styleTarget(c);
                // A mark without a label has nowhere to hold the style, but the style is still
                // remembered for the tool.
                if (ch.mark && ch.mark->text)
                    ch.mark->text->style = s.style;
                if (ch.slot) {
                    ch.entry = c.memory.entry(*ch.slot);
                    ch.entry.text = s.style;
                }
                return ch;
            },
            [&](const SetDash &s) {
                Change ch = styleTarget(c);
                if (ch.mark) {
                    // Both flags are written each time, so choosing one pattern clears the other,
                    // and 0 clears both.
                    ch.mark->dotted = s.dash == 2 ? std::optional(true) : std::nullopt;
                    ch.mark->dashed = s.dash == 1 ? std::optional(true) : std::nullopt;
                }
                if (ch.slot) {
                    ch.entry = c.memory.entry(*ch.slot);
                    ch.entry.dotted = s.dash == 2;
                    ch.entry.dashed = s.dash == 1;
                }
                return ch;
            },
            [&](const SetFillColour &s) {
                Change ch = styleTarget(c);
                if (ch.mark)
                    ch.mark->fillHex = s.rgb;
                if (ch.slot) {
                    ch.entry = c.memory.entry(*ch.slot);
                    ch.entry.fillHex = s.rgb;
                }
                return ch;
            },
            [&](const SetFill &s) {
                Change ch = styleTarget(c);
                if (ch.mark)
                    ch.mark->fill = s.percent;
                if (ch.slot) {
                    ch.entry = c.memory.entry(*ch.slot);
                    ch.entry.fill = s.percent;
                }
                return ch;
            },
            [&](const SetSpotlight &s) {
                // The slot is fixed rather than taken from the current tool, so the choice is
                // remembered even when no mark is selected.
                Change ch{c.selected, Slot::highlight, c.memory.entry(Slot::highlight)};
                if (ch.mark)
                    ch.mark = spotlighted(*ch.mark, s.on, c);
                ch.entry.variant = s.on ? QStringLiteral("spotlight") : QStringLiteral("highlight");
                return ch;
            },
            [&](const SetHideStyle &s) {
                // As with the spotlight, the variant is remembered in a fixed slot, whether or not
                // a selected mark could take the style.
                Change ch{c.selected, Slot::hide, c.memory.entry(Slot::hide)};
                if (ch.mark)
                    ch.mark = hideStyled(*ch.mark, s.style, c);
                ch.entry.variant = s.style.rawValue();
                return ch;
            },
        },
        setter);
}

} // namespace MarkStyle
