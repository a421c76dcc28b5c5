/*
 * Checks the decisions behind a press on the canvas without opening a window, by calling the
 * functions of CanvasPress with plain values. In the main table each row builds an Input with
 * press(), alters it through with() and the small lambdas, and compares the answer of decide()
 * with an expected Decision. The later tests give bodyDrag(), cropPress() and the geometry helpers
 * points close to their limits. ClickCounter is the one piece that carries state from press to
 * press, and its test makes a new counter for each row, so no test depends on another.
 */
#include "review/canvas/canvaspress.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using CanvasPress::Action;
using CanvasPress::Decision;
using CanvasPress::Input;

// Colour and weight are fixed because the rows vary in the kind of mark alone. The id is new on
// each call, so expectations compare against the shared constants below, never against a
// written-out id.
Mark mark(Mark::Kind kind)
{
    return Mark::make(QUuid::createUuid(), std::move(kind), MarkColor::red, MarkWeight::medium);
}

const Mark kArrow = mark(Mark::Kind::Arrow{{10, 10}, {90, 10}});
const Mark kRect = mark(Mark::Kind::Rect{Rect(0, 0, 50, 50)});
const Mark kText = mark(Mark::Kind::Text{{0, 0}, QStringLiteral("hi")});
// The second point, the origin, is the one BodyDrags measures from: a press close to it moves the
// whole callout, one farther off takes the chip alone.
const Mark kCallout = mark(Mark::Kind::Callout{{40, 0}, {0, 0}, QStringLiteral("hi")});
const Mark kStep = mark(Mark::Kind::Step{{5, 5}});
const Mark kPicture = mark(Mark::Kind::Image{Rect(0, 0, 50, 50), QStringLiteral("layer-a.png"), false});

