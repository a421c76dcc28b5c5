/*
 * Pins down the fixed facts about review tools: their order, keys, texts, icons and memory slots,
 * and the ways of finding a tool from a stored name, a mark kind or the toolbar setting. The
 * checks use static lookups and one ReviewRules function, so no controller is created. Lists of
 * tools are compared as strings of their keys, which puts order, repeats and omissions into a
 * single assertion. Raw names are the stored form, so the round trip through them and the refusal
 * of near misses matter to saved settings.
 */
#include "review/editor/reviewcontroller.h"
#include "review/editor/reviewrules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Tool = ReviewController::Tool;
using Slot = ReviewToolMemory::Slot;

// Turns a list into its keys in list order, so select, crop and arrow become "VCA". A repeated
// tool would show as a repeated letter.
QString keysOf(const QList<Tool> &tools)
{
    QString keys;
    for (const Tool t : tools)
        keys += t.key();
    return keys;
}

} // namespace

// A tool that is added or moved changes this string, and with it the toolbar expected when there
// is no setting.
TEST(ReviewTool, EveryToolInCaseOrderWithItsKeys)
{
    EXPECT_EQ(keysOf(Tool::allCasesList()), QStringLiteral("VALPRETNHBSMUIC"));
    // The lookup returns an optional, so a raw name that is not recognised fails here as an empty
    // result.
    for (const Tool t : Tool::allCasesList())
        EXPECT_EQ(Tool::fromRawValue(t.rawValue()), t) << t.rawValue().toStdString();
}

// An empty slot marks a tool that has no remembered look of its own, as with select, picker and
// crop.
struct ToolRow
{
    Tool tool;
    const char *raw;
    const char *title;
    const char *help;
    ReviewIcon::Icon icon;
    std::optional<Slot> slot;
};

class ReviewToolTable : public testing::TestWithParam<ToolRow>
{
};

TEST_P(ReviewToolTable, Row)
{
    const ToolRow r = GetParam();
    EXPECT_EQ(r.tool.rawValue(), QLatin1String(r.raw));
    EXPECT_EQ(r.tool.title(), QString::fromUtf8(r.title));
    EXPECT_EQ(r.tool.help(), QString::fromUtf8(r.help));
    EXPECT_TRUE(r.tool.icon() == r.icon);
    EXPECT_EQ(r.tool.slot(), r.slot);
}

// Title and help are separate texts: they differ for callout and hide and agree in the other rows.
// The raw name also serves as the test's name, so it has to be a plain identifier.
INSTANTIATE_TEST_SUITE_P(
    Tools, ReviewToolTable,
    testing::Values(ToolRow{Tool::select, "select", "Select", "Select", ReviewIcon::Icon::select, std::nullopt},
                    ToolRow{Tool::path, "path", "Path arrow", "Path arrow", ReviewIcon::Icon::path, Slot::path},
                    ToolRow{Tool::callout, "callout", "Callout", "Callout note", ReviewIcon::Icon::callout, Slot::callout},
                    ToolRow{Tool::highlight, "highlight", "Highlighter", "Highlighter", ReviewIcon::Icon::highlighter, Slot::highlight},
                    ToolRow{Tool::hide, "hide", "Hide", "Hide (pixelate, redact)", ReviewIcon::Icon::hide, Slot::hide},
                    ToolRow{Tool::picker, "picker", "Colour picker", "Colour picker", ReviewIcon::Icon::picker, std::nullopt},
                    ToolRow{Tool::crop, "crop", "Crop", "Crop", ReviewIcon::Icon::crop, std::nullopt}),
    [](const testing::TestParamInfo<ToolRow> &info) { return std::string(info.param.raw); });

// The memory has a scribble slot that no tool points to. Code that goes from a tool to its slot
// therefore never reaches it.
TEST(ReviewTool, NoToolRemembersTheScribbleSlot)
{
    for (const Tool t : Tool::allCasesList())
        EXPECT_NE(t.slot(), std::optional(Slot::scribble)) << t.rawValue().toStdString();
}

struct ToolTextCase
{
    const char *name;
    const char *text;
    std::optional<Tool> expected;
};

class ReviewToolFromText : public testing::TestWithParam<ToolTextCase>
{
};

