/*
 * Drives a real canvas with mouse and key events through PressCanvas and checks what is left
 * behind: marks, selection, tool, undo entries and the canvas's own state. A press fills that
 * state with a drag, a draft or a waiting point, moves update it, and the release turns it into a
 * mark or drops it. Several tests therefore look between press() and release(), while the button
 * is still down. Positions are canvas pixels except where view() or pressView() is used, which
 * work in view points.
 */
#include "review/canvas/canvasfixture.h"

#include "export/labelchips.h"
#include "support/refusingclipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::CanvasFixture;
using testsupport::PressCanvas;

Mark arrowMark(Point from, Point to)
{
    return Mark::make(QUuid::createUuid(), Mark::Kind::Arrow{from, to}, MarkColor::red, MarkWeight::medium);
}

// --- outside the image ---

TEST(CanvasPresses, OutsideTheImageClosesOrOnlyDeselects)
{
    PressCanvas f;
    // Stands in for the window the canvas sits in, so that closing can be seen as the widget no
    // longer being visible.
    QWidget window;
    f.controller->setWindow(&window);
    window.show();
    f.controller->setTool(ReviewTool::select);
    const Mark rect = f.add(testsupport::rectMark(Rect(100, 100, 200, 100)));
    f.controller->setSelectedMarkID(rect.id);

    // 30 view points left of the edge, past the 20 that still count as on the image.
    const QPointF left = f.view({0, 300}) - QPointF(30, 0);
    f.pressView(left);
    f.release({-30, 300});
    EXPECT_FALSE(f.controller->selectedMarkID());
    EXPECT_TRUE(window.isVisible()) << "with a mark selected the press only deselects";
    // Deselecting uses up the press: no drag may begin from it.
    EXPECT_FALSE(f.canvas->state().dragStart);

    // The same press again, now with nothing selected, so this time it closes the window.
    f.pressView(left);
    f.release({-30, 300});
    EXPECT_FALSE(window.isVisible());
    // The local window is destroyed before f, so the controller has to let go of it first.
    f.controller->setWindow(nullptr);
}

// The margin includes its end, so a press at exactly -20 starts a rect instead of deselecting or
// closing.
TEST(CanvasPresses, TwentyPointsOutsideIsOnTheImage)
{
    PressCanvas f;
    f.controller->setTool(ReviewTool::rect);
    f.drag({-20, 100}, {100, 200});
    ASSERT_EQ(f.marks().size(), 1);
    // Stored on the canvas the mark grows, which starts at (0, 0).
    EXPECT_EQ(f.marks().back().rect()->size, (Size{120, 100}));
    // The picture is 800 wide. The rect reaches 20 past its left edge, so the drawn result has to
    // be wider to hold it.
    EXPECT_GT(f.controller->rendered().width(), 800);
}

TEST(CanvasPresses, APathInProgressTakesPointsFarOutsideSnappedToTheEdge)
{
    PressCanvas f;
    f.controller->setTool(ReviewTool::path);
    // Opens the path. From here on a press outside adds a point where it would otherwise close the
    // window or deselect.
    f.click({100, 100});
    f.click({-200, 300});  // far outside: kept where it is
    f.click({-10, 400});   // within 16 view points of the left edge: onto it
    f.click({300, 610});   // below the bottom edge
    // Asserted, not expected, because the next line dereferences the optional.
    ASSERT_TRUE(f.canvas->state().pathPoints);
    EXPECT_EQ(*f.canvas->state().pathPoints, (QList<Point>{{100, 100}, {-200, 300}, {0, 400}, {300, 600}}));
}

// --- drawing tools ---

struct DrawRow
{
    const char *name;
    ReviewTool tool;
    // The offset from the start at {200, 200}, not the end point itself; it may be negative.
    Point to;
    bool added;
};

void PrintTo(const DrawRow &row, std::ostream *os)
{
    *os << row.name;
}

class Drawing : public ::testing::TestWithParam<DrawRow>
{
};

