/*
 * Checks which rows the inspector panel shows for a tool or a selected mark, and what those rows
 * read from and write to the controller. A test builds a fixture, drives the controller by picking
 * a tool, selecting a mark or typing text, and then reads the panel's row labels or finds a row's
 * control by its label. Clicks on those controls are followed back to the selected mark, the undo
 * count and the remembered settings of the tool. The helpers for line width and zoom are first
 * called with plain numbers, then tried through the controls.
 */
#include "review/inspector/inspectorpanel.h"
#include "review/inspector/inspectorparts.h"
#include "review/inspector/inspectorsections.h"
#include "review/inspector/paintrow.h"
#include "review/inspector/segmentedrow.h"
#include "review/inspector/inspectorfixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::ReviewFixture;

struct SectionFixture : testsupport::InspectorFixture
{
    [[nodiscard]] SegmentedRow *segments(const QString &row) const { return control<SegmentedRow>(row); }
    [[nodiscard]] PaintRow *paint(const QString &row) const { return control<PaintRow>(row); }
};

// Each mark gets a fresh id, so several can be put into one controller without clashing. The
// weight is fixed at medium, so a test that wants another weight has to set it afterwards.
Mark make(Mark::Kind kind, MarkColor colour = MarkColor::red)
{
    return Mark::make(QUuid::createUuid(), std::move(kind), colour, MarkWeight::medium);
}

// The rectangle is the same for each style, so any difference in the rows comes from the style.
Mark hide(HideStyle style) { return make(Mark::Kind::Hide{Rect(10, 10, 80, 30), style}); }

// Works on its own copy and changes nothing but the look, which is what brings the "Fill" row in
// the cases below.
Mark minimal(Mark m)
{
    m.look = MarkLook::minimal;
    return m;
}

struct RowsCase
{
    // Becomes part of the test's name through the lambda at the end of the table, so it must be
    // unique and made of letters, digits or underscores, as gtest demands.
    const char *name;
    std::function<Mark()> mark; // none: the tool with nothing selected
    ReviewTool tool;
    QStringList rows;
};

class SectionRows : public testing::TestWithParam<RowsCase>
{};

} // namespace

TEST_P(SectionRows, ByStyleTool)
{
    SectionFixture f;
    const RowsCase &c = GetParam();
    // With a mark the case's tool is not used: the rows have to follow from the selection alone.
    if (c.mark)
        f.select(c.mark());
    else
        f.controller->setTool(c.tool);
    // Compares whole lists, so a missing row, an extra row and a wrong order all fail.
    EXPECT_EQ(f.panel->rowLabels(), c.rows);
}

