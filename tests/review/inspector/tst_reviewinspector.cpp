/*
 * Checks where the inspector stands beside the tool bar, how tall it gets, when it scrolls and
 * when hovering keeps it up or lets it go. The placement arithmetic is tested with plain numbers
 * first, and the same numbers then return in the geometry of a real inspector widget. The hover
 * tests show the inspector for a tool, leave the button and move the fixture's clock forward, so
 * the hide delay is checked without waiting for it.
 */
#include "review/inspector/inspectorpanel.h"
#include "review/inspector/inspectorplacement.h"
#include "review/inspector/reviewinspector.h"
#include "review/reviewfixture.h"

#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

using testsupport::ReviewFixture;

// The order matters: a tool's place in this list decides how far down the panel lines up, with
// select first and path fourth.
const QList<ReviewTool> kBar{ReviewTool::select, ReviewTool::arrow, ReviewTool::line, ReviewTool::path};

struct InspectorFrameCase
{
    const char *name;
    qreal content;
    std::optional<ReviewTool> anchor;
    QList<ReviewTool> bar;
    // The expected height, the top, and whether the content has to scroll.
    InspectorPlacement::Frame frame;
};

class InspectorFrame : public testing::TestWithParam<InspectorFrameCase>
{};

} // namespace

TEST_P(InspectorFrame, SizesAndLinesUpThePanel)
{
    const InspectorFrameCase &c = GetParam();
    const qreal offset = InspectorPlacement::anchorOffset(c.anchor, c.bar);
    // 500 is the greatest height and 100 the top of the bar in each case.
    EXPECT_EQ(InspectorPlacement::frame(500, 100, c.content, offset), c.frame);
}