// One press and the answer it must get. The name becomes part of the test's own name, so it has to
// be unique in the table and hold only letters, digits and underscores, or GoogleTest refuses it.
struct PressRow
{
    const char *name;
    Input in;
    Decision expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in a failure; without it
// the row would be dumped as raw bytes.
void PrintTo(const PressRow &row, std::ostream *os)
{
    *os << row.name;
}

// A press on the image with the tool, on `on` when given.
Input press(ReviewTool tool, std::optional<Mark> on = std::nullopt)
{
    // Fields not set here keep the defaults of Input, so a row spells out only what differs from a
    // plain press on the image.
    Input in;
    in.tool = tool;
    in.nearImage = true;
    in.mark = std::move(on);
    return in;
}

// Works on its own copy and returns it, which lets calls nest: the innermost change is applied
// first and the outermost last.
template<typename Change>
Input with(Input in, Change change)
{
    change(in);
    return in;
}

class Presses : public ::testing::TestWithParam<PressRow>
{
};

TEST_P(Presses, Decide)
{
    EXPECT_EQ(CanvasPress::decide(GetParam().in), GetParam().expected);
}

const auto outside = [](Input &in) { in.nearImage = false; };
const auto selection = [](Input &in) { in.hasSelection = true; };
const auto handle = [](Input &in) { in.onHandle = true; };
// Assigns the modifiers instead of adding to them, as ctrl does too. Nesting both in one row would
// leave only the outer one set.
const auto shift = [](Input &in) { in.modifiers = Qt::ShiftModifier; };
const auto ctrl = [](Input &in) { in.modifiers = Qt::ControlModifier; };
const auto spring = [](Input &in) { in.springHeld = true; };
const auto path = [](Input &in) { in.pathInProgress = true; };
const auto anchor = [](Input &in) { in.calloutAnchor = true; };
const auto spot = [](Input &in) { in.magnifierSpot = true; };
// Unlike its neighbours this makes a change rather than being one: clicks(2) returns the lambda
// that with() then applies.
const auto clicks = [](int n) { return [n](Input &in) { in.clicks = n; }; };

// The rows that matter most are those where two conditions hold at once, as they fix which is
// asked first. A handle wins over being outside and over drawing, but a waiting magnifier spot
// wins over a handle. A path in progress wins over the mark below it. The click count is matched
// in two ways: a label is edited at exactly 2 and dragged at 3, while a path under way ends at
// both 2 and 3. The second member of Decision is true where text or step lands on a mark, the case
// in which the canvas also changes to the select tool.
INSTANTIATE_TEST_SUITE_P(
    CanvasPress, Presses,
    ::testing::Values(
        // Outside the image (and its margin).
        PressRow{"outsideNothingSelectedCloses", with(press(ReviewTool::arrow), outside), {Action::close}},
        PressRow{"outsideWithSelectionDeselects", with(with(press(ReviewTool::select), outside), selection),
                 {Action::deselect}},
        PressRow{"outsideOnAHandleDragsIt", with(with(with(press(ReviewTool::select), outside), selection), handle),
                 {Action::dragHandle}},
        PressRow{"outsideWithAPathAddsAPoint", with(with(press(ReviewTool::path), outside), path),
                 {Action::addPathPoint}},
        PressRow{"outsideWithAnAnchorBeginsTheCallout", with(with(press(ReviewTool::callout), outside), anchor),
                 {Action::beginCallout}},
        PressRow{"outsideCropsAnyway", with(press(ReviewTool::crop), outside), {Action::crop}},
        // Handles under the other tools; not while a mark is pending.
        PressRow{"arrowOnHandle", with(press(ReviewTool::arrow, kRect), handle), {Action::dragHandle}},
        PressRow{"magnifierSpotIgnoresHandles", with(with(press(ReviewTool::magnifier, kRect), handle), spot),
                 {Action::placeMagnifier}},
        // Placing tools select the mark they land on.
        PressRow{"textOnArrowSelects", press(ReviewTool::text, kArrow), {Action::selectAndDrag, true}},
        PressRow{"textWithShiftTypesOnIt", with(press(ReviewTool::text, kArrow), shift), {Action::beginText}},
        PressRow{"springTextTypesOnIt", with(press(ReviewTool::text, kArrow), spring), {Action::beginText}},
        PressRow{"textOnPictureTypes", press(ReviewTool::text, kPicture), {Action::beginText}},
        PressRow{"stepOnRectSelects", press(ReviewTool::step, kRect), {Action::selectAndDrag, true}},
        PressRow{"pathInProgressOnRectAddsAPoint", with(press(ReviewTool::path, kRect), path),
                 {Action::addPathPoint}},
        // Drawing tools draw over marks.
        PressRow{"arrowOnRectDraws", press(ReviewTool::arrow, kRect), {Action::draw}},
        PressRow{"hideOnEmptyDraws", press(ReviewTool::hide), {Action::draw}},
        PressRow{"rulerDraws", press(ReviewTool::ruler), {Action::draw}},
        // Select tool.
        PressRow{"selectOnHandle", with(press(ReviewTool::select, kRect), handle), {Action::dragHandle}},
        PressRow{"selectOnEmpty", press(ReviewTool::select), {Action::clearSelection}},
        PressRow{"selectOnRect", press(ReviewTool::select, kRect), {Action::selectAndDrag}},
        PressRow{"doubleClickOnCalloutEditsIt", with(press(ReviewTool::select, kCallout), clicks(2)),
                 {Action::editText}},
        PressRow{"doubleClickOnTextEditsIt", with(press(ReviewTool::select, kText), clicks(2)), {Action::editText}},
        PressRow{"doubleClickOnRectEditsItsLabel", with(press(ReviewTool::select, kRect), clicks(2)),
                 {Action::editLabel}},
        PressRow{"doubleClickOnStepDragsIt", with(press(ReviewTool::select, kStep), clicks(2)),
                 {Action::selectAndDrag}},
        PressRow{"tripleClickOnRectDragsIt", with(press(ReviewTool::select, kRect), clicks(3)),
                 {Action::selectAndDrag}},
        // Multi-click marks.
        PressRow{"pathFirstClick", press(ReviewTool::path), {Action::addPathPoint}},
        PressRow{"pathDoubleClickFinishes", with(with(press(ReviewTool::path), path), clicks(2)),
                 {Action::finishPath}},
        PressRow{"pathTripleClickFinishes", with(with(press(ReviewTool::path), path), clicks(3)),
                 {Action::finishPath}},
        PressRow{"pathDoubleClickWithoutAPathStarts", with(press(ReviewTool::path), clicks(2)),
                 {Action::addPathPoint}},
        PressRow{"calloutFirstClick", press(ReviewTool::callout), {Action::setCalloutAnchor}},
        PressRow{"calloutSecondClick", with(press(ReviewTool::callout, kRect), anchor), {Action::beginCallout}},
        PressRow{"magnifierFirstClick", press(ReviewTool::magnifier), {Action::setMagnifierSpot}},
        PressRow{"magnifierSecondClick", with(press(ReviewTool::magnifier), spot), {Action::placeMagnifier}},
        PressRow{"step", press(ReviewTool::step), {Action::placeStep}},
        PressRow{"text", press(ReviewTool::text), {Action::beginText}},
        PressRow{"picker", press(ReviewTool::picker), {Action::pickColour}},
        PressRow{"pickerWithCtrlCopies", with(press(ReviewTool::picker), ctrl), {Action::copyColour}},
        PressRow{"crop", press(ReviewTool::crop, kRect), {Action::crop}}),
    [](const ::testing::TestParamInfo<PressRow> &info) { return std::string(info.param.name); });

// Walks through all tools, so a new one that is given a kind changes a total and fails here until
// the numbers are adapted. A tool may belong to neither kind, but not to both.
TEST(CanvasPress, ToolKinds)
{
    int drawing = 0;
    int placing = 0;
    for (const ReviewTool tool : ReviewTool::allCasesList()) {
        EXPECT_FALSE(CanvasPress::isDrawingTool(tool) && CanvasPress::isPlacingTool(tool)) << tool.rawValue().toStdString();
        // The bool counts as 0 or 1.
        drawing += CanvasPress::isDrawingTool(tool);
        placing += CanvasPress::isPlacingTool(tool);
    }
    EXPECT_EQ(drawing, 7);
    EXPECT_EQ(placing, 6);
}

TEST(CanvasPress, BodyDrags)
{
    // At view scale 2, 6 view points are 3 canvas pixels.
    const auto part = [](const CanvasDrag::Value &d) -> std::optional<CanvasPart::Value> {
        if (const auto *p = std::get_if<CanvasDrag::Part>(&d))
            return p->part;
        // Another kind of drag, such as Move, gives no part, so a wrong answer shows as a failed
        // comparison instead of the exception std::get would throw.
        return std::nullopt;
    };
    // The limit is measured in view points and includes its end: 3.5 at scale 2 is 7 and takes the
    // chip, 2.9 is 5.8 and moves the whole mark. At scale 1 exactly 6 still moves it and 6.5 does
    // not.
    EXPECT_EQ(part(CanvasPress::bodyDrag(kCallout, {3.5, 0}, 2)), CanvasPart::Value(CanvasPart::Chip{}));
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::Move>(CanvasPress::bodyDrag(kCallout, {2.9, 0}, 2)));
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::Move>(CanvasPress::bodyDrag(kCallout, {6, 0}, 1)));
    EXPECT_EQ(part(CanvasPress::bodyDrag(kCallout, {6.5, 0}, 1)), CanvasPart::Value(CanvasPart::Chip{}));

    // The same rule around the sampled pixel at 10.5: {12, 12} is about 2.1 away and moves the
    // swatch, {30, 30} is about 27.6 away and takes its chip.
    const Mark swatch = mark(Mark::Kind::Swatch{{20, 20}, {10.5, 10.5}, 0xFF0000});
    EXPECT_EQ(part(CanvasPress::bodyDrag(swatch, {30, 30}, 1)), CanvasPart::Value(CanvasPart::Chip{}));
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::Move>(CanvasPress::bodyDrag(swatch, {12, 12}, 1)));

    Mark::Kind::Magnifier lens;
    lens.spot = {0, 0};
    lens.spotRadius = 10;
    lens.centre = {100, 0};
    lens.radius = 40;
    const Mark magnifier = mark(lens);
    // The lens reaches from x = 60 to 140 and its rim belongs to it. What lies beyond goes to the
    // spot, even x = 141, which is far outside the spot's own radius of 10.
    EXPECT_EQ(part(CanvasPress::bodyDrag(magnifier, {140, 0}, 1)), CanvasPart::Value(CanvasPart::Loupe{}));
    EXPECT_EQ(part(CanvasPress::bodyDrag(magnifier, {141, 0}, 1)), CanvasPart::Value(CanvasPart::Spot{}));
    EXPECT_EQ(part(CanvasPress::bodyDrag(magnifier, {2, 0}, 1)), CanvasPart::Value(CanvasPart::Spot{}));

    // A mark without separate parts moves as a whole. The drag keeps the mark as it was at the
    // press together with the press point, the two values a later position has to be compared
    // with.
    const auto move = CanvasPress::bodyDrag(kRect, {7, 8}, 1);
    ASSERT_TRUE(std::holds_alternative<CanvasDrag::Move>(move));
    EXPECT_EQ(std::get<CanvasDrag::Move>(move).mark, kRect);
    EXPECT_EQ(std::get<CanvasDrag::Move>(move).from, (Point{7, 8}));
}

