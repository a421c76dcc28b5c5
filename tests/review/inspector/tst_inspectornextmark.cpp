/*
 * Runs the inspector and the canvas over one controller to check that choices made while no mark
 * is selected shape the next mark drawn. A table of rows supplies a tool, the choices to make, a
 * check on the resulting mark and, for some rows, a check on what the settings file remembers. The
 * single parameterised test sets the tool, makes the choices, draws with mouse events, settles,
 * and then compares the mark in memory with the one stored for the capture. The tool has to be set
 * before the choices, because they click the rows the inspector shows for it.
 */
#include "review/canvas/canvasview.h"
#include "review/inspector/inspectorfixture.h"

#include <QApplication>
#include <QJsonDocument>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The inspector and the canvas over one controller: choices made with
// nothing selected, then a mark drawn with real mouse events.
struct NextMark : testsupport::InspectorFixture
{
    // Built on a reference to the base fixture's controller, so it must not outlive it.
    std::unique_ptr<CanvasView> canvas;
    // The timestamp of the last event sent. It is raised before use, so the first event carries
    // 101000.
    quint64 time = 100000;

    NextMark()
    {
        canvas = std::make_unique<CanvasView>(*controller);
        canvas->resize(1600, 1000);
        canvas->show();
    }
    // The derived part of a struct is torn down before its base, so the canvas goes while the
    // controller still exists.
    ~NextMark() { canvas.reset(); }