TEST_P(ReviewToolFromText, ReadsExactCaseNames)
{
    EXPECT_EQ(Tool::fromRawValue(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// Matching neither folds case nor trims nor accepts titles: "Select" and " arrow" give nothing
// although "select" is a tool. "scribble" names a memory slot but not a tool, so it is refused as
// well.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReviewToolFromText,
    testing::Values(ToolTextCase{"select", "select", Tool::select}, ToolTextCase{"crop", "crop", Tool::crop},
                    ToolTextCase{"titleCase", "Select", std::nullopt},
                    ToolTextCase{"slotWithoutTool", "scribble", std::nullopt},
                    ToolTextCase{"title", "Colour picker", std::nullopt}, ToolTextCase{"empty", "", std::nullopt},
                    ToolTextCase{"padded", " arrow", std::nullopt}),
    [](const testing::TestParamInfo<ToolTextCase> &info) { return std::string(info.param.name); });

struct ForMarkCase
{
    Mark::Kind::Case kind;
    Tool tool;
};

class ReviewToolForMark : public testing::TestWithParam<ForMarkCase>
{
};

TEST_P(ReviewToolForMark, GivesTheToolThatMakesIt)
{
    EXPECT_EQ(Tool::forMark(GetParam().kind), GetParam().tool);
}

// Several kinds can share a tool: arrow and curved arrow both give arrow, and spotlight, highlight
// and scribble all give highlight. Image and swatch give select. The kind's name is the test's
// name, so a kind may appear once; GoogleTest refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReviewToolForMark,
    testing::Values(ForMarkCase{Mark::Kind::arrow, Tool::arrow}, ForMarkCase{Mark::Kind::curvedArrow, Tool::arrow},
                    ForMarkCase{Mark::Kind::rect, Tool::rect}, ForMarkCase{Mark::Kind::spotlight, Tool::highlight},
                    ForMarkCase{Mark::Kind::ellipse, Tool::ellipse}, ForMarkCase{Mark::Kind::highlight, Tool::highlight},
                    ForMarkCase{Mark::Kind::scribble, Tool::highlight}, ForMarkCase{Mark::Kind::hide, Tool::hide},
                    ForMarkCase{Mark::Kind::step, Tool::step}, ForMarkCase{Mark::Kind::text, Tool::text},
                    ForMarkCase{Mark::Kind::image, Tool::select}, ForMarkCase{Mark::Kind::line, Tool::line},
                    ForMarkCase{Mark::Kind::path, Tool::path}, ForMarkCase{Mark::Kind::callout, Tool::callout},
                    ForMarkCase{Mark::Kind::ruler, Tool::ruler}, ForMarkCase{Mark::Kind::swatch, Tool::select},
                    ForMarkCase{Mark::Kind::magnifier, Tool::magnifier}),
    [](const testing::TestParamInfo<ForMarkCase> &info) { return Mark::Kind::name(info.param.kind).toStdString(); });

// An absent setting and an empty list are different inputs, which is why the list is optional.
struct BarCase
{
    const char *name;
    std::optional<QStringList> setting;
    const char *keys;
};

class BarToolsFromSettings : public testing::TestWithParam<BarCase>
{
};

// Select must come first whatever the setting says, so the bar is never without it.
TEST_P(BarToolsFromSettings, StartsWithSelectAndKeepsEachToolOnce)
{
    EXPECT_EQ(keysOf(ReviewRules::barTools(GetParam().setting)), QString::fromLatin1(GetParam().keys));
}

// No setting gives the full set, but an empty list gives select alone. In the row with repeats, V
// is put first, C and A follow in the setting's order, and the listed select, the second crop and
// "bogus" add nothing, which leaves "VCA". "Arrow" is unknown because of its capital letter.
INSTANTIATE_TEST_SUITE_P(
    Settings, BarToolsFromSettings,
    testing::Values(BarCase{"none", std::nullopt, "VALPRETNHBSMUIC"},
                    BarCase{"empty", QStringList{}, "V"},
                    BarCase{"repeatsAndUnknown", QStringList{"crop", "select", "arrow", "crop", "bogus"}, "VCA"},
                    BarCase{"selectLater", QStringList{"text", "select"}, "VT"},
                    BarCase{"onlyUnknown", QStringList{"Arrow", "scribble"}, "V"}),
    [](const testing::TestParamInfo<BarCase> &info) { return std::string(info.param.name); });