TEST_P(Drawing, SmallDraftsAreDroppedTheRestAddedAndSelected)
{
    PressCanvas f;
    const DrawRow &row = GetParam();
    // The tool is chosen anew for each row because a successful drag leaves the select tool
    // behind.
    f.controller->setTool(row.tool);
    f.drag({200, 200}, Point{200, 200} + row.to);
    f.settle();
    if (!row.added) {
        EXPECT_TRUE(f.marks().isEmpty());
        // A drag too small to count keeps the tool, so the next try needs no new choice, and it
        // leaves nothing to undo.
        EXPECT_EQ(f.controller->tool(), row.tool);
        EXPECT_EQ(f.undoEntries(), 0);
        return;
    }
    ASSERT_EQ(f.marks().size(), 1);
    // Maps the kind of the stored mark back to a tool, which shows that the tool made its own kind
    // and not just some mark.
    EXPECT_EQ(ReviewTool::forMark(f.marks().back().kind.type()), row.tool);
    EXPECT_EQ(f.controller->selectedMarkID(), f.marks().back().id);
    EXPECT_EQ(f.controller->tool(), ReviewTool::select);
    // The draft changes during the drag, but only the finished mark is entered for undo.
    EXPECT_EQ(f.undoEntries(), 1);
    EXPECT_FALSE(f.canvas->state().draft);
    EXPECT_FALSE(f.canvas->state().dragStart);
}

// Marks between two points need a length above 6: 6 is dropped and 7 added. Marks with an area
// need 4 on both sides, so 3 × 50 is dropped for its width although it is long, and 4 × 4 is
// added. hide40x40 is drawn up and to the left and shows that the sides are measured without their
// sign.
INSTANTIATE_TEST_SUITE_P(
    CanvasPresses, Drawing,
    ::testing::Values(DrawRow{"arrowOf6", ReviewTool::arrow, {6, 0}, false},
                      DrawRow{"arrowOf7", ReviewTool::arrow, {7, 0}, true},
                      DrawRow{"lineOf7", ReviewTool::line, {0, 7}, true},
                      DrawRow{"rulerOf6", ReviewTool::ruler, {0, 6}, false},
                      DrawRow{"rect3x50", ReviewTool::rect, {3, 50}, false},
                      DrawRow{"rect4x4", ReviewTool::rect, {4, 4}, true},
                      DrawRow{"ellipse50x3", ReviewTool::ellipse, {50, 3}, false},
                      DrawRow{"hide40x40", ReviewTool::hide, {-40, -40}, true},
                      DrawRow{"highlight40x20", ReviewTool::highlight, {40, 20}, true}),
    [](const ::testing::TestParamInfo<DrawRow> &info) { return std::string(info.param.name); });

TEST(CanvasPresses, ADrawingToolsClickOnAMarkSelectsItOnEmptyCanvasDoesNothing)
{
    PressCanvas f;
    const Mark rect = f.add(testsupport::rectMark(Rect(100, 100, 200, 100)));
    f.controller->setTool(ReviewTool::arrow);
    // With no mark to paint, the colour waits as pending for the next one drawn.
    f.controller->applyPaint({MarkColor::blue, std::nullopt});
    ASSERT_EQ(f.controller->pendingColor().size(), 1);

    f.click({500, 400});
    EXPECT_EQ(f.marks().size(), 1);
    EXPECT_EQ(f.controller->tool(), ReviewTool::arrow);
    EXPECT_FALSE(f.controller->selectedMarkID());
    EXPECT_TRUE(f.controller->pendingColor().isEmpty()) << "the press takes the pending colour";

    // For an arrow on a rect decide() answers draw, so the mark cannot be selected by that answer.
    // It is selected later in the click, once no arrow long enough has come of it.
    f.click({200, 150});
    EXPECT_EQ(f.marks().size(), 1);
    EXPECT_EQ(f.controller->tool(), ReviewTool::select);
    EXPECT_EQ(f.controller->selectedMarkID(), rect.id);
}

// --- placing tools ---