// The cases follow the order in which the answer is chosen: first a corner within reach, then the
// inside of the draft, then a new draft.
TEST(CanvasPress, CropPresses)
{
    const Size image{400, 300};
    const Rect draft(100, 100, 200, 100);
    // The corner opposite the grabbed one, which stays put while the other follows the pointer.
    // Empty when the press did not take a corner.
    const auto fixed = [](const CanvasPress::Crop &c) -> std::optional<Point> {
        if (const auto *d = std::get_if<CanvasDrag::CropCorner>(&c.drag))
            return d->fixed;
        return std::nullopt;
    };
    // Within 20 view points of a corner (10 canvas pixels at view scale 2).
    EXPECT_EQ(fixed(CanvasPress::cropPress(image, draft, {108, 94}, 2)), (Point{300, 200}));
    EXPECT_EQ(fixed(CanvasPress::cropPress(image, draft, {300, 200}, 2)), (Point{100, 100}));
    // 10 pixels from the top right corner {300, 100}, within the 20 allowed at scale 1, so the
    // bottom left one is held.
    EXPECT_EQ(fixed(CanvasPress::cropPress(image, draft, {290, 100}, 1)), (Point{100, 200}));
    // A draft drawn backwards grabs by its standardised corners.
    EXPECT_EQ(fixed(CanvasPress::cropPress(image, Rect(300, 200, -200, -100), {100, 200}, 1)), (Point{300, 100}));
    // Without a draft the whole image's corners.
    EXPECT_EQ(fixed(CanvasPress::cropPress(image, std::nullopt, {395, 5}, 1)), (Point{0, 300}));

    // About 112 pixels from the nearest corner, so the draft moves as a whole. It remains the
    // draft in use, which is why newDraft has to be empty.
    const auto inside = CanvasPress::cropPress(image, draft, {200, 150}, 1);
    ASSERT_TRUE(std::holds_alternative<CanvasDrag::MoveCrop>(inside.drag));
    EXPECT_EQ(std::get<CanvasDrag::MoveCrop>(inside.drag).rect, draft);
    EXPECT_FALSE(inside.newDraft);
    // Just past 10 canvas pixels at view scale 2: inside, not a corner.
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::MoveCrop>(CanvasPress::cropPress(image, draft, {108, 108}, 2).drag));

    // Elsewhere: a new draft at the press point, clamped into the image.
    const auto fresh = CanvasPress::cropPress(image, draft, {-50, 350}, 1);
    // x = -50 is raised to 0 and y = 350 lowered to 300, the image's height. The draft starts
    // without any size and grows with the drag.
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::NewCrop>(fresh.drag));
    EXPECT_EQ(fresh.newDraft, Rect(0, 300, 0, 0));
    // The same press as the inside case above, but without a draft there is nothing to move: the
    // whole image lends its corners, not its inside.
    EXPECT_EQ(CanvasPress::cropPress(image, std::nullopt, {200, 150}, 1).newDraft, Rect(200, 150, 0, 0));
    // Without an image or a draft, unclamped and at once (no corner at the origin).
    const auto bare = CanvasPress::cropPress(std::nullopt, std::nullopt, {3, -4}, 1);
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::NewCrop>(bare.drag));
    EXPECT_EQ(bare.newDraft, Rect(3, -4, 0, 0));
}

