/*
 * Drives a ReviewController the way the canvas, toolbar and keyboard do, and checks the state it
 * ends in: zoom, current tool, selection, look of new marks and inspector. Modifiers, pressed
 * buttons and the passing of time come from the fixture's virtual platform, so a test sets them
 * before it calls the controller. Tool memory ties many of the tests together: an entry is changed
 * first, then a mark is made and its fields show what was carried over. The order of calls matters
 * throughout, since choosing a tool clears the selection and placing a mark can change the tool.
 */
#include "app/animations.h"
#include "review/editor/reviewzoom.h"
#include "review/reviewfixture.h"
#include "ui/motion.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>

namespace {

using Tool = ReviewController::Tool;
using Slot = ReviewToolMemory::Slot;
using Entry = ReviewToolMemory::Entry;
using testsupport::ReviewFixture;
using testsupport::rectMark;

// A capture open in review, white on its left half and black on its right.
struct OpenHalves : ReviewFixture
{
    QUuid id;
    // The capture is 400 wide, so white meets black at x 200. The tests use points near x 50 for
    // the light side and near x 300 for the dark side.
    OpenHalves()
    {
        id = file({400, 200});
        controller->load(id);
        blackenRightHalf();
    }

    // Changes one slot by copying the whole memory, editing the entry and handing the memory back.
    // The other slots go back as they were, so several calls can follow one another without
    // undoing each other.
    void remember(Slot slot, const std::function<void(Entry &)> &change)
    {
        ReviewToolMemory memory = controller->toolMemory();
        Entry e = memory.entry(slot);
        change(e);
        memory.setEntry(slot, e);
        controller->rememberTools(memory);
    }

    // The canvas's way of placing a mark: added, selected, reported.
    Mark place(const Mark::Kind &kind, Point at)
    {
        const Mark m = controller->newMark(kind, false, at);
        controller->addMark(m);
        controller->setSelectedMarkID(m.id);
        // Reported last, when the mark is already added and selected. Afterwards most tools give
        // way to select with the mark still selected, which the tests below rely on.
        controller->markCreated(m.id);
        return m;
    }
};

} // namespace

// An absent zoom means fit to the view, and the steps then start from the fit value. With a zoom
// set, that zoom is the starting point.
struct ZoomCase
{
    const char *name;
    std::optional<double> zoom;
    double fit;
    double in;
    double out;
};

class ReviewZoomSteps : public testing::TestWithParam<ZoomCase>
{
};