// The panel lines up with its button until it would pass the bottom. At 100 tall the fourth tool
// puts it at 214, but at 300 tall it has to move up to 500 - 300 = 200. A height of 30 is raised
// to 40, and 600 is cut to 500 and scrolls. With no anchor the first tool's place is used, while a
// tool that is not on the bar, or an empty bar, gives the bar's top.
INSTANTIATE_TEST_SUITE_P(
    Cases, InspectorFrame,
    testing::Values(InspectorFrameCase{"fourthTool", 300, ReviewTool::path, kBar, {300, 200, false}},
                    InspectorFrameCase{"firstTool", 300, ReviewTool::select, kBar, {300, 106, false}},
                    InspectorFrameCase{"fourthToolShort", 100, ReviewTool::path, kBar, {100, 214, false}},
                    InspectorFrameCase{"tiny", 30, ReviewTool::select, kBar, {40, 106, false}},
                    InspectorFrameCase{"tall", 600, ReviewTool::path, kBar, {500, 0, true}},
                    InspectorFrameCase{"exactlyMax", 500, ReviewTool::path, kBar, {500, 0, false}},
                    InspectorFrameCase{"notOnBar", 300, ReviewTool::crop, kBar, {300, 100, false}},
                    InspectorFrameCase{"noAnchor", 300, std::nullopt, kBar, {300, 106, false}},
                    InspectorFrameCase{"emptyBar", 300, std::nullopt, {}, {300, 100, false}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(InspectorPlacementInputs, FromTheOverlayHeight)
{
    // 900 loses 76. The same sum would leave 24 of 100, so 80 comes from a lower limit.
    EXPECT_EQ(InspectorPlacement::maxHeight(900), 824);
    EXPECT_EQ(InspectorPlacement::maxHeight(100), 80);
    EXPECT_EQ(InspectorPlacement::barTop(900, 400), 186);
    // A bar taller than the overlay starts at 0 rather than above it.
    EXPECT_EQ(InspectorPlacement::barTop(200, 400), 0);
}

TEST(ReviewInspector, FramesThePanelAndScrollsOnlyWhenItDoesNotFit)
{
    ReviewFixture f;
    QWidget column;
    ReviewInspector inspector(*f.controller, &column);
    inspector.setMaxHeight(500);
    inspector.setBarTop(100);
    inspector.setColumnOrigin({30, 40});
    f.controller->setInspectorAnchor(ReviewTool::path); // the fourth of the default bar

    // The widget is the drawn panel, where the column puts it.
    inspector.setContentHeight(300);
    // The column's origin is added to the frame's top, here 500 - 300 = 200. The panel's own
    // rectangle starts at 0, 0, as it is given in the widget's coordinates.
    EXPECT_EQ(inspector.geometry(), QRect(30, 40 + 200, 212, 300));
    EXPECT_EQ(inspector.panelRect(), QRect(0, 0, 212, 300));
    EXPECT_EQ(inspector.hoverArea()->geometry().size(), QSize(212, 300));
    EXPECT_EQ(inspector.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    inspector.setContentHeight(600);
    EXPECT_EQ(inspector.geometry(), QRect(30, 40, 212, 500));
    EXPECT_EQ(inspector.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // Content of exactly the greatest height still fits, so no scroll bar may appear.
    inspector.setContentHeight(500);
    EXPECT_EQ(inspector.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    f.controller->setInspectorAnchor(ReviewTool::select);
    inspector.setContentHeight(30);
    EXPECT_EQ(inspector.geometry(), QRect(30, 40 + 106, 212, 40)) << "follows the anchor";
    inspector.setColumnOrigin({36, 40});
    EXPECT_EQ(inspector.geometry(), QRect(36, 40 + 106, 212, 40)) << "and the column";
}

// While the controller slides the anchor from one button to another, the
// panel stands between the two, as far along as the motion is.
TEST(ReviewInspector, StandsWhereTheSlideHasGot)
{
    // A straight line between the two offsets: 42 + 0.5 × 108 = 96, and backwards 150 - 0.25 × 108
    // = 123.
    EXPECT_EQ(InspectorPlacement::slidOffset(42, 150, 0), 42);
    EXPECT_EQ(InspectorPlacement::slidOffset(42, 150, 0.5), 96);
    EXPECT_EQ(InspectorPlacement::slidOffset(42, 150, 1), 150);
    EXPECT_EQ(InspectorPlacement::slidOffset(150, 42, 0.25), 123);
}

TEST(ReviewInspector, MeasuresItsContentAfterEachBuild)
{
    ReviewFixture f;
    ReviewInspector inspector(*f.controller);
    EXPECT_EQ(inspector.contentHeight(), inspector.panel()->contentHeight());
    const qreal withTool = inspector.contentHeight();
    f.controller->setTool(ReviewTool::select); // "Nothing selected" and its wrapping hint
    EXPECT_EQ(inspector.contentHeight(), inspector.panel()->contentHeight());
    // Without this check the two equalities could hold even if the panel had not been rebuilt for
    // the new tool.
    EXPECT_NE(inspector.contentHeight(), withTool);
}

TEST(ReviewInspectorHover, OnlyTheDrawnPanelCounts)
{
    ReviewFixture f;
    f.controller->load(f.file());
    QWidget column;
    column.resize(400, 800);
    ReviewInspector inspector(*f.controller, &column);
    inspector.setMaxHeight(500);
    inspector.setBarTop(100);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    f.controller->showInspector(ReviewTool::arrow);
    const QRect panel = inspector.geometry();
    // The test later points 20 pixels above the panel, which has to be inside the column but
    // outside the panel.
    ASSERT_GT(panel.top(), 100) << "room above the panel";
    f.controller->showInspector(std::nullopt); // left its button
    QTest::mouseMove(&column, QPoint(panel.center().x(), panel.top() - 20));
    // Just past the 0.35 s delay, which started when the button was left.
    f.advance(360ms);
    EXPECT_FALSE(f.controller->inspectorShown()) << "the padding above the panel is not the inspector";

    // Takes the pointer well away, so the second round starts outside the panel as well.
    QTest::mouseMove(&column, QPoint(5, 5));
    f.controller->showInspector(ReviewTool::arrow);
    f.controller->showInspector(std::nullopt);
    // Still within the delay, so entering the panel now has to cancel the hiding. The two seconds
    // after it show that hiding was not merely put off.
    f.advance(200ms);
    QTest::mouseMove(&column, panel.center());
    f.advance(2s);
    EXPECT_TRUE(f.controller->inspectorShown()) << "entering within 0.35 s keeps it up";
    QTest::mouseMove(&column, QPoint(panel.center().x(), panel.top() - 20));
    f.advance(360ms);
    EXPECT_FALSE(f.controller->inspectorShown()) << "leaving the panel hides it";
}

TEST(ReviewInspectorHover, TheRestartPopoverHoldsTheInspector)
{
    ReviewFixture f;
    f.controller->load(f.file());
    ReviewInspector inspector(*f.controller);
    f.controller->setTool(ReviewTool::step);
    f.controller->showInspector(ReviewTool::step);
    inspector.panel()->setRestarting(true);
    EXPECT_EQ(f.controller->inspectorHolds(), 1);
    // The button is left while the popover holds the inspector, so even two seconds do not hide
    // it.
    f.controller->showInspector(std::nullopt);
    f.advance(2s);
    EXPECT_TRUE(f.controller->inspectorShown());
    inspector.panel()->setRestarting(false);
    EXPECT_EQ(f.controller->inspectorHolds(), 0);
    // The full delay starts when the hold ends, not when the button was left: after 340 ms the
    // panel is still up, and after 360 ms it is gone.
    f.advance(340ms);
    EXPECT_TRUE(f.controller->inspectorShown());
    f.advance(20ms);
    EXPECT_FALSE(f.controller->inspectorShown());
}