TEST(CanvasPresses, ThePlacingToolsSelectAMarkUnlessShiftOrASpringIsHeld)
{
    PressCanvas f;
    const Mark arrow = f.add(arrowMark({100, 100}, {300, 100}));
    f.controller->setTool(ReviewTool::text);
    // Pressed without a release, because the drag checked below exists only while the button is
    // down.
    f.press({200, 100});
    EXPECT_EQ(f.controller->tool(), ReviewTool::select);
    EXPECT_EQ(f.controller->selectedMarkID(), arrow.id);
    ASSERT_TRUE(f.canvas->state().drag);
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::Move>(*f.canvas->state().drag));
    f.release({200, 100});

    f.controller->setTool(ReviewTool::text);
    // The same spot as before: Shift alone makes the difference between taking the arrow and
    // typing on top of it.
    f.click({200, 100}, Qt::ShiftModifier);
    EXPECT_EQ(f.controller->tool(), ReviewTool::text);
    EXPECT_FALSE(f.controller->selectedMarkID());
    EXPECT_NE(f.canvas->textView(), nullptr) << "a new text is being typed";
    // Ended empty: nothing is added. (While it runs Alt springs nothing.)
    f.canvas->finishTextEditing();

    // Alt held with the select tool springs the last tool, text.
    f.controller->setTool(ReviewTool::select);
    // The keyboard state and the controller are told separately: one answers which keys are held,
    // the other reacts to the change. Text is the tool that springs because it was chosen just
    // before select.
    f.platform.virtualInput().setModifiers(Qt::AltModifier);
    f.controller->optionKeyChanged(true);
    ASSERT_EQ(f.controller->tool(), ReviewTool::text);
    f.click({200, 100}, Qt::AltModifier);
    // Typing began with Alt still down, so the sprung tool is still in force.
    EXPECT_EQ(f.controller->tool(), ReviewTool::text);
    EXPECT_FALSE(f.controller->selectedMarkID());
    EXPECT_NE(f.canvas->textView(), nullptr);
    // Still the arrow alone: an open text field is not a mark yet.
    EXPECT_EQ(f.marks().size(), 1);
}

// Unlike the drawing tools this one stays chosen and selects nothing, so a row of steps can be set
// without going back to the toolbar. The clicks are 100 pixels apart so that none lands on an
// earlier badge, which would be selected instead.
TEST(CanvasPresses, TheStepToolPlacesOneUnselectedStepPerClick)
{
    PressCanvas f;
    f.controller->setTool(ReviewTool::step);
    f.click({100, 100});
    f.click({200, 100});
    f.click({300, 100});
    ASSERT_EQ(f.marks().size(), 3);
    EXPECT_EQ(f.marks()[1].kind, Mark::Kind(Mark::Kind::Step{{200, 100}}));
    EXPECT_EQ(f.controller->tool(), ReviewTool::step);
    EXPECT_FALSE(f.controller->selectedMarkID());
    // Each step is undone on its own.
    EXPECT_EQ(f.undoEntries(), 3);
}

TEST(CanvasPresses, AMagnifierTakesTwoClicks)
{
    // A capture at scale 2, which doubles the sizes of new marks in canvas pixels.
    PressCanvas f({1600, 1200}, 2);
    f.controller->setTool(ReviewTool::magnifier);
    // The radius below depends on weight and size step, so both are pinned first; another default
    // would fail here and not at the 124.
    ASSERT_EQ(f.controller->toolWeight(), MarkWeight::medium);
    ASSERT_EQ(f.controller->sizeStep(), 0);
    f.click({300, 300});
    // The first click is only remembered in the canvas state. Nothing reaches the marks or the
    // undo list until the second one gives the centre.
    EXPECT_TRUE(f.marks().isEmpty());
    EXPECT_EQ(f.canvas->state().magnifierSpot, (Point{300, 300}));
    f.click({800, 500});
    ASSERT_EQ(f.marks().size(), 1);
    const auto *m = f.marks().back().kind.get<Mark::Kind::Magnifier>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->spot, (Point{300, 300}));
    EXPECT_EQ(m->centre, (Point{800, 500}));
    EXPECT_DOUBLE_EQ(m->radius, 124);
    // The radius divided by the zoom, here 3: the spot is as much smaller than the lens as its
    // content is enlarged.
    EXPECT_DOUBLE_EQ(m->spotRadius, 124.0 / 3);
    EXPECT_FALSE(f.canvas->state().magnifierSpot);
    EXPECT_EQ(f.controller->tool(), ReviewTool::select);
    EXPECT_EQ(f.controller->selectedMarkID(), f.marks().back().id);
}

TEST(CanvasPresses, ACalloutsFirstClickSetsItsAnchor)
{
    PressCanvas f;
    f.controller->setTool(ReviewTool::callout);
    f.click({100, 100});
    EXPECT_EQ(f.canvas->state().calloutAnchor, (Point{100, 100}));
    // Takes the remembered anchor out of the state again, so that a third click would not start
    // from it.
    f.click({300, 100});
    EXPECT_FALSE(f.canvas->state().calloutAnchor);
    EXPECT_TRUE(f.marks().isEmpty()) << "a callout is added only once typed";
}

// --- the select tool ---