// Several cases differ in one respect only. The highlight tool with nothing selected has three
// rows, for example, but a selected spotlight, which belongs to the same tool, has just "Style".
// In the same way the three hide styles share a tool and differ in the row after "Style".
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionRows,
    testing::Values(
        RowsCase{"arrow", [] { return make(Mark::Kind::Arrow{{10, 10}, {90, 60}}); }, ReviewTool::arrow,
                 {"Colour", "Weight", "Look", "End", "Start"}},
        RowsCase{"line", nullptr, ReviewTool::line, {"Colour", "Weight", "Look", "End", "Start"}},
        RowsCase{"pathTool", nullptr, ReviewTool::path, {"Colour", "Weight", "Look", "End", "Start"}},
        // The standard look draws no fill: no fill row for it.
        RowsCase{"rect", [] { return testsupport::rectMark(Rect(10, 10, 50, 40)); }, ReviewTool::rect,
                 {"Colour", "Weight", "Text"}},
        RowsCase{"minimalRect", [] { return minimal(testsupport::rectMark(Rect(10, 10, 50, 40))); },
                 ReviewTool::rect, {"Colour", "Weight", "Fill", "Text"}},
        RowsCase{"ellipse", [] { return make(Mark::Kind::Ellipse{Rect(10, 10, 50, 40)}); }, ReviewTool::ellipse,
                 {"Colour", "Weight", "Text"}},
        RowsCase{"minimalEllipse", [] { return minimal(make(Mark::Kind::Ellipse{Rect(10, 10, 50, 40)})); },
                 ReviewTool::ellipse, {"Colour", "Weight", "Fill", "Text"}},
        RowsCase{"rectTool", nullptr, ReviewTool::rect, {"Colour", "Weight", "Text"}},
        RowsCase{"ellipseTool", nullptr, ReviewTool::ellipse, {"Colour", "Weight", "Text"}},
        RowsCase{"text", nullptr, ReviewTool::text, {"Colour", "Size"}},
        RowsCase{"callout", nullptr, ReviewTool::callout, {"Colour", "Size"}},
        RowsCase{"highlight", nullptr, ReviewTool::highlight, {"Style", "Colour", "Weight"}},
        RowsCase{"spotlight", [] { return make(Mark::Kind::Spotlight{Rect(10, 10, 50, 40)}); }, ReviewTool::highlight,
                 {"Style"}},
        RowsCase{"blur", [] { return hide(HideStyle::blur); }, ReviewTool::hide, {"Style", "Strength"}},
        RowsCase{"hatch", [] { return hide(HideStyle::hatch); }, ReviewTool::hide, {"Style", "Colour"}},
        RowsCase{"redact", [] { return hide(HideStyle::redact); }, ReviewTool::hide, {"Style"}},
        RowsCase{"step", nullptr, ReviewTool::step, {"Colour", "Size", "Numbering"}},
        RowsCase{"magnifier", nullptr, ReviewTool::magnifier, {"Zoom", "Size", "Line", "Ring"}},
        RowsCase{"ruler", nullptr, ReviewTool::ruler, {"Colour", "Line", "Show"}},
        RowsCase{"picker", nullptr, ReviewTool::picker, {"Show", "Click"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The "Text" row of an arrow has two independent reasons to be there: a label is being typed, or
// the mark already has text. Each is tried without the other.
TEST(InspectorSections, LabelsAndTheCanvasBackgroundComeLast)
{
    SectionFixture f;
    const QStringList arrowRows{"Colour", "Weight", "Look", "End", "Start"};
    Mark arrow = f.select(make(Mark::Kind::Arrow{{10, 10}, {90, 60}}));
    // The arrow has no text yet, so the row comes from the editing state alone and has to go again
    // when editing ends.
    f.controller->setEditingText(true);
    EXPECT_EQ(f.panel->rowLabels(), arrowRows + QStringList{"Text"}) << "a label being typed";
    f.controller->setEditingText(false);
    EXPECT_EQ(f.panel->rowLabels(), arrowRows);
    // Editing is off by now, so this time the row depends on the text stored in the mark.
    arrow.text = MarkText{QStringLiteral("Hi"), {}};
    f.controller->updateMark(arrow);
    EXPECT_EQ(f.panel->rowLabels(), arrowRows + QStringList{"Text"});

    // A redaction has no text row of its own at rest, and while typing the row has a different
    // label from the arrow's.
    Mark redact = f.select(hide(HideStyle::redact));
    EXPECT_EQ(f.panel->rowLabels(), QStringList{"Style"});
    f.controller->setEditingText(true);
    EXPECT_EQ(f.panel->rowLabels(), (QStringList{"Style", "Text in the mark"}));
    f.controller->setEditingText(false);

    Mark box = f.select(testsupport::rectMark(Rect(360, 50, 80, 40)));
    // The last row depends on the mark having a reach. Checking that first tells a mark without
    // one apart from a panel that leaves the row out.
    ASSERT_TRUE(f.controller->selectedMark()->reach);
    EXPECT_EQ(f.panel->rowLabels(), (QStringList{"Colour", "Weight", "Text", "Canvas background"}));
}

TEST(InspectorSections, ChoosingHighlightBringsColourAndWeightBack)
{
    SectionFixture f;
    f.select(make(Mark::Kind::Spotlight{Rect(10, 10, 50, 40)}));
    // Segment 1 stands for the spotlight, so the click on segment 0 below is a real change of kind
    // and not a repeat of the current choice.
    ASSERT_EQ(f.segments("Style")->selected(), 1);
    f.segments("Style")->segment(0)->click();
    EXPECT_TRUE(f.controller->selectedMark()->kind.is<Mark::Kind::Highlight>());
    EXPECT_EQ(f.panel->rowLabels(), (QStringList{"Style", "Colour", "Weight"}));
}

// The palette follows the selected mark, not just the tool: the highlight tool offers pastel
// colours, while a selected scribble or hatch gets the strong ones.
TEST(InspectorSections, Palettes)
{
    SectionFixture f;
    // Copied into lists so that they can be compared with the row's palette, order included.
    const QList<MarkColor> strong(MarkColor::strong().begin(), MarkColor::strong().end());
    const QList<MarkColor> pastel(MarkColor::pastel().begin(), MarkColor::pastel().end());
    f.controller->setTool(ReviewTool::highlight);
    EXPECT_EQ(f.paint("Colour")->palette(), pastel);
    EXPECT_TRUE(f.paint("Colour")->custom());
    f.select(make(Mark::Kind::Scribble{{{10, 10}, {20, 30}}}));
    EXPECT_EQ(f.paint("Colour")->palette(), strong);
    f.select(hide(HideStyle::hatch));
    EXPECT_EQ(f.paint("Colour")->palette(), strong);
    EXPECT_FALSE(f.paint("Colour")->custom());
    // Without custom colours the add button does not exist at all, so callers have to expect a
    // null pointer here.
    EXPECT_EQ(f.paint("Colour")->addButton(), nullptr);
    // With the hatch deselected the rows come from the magnifier tool, whose colour row is
    // labelled "Ring".
    f.controller->setSelectedMarkID(std::nullopt);
    f.controller->setTool(ReviewTool::magnifier);
    EXPECT_FALSE(f.paint("Ring")->custom());
}

TEST(InspectorSections, LineWidths)
{
    using namespace InspectorSection;
    // A width between the offered ones has no segment, yet a tiny deviation is forgiven: 0.755
    // still counts as segment 1.
    EXPECT_EQ(lineWidthSegment(1.25), std::nullopt);
    EXPECT_EQ(lineWidthSegment(1.5), 3);
    EXPECT_EQ(lineWidthSegment(0.755), 1);
    // The weight is coarser than the width: 0.75 and 1 both give small, 1.5 gives medium and 2
    // gives large.
    EXPECT_EQ(weightForLineWidth(2), MarkWeight::large);
    EXPECT_EQ(weightForLineWidth(1.5), MarkWeight::medium);
    EXPECT_EQ(weightForLineWidth(1), MarkWeight::small);
    EXPECT_EQ(weightForLineWidth(0.75), MarkWeight::small);
    // With neither value given, the width falls back to 1.5, which is why the ruler tool below
    // starts on segment 3.
    EXPECT_EQ(currentLineWidth(std::nullopt, std::nullopt), 1.5);

    SectionFixture f;
    f.controller->setTool(ReviewTool::ruler);
    EXPECT_EQ(f.segments("Line")->selected(), 3) << "a ruler slot without a width";
    Mark ruler = make(Mark::Kind::Ruler{{10, 10}, {100, 10}});
    // 1.25 matches no segment, so the control shows no choice rather than the nearest one.
    ruler.lineWidth = 1.25;
    ruler = f.select(ruler);
    EXPECT_EQ(f.segments("Line")->selected(), std::nullopt);
    // One click sets the width and the matching weight, leaves no hairline and updates the ruler's
    // stored entry, but must add a single undo step.
    const qsizetype before = f.undoCount();
    f.segments("Line")->segment(3)->click();
    const Mark after = *f.controller->selectedMark();
    EXPECT_EQ(after.lineWidth, 1.5);
    EXPECT_EQ(after.weight, MarkWeight::medium);
    EXPECT_EQ(after.hairline, std::nullopt);
    EXPECT_EQ(f.undoCount(), before + 1);
    EXPECT_EQ(f.storedEntry("ruler").value("lineWidth").toDouble(), 1.5);
    EXPECT_EQ(f.segments("Line")->selected(), 3);
}

TEST(InspectorSections, TextSizeWithNothingSelectedChangesOnlyTheSlot)
{
    SectionFixture f;
    f.controller->setTool(ReviewTool::text);
    // A copy taken before the click, so the comparison at the end is with the old state.
    const Annotations before = f.controller->annotations();
    f.segments("Size")->segment(2)->click();
    EXPECT_EQ(f.controller->toolMemory().entry(ReviewToolMemory::Slot::text).weight, MarkWeight::large)
        << QJsonDocument(f.storedEntry("text")).toJson().toStdString();
    EXPECT_EQ(f.controller->annotations(), before);
}

TEST(InspectorSections, MagnifierZoom)
{
    using namespace InspectorSection;
    // The radius comes first here but last in the magnifier itself, so lens(60, 10) means 60 / 10
    // = 6×.
    const auto lens = [](double radius, double spot) {
        return std::optional<Mark>(make(Mark::Kind::Magnifier{{50, 50}, spot, {100, 100}, radius}));
    };
    EXPECT_EQ(zoomSegment(magnifierZoom(lens(60, 10), std::nullopt)), 1) << "6× shows 3×";
    // Ratios come out as whole numbers: 25 / 10 = 2.5 gives 3 and 35 / 10 = 3.5 gives 4. A spot
    // radius of 0 gives 8, and no magnifier at all gives 3.
    EXPECT_EQ(magnifierZoom(lens(25, 10), std::nullopt), 3);
    EXPECT_EQ(magnifierZoom(lens(35, 10), std::nullopt), 4);
    EXPECT_EQ(magnifierZoom(lens(80, 10), std::nullopt), 8);
    EXPECT_EQ(magnifierZoom(lens(80, 0), std::nullopt), 8);
    EXPECT_EQ(magnifierZoom(lens(20, 10), std::nullopt), 2);
    EXPECT_EQ(magnifierZoom(std::nullopt, std::nullopt), 3);
    EXPECT_EQ(zoomSegment(8), 3);
    // 5 has no segment of its own and lands on segment 1, the one for 3×, just as 6× does above.
    EXPECT_EQ(zoomSegment(5), 1);

    SectionFixture f;
    // 60 / 20 = 3, hence segment 1 under "Zoom".
    Mark m = *lens(60, 20);
    m.hidesConnector = true;
    f.select(m);
    EXPECT_EQ(f.segments("Zoom")->selected(), 1);
    EXPECT_EQ(f.segments("Line")->selected(), 1) << "Hide";
    f.segments("Zoom")->segment(2)->click();
    const Mark after = *f.controller->selectedMark();
    const auto *lensAfter = after.kind.get<Mark::Kind::Magnifier>();
    // Segment 2 means 4×. The test ties the two radii to each other and leaves open which of them
    // changed.
    EXPECT_DOUBLE_EQ(lensAfter->spotRadius, lensAfter->radius / 4);
}

TEST(InspectorSections, AnOpenPickerSurvivesItsPreviews)
{
    SectionFixture f;
    f.select(make(Mark::Kind::Arrow{{10, 10}, {90, 60}}));
    // The pointer is kept across the previews on purpose: finding the same row afterwards shows
    // that the panel did not replace it, which would have closed the picker in the middle of a
    // pick.
    PaintRow *row = f.paint("Colour");
    ASSERT_TRUE(row);
    row->toggleAdding();
    ASSERT_TRUE(row->picker());
    f.controller->previewColour(0x123456);
    f.controller->previewColour(0x654321);
    EXPECT_EQ(f.paint("Colour"), row) << "kept while the pick runs";
    EXPECT_TRUE(row->adding());
    // The second preview replaces the first, so the row shows the latest colour.
    EXPECT_EQ(row->selected().hex, 0x654321u);
}
