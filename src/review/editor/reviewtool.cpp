/*
 * Answers what a review tool is called, which key picks it, how it looks and which memory slot it
 * uses from one constant table. The lookups index that table by the tool's case number, and the
 * names used to convert to and from text are drawn from it at compile time, so a row out of place
 * would mislabel its tool in all of these at once. The opposite direction, from a mark's kind to a
 * tool, is a separate switch.
 */
#include "review/editor/reviewtool.h"

#include <array>

namespace {

using Slot = ReviewToolMemory::Slot;

// The texts point at string literals, which live as long as the program. The table's size is fixed
// by the case count, so a row left out would still compile and leave null texts in the last row.
struct Row
{
    const char16_t *raw;
    const char16_t *key;
    const char16_t *title;
    const char16_t *help;
    ReviewIcon::Icon::Case icon;
    std::optional<Slot> slot;
};

// In case order.
constexpr std::array<Row, ReviewTool::caseCount> kRows{{
    {u"select", u"V", u"Select", u"Select", ReviewIcon::Icon::select, std::nullopt},
    {u"arrow", u"A", u"Arrow", u"Arrow", ReviewIcon::Icon::arrow, Slot::arrow},
    {u"line", u"L", u"Line", u"Line", ReviewIcon::Icon::line, Slot::line},
    {u"path", u"P", u"Path arrow", u"Path arrow", ReviewIcon::Icon::path, Slot::path},
    {u"rect", u"R", u"Rectangle", u"Rectangle", ReviewIcon::Icon::rect, Slot::rect},
    {u"ellipse", u"E", u"Ellipse", u"Ellipse", ReviewIcon::Icon::ellipse, Slot::ellipse},
    {u"text", u"T", u"Text", u"Text", ReviewIcon::Icon::text, Slot::text},
    {u"callout", u"N", u"Callout", u"Callout note", ReviewIcon::Icon::callout, Slot::callout},
    {u"highlight", u"H", u"Highlighter", u"Highlighter", ReviewIcon::Icon::highlighter, Slot::highlight},
    {u"hide", u"B", u"Hide", u"Hide (pixelate, redact)", ReviewIcon::Icon::hide, Slot::hide},
    {u"step", u"S", u"Step", u"Step", ReviewIcon::Icon::step, Slot::step},
    {u"magnifier", u"M", u"Magnifier", u"Magnifier", ReviewIcon::Icon::magnifier, Slot::magnifier},
    {u"ruler", u"U", u"Ruler", u"Ruler", ReviewIcon::Icon::ruler, Slot::ruler},
    {u"picker", u"I", u"Colour picker", u"Colour picker", ReviewIcon::Icon::picker, std::nullopt},
    {u"crop", u"C", u"Crop", u"Crop", ReviewIcon::Icon::crop, std::nullopt},
}};

// Built from the raw column, so a name is written in one place and its position here matches its
// row.
constexpr std::array<const char16_t *, ReviewTool::caseCount> kNames = [] {
    std::array<const char16_t *, ReviewTool::caseCount> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = kRows[i].raw;
    return names;
}();

// Relies on the rows keeping the enum's order: rect is the fifth case, so index 4 reads the fifth
// row.
const Row &row(ReviewTool t)
{
    return kRows[static_cast<std::size_t>(t.index())];
}

} // namespace

QString ReviewTool::rawValue() const
{
    return modelenum::name(*this, kNames);
}

std::optional<ReviewTool> ReviewTool::fromRawValue(QStringView raw)
{
    return modelenum::fromName<ReviewTool>(raw, kNames);
}

QString ReviewTool::key() const
{
    return QString::fromUtf16(row(*this).key);
}

QString ReviewTool::title() const
{
    return QString::fromUtf16(row(*this).title);
}

QString ReviewTool::help() const
{
    return QString::fromUtf16(row(*this).help);
}

ReviewIcon::Icon ReviewTool::icon() const
{
    return row(*this).icon;
}

std::optional<ReviewToolMemory::Slot> ReviewTool::slot() const
{
    return row(*this).slot;
}

// Several kinds can share a tool: a curved arrow goes back to arrow, a scribble to highlight.
ReviewTool ReviewTool::forMark(Mark::Kind::Case kind)
{
    switch (kind) {
    case Mark::Kind::arrow:
    case Mark::Kind::curvedArrow:
        return arrow;
    case Mark::Kind::rect:
        return rect;
    case Mark::Kind::spotlight:
    case Mark::Kind::highlight:
    case Mark::Kind::scribble:
        return highlight;
    case Mark::Kind::ellipse:
        return ellipse;
    case Mark::Kind::hide:
        return hide;
    case Mark::Kind::step:
        return step;
    case Mark::Kind::text:
        return text;
    case Mark::Kind::line:
        return line;
    case Mark::Kind::path:
        return path;
    case Mark::Kind::callout:
        return callout;
    case Mark::Kind::ruler:
        return ruler;
    case Mark::Kind::magnifier:
        return magnifier;
    // These two kinds have no tool of their own, so they leave the switch and end at select.
    case Mark::Kind::image:
    case Mark::Kind::swatch:
        break;
    }
    return select;
}

QList<ReviewTool> ReviewTool::allCasesList()
{
    const auto all = allCases();
    return QList<ReviewTool>(all.begin(), all.end());
}