TEST(CanvasPresses, TheSelectToolCountsItsOwnClicks)
{
    PressCanvas f;
    f.controller->setTool(ReviewTool::select);
    const Mark rect = f.add(testsupport::rectMark(Rect(100, 100, 200, 100)));
    // A second kind of mark, one without a label, to show that the double click depends on what is
    // hit.
    const Mark step = f.add(testsupport::stepMark({500, 300}));

    // The first press selects and at once prepares a drag; whether the mark moves is decided by
    // what follows.
    f.press({200, 150});
    EXPECT_EQ(f.controller->selectedMarkID(), rect.id);
    EXPECT_TRUE(f.canvas->state().drag);
    f.release({200, 150});
    // The second press of a double click edits the label: no drag.
    f.press({200, 150}, Qt::NoModifier, true);
    EXPECT_EQ(f.controller->selectedMarkID(), rect.id);
    EXPECT_FALSE(f.canvas->state().drag);
    f.release({200, 150});
    // A third: a body drag again.
    f.press({200, 150}, Qt::NoModifier, true);
    // This press also arrives as a double click, yet the canvas's own count has reached 3, and
    // only a count of exactly 2 edits.
    ASSERT_TRUE(f.canvas->state().drag);
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::Move>(*f.canvas->state().drag));
    f.release({200, 150});

    // Too far from the last press to continue its series, so the count starts at 1 and the next
    // press makes it 2.
    f.click({500, 300});
    f.press({500, 300}, Qt::NoModifier, true);
    EXPECT_EQ(f.controller->selectedMarkID(), step.id);
    EXPECT_TRUE(f.canvas->state().drag) << "a step has no label to edit";
    f.release({500, 300});

    f.click({700, 500});
    EXPECT_FALSE(f.controller->selectedMarkID());
}

TEST(CanvasPresses, OneDragOfAMarkIsOneUndoEntry)
{
    PressCanvas f;
    f.controller->setTool(ReviewTool::select);
    const Mark rect = f.add(testsupport::rectMark(Rect(100, 100, 200, 100)));
    // Taken after the mark was added, so that adding it does not count towards the drag.
    const int before = f.undoEntries();
    f.press({200, 150});
    for (int i = 1; i <= 10; ++i)
        f.moveTo({200.0 + 7 * i, 150.0 + 3 * i});
    // While it is dragged the mark is left out of the rendered picture; otherwise it would also
    // show at its old place.
    EXPECT_EQ(f.controller->hiddenMarkID(), rect.id);
    f.release({270, 180});
    EXPECT_EQ(f.undoEntries(), before + 1);
    EXPECT_FALSE(f.controller->hiddenMarkID());
    // Ten moves of 7 and 3 pixels, 70 and 30 in all, added to the place where the mark was at the
    // press.
    EXPECT_EQ(*f.marks().back().rect(), Rect(170, 130, 200, 100));
    // A single undo has to bring back the start, not the last step but one.
    f.controller->undo();
    EXPECT_EQ(*f.marks().back().rect(), Rect(100, 100, 200, 100));
}

// --- path ---

TEST(CanvasPresses, APathLeavesOutClosePointsAndEndsWithReturn)
{
    // Clicks closer than the thinning limit of 2 pixels: {101, 101} is about 1.4 from the first
    // point and {201.5, 150} is 1.5 from the third click. Neither appears in the finished path.
    PressCanvas f;
    f.controller->setTool(ReviewTool::path);
    f.click({100, 100});
    f.click({101, 101});
    f.click({200, 150});
    f.click({201.5, 150});
    f.click({300, 100});
    // However many points there are, no mark exists until the path is ended.
    EXPECT_TRUE(f.marks().isEmpty());
    f.key(Qt::Key_Return);
    ASSERT_EQ(f.marks().size(), 1);
    EXPECT_EQ(f.marks().back().kind, Mark::Kind(Mark::Kind::Path{{{100, 100}, {200, 150}, {300, 100}}}));
    EXPECT_FALSE(f.canvas->state().pathPoints);
}