// Both directions start from the same zoom, so it is set again before zooming out; otherwise the
// second step would start where the first one ended.
TEST_P(ReviewZoomSteps, GoToTheNextStop)
{
    const ZoomCase c = GetParam();
    ReviewFixture f;
    f.controller->setFitZoom(c.fit);
    f.controller->setZoom(c.zoom);
    f.controller->zoomIn();
    // The result can be dereferenced because a step leaves an explicit zoom behind, even when it
    // started from fit.
    EXPECT_DOUBLE_EQ(*f.controller->zoom(), c.in);
    f.controller->setZoom(c.zoom);
    f.controller->zoomOut();
    EXPECT_DOUBLE_EQ(*f.controller->zoom(), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, ReviewZoomSteps,
    testing::Values(ZoomCase{"one", 1.0, 1, 1.5, 0.75}, ZoomCase{"top", 8.0, 1, 8, 6},
                    ZoomCase{"bottom", 0.1, 1, 0.25, 0.1}, ZoomCase{"exactStop", 0.33, 1, 0.5, 0.25},
                    ZoomCase{"fitNearAStop", std::nullopt, 0.3335, 0.5, 0.33},
                    ZoomCase{"fitBelowTheStops", std::nullopt, 0.06, 0.1, 0.1}),
    [](const testing::TestParamInfo<ZoomCase> &info) { return std::string(info.param.name); });

// Percentages are rounded to whole numbers, with halves going up: 0.125 is 12.5 and reads 13. The
// fit value shows in the label only when no zoom is set.
TEST(ReviewZoom, Labels)
{
    EXPECT_EQ(ReviewZoom::label(std::nullopt, 0.6667), QStringLiteral("Fit (67 %)"));
    EXPECT_EQ(ReviewZoom::label(1.5, 0.5), QStringLiteral("150 %"));
    EXPECT_EQ(ReviewZoom::label(0.125, 0.5), QStringLiteral("13 %"));
    ReviewFixture f;
    f.controller->setZoom(2.0);
    f.controller->setViewCentre(Point{1, 2});
    // Fit is stored as the absence of a zoom and a centre and not as a number, so both must be
    // cleared here.
    f.controller->zoomToFit();
    EXPECT_EQ(f.controller->zoom(), std::nullopt);
    EXPECT_EQ(f.controller->viewCentre(), std::nullopt);
}

TEST(ReviewSpring, AltSpringsTheLastDrawingToolAndReleasesToSelect)
{
    OpenHalves f;
    ReviewController &c = *f.controller;
    // Alt has no effect until a drawing tool has been used, because there is no last tool to bring
    // back.
    c.setTool(Tool::select);
    c.optionKeyChanged(true);
    EXPECT_EQ(c.tool(), Tool::select) << "no drawing tool used yet";
    EXPECT_FALSE(c.springLoaded());
    c.optionKeyChanged(false);

    c.setTool(Tool::rect);
    // Placing the mark makes rect the last drawing tool and returns to select, which sets up the
    // hold that follows.
    f.place(Mark::Kind::Rect{Rect(10, 10, 30, 30)}, {10, 10});
    EXPECT_EQ(c.tool(), Tool::select);
    const Mark first = c.annotations().marks[0];
    EXPECT_EQ(c.selectedMarkID(), first.id);

    // The modifier state is set before the key change is reported, so that Alt also counts as held
    // when the next mark is placed.
    f.platform.virtualInput().setModifiers(Qt::AltModifier);
    c.optionKeyChanged(true);
    EXPECT_EQ(c.tool(), Tool::rect);
    EXPECT_TRUE(c.springLoaded());
    // Springing a tool clears the selection, as choosing one by hand does.
    EXPECT_EQ(c.selectedMarkID(), std::nullopt);
    const Mark second = f.place(Mark::Kind::Rect{Rect(50, 10, 30, 30)}, {50, 10});
    EXPECT_EQ(c.tool(), Tool::rect) << "held: the tool stays";

    f.platform.virtualInput().setModifiers(Qt::NoModifier);
    c.optionKeyChanged(false);
    EXPECT_EQ(c.tool(), Tool::select);
    EXPECT_FALSE(c.springLoaded());
    // The release goes back to select but keeps the mark drawn during the hold selected, not the
    // one selected before it.
    EXPECT_EQ(c.selectedMarkID(), second.id);
}

TEST(ReviewSpring, ReleasingDuringAPressWaitsForItsEnd)
{
    OpenHalves f;
    ReviewController &c = *f.controller;
    // Sets the last tool directly, so the spring has something to load without a mark being drawn
    // first.
    c.setLastTool(Tool::arrow);
    c.setTool(Tool::select);
    c.optionKeyChanged(true);
    ASSERT_EQ(c.tool(), Tool::arrow);
    // With a button down, letting go of Alt only notes that a release is due. Changing the tool at
    // once would pull it away in the middle of a stroke.
    f.platform.virtualInput().setPressedButtons(Qt::LeftButton);
    c.optionKeyChanged(false);
    EXPECT_TRUE(c.springReleasePending());
    EXPECT_EQ(c.tool(), Tool::arrow);
    // Any id will do for the drawn mark: the check is that the selection made during the press
    // survives the delayed release.
    const QUuid drawn = QUuid::createUuid();
    c.setSelectedMarkID(drawn);
    f.platform.virtualInput().setPressedButtons(Qt::NoButton);
    c.releaseSpring();
    EXPECT_EQ(c.tool(), Tool::select);
    EXPECT_EQ(c.selectedMarkID(), drawn);
    EXPECT_FALSE(c.springReleasePending());

    // The tool is select and the last tool is arrow again, so Alt would spring it here if no label
    // were being edited.
    c.setEditingText(true);
    c.optionKeyChanged(true);
    EXPECT_FALSE(c.springLoaded()) << "ignored while a label is edited";
}

TEST(ReviewTools, CropAndReselection)
{
    OpenHalves f;
    ReviewController &c = *f.controller;
    c.setTool(Tool::crop);
    // The draft is a crop not yet applied. Choosing crop again keeps it; leaving for another tool
    // drops it, and the annotations get no crop from it.
    c.setCropDraft(Rect(1, 1, 50, 50));
    c.setTool(Tool::crop);
    EXPECT_EQ(c.cropDraft(), Rect(1, 1, 50, 50)) << "choosing crop again keeps the draft";
    c.setTool(Tool::arrow);
    EXPECT_EQ(c.cropDraft(), std::nullopt);
    EXPECT_EQ(c.annotations().crop, std::nullopt);
    c.setSelectedMarkID(QUuid::createUuid());
    // Choosing the tool that is already current still clears the selection, so this call must not
    // be treated as having no effect.
    c.setTool(Tool::arrow);
    EXPECT_EQ(c.selectedMarkID(), std::nullopt);

    // The step tool stays after a mark is placed, unlike arrow below, which gives way to select
    // and remains the last tool.
    c.setTool(Tool::step);
    f.place(Mark::Kind::Step{{20, 20}}, {20, 20});
    EXPECT_EQ(c.tool(), Tool::step);
    c.setTool(Tool::arrow);
    const Mark arrow = f.place(Mark::Kind::Arrow{{20, 20}, {60, 60}}, {20, 20});
    EXPECT_EQ(c.tool(), Tool::select);
    EXPECT_EQ(c.selectedMarkID(), arrow.id);
    EXPECT_EQ(c.lastTool(), Tool::arrow);
}

// Each slot is given unusual values first, and the new marks then show which of them their kind
// takes over. Some are replaced by fixed values, so a remembered field is no promise that a new
// mark carries it.
TEST(ReviewNewMarks, TakeTheirLookFromTheSlot)
{
    OpenHalves f;
    ReviewController &c = *f.controller;
    f.remember(Slot::hide, [](Entry &e) { e.light = MarkColor::blue; });
    f.remember(Slot::ruler, [](Entry &e) { e.rulerUnits = RulerUnits::both; });
    f.remember(Slot::rect, [](Entry &e) { e.fill = 30; e.fillHex = 0x00FF00; });
    f.remember(Slot::arrow, [](Entry &e) { e.head = ArrowHead::dot; e.bothEnds = true; });
    f.remember(Slot::callout, [](Entry &e) { e.dotted = true; e.leaderWidth = 4; });

    c.setTool(Tool::hide);
    // A blur ignores the remembered blue and gets ink with no hex value.
    const Mark blur = c.newMark(Mark::Kind::Hide{Rect(0, 0, 10, 10), HideStyle::blur}, false, {10, 10});
    EXPECT_EQ(blur.color, MarkColor::ink);
    EXPECT_EQ(blur.hex, std::nullopt);
    // A hatch does use the slot's colour. The point (10, 10) is on the white half, so the entry's
    // light colour applies.
    const Mark hatch = c.newMark(Mark::Kind::Hide{Rect(0, 0, 10, 10), HideStyle::hatch}, false, {10, 10});
    EXPECT_EQ(hatch.color, MarkColor::blue);
    EXPECT_EQ(hatch.weight, MarkWeight::large);

    c.setTool(Tool::callout);
    // The remembered width of 4 and the dotted line do not reach a new callout: it gets a leader
    // of 1 and a dashed line.
    const Mark callout = c.newMark(Mark::Kind::Callout{{1, 1}, {5, 5}, {}}, false, {10, 10});
    EXPECT_EQ(callout.leaderWidth, 1.0);
    EXPECT_EQ(callout.dashed, true);
    EXPECT_EQ(callout.dotted, std::nullopt);

    c.setTool(Tool::ruler);
    // A new ruler starts with the minimal look and leaves its units unset, although the slot
    // remembers both.
    const Mark ruler = c.newMark(Mark::Kind::Ruler{{1, 1}, {50, 1}}, false, {10, 10});
    EXPECT_EQ(ruler.look, MarkLook::minimal);
    EXPECT_EQ(ruler.rulerUnits, std::nullopt);

    c.setTool(Tool::text);
    EXPECT_EQ(c.newMark(Mark::Kind::Text{{1, 1}, {}}, false, {10, 10}).plain, true);

    c.setTool(Tool::rect);
    // A rectangle takes over both the fill strength and the fill colour from its slot.
    const Mark rect = c.newMark(Mark::Kind::Rect{Rect(0, 0, 10, 10)}, false, {10, 10});
    EXPECT_EQ(rect.fill, 30);
    EXPECT_EQ(rect.fillHex, 0x00FF00u);

    // The heads the arrow tool's inspector shows are the next arrow's.
    c.setTool(Tool::arrow);
    // The remembered head appears at both ends: bothEnds makes the start head follow the dot set
    // for the tip.
    const Mark arrow = c.newMark(Mark::Kind::Arrow{{1, 1}, {9, 9}}, false, {10, 10});
    EXPECT_EQ(arrow.head, ArrowHead::dot);
    EXPECT_EQ(arrow.bothEnds, true);
    EXPECT_EQ(arrow.effectiveStartHead(), ArrowHead::dot);
    EXPECT_EQ(arrow.look, std::nullopt);
}

// The two optional names are what the hide and highlight slots remember; the last two fields are
// how the controller reads them.
struct VariantCase
{
    const char *name;
    std::optional<QString> hide;
    std::optional<QString> highlight;
    HideStyle style;
    bool spotlight;
};

class ReviewToolVariants : public testing::TestWithParam<VariantCase>
{
};

TEST_P(ReviewToolVariants, ReadExactNames)
{
    const VariantCase v = GetParam();
    OpenHalves f;
    f.remember(Slot::hide, [&](Entry &e) { e.variant = v.hide; });
    f.remember(Slot::highlight, [&](Entry &e) { e.variant = v.highlight; });
    EXPECT_EQ(f.controller->hideToolStyle(), v.style);
    EXPECT_EQ(f.controller->highlightIsSpotlight(), v.spotlight);
}

// An unknown or absent hide variant falls back to redact. The highlight variant must match
// exactly, so "Spotlight" with a capital counts as an ordinary highlight.
INSTANTIATE_TEST_SUITE_P(
    Variants, ReviewToolVariants,
    testing::Values(VariantCase{"frosted", QStringLiteral("frosted"), QStringLiteral("spotlight"), HideStyle::frosted, true},
                    VariantCase{"bogus", QStringLiteral("bogus"), QStringLiteral("Spotlight"), HideStyle::redact, false},
                    VariantCase{"absent", std::nullopt, std::nullopt, HideStyle::redact, false}),
    [](const testing::TestParamInfo<VariantCase> &info) { return std::string(info.param.name); });

// With no mark selected, a chosen colour waits for the next mark. The side that mark lands on
// decides which remembered colour it replaces.
TEST(ReviewNewMarks, APendingColourGoesToTheNextMarkAndIsRememberedForItsSide)
{
    OpenHalves f;
    ReviewController &c = *f.controller;
    c.setTool(Tool::arrow);
    c.applyPaint({MarkColor::blue, std::nullopt});
    EXPECT_EQ(c.toolPaint(), (MarkPaint{MarkColor::blue, std::nullopt}));
    EXPECT_EQ(c.pendingColor().size(), 1);

    // At x 300 the capture is black, so making this mark uses up the pending blue and stores it as
    // the arrow's dark colour. The light colour stays red.
    const Mark onBlack = c.newMark(Mark::Kind::Arrow{{300, 100}, {350, 150}}, false, {300, 100});
    EXPECT_EQ(onBlack.color, MarkColor::blue);
    EXPECT_TRUE(c.pendingColor().isEmpty());
    const QJsonObject arrow = f.storedEntry("arrow");
    EXPECT_EQ(arrow.value("dark"), QJsonValue("blue"));
    EXPECT_EQ(arrow.value("light"), QJsonValue("red"));

    // At x 50 the capture is white, so the light colour applies. Red here shows that the blue was
    // used once and did not spread to the other side.
    const Mark onWhite = c.newMark(Mark::Kind::Arrow{{50, 100}, {90, 150}}, false, {50, 100});
    EXPECT_EQ(onWhite.color, MarkColor::red);
}

TEST(ReviewNewMarks, HoverBrightnessAndLabelStyles)
{
    OpenHalves f;
    ReviewController &c = *f.controller;
    // Both points are on the black half. The first update turns the value from light to dark and
    // the second changes nothing, so exactly one signal is expected.
    QSignalSpy light(&c, &ReviewController::hoverIsLightChanged);
    c.updateHoverLight({300, 100});
    c.updateHoverLight({310, 100});
    EXPECT_FALSE(c.hoverIsLight());
    EXPECT_EQ(light.count(), 1);

    // A swatch gets the fallback style, in the middle and centred, while the rectangle below reads
    // the style stored in its slot.
    const Mark swatch = Mark::make(QUuid::createUuid(), Mark::Kind::Swatch{{1, 1}, {2, 2}, 0}, MarkColor::red,
                                   MarkWeight::medium);
    const MarkTextStyle fallback = c.rememberedTextStyle(swatch);
    EXPECT_EQ(fallback.vertical, MarkTextStyle::Vertical::middle);
    EXPECT_EQ(fallback.align, MarkTextStyle::Align::centre);
    const MarkTextStyle top{MarkTextStyle::Vertical::top, MarkTextStyle::Align::left, MarkWeight::large,
                            MarkTextStyle::Ink::white, std::nullopt};
    f.remember(Slot::rect, [&](Entry &e) { e.text = top; });
    EXPECT_EQ(c.rememberedTextStyle(rectMark(Rect(0, 0, 5, 5))), top);
}

TEST(ReviewInspector, ShowsForTheButtonUnderThePointerAndHidesLater)
{
    ReviewFixture f;
    ReviewController &c = *f.controller;
    using std::chrono::milliseconds;
    // Arrow is the current tool of a new controller, so its inspector opens without a preview.
    // Rect is not current, so it is previewed.
    c.showInspector(Tool::arrow);
    EXPECT_TRUE(c.inspectorShown());
    EXPECT_EQ(c.previewTool(), std::nullopt) << "the current tool is not previewed";
    c.showInspector(Tool::rect);
    EXPECT_EQ(c.inspectorAnchor(), Tool::rect);
    EXPECT_EQ(c.previewTool(), Tool::rect);

    // Passing no tool means the pointer has left the button, which starts a wait of 350 ms and
    // does not hide at once.
    c.showInspector(std::nullopt);
    f.advance(milliseconds(300));
    // Coming back must cancel the wait: 300 ms and another 300 ms add up to 600, well past the 350
    // at which the first wait would have ended.
    c.showInspector(Tool::rect);
    f.advance(milliseconds(300));
    EXPECT_TRUE(c.inspectorShown()) << "returning within 0.35 s keeps it";
    c.showInspector(std::nullopt);
    f.advance(milliseconds(349));
    EXPECT_TRUE(c.inspectorShown());
    f.advance(milliseconds(1));
    EXPECT_FALSE(c.inspectorShown());
    EXPECT_EQ(c.previewTool(), std::nullopt);
}

// A hold outranks the wait: the pointer has left and 10 s go by, yet the inspector stays.
TEST(ReviewInspector, AHoldKeepsItUntilDropped)
{
    ReviewFixture f;
    ReviewController &c = *f.controller;
    using std::chrono::milliseconds;
    c.showInspector(Tool::rect);
    c.setInspectorHolds(1);
    c.hoverInspector(false);
    f.advance(milliseconds(10000));
    EXPECT_TRUE(c.inspectorShown());
    c.setInspectorHolds(0);
    // The hide is asked for after the hold count is back at 0, and the full 350 ms run from this
    // call.
    c.scheduleInspectorHide();
    f.advance(milliseconds(349));
    EXPECT_TRUE(c.inspectorShown());
    f.advance(milliseconds(1));
    EXPECT_FALSE(c.inspectorShown());
}

TEST(ReviewInspector, EnteringItCommitsToThePreviewedToolAndCropHidesIt)
{
    ReviewFixture f;
    ReviewController &c = *f.controller;
    c.showInspector(Tool::rect);
    c.showInspector(std::nullopt);
    // Entering the inspector stops the wait begun by leaving the button, and turns the previewed
    // tool into the current one, which ends the preview.
    c.hoverInspector(true);
    f.advance(std::chrono::milliseconds(1000));
    EXPECT_TRUE(c.inspectorShown());
    EXPECT_EQ(c.tool(), Tool::rect);
    EXPECT_EQ(c.previewTool(), std::nullopt);

    c.showInspector(Tool::crop);
    EXPECT_FALSE(c.inspectorShown());
    EXPECT_EQ(c.inspectorAnchor(), Tool::rect) << "crop has no inspector and leaves the anchor";
}

// The anchor's slide and the hide play through the kit's motion: eased over
// 0.12 s when motion is allowed, at once under Reduce Motion.
TEST(ReviewInspector, SlidesItsAnchorAndHidesThroughMotion)
{
    ReviewFixture f;
    ReviewController &c = *f.controller;
    setAnimationsEnabled(true);
    // Motion is given a pointer to a workspace that belongs to this fixture, so it has to be reset
    // before the fixture goes away, as the last line does.
    Motion::useWorkspace(&f.platform.workspace());
    auto &workspace = static_cast<VirtualWorkspace &>(f.platform.workspace());

    c.showInspector(Tool::arrow);
    EXPECT_EQ(c.inspectorMotion(), 1) << "a hidden inspector appears without a slide";
    // Moving between buttons while shown starts a slide: the old anchor is kept as the start, and
    // the motion runs from below 1 up to 1, where it rests.
    c.showInspector(Tool::rect);
    EXPECT_EQ(c.inspectorAnchorFrom(), Tool::arrow);
    EXPECT_LT(c.inspectorMotion(), 1);
    // The easing is waited for in real time, whereas the delay before hiding is moved on with
    // advance().
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.inspectorMotion() == 1; }, 2000));

    c.showInspector(std::nullopt);
    f.advance(std::chrono::milliseconds(350));
    EXPECT_FALSE(c.inspectorShown());
    // A hide has no start anchor, so what is running now is a fade in place and not a slide.
    EXPECT_EQ(c.inspectorAnchorFrom(), std::nullopt);
    EXPECT_LT(c.inspectorMotion(), 1) << "the hide fades";
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.inspectorMotion() == 1; }, 2000));

    workspace.setReduceMotion(true);
    // The inspector is hidden again here, so line only sets the anchor. The move to ellipse is the
    // one that would slide.
    c.showInspector(Tool::line);
    c.showInspector(Tool::ellipse);
    EXPECT_EQ(c.inspectorAnchorFrom(), Tool::line);
    EXPECT_EQ(c.inspectorMotion(), 1) << "Reduce Motion moves it at once";
    Motion::useWorkspace(nullptr);
}
