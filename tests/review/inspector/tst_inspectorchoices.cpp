/*
 * Tests the inspector's rows of choices for dashes, label style, text places, look and arrow
 * heads. Most tests select a mark, click a segment or spot in the panel, and then check the mark's
 * field, the undo count and the segment now shown as selected. Two rules run through them: a click
 * changes just the fields that belong to its choice in one undo step, and a default choice is
 * stored as an empty optional and not as an explicit value. With no mark selected, the same rows
 * show and change the tool's memory.
 */
#include "review/inspector/inspectorfixture.h"
#include "review/inspector/inspectorsections.h"
#include "review/inspector/segmentedrow.h"
#include "review/inspector/textspots.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace {

using Style = MarkTextStyle;

// Short ways to the two places a choice is written to: the selected mark, which must exist when
// current() is called, and the stored JSON entry of a tool slot.
struct ChoiceFixture : testsupport::InspectorFixture
{
    [[nodiscard]] Mark current() const { return *controller->selectedMark(); }
    [[nodiscard]] QJsonObject entry(const char *slot) const { return storedEntry(slot); }
};

// Look and heads are left unset, so the tests see what the panel shows for an arrow by default.
Mark arrow()
{
    return Mark::make(QUuid::createUuid(), Mark::Kind::Arrow{{20, 20}, {120, 80}}, MarkColor::red,
                      MarkWeight::medium);
}

// Takes the mark by value and hands back the changed copy, so it can wrap the call that makes the
// mark.
Mark labelled(Mark m, const Style &style)
{
    m.text = MarkText{QStringLiteral("Label"), style};
    return m;
}

// The common start of the label tests. Each expected style is a copy with the chosen fields
// changed, so comparing whole styles also catches a click that alters another field.
const Style startStyle{Style::Vertical::top, Style::Align::left, MarkWeight::small, Style::Ink::mark,
                       Style::Outside(Style::Outside::top)};

} // namespace

TEST(InspectorChoices, DashesOfTheLineWidthForm)
{
    struct Case
    {
        const char *name;
        std::optional<bool> dotted, dashed;
        int selected;
    };
    // Dotted wins when both flags are set, so true and true select segment 2. An unset flag counts
    // as off, and with both unset the line is solid.
    for (const Case &c : {Case{"both", true, true, 2}, Case{"dashed", std::nullopt, true, 1},
                          Case{"dotted", true, false, 2}, Case{"neither", std::nullopt, std::nullopt, 0}}) {
        ChoiceFixture f;
        Mark box = testsupport::rectMark(Rect(20, 20, 80, 50));
        box.look = MarkLook::minimal;
        box.dotted = c.dotted;
        box.dashed = c.dashed;
        f.select(box);
        // Index 1 is the second row of the Weight section. The minimal look has the widths at 0
        // and the dashes at 1, while the standard look has one row there.
        SegmentedRow *dashes = f.segments("Weight", 1);
        ASSERT_TRUE(dashes) << c.name << ": the minimal look shows widths and dashes";
        EXPECT_EQ(dashes->segment(0)->accessibleName(), "Solid");
        EXPECT_EQ(dashes->segment(2)->accessibleName(), "Dotted");
        EXPECT_EQ(dashes->selected(), c.selected) << c.name;
    }

    ChoiceFixture f;
    Mark box = testsupport::rectMark(Rect(20, 20, 80, 50));
    box.look = MarkLook::minimal;
    // Both flags start set on purpose. As dotted wins, choosing dashed must also clear dotted, or
    // the row would still show segment 2 after the click.
    box.dotted = true;
    box.dashed = true;
    f.select(box);
    const qsizetype before = f.undoCount();
    f.segments("Weight", 1)->segment(1)->click();
    EXPECT_EQ(f.current().dashed, true);
    EXPECT_EQ(f.current().dotted, std::nullopt) << "false is stored as none";
    EXPECT_EQ(f.undoCount(), before + 1);
    EXPECT_EQ(f.segments("Weight", 1)->selected(), 1);
}