TEST(CanvasPresses, ADoubleClickOnEmptyCanvasStartsAndEndsAPathOfOnePoint)
{
    PressCanvas f;
    f.controller->setTool(ReviewTool::path);
    f.click({100, 100});
    f.click({100, 100}, Qt::NoModifier, true);
    // Both presses share one place, so no more than one point is left, and one point makes no
    // mark.
    EXPECT_TRUE(f.marks().isEmpty());
    // No path may remain, as the next press at this place has to start a new one whatever its
    // click count is.
    EXPECT_FALSE(f.canvas->state().pathPoints);
    EXPECT_EQ(f.controller->tool(), ReviewTool::path);

    // A double click ends a longer path at its second press.
    f.click({100, 100});
    f.click({200, 100});
    // Ends the path where its last point already is, so {200, 100} is in the result only once.
    f.click({200, 100}, Qt::NoModifier, true);
    ASSERT_EQ(f.marks().size(), 1);
    EXPECT_EQ(f.marks().back().kind, Mark::Kind(Mark::Kind::Path{{{100, 100}, {200, 100}}}));
}

TEST(CanvasPresses, ADoubleClickEndsAPathWithItsOwnPoint)
{
    PressCanvas f;
    f.controller->setTool(ReviewTool::path);
    f.click({100, 100});
    f.click({300, 120});
    f.click({200, 300});
    // Here the double click falls on a new place. Its first press adds {400, 320} and its second
    // ends the path, so the point is kept, and kept once.
    f.doubleClick({400, 320});
    ASSERT_EQ(f.marks().size(), 1);
    EXPECT_EQ(f.marks().back().kind,
              Mark::Kind(Mark::Kind::Path{{{100, 100}, {300, 120}, {200, 300}, {400, 320}}}));
    EXPECT_FALSE(f.canvas->state().pathPoints);
    EXPECT_EQ(f.controller->tool(), ReviewTool::select);
    EXPECT_EQ(f.controller->selectedMarkID(), f.marks().back().id);
}

// Two quick clicks near one another: the second comes as a double click and
// counts as a click of its own. (A second click of the step tool that near
// lands on the first badge, which it selects.)
TEST(CanvasPresses, TheSecondOfTwoQuickClicksIsAClickToo)
{
    // For the second of two quick presses Qt delivers a double click event instead of a press. A
    // canvas that listened to presses alone would never see it, and tools that need two clicks
    // would stay half done.
    PressCanvas f;
    f.controller->setTool(ReviewTool::callout);
    f.click({300, 300});
    f.click({303, 302}, Qt::NoModifier, true);
    EXPECT_FALSE(f.canvas->state().calloutAnchor);
    EXPECT_NE(f.canvas->textView(), nullptr) << "the callout's second click did not start it";
    // Ends the typing with nothing entered, so no callout is added and the one mark counted below
    // is the magnifier.
    f.key(Qt::Key_Escape);

    f.controller->setTool(ReviewTool::magnifier);
    f.click({500, 300});
    f.click({503, 300}, Qt::NoModifier, true);
    ASSERT_EQ(f.marks().size(), 1) << "the magnifier's second click was lost";
    const auto *m = f.marks().back().kind.get<Mark::Kind::Magnifier>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->spot, (Point{500, 300}));
    // Only 3 pixels from the spot: there is no least distance between the two clicks.
    EXPECT_EQ(m->centre, (Point{503, 300}));
}

