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

const QList<ReviewTool> kBar{ReviewTool::select, ReviewTool::arrow, ReviewTool::line, ReviewTool::path};

struct FrameCase
{
    const char *name;
    qreal content;
    std::optional<ReviewTool> anchor;
    QList<ReviewTool> bar;
    InspectorPlacement::Frame frame;
};

class InspectorFrame : public testing::TestWithParam<FrameCase>
{};

} // namespace

TEST_P(InspectorFrame, SizesAndLinesUpThePanel)
{
    const FrameCase &c = GetParam();
    const qreal offset = InspectorPlacement::anchorOffset(c.anchor, c.bar);
    EXPECT_EQ(InspectorPlacement::frame(500, 100, c.content, offset), c.frame);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InspectorFrame,
    testing::Values(FrameCase{"fourthTool", 300, ReviewTool::path, kBar, {300, 200, false}},
                    FrameCase{"firstTool", 300, ReviewTool::select, kBar, {300, 106, false}},
                    FrameCase{"fourthToolShort", 100, ReviewTool::path, kBar, {100, 214, false}},
                    FrameCase{"tiny", 30, ReviewTool::select, kBar, {40, 106, false}},
                    FrameCase{"tall", 600, ReviewTool::path, kBar, {500, 0, true}},
                    FrameCase{"exactlyMax", 500, ReviewTool::path, kBar, {500, 0, false}},
                    FrameCase{"notOnBar", 300, ReviewTool::crop, kBar, {300, 100, false}},
                    FrameCase{"noAnchor", 300, std::nullopt, kBar, {300, 106, false}},
                    FrameCase{"emptyBar", 300, std::nullopt, {}, {300, 100, false}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(InspectorPlacementInputs, FromTheOverlayHeight)
{
    EXPECT_EQ(InspectorPlacement::maxHeight(900), 824);
    EXPECT_EQ(InspectorPlacement::maxHeight(100), 80);
    EXPECT_EQ(InspectorPlacement::barTop(900, 400), 186);
    EXPECT_EQ(InspectorPlacement::barTop(200, 400), 0);
}

TEST(ReviewInspector, FramesThePanelAndScrollsOnlyWhenItDoesNotFit)
{
    ReviewFixture f;
    ReviewInspector inspector(*f.controller);
    inspector.setMaxHeight(500);
    inspector.setBarTop(100);
    f.controller->setInspectorAnchor(ReviewTool::path); // the fourth of the default bar
    const QMargins o = ReviewInspector::outsets();

    inspector.setContentHeight(300);
    EXPECT_EQ(inspector.panelRect(), QRect(o.left(), o.top() + 200, 212, 300));
    EXPECT_EQ(inspector.hoverArea()->geometry().size(), QSize(212, 300));
    EXPECT_EQ(inspector.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    inspector.setContentHeight(600);
    EXPECT_EQ(inspector.panelRect(), QRect(o.left(), o.top(), 212, 500));
    EXPECT_EQ(inspector.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    inspector.setContentHeight(500);
    EXPECT_EQ(inspector.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    f.controller->setInspectorAnchor(ReviewTool::select);
    inspector.setContentHeight(30);
    EXPECT_EQ(inspector.panelRect(), QRect(o.left(), o.top() + 106, 212, 40)) << "follows the anchor";
}

TEST(ReviewInspector, MeasuresItsContentAfterEachBuild)
{
    ReviewFixture f;
    ReviewInspector inspector(*f.controller);
    EXPECT_EQ(inspector.contentHeight(), inspector.panel()->contentHeight());
    const qreal withTool = inspector.contentHeight();
    f.controller->setTool(ReviewTool::select); // "Nothing selected" and its wrapping hint
    EXPECT_EQ(inspector.contentHeight(), inspector.panel()->contentHeight());
    EXPECT_NE(inspector.contentHeight(), withTool);
}

TEST(ReviewInspectorHover, OnlyTheDrawnPanelCounts)
{
    ReviewFixture f;
    f.controller->load(f.file());
    ReviewInspector inspector(*f.controller);
    inspector.setMaxHeight(500);
    inspector.setBarTop(100);
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    f.controller->showInspector(ReviewTool::arrow);
    const QRect panel = inspector.panelRect();
    ASSERT_GT(panel.top(), 100) << "room above the panel";
    f.controller->showInspector(std::nullopt); // left its button
    QTest::mouseMove(&inspector, QPoint(panel.center().x(), panel.top() - 20));
    f.advance(360ms);
    EXPECT_FALSE(f.controller->inspectorShown()) << "the padding above the panel is not the inspector";

    QTest::mouseMove(&inspector, QPoint(5, 5));
    f.controller->showInspector(ReviewTool::arrow);
    f.controller->showInspector(std::nullopt);
    f.advance(200ms);
    QTest::mouseMove(&inspector, panel.center());
    f.advance(2s);
    EXPECT_TRUE(f.controller->inspectorShown()) << "entering within 0.35 s keeps it up";
    QTest::mouseMove(&inspector, QPoint(panel.center().x(), panel.top() - 20));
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
    f.controller->showInspector(std::nullopt);
    f.advance(2s);
    EXPECT_TRUE(f.controller->inspectorShown());
    inspector.panel()->setRestarting(false);
    EXPECT_EQ(f.controller->inspectorHolds(), 0);
    f.advance(340ms);
    EXPECT_TRUE(f.controller->inspectorShown());
    f.advance(20ms);
    EXPECT_FALSE(f.controller->inspectorShown());
}