    // The point is in the coordinates marks use, not in widget pixels; toView does the conversion.
    // sendEvent delivers at once, so the canvas has handled the event on return and the event can
    // live on the stack.
    void send(QEvent::Type type, Point at, Qt::MouseButtons buttons)
    {
        const QPointF view = canvas->toView(at).toQt();
        // Qt names the button that caused an event apart from the buttons held during it. A move
        // is caused by no button, so it passes NoButton here while the held left button travels in
        // the last argument.
        QMouseEvent event(type, view, canvas->mapToGlobal(view), type == QEvent::MouseMove ? Qt::NoButton
                                                                                           : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        // A second apart: never a double click.
        event.setTimestamp(time += 1000);
        QApplication::sendEvent(canvas.get(), &event);
    }
    // A press at the first point, moves through the others, a release at the last.
    void stroke(const QList<Point> &points)
    {
        send(QEvent::MouseButtonPress, points.front(), Qt::LeftButton);
        // With a single point mid(1) is empty, so no move is sent and the stroke is a plain click.
        // The list must hold at least one point for front() and back().
        for (const Point &p : points.mid(1))
            send(QEvent::MouseMove, p, Qt::LeftButton);
        // The held buttons describe the state after the event, so a release of the left button
        // reports none.
        send(QEvent::MouseButtonRelease, points.back(), Qt::NoButton);
    }
    // The index tells apart segmented rows that share a label: under the minimal look "Weight" 0
    // sets the line width and "Weight" 1 the dash.
    void choose(const QString &row, int segment, int index = 0)
    {
        SegmentedRow *r = segments(row, index);
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // without the choice and can report more failures further down.
        ASSERT_TRUE(r) << row.toStdString();
        r->segment(segment)->click();
    }
};

// How the mark is finished: a drag ends with its release, a path takes clicks and then Return, and
// twoClicks places two points with separate clicks.
enum class Draw { drag, path, twoClicks };

using Entry = ReviewToolMemory::Entry;

// Rows are filled in by position. As draw comes last, a row that sets it without checking the
// settings must pass nullptr for remembered.
struct NextMarkRow
{
    const char *name;
    ReviewTool tool;
    // Runs after the tool is set and before anything is drawn.
    std::function<void(NextMark &)> choose;
    // Gets the drawn mark as the controller holds it, before the stored copy is read.
    std::function<void(const Mark &)> check;
    // The tool's entry in the settings file afterwards; none: not checked.
    std::function<void(const Entry &)> remembered = nullptr;
    Draw draw = Draw::drag;
};

// GoogleTest finds this by the argument's namespace and prints the row's name in failures instead
// of its raw bytes.
void PrintTo(const NextMarkRow &row, std::ostream *os)
{
    *os << row.name;
}

// Carries no state: the test builds its own NextMark, so rows do not share a controller through
// it.
class InspectorNextMark : public ::testing::TestWithParam<NextMarkRow>
{
};

// Takes one row through the whole path from choice to stored mark. The two assertions before the
// drawing rule out a choice that landed on an existing mark, so the mark checked later got its
// looks from the tool's state.
TEST_P(InspectorNextMark, ChoicesWithNothingSelectedAndTheNextMark)
{
    const NextMarkRow &row = GetParam();
    NextMark f;
    f.controller->setTool(row.tool);
    row.choose(f);
    ASSERT_FALSE(f.controller->selectedMark());
    ASSERT_TRUE(f.controller->annotations().marks.isEmpty()) << "the choices change no mark";
    switch (row.draw) {
    // The middle point makes the drag pass through a move before the last one, so the tool sees
    // intermediate positions.
    case Draw::drag: f.stroke({{100, 100}, {150, 130}, {220, 160}}); break;
    case Draw::path:
        for (const Point p : {Point{100, 100}, Point{200, 150}, Point{300, 100}})
            f.stroke({p});
        // Clicks alone leave the path open; Return has to be accepted by the canvas to complete
        // it.
        ASSERT_TRUE(f.canvas->handleKey(Qt::Key_Return));
        break;
    case Draw::twoClicks:
        f.stroke({{100, 100}});
        f.stroke({{250, 200}});
        break;
    }
    // Comes before the files are read, so that saves still pending are not missed.
    f.settle();
    ASSERT_EQ(f.controller->annotations().marks.size(), 1);
    const Mark mark = f.controller->annotations().marks.back();
    // The kind has to lead back to the tool. It need not share the tool's name: the highlight tool
    // here also makes a Spotlight.
    EXPECT_EQ(ReviewTool::forMark(mark.kind.type()), row.tool);
    row.check(mark);

    // The capture's file keeps it too.
    const std::optional<Annotations> stored = f.stored(f.capture);
    ASSERT_TRUE(stored && stored->marks.size() == 1);
    // Compares the whole mark, so a field lost in writing or reading shows up even if the row's
    // own check ignores it.
    EXPECT_EQ(stored->marks.back(), mark);

    if (row.remembered) {
        const QJsonObject settings = QJsonDocument::fromJson(storefixtures::readFile(f.settingsPath())).object();
        const auto memory = ReviewToolMemory::fromJson(settings.value("reviewTools"));
        ASSERT_TRUE(memory.ok()) << qPrintable(memory.error().message);
        // Guards the dereference in the next line, since the slot may be absent.
        ASSERT_TRUE(row.tool.slot());
        row.remembered(memory->entry(*row.tool.slot()));
    }
}

void minimal(NextMark &f)
{
    // Segment 1 of "Look" is the minimal look, segment 0 the standard one.
    f.choose("Look", 1);
}

// The next arrow, line or path takes the look and the heads its inspector
// showed, and with the minimal look its line width and dash.
struct LineLook
{
    // An empty optional in this struct is itself an expectation: the mark's field must be unset,
    // not merely ignored. With {} for lineWidth, a mark holding 2.0 fails.
    std::optional<MarkLook> look;
    ArrowHead head;
    ArrowHead startHead;
    std::optional<double> lineWidth;
    std::optional<bool> dotted;
    std::optional<bool> dashed;
};

// Builds a check that keeps its own copies of the wanted values, so it can outlive this call.
// Unlike the fields of LineLook, an absent weight means the weight is not compared.
std::function<void(const Mark &)> takes(LineLook want, std::optional<MarkWeight> weight = std::nullopt)
{
    return [want, weight](const Mark &m) {
        EXPECT_EQ(m.look, want.look);
        // Compares the heads in effect, so a row can name a head without saying how the mark
        // stores it.
        EXPECT_EQ(m.effectiveHead(), want.head);
        EXPECT_EQ(m.effectiveStartHead(), want.startHead);
        EXPECT_EQ(m.lineWidth, want.lineWidth);
        EXPECT_EQ(m.dotted, want.dotted);
        EXPECT_EQ(m.dashed, want.dashed);
        if (weight) {
            EXPECT_EQ(m.weight, *weight);
        }
    };
}

// The standard look is stored as no look at all, so a mark drawn after switching back from minimal
// must have the field empty.
const std::optional<MarkLook> standardLook;
const std::optional<MarkLook> minimalLook = MarkLook(MarkLook::minimal);

// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Choices, InspectorNextMark,
    ::testing::Values(
        NextMarkRow{"arrowMinimal", ReviewTool::arrow, minimal,
                    takes({minimalLook, ArrowHead::classic, ArrowHead::none, {}, {}, {}}, MarkWeight::medium),
                    [](const Entry &e) { EXPECT_EQ(e.look, MarkLook::minimal); }},
        NextMarkRow{"arrowBackToStandard", ReviewTool::arrow,
                    [](NextMark &f) {
                        // Going to minimal first makes the click on segment 0 a real change back,
                        // not a repeat of the starting state.
                        minimal(f);
                        f.choose("Look", 0);
                    },
                    takes({standardLook, ArrowHead::classic, ArrowHead::none, {}, {}, {}}),
                    [](const Entry &e) { EXPECT_NE(e.look, MarkLook::minimal); }},
        NextMarkRow{"arrowEndDot", ReviewTool::arrow, [](NextMark &f) { f.choose("End", 4); },
                    takes({standardLook, ArrowHead::dot, ArrowHead::none, {}, {}, {}}),
                    [](const Entry &e) { EXPECT_EQ(e.head, ArrowHead::dot); }},
        NextMarkRow{"arrowStartBar", ReviewTool::arrow, [](NextMark &f) { f.choose("Start", 5); },
                    [](const Mark &m) {
                        takes({standardLook, ArrowHead::classic, ArrowHead::bar, {}, {}, {}})(m);
                        // A head at the start also sets bothEnds, both on the mark and in the
                        // remembered entry.
                        EXPECT_EQ(m.bothEnds, true);
                    },
                    [](const Entry &e) {
                        EXPECT_EQ(e.startHead, ArrowHead::bar);
                        EXPECT_EQ(e.bothEnds, true);
                    }},
        NextMarkRow{"arrowStartBackToNone", ReviewTool::arrow,
                    [](NextMark &f) {
                        // The bar is set and then taken away. The mark must end with bothEnds
                        // unset, not false, while the remembered entry may hold either.
                        f.choose("Start", 5);
                        f.choose("Start", 0);
                    },
                    [](const Mark &m) {
                        takes({standardLook, ArrowHead::classic, ArrowHead::none, {}, {}, {}})(m);
                        EXPECT_EQ(m.bothEnds, std::nullopt);
                    },
                    [](const Entry &e) { EXPECT_NE(e.bothEnds, true); }},
        NextMarkRow{"arrowMinimalWidthAndDots", ReviewTool::arrow,
                    [](NextMark &f) {
                        minimal(f);
                        // Under the minimal look the first "Weight" row picks a width in points,
                        // and the weight follows it: 2 points goes with large, as 0.5 goes with
                        // small in the line row below.
                        f.choose("Weight", 4); // 2 points
                        f.choose("Weight", 2, 1); // dotted
                    },
                    takes({minimalLook, ArrowHead::classic, ArrowHead::none, 2.0, true, {}}, MarkWeight::large),
                    [](const Entry &e) {
                        EXPECT_EQ(e.look, MarkLook::minimal);
                        EXPECT_EQ(e.lineWidth, 2.0);
                        EXPECT_EQ(e.weight, MarkWeight::large);
                        EXPECT_EQ(e.dotted, true);
                    }},
        NextMarkRow{"arrowMinimalDashes", ReviewTool::arrow,
                    [](NextMark &f) {
                        minimal(f);
                        // Segment 1 of the second "Weight" row is dashed and segment 2 dotted. The
                        // width is left alone, so lineWidth stays unset.
                        f.choose("Weight", 1, 1);
                    },
                    takes({minimalLook, ArrowHead::classic, ArrowHead::none, {}, {}, true}),
                    [](const Entry &e) {
                        EXPECT_EQ(e.dashed, true);
                        // Dashes and dots exclude each other; unset and false both pass.
                        EXPECT_NE(e.dotted, true);
                    }},
        // The standard look shows the weights and no dash: its next arrow is solid.
        NextMarkRow{"arrowStandardAfterDashes", ReviewTool::arrow,
                    [](NextMark &f) {
                        minimal(f);
                        f.choose("Weight", 1, 1);
                        f.choose("Look", 0);
                    },
                    takes({standardLook, ArrowHead::classic, ArrowHead::none, {}, {}, {}}),
                    [](const Entry &e) { EXPECT_NE(e.look, MarkLook::minimal); }},
        NextMarkRow{"arrowLarge", ReviewTool::arrow, [](NextMark &f) { f.choose("Weight", 2); },
                    [](const Mark &m) { EXPECT_EQ(m.weight, MarkWeight::large); }},
        // The line tool shows the minimal look at first: its lines are drawn so.
        NextMarkRow{"lineByDefault", ReviewTool::line, [](NextMark &) {},
                    takes({minimalLook, ArrowHead::none, ArrowHead::none, {}, {}, {}})},
        NextMarkRow{"lineStandardWithATriangle", ReviewTool::line,
                    [](NextMark &f) {
                        // The line tool begins with the minimal look, so the standard one needs a
                        // click of its own.
                        f.choose("Look", 0);
                        f.choose("End", 3);
                    },
                    takes({standardLook, ArrowHead::triangle, ArrowHead::none, {}, {}, {}}),
                    [](const Entry &e) {
                        EXPECT_NE(e.look, MarkLook::minimal);
                        EXPECT_EQ(e.head, ArrowHead::triangle);
                    }},
        NextMarkRow{"lineMinimalHairDots", ReviewTool::line,
                    [](NextMark &f) {
                        // No click on "Look" is needed for the point widths, as the line tool
                        // already shows the minimal look.
                        f.choose("Weight", 0); // 0.5 points
                        f.choose("Weight", 2, 1); // dotted
                    },
                    takes({minimalLook, ArrowHead::none, ArrowHead::none, 0.5, true, {}}, MarkWeight::small)},
        NextMarkRow{"pathOpenAndDot", ReviewTool::path,
                    [](NextMark &f) {
                        // "End" and "Start" list the heads in the same order: 0 is none, 2 open, 3
                        // triangle, 4 dot and 5 bar.
                        f.choose("End", 2);
                        f.choose("Start", 4);
                    },
                    takes({standardLook, ArrowHead::open, ArrowHead::dot, {}, {}, {}}),
                    [](const Entry &e) {
                        EXPECT_EQ(e.head, ArrowHead::open);
                        EXPECT_EQ(e.startHead, ArrowHead::dot);
                    },
                    Draw::path},
        NextMarkRow{"rectFill", ReviewTool::rect,
                    [](NextMark &f) {
                        // Set on the controller and not through a row, so this covers the
                        // controller's state reaching the mark but not the fill controls.
                        f.controller->setFill(40);
                        f.controller->setFillColour(0x336699);
                    },
                    [](const Mark &m) {
                        EXPECT_EQ(m.fill, 40);
                        EXPECT_EQ(m.fillHex, 0x336699u);
                    }},
        NextMarkRow{"ellipseFill", ReviewTool::ellipse, [](NextMark &f) { f.controller->setFill(70); },
                    [](const Mark &m) { EXPECT_EQ(m.fill, 70); }},
        NextMarkRow{"rulerUnitsAndWidth", ReviewTool::ruler,
                    [](NextMark &f) {
                        // Segment 0 of "Show" stands for pixels.
                        f.choose("Show", 0);
                        f.choose("Line", 0); // 0.5 points
                    },
                    [](const Mark &m) {
                        EXPECT_EQ(m.rulerUnits, RulerUnits::px);
                        EXPECT_EQ(m.lineWidth, 0.5);
                    }},
        NextMarkRow{"hideFrosted", ReviewTool::hide, [](NextMark &f) { f.controller->setHideStyle(HideStyle::frosted); },
                    [](const Mark &m) {
                        const auto *hide = m.kind.get<Mark::Kind::Hide>();
                        // get() gives a pointer that is null for another kind. The ASSERT stops
                        // this check before the style is read through it.
                        ASSERT_TRUE(hide);
                        EXPECT_EQ(hide->style, HideStyle::frosted);
                    }},
        NextMarkRow{"highlightSpotlight", ReviewTool::highlight, [](NextMark &f) { f.choose("Style", 1); },
                    [](const Mark &m) { EXPECT_TRUE(m.kind.is<Mark::Kind::Spotlight>()); }},
        NextMarkRow{"magnifierZoomAndLine", ReviewTool::magnifier,
                    [](NextMark &f) {
                        f.choose("Zoom", 2); // 4×
                        // Segment 1 of "Line" hides the connector between the spot and the lens.
                        f.choose("Line", 1);
                    },
                    [](const Mark &m) {
                        EXPECT_EQ(m.hidesConnector, true);
                        const auto *lens = m.kind.get<Mark::Kind::Magnifier>();
                        ASSERT_TRUE(lens);
                        // The zoom is not read from a field but from the ratio of the radii: at 4×
                        // a spot radius of 25 needs a lens radius of 100.
                        EXPECT_DOUBLE_EQ(lens->radius / lens->spotRadius, 4);
                    },
                    nullptr, Draw::twoClicks}),
    [](const ::testing::TestParamInfo<NextMarkRow> &info) { return std::string(info.param.name); });

} // namespace