// The spot's radius is the lens's divided by the zoom, so a remembered 0 would divide by zero.
// Counted as 1 it makes both radii equal. The move and the grab come first because painting the
// preview uses the same zoom.
TEST(CanvasPresses, AMagnifiersRememberedZoomBelowOneCountsAsOne)
{
    PressCanvas f;
    ReviewToolMemory memory = f.controller->toolMemory();
    ReviewToolMemory::Entry entry = memory.entry(ReviewToolMemory::Slot::magnifier);
    entry.zoom = 0;
    // The memory here is a local copy, so the changed entry has to be put back into it and the
    // whole handed to the controller; either step alone would change nothing.
    memory.setEntry(ReviewToolMemory::Slot::magnifier, entry);
    f.controller->rememberTools(memory);
    f.controller->setTool(ReviewTool::magnifier);
    // The preview under the pointer is drawn with it too.
    f.send(QEvent::MouseMove, f.view({300, 300}), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    (void)f.grab();
    f.click({300, 300});
    f.click({500, 300});
    ASSERT_EQ(f.marks().size(), 1);
    const auto *m = f.marks().back().kind.get<Mark::Kind::Magnifier>();
    ASSERT_TRUE(m);
    EXPECT_DOUBLE_EQ(m->spotRadius, m->radius);
}

// --- the colour picker ---

TEST(CanvasPresses, ThePickerPlacesASwatchOfTheImageUnderItsMarks)
{
    PressCanvas f;
    // Gives the picture two known colours: white at the first click, black at the second one at x
    // = 600.
    f.blackenRightHalf();
    // The rect's border under the press is left out of the sampled image
    // (Shift: the picker does not select the rect).
    f.add(testsupport::rectMark(Rect(12, 10, 100, 100)));
    f.controller->setTool(ReviewTool::picker);
    // Makes sure the rect's border really covers this pixel. Were it white anyway, the test would
    // pass even if marks were sampled too.
    ASSERT_NE(f.controller->rendered().pixel(12, 10), qRgb(255, 255, 255));
    f.click({12.7, 10.2}, Qt::ShiftModifier);
    ASSERT_EQ(f.marks().size(), 2);
    const Mark &swatch = f.marks().back();
    const auto *s = swatch.kind.get<Mark::Kind::Swatch>();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->hex, 0xFFFFFFu);
    // The centre of the pixel that was hit: 12.7 and 10.2 are rounded down to 12 and 10, then 0.5
    // is added.
    EXPECT_EQ(s->pixel, (Point{12.5, 10.5}));
    // The chip's size comes from the renderer because it depends on the text drawn in it; a
    // written-out width would tie the test to one font.
    const Rect chip = AnnotationRenderer::swatchChipRect(0xFFFFFF, ColorFormat::hex, {0, 0}, 1);
    // The chip keeps its distance from the press itself, 12.7 and 10.2, not from the pixel's
    // centre. So close to the top left corner it goes right and down.
    EXPECT_NEAR(s->chip.x, 12.7 + 48 - chip.size.width / 2, 1e-9);
    EXPECT_NEAR(s->chip.y, 10.2 + 40, 1e-9);
    EXPECT_EQ(swatch.color, MarkColor::ink);
    // No format is stored while the picker uses hex. After the change to rgb the next swatch
    // carries its format, as checked at the end.
    EXPECT_FALSE(swatch.colorFormat);
    EXPECT_EQ(f.controller->tool(), ReviewTool::select);
    EXPECT_EQ(f.controller->selectedMarkID(), swatch.id);

    // Near the top edge only: below and still to the left.
    f.controller->setPickerFormat(ColorFormat::rgb);
    f.controller->setTool(ReviewTool::picker);
    f.click({600, 10});
    const Mark &dark = f.marks().back();
    const auto *d = dark.kind.get<Mark::Kind::Swatch>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->hex, 0x000000u);
    const Rect rgbChip = AnnotationRenderer::swatchChipRect(0, ColorFormat::rgb, {0, 0}, 1);
    EXPECT_NEAR(d->chip.x, 600 - 48 - rgbChip.size.width / 2, 1e-9);
    EXPECT_NEAR(d->chip.y, 10 + 40, 1e-9);
    EXPECT_EQ(dark.colorFormat, ColorFormat::rgb);
}