TEST(CanvasPress, PathThinning)
{
    // A point stays only if it is more than 2 pixels from the last one kept, not from its direct
    // neighbour. {1, 1} and {2, 0} are 1.41 and exactly 2 from the origin and go; {2.1, 0} stays
    // although it is 0.1 from the dropped {2, 0}. {6, 6.5} is about 1.8 from {5, 5}, so the last
    // point gets no exception.
    EXPECT_EQ(CanvasPress::thinnedPath({{0, 0}, {1, 1}, {2, 0}, {2.1, 0}, {5, 5}, {6, 6.5}}),
              (QList<Point>{{0, 0}, {2.1, 0}, {5, 5}}));
    EXPECT_EQ(CanvasPress::thinnedPath({{0, 0}}), (QList<Point>{{0, 0}}));
    EXPECT_TRUE(CanvasPress::thinnedPath({}).isEmpty());
}

// Each axis changes side on its own, and only when the preferred place would start below zero: for
// x = 5 the left place would begin at 5 - 48 - 30 = -73. The distances grow with the scale, 96 and
// 80 at s = 2, while the chip's width and height are used as given.
TEST(CanvasPress, SwatchChipPlaces)
{
    // A 60 × 20 chip at s = 1: above and to the left, 48 and 40 away.
    EXPECT_EQ(CanvasPress::swatchChipOrigin({200, 200}, 60, 20, 1), (Point{200 - 48 - 30, 200 - 40 - 20}));
    // Near the top-left corner: below and to the right.
    EXPECT_EQ(CanvasPress::swatchChipOrigin({5, 5}, 60, 20, 1), (Point{5 + 48 - 30, 5 + 40}));
    // Near the top edge only: below, still on the left.
    EXPECT_EQ(CanvasPress::swatchChipOrigin({200, 5}, 60, 20, 1), (Point{200 - 48 - 30, 5 + 40}));
    // Near the left edge only: to the right, still above.
    EXPECT_EQ(CanvasPress::swatchChipOrigin({10, 200}, 60, 20, 2), (Point{10 + 96 - 30, 200 - 80 - 20}));
    EXPECT_EQ(CanvasPress::pixelCentre({10.9, 3.2}), (Point{10.5, 3.5}));
    // Rounds down, not towards zero: -0.2 lies in the pixel from -1 to 0, whose centre is -0.5.
    // Truncation would give 0.5, a pixel inside the image.
    EXPECT_EQ(CanvasPress::pixelCentre({-0.2, 0}), (Point{-0.5, 0.5}));
}