TEST(InspectorChoices, LabelSizeAndColourChangeOneField)
{
    struct Case
    {
        const char *name;
        int row; // 0 sizes, 1 inks
        int segment;
        Style expected;
    };
    // Both cases pick segment 2 in their row, which is the large size in one and white ink in the
    // other; the start style has segment 0 selected in both rows.
    Style large = startStyle;
    large.size = MarkWeight::large;
    Style white = startStyle;
    white.ink = Style::Ink::white;
    for (const Case &c : {Case{"size L", 0, 2, large}, Case{"colour White", 1, 2, white}}) {
        ChoiceFixture f;
        f.select(labelled(testsupport::rectMark(Rect(20, 20, 80, 50)), startStyle));
        SegmentedRow *sizes = f.segments("Text", 0);
        ASSERT_TRUE(sizes);
        EXPECT_EQ(sizes->accessibleName(), "Text size");
        EXPECT_EQ(sizes->selected(), 0);
        EXPECT_EQ(f.segments("Text", 1)->selected(), 0) << "ink: mark";
        const qsizetype before = f.undoCount();
        f.segments("Text", c.row)->segment(c.segment)->click();
        EXPECT_EQ(f.current().text->style, c.expected) << c.name;
        EXPECT_EQ(f.current().text->string, "Label");
        EXPECT_EQ(f.undoCount(), before + 1) << c.name << ": one call, one step";
        EXPECT_EQ(f.segments("Text", c.row)->selected(), c.segment);
    }
}

// The text places exist in "Text in the mark", on the hide marks that take a label.
TEST(InspectorChoices, TextSpotsInsideAndOutside)
{
    struct Case
    {
        const char *name;
        QPoint at;
        Style expected;
    };
    Style bottomRight = startStyle;
    bottomRight.vertical = Style::Vertical::bottom;
    bottomRight.align = Style::Align::right;
    // An inside place has no outside value, so choosing one must clear the "top" that the start
    // style carries.
    bottomRight.outside.reset();
    Style left = startStyle;
    // An outside place replaces that one field; the vertical and horizontal places of the label
    // stay as they were.
    left.outside = Style::Outside::left;
    for (const Case &c : {Case{"inside", {149, 69}, bottomRight}, Case{"outside left", {18, 48}, left}}) {
        ChoiceFixture f;
        f.select(labelled(Mark::make(QUuid::createUuid(), Mark::Kind::Hide{Rect(10, 10, 80, 30), HideStyle::redact},
                                     MarkColor::ink, MarkWeight::large),
                          startStyle));
        InspectorRow *row = f.panel->rowNamed("Text in the mark");
        ASSERT_TRUE(row);
        TextSpots *spots = nullptr;
        // Looks at direct children only. The dynamic_cast works whether or not the class has its
        // own Qt meta-object.
        for (QObject *child : row->content()->children())
            if (auto *found = dynamic_cast<TextSpots *>(child))
                spots = found;
        ASSERT_TRUE(spots);
        // The points are in the coordinates of the spots widget. childAt gives null where no child
        // lies, and the cast passes that on, so a moved spot fails at the assertion below.
        auto *button = qobject_cast<QAbstractButton *>(spots->childAt(c.at));
        ASSERT_TRUE(button) << c.name;
        const qsizetype before = f.undoCount();
        button->click();
        EXPECT_EQ(f.current().text->style, c.expected) << c.name;
        EXPECT_EQ(f.undoCount(), before + 1) << c.name;
    }
}

TEST(InspectorChoices, LookOfAnArrow)
{
    ChoiceFixture f;
    f.select(arrow());
    SegmentedRow *looks = f.segments("Look");
    ASSERT_TRUE(looks);
    EXPECT_EQ(looks->selected(), 0);
    EXPECT_EQ(looks->segment(0)->accessibleName(), "Standard");
    EXPECT_EQ(looks->segment(1)->accessibleName(), "Minimal");
    EXPECT_EQ(f.rowsIn("Weight").size(), 1) << "the weights";

    const qsizetype before = f.undoCount();
    // The change of look also changes the Weight section from one row to two, so rows are fetched
    // again after the click and the old pointers are left alone.
    looks->segment(1)->click();
    EXPECT_EQ(f.current().look, MarkLook::minimal);
    EXPECT_EQ(f.entry("arrow").value("look").toString(), "minimal");
    EXPECT_EQ(f.undoCount(), before + 1);
    EXPECT_EQ(f.segments("Look")->selected(), 1);
    ASSERT_EQ(f.rowsIn("Weight").size(), 2) << "the line widths and the dashes";
    EXPECT_EQ(f.segments("Weight")->count(), 5);

    f.segments("Look")->segment(0)->click();
    EXPECT_EQ(f.current().look, std::nullopt) << "standard is stored as none";
    EXPECT_EQ(f.undoCount(), before + 2);
}