TEST(CanvasPresses, ACtrlClickWithThePickerCopiesAndAddsNothing)
{
    PressCanvas f;
    f.controller->setTool(ReviewTool::picker);
    f.click({100, 100}, Qt::ControlModifier);
    EXPECT_TRUE(f.marks().isEmpty());
    ASSERT_TRUE(f.controller->feedback());
    EXPECT_EQ(f.controller->feedback()->text, QStringLiteral("Copied #FFFFFF"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("#FFFFFF"));
    // Copying leaves the tool as it is, so further colours can be read one after another, while
    // placing a swatch ends in the select tool.
    EXPECT_EQ(f.controller->tool(), ReviewTool::picker);
}

TEST(CanvasPresses, AColourValueTheClipboardRefusesIsNotSaidToBeCopied)
{
    PressCanvas f;
    // Has to come before the clipboard starts to refuse, or this text would not get in either and
    // there would be nothing to show as kept.
    QGuiApplication::clipboard()->setText(QStringLiteral("held before"));
    testsupport::RefusingClipboard refusing(2); // the first try and the one retry
    f.controller->setTool(ReviewTool::picker);
    f.click({100, 100}, Qt::ControlModifier);
    ASSERT_TRUE(f.controller->feedback());
    // Built with the function that words the failure, so a change of wording does not break the
    // test, only a wrong reason does.
    EXPECT_EQ(f.controller->feedback()->text,
              QStringLiteral("Not copied: ") + clipboardFailureText({ClipboardError::notOwned, {}, {}}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("held before"));
    // One try and one retry, no more: the refusals last for exactly as long as the canvas is meant
    // to keep trying.
    EXPECT_EQ(refusing.attempts(), 2);
    // The clipboard belongs to the whole process, so it is emptied for the tests that follow.
    QGuiApplication::clipboard()->clear();
}

// --- crop ---

TEST(CanvasPresses, ANewCropThinnerThanFourPixelsIsRemoved)
{
    PressCanvas f;
    f.controller->setTool(ReviewTool::crop);
    // 3 pixels wide and 200 high: one side that is too thin is enough to drop the draft.
    f.drag({100, 100}, {103, 300});
    EXPECT_FALSE(f.controller->cropDraft());
    f.drag({-50, 100}, {300, 300});
    // The start at x = -50 is moved onto the image's edge, so the width is 300 and not 350.
    EXPECT_EQ(f.controller->cropDraft(), Rect(0, 100, 300, 200));
    // Inside the draft: it moves.
    f.drag({150, 200}, {170, 210});
    // Moved by the drag's 20 and 10; the size must not change.
    EXPECT_EQ(f.controller->cropDraft(), Rect(20, 110, 300, 200));
    // At a corner: the opposite one stays.
    f.drag({320, 310}, {400, 400});
    // {320, 310} is exactly the bottom right corner after the move. The top left one stays at {20,
    // 110}, which gives 400 - 20 = 380 and 400 - 110 = 290.
    EXPECT_EQ(f.controller->cropDraft(), Rect(20, 110, 380, 290));
}

// --- a press cut short ---

TEST(CanvasPresses, ANewCaptureEndsThePressUnderWay)
{
    // Loading drops the press altogether: a mark being dragged returns to its stored place.
    // Compare AToolChosenMidDragEndsThePress, where it stays as far as it was dragged.
    PressCanvas f;
    const QUuid next = f.file({400, 300});
    f.controller->setTool(ReviewTool::select);
    const Mark rect = f.add(testsupport::rectMark(Rect(100, 100, 200, 100)));
    f.settle();
    f.press({200, 150});
    f.moveTo({260, 190});
    ASSERT_EQ(f.controller->hiddenMarkID(), rect.id);

    // Loaded again, as when the window closed and opened on it again.
    f.controller->load(f.id);
    // All that the press had set up has to be gone by the time load() returns. A hidden id left
    // behind would keep the mark out of the picture for good, as no later release would clear it.
    EXPECT_FALSE(f.controller->hiddenMarkID());
    EXPECT_FALSE(f.canvas->state().dragStart);
    EXPECT_FALSE(f.canvas->state().draft);
    // A point on the left border of the rect at its old place.
    EXPECT_TRUE(testsupport::near(f.controller->rendered().pixelColor(100, 150), QColor(0xE5, 0x48, 0x4D), 40))
        << "the mark is drawn again";
    // The button comes up after its press was already ended, so this release must not move or add
    // anything.
    f.release({260, 190});
    ASSERT_EQ(f.marks().size(), 1);
    EXPECT_EQ(*f.marks().back().rect(), Rect(100, 100, 200, 100));

    // A step to the next capture while a rect is drawn.
    f.controller->setTool(ReviewTool::rect);
    f.press({50, 50});
    f.moveTo({150, 150});
    ASSERT_TRUE(f.canvas->state().draft);
    f.controller->load(next);
    // These events belong to a press on the capture shown before. If the draft had survived, the
    // rect would be added to the wrong capture.
    f.moveTo({200, 200});
    f.release({200, 200});
    EXPECT_TRUE(f.marks().isEmpty());
    f.settle();
    // Looking at a capture must not write a record for it; only a change may.
    EXPECT_FALSE(f.stored(next));
}

// A tool chosen while the button is down ends the press: a mark dragged so
// far stays where it was dragged and shows again; a new mark's draft goes.
TEST(CanvasPresses, AToolChosenMidDragEndsThePress)
{
    // A tool change finishes the drag instead of undoing it, and the events that still arrive from
    // the held button are ignored.
    PressCanvas f;
    f.controller->setTool(ReviewTool::select);
    const Mark rect = f.add(testsupport::rectMark(Rect(100, 100, 200, 100)));
    const int entries = f.undoEntries();
    f.press({200, 150});
    f.moveTo({230, 170});
    f.moveTo({260, 190});
    // Proves that the drag is really under way before the key is pressed.
    ASSERT_EQ(f.controller->hiddenMarkID(), rect.id);
    f.key(Qt::Key_C);
    ASSERT_EQ(f.controller->tool(), ReviewTool::crop);
    EXPECT_FALSE(f.controller->hiddenMarkID()) << "the mark stays out of the picture";
    EXPECT_FALSE(f.canvas->state().dragStart);
    f.moveTo({300, 250});
    f.release({300, 250});
    ASSERT_EQ(f.marks().size(), 1);
    // Moved by 60 and 40, the offset at the time of the key. Had the later move to {300, 250}
    // counted, it would be at {200, 200}.
    EXPECT_EQ(*f.marks().back().rect(), Rect(160, 140, 200, 100));
    EXPECT_EQ(f.undoEntries(), entries + 1);
    // On the left border at the new place, to show that the picture was drawn again and not just
    // the stored mark changed.
    EXPECT_TRUE(testsupport::near(f.controller->rendered().pixelColor(160, 190), QColor(0xE5, 0x48, 0x4D), 40))
        << "the moved mark is not drawn";
    // The crop tool begins with the crop already stored. The moves after the key did not start
    // one, since a crop needs a press of its own.
    EXPECT_EQ(f.controller->cropDraft(), f.controller->annotations().crop);

    // A rectangle half drawn: gone with the tool it was drawn with.
    f.key(Qt::Key_R);
    ASSERT_EQ(f.controller->tool(), ReviewTool::rect);
    f.press({400, 300});
    f.moveTo({500, 400});
    ASSERT_TRUE(f.canvas->state().draft);
    f.key(Qt::Key_E);
    // Gone at once, not only at the release.
    EXPECT_FALSE(f.canvas->state().draft);
    f.moveTo({550, 450});
    f.release({550, 450});
    // Still the one mark from the first half: neither the dropped rect nor an ellipse was added.
    EXPECT_EQ(f.marks().size(), 1);
}

TEST(CanvasPresses, ASpringLoadedToolMidDragLeavesTheDragGoing)
{
    PressCanvas f;
    // Chosen only to be the tool used before select, as that is the one Alt springs.
    f.controller->setTool(ReviewTool::arrow);
    f.controller->setTool(ReviewTool::select);
    const Mark rect = f.add(testsupport::rectMark(Rect(100, 100, 200, 100)));
    f.press({200, 150});
    f.moveTo({230, 170});
    // Both are needed: the key event starts the spring, the platform's state is what is asked when
    // it matters whether Alt is still held.
    f.platform.virtualInput().setModifiers(Qt::AltModifier);
    QTest::keyPress(f.canvas->windowHandle(), Qt::Key_Alt, Qt::AltModifier);
    // The tool is now arrow, yet the press belongs to the rect. What a press does is settled when
    // it begins, and a sprung tool does not end it as a chosen one would.
    ASSERT_EQ(f.controller->tool(), ReviewTool::arrow);
    f.moveTo({260, 190}, Qt::AltModifier);
    f.release({260, 190}, Qt::AltModifier);
    ASSERT_EQ(f.marks().size(), 1);
    EXPECT_EQ(f.marks().back().id, rect.id);
    // Moved by the whole 60 and 40, including the part covered while Alt was down.
    EXPECT_EQ(*f.marks().back().rect(), Rect(160, 140, 200, 100));
    EXPECT_FALSE(f.controller->hiddenMarkID());
    // Alt is released in the same two places in which it was pressed.
    f.platform.virtualInput().setModifiers(Qt::NoModifier);
    QTest::keyRelease(f.canvas->windowHandle(), Qt::Key_Alt);
}

// --- a capture record that holds no usable scale ---

TEST(CanvasPresses, ARecordWhoseScaleIsNoScaleCountsAsOne)
{
    // A scale of 0 would make every division by it useless, from the view scale to the size of a
    // badge, so it has to be replaced before anything is computed.
    PressCanvas f({800, 600}, 0);
    EXPECT_EQ(f.controller->captureScale(), 1);
    EXPECT_EQ(f.canvas->viewScale(), 1);
    f.controller->setTool(ReviewTool::step);
    f.click({100, 100});
    ASSERT_EQ(f.marks().size(), 1);
    // The click lands where it was made, so the positions were converted with a scale of 1.
    EXPECT_EQ(f.marks().back().kind, Mark::Kind(Mark::Kind::Step{{100, 100}}));
    // The badge's fill beside its number, on the white picture.
    EXPECT_FALSE(testsupport::near(f.controller->rendered().pixelColor(107, 100), Qt::white, 40))
        << "the step is not drawn";
}

} // namespace