TEST(CanvasPress, MagnifierRadius)
{
    // The same weight, scale and step as in AMagnifierTakesTwoClicks, which expects this 124 on a
    // placed mark; the two have to change together.
    EXPECT_DOUBLE_EQ(CanvasPress::magnifierRadius(MarkWeight::medium, 2, 0), 124);
    EXPECT_DOUBLE_EQ(CanvasPress::magnifierRadius(MarkWeight::small, 1, 1), 96);
    EXPECT_DOUBLE_EQ(CanvasPress::magnifierRadius(MarkWeight::large, 1, 0), 80);
}

// A series of presses as pairs of time and position. The expected value is the count after the
// last press, so the counts in between are not checked.
struct ClickRow
{
    const char *name;
    QList<std::pair<quint64, QPointF>> presses;
    int expected;
    // The presses Qt delivered as a double click (their indices).
    QList<int> doubleClicks = {};
};

void PrintTo(const ClickRow &row, std::ostream *os)
{
    *os << row.name;
}

class Clicks : public ::testing::TestWithParam<ClickRow>
{
};

TEST_P(Clicks, Count)
{
    // A new counter for each row, since it remembers the last press. The 400 and 5 are the longest
    // pause and the greatest distance that still continue a series.
    CanvasPress::ClickCounter counter;
    int count = 0;
    const ClickRow &row = GetParam();
    for (qsizetype i = 0; i < row.presses.size(); ++i)
        count = counter.press(row.presses[i].first, row.presses[i].second, 400, 5, row.doubleClicks.contains(i));
    EXPECT_EQ(count, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    CanvasPress, Clicks,
    ::testing::Values(ClickRow{"single", {{1000, {10, 10}}}, 1},
                      ClickRow{"double", {{1000, {10, 10}}, {1300, {12, 13}}}, 2},
                      ClickRow{"triple", {{1000, {10, 10}}, {1300, {10, 10}}, {1600, {10, 10}}}, 3},
                      ClickRow{"quadruple", {{0, {0, 0}}, {100, {0, 0}}, {200, {0, 0}}, {300, {0, 0}}}, 4},
                      ClickRow{"tooLate", {{1000, {10, 10}}, {1401, {10, 10}}}, 1},
                      ClickRow{"justInTime", {{1000, {10, 10}}, {1400, {10, 10}}}, 2},
                      ClickRow{"tooFar", {{1000, {10, 10}}, {1100, {16, 10}}}, 1},
                      ClickRow{"restartsAfterAPause", {{0, {0, 0}}, {100, {0, 0}}, {1000, {0, 0}}, {1100, {0, 0}}}, 2},
                      ClickRow{"clockGoingBack", {{1000, {0, 0}}, {900, {0, 0}}}, 1},
                      // Qt measures the distance along each axis, the counter as a length.
                      ClickRow{"qtsDoubleClickCounts", {{1000, {10, 10}}, {1100, {14, 14}}}, 2, {1}},
                      ClickRow{"qtsDoubleClickThenAThirdPress",
                               {{1000, {10, 10}}, {1100, {10, 10}}, {1200, {10, 10}}}, 3, {1}},
                      ClickRow{"aDoubleClickWithoutAFirstPress", {{1000, {10, 10}}}, 1, {0}}),
    [](const ::testing::TestParamInfo<ClickRow> &info) { return std::string(info.param.name); });

} // namespace