TEST(InspectorChoices, HeadsOfAnArrow)
{
    ChoiceFixture f;
    f.select(arrow());
    SegmentedRow *end = f.segments("End");
    SegmentedRow *start = f.segments("Start");
    // Both rows must exist before the loop reads their segments.
    ASSERT_TRUE(end && start);
    const QStringList names{"None", "Classic", "Open", "Triangle", "Dot", "Bar"};
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(end->segment(i)->accessibleName(), names[i]);
        EXPECT_EQ(start->segment(i)->accessibleName(), names[i]);
    }
    EXPECT_EQ(end->selected(), 1) << "an arrow ends in the classic head";
    EXPECT_EQ(start->selected(), 0);

    const qsizetype before = f.undoCount();
    // A start head sets two fields, startHead and bothEnds, in one step. Choosing None below has
    // to empty both again.
    start->segment(1)->click();
    EXPECT_EQ(f.current().startHead, ArrowHead::classic);
    EXPECT_EQ(f.current().bothEnds, true);
    EXPECT_EQ(f.segments("Start")->selected(), 1);
    EXPECT_EQ(f.entry("arrow").value("bothEnds").toBool(), true);

    f.segments("Start")->segment(0)->click();
    EXPECT_EQ(f.current().startHead, std::nullopt);
    EXPECT_EQ(f.current().bothEnds, std::nullopt);
    // Checks for the key itself, because reading a missing key would give an empty value and hide
    // the difference.
    EXPECT_FALSE(f.entry("arrow").contains("startHead"));

    f.segments("End")->segment(5)->click();
    EXPECT_EQ(f.current().head, ArrowHead::bar);
    EXPECT_EQ(f.undoCount(), before + 3) << "each choice one step";
}

// Without a mark the heads come from the tool's entry, and from the tool itself where the entry
// says nothing: an arrow ends in the classic head, a line in none.
TEST(InspectorChoices, ShownHeadsWithoutAMark)
{
    using namespace InspectorSection;
    using Entry = ReviewToolMemory::Entry;
    Entry plain = Entry::defaults(ReviewToolMemory::Slot::arrow);
    Entry both = plain;
    // bothEnds without a start head of its own repeats the end's head, so the dot is expected at
    // both ends.
    both.bothEnds = true;
    both.head = ArrowHead::dot;
    Entry start = plain;
    // A start head alone leaves the end at the classic head.
    start.startHead = ArrowHead::bar;
    struct Case
    {
        const char *name;
        std::optional<Entry> entry;
        ReviewTool tool;
        ArrowHead end, begin;
    };
    for (const Case &c : {Case{"no entry", std::nullopt, ReviewTool::arrow, ArrowHead::classic, ArrowHead::none},
                          Case{"line", std::nullopt, ReviewTool::line, ArrowHead::none, ArrowHead::none},
                          Case{"both ends", both, ReviewTool::arrow, ArrowHead::dot, ArrowHead::dot},
                          Case{"start head", start, ReviewTool::path, ArrowHead::classic, ArrowHead::bar}}) {
        EXPECT_EQ(shownHead(std::nullopt, c.entry, c.tool), c.end) << c.name;
        EXPECT_EQ(shownStartHead(std::nullopt, c.entry, c.tool), c.begin) << c.name;
    }

    ChoiceFixture f;
    f.controller->setTool(ReviewTool::line);
    EXPECT_EQ(f.segments("Look")->selected(), 1) << "lines are drawn minimal by default";
    EXPECT_EQ(f.segments("End")->selected(), 0);
    // A copy of all annotations, compared after the click to show that the choice went to the line
    // tool's memory alone.
    const Annotations before = f.controller->annotations();
    f.segments("End")->segment(3)->click();
    EXPECT_EQ(f.controller->toolMemory().entry(ReviewToolMemory::Slot::line).head, ArrowHead::triangle);
    EXPECT_EQ(f.segments("End")->selected(), 3);
    EXPECT_EQ(f.controller->annotations(), before) << "no mark changes";
}
