// Elements report the frames they can be seen in, cut to their scroller.
#include "scenefixture.h"

#include "tray/views/spotreporter.h"

using namespace scenefixture;
using trayfixture::uuid;

namespace {

const TraySpot kSpot = TraySpot::capture(uuid(1));

// A list from y 60 to 540 whose content runs to y 1100.
TrayElement list(std::vector<TrayElement> content)
{
    // The filler takes the content down to y 1100 so that the list can scroll by 1100 − 540 = 560.
    // With the cell alone, which ends at 580, it could go no further than 40.
    content.push_back(element(QStringLiteral("end"), QRectF(0, 1090, 10, 10)));
    return scroller(QStringLiteral("list"), QRectF(0, 60, 300, 480), Qt::Vertical, std::move(content));
}

} // namespace

TEST_F(SceneTest, AScrolledElementReportsOnlyWhatCanBeSeen)
{
    show(tree({list({spotted(QStringLiteral("cell"), QRectF(20, 500, 100, 80), kSpot)})}));
    // The cell runs from 500 to 580 and the list ends at 540, so 40 of its 80 remain.
    EXPECT_EQ(tray().spotRegistry().frame(kSpot), Rect(20, 500, 100, 40));

    scene->setScrollOffset(QStringLiteral("list"), 100);
    EXPECT_EQ(tray().spotRegistry().frame(kSpot), Rect(20, 400, 100, 80));

    scene->setScrollOffset(QStringLiteral("list"), 540); // the cell now ends at y 40, above the list
    // A spot with no visible part has no frame at all, not an empty one, and the two points below
    // find nothing: the cell's old place and one near the top of the list.
    EXPECT_FALSE(tray().spotRegistry().frame(kSpot));
    EXPECT_TRUE(tray().spots({70, 540}).isEmpty());
    EXPECT_TRUE(tray().spots({70, 80}).isEmpty());

    scene->setScrollOffset(QStringLiteral("list"), 0);
    EXPECT_EQ(tray().spotRegistry().frame(kSpot), Rect(20, 500, 100, 40));
}

struct PlainCase
{
    const char *name;
    QRectF frame;
    std::optional<Rect> reported;
};

class PlainElement : public SceneTest, public testing::WithParamInterface<PlainCase>
{};

TEST_P(PlainElement, ReportsItsWholeFrameOrWithdrawsWhenEmpty)
{
    // The spot is reported once at another place first. Without that, the empty cases would hold
    // for an element that had not reported at all and would not show a withdrawal.
    show(tree({spotted(QStringLiteral("cell"), QRectF(20, 10, 100, 80), kSpot)}));
    show(tree({spotted(QStringLiteral("cell"), GetParam().frame, kSpot)}));
    EXPECT_EQ(tray().spotRegistry().frame(kSpot), GetParam().reported);
}

INSTANTIATE_TEST_SUITE_P(All, PlainElement,
                         testing::Values(PlainCase{"Whole", QRectF(20, 500, 100, 80), Rect(20, 500, 100, 80)},
                                         PlainCase{"NoHeight", QRectF(20, 500, 100, 0), std::nullopt},
                                         PlainCase{"NoWidth", QRectF(20, 500, 0, 80), std::nullopt}),
                         [](const testing::TestParamInfo<PlainCase> &info) { return std::string(info.param.name); });

TEST_F(SceneTest, TwoElementsOfOneSpotReportUnderTwoOwners)
{
    const TrayElement first = spotted(QStringLiteral("a"), QRectF(0, 0, 50, 50), kSpot);
    const TrayElement second = spotted(QStringLiteral("b"), QRectF(100, 0, 50, 50), kSpot);
    show(tree({first, second}));
    const QList<SpotRegistry::Report> reports = tray().spotRegistry().reports(kSpot);
    ASSERT_EQ(reports.size(), 2);
    // Reports are kept by owner, so one element can withdraw its own while the other's stays.
    EXPECT_NE(reports[0].owner, reports[1].owner);

    show(tree({first}));
    EXPECT_EQ(tray().spotRegistry().frame(kSpot), Rect(0, 0, 50, 50));
    const QUuid ownerOfA = tray().spotRegistry().reports(kSpot).at(0).owner;

    // Rebuilt under another key: a new owner, and the old report gone.
    show(tree({spotted(QStringLiteral("a2"), QRectF(0, 0, 50, 50), kSpot)}));
    // Spot and frame are the same as before; the key alone differs, and that is enough for another
    // owner.
    const QList<SpotRegistry::Report> now = tray().spotRegistry().reports(kSpot);
    ASSERT_EQ(now.size(), 1);
    EXPECT_NE(now[0].owner, ownerOfA);
}

TEST_F(SceneTest, AnElementFadingOutHasNoReportAndTakesNoInput)
{
    setAnimationsEnabled(true);
    int clicks = 0;
    TrayElement cell = spotted(QStringLiteral("cell"), QRectF(0, 0, 50, 50), kSpot);
    cell.onClick = [&] { ++clicks; };
    show(tree({cell}));
    ASSERT_TRUE(tray().spotRegistry().frame(kSpot));

    show(tree({}));
    // With animations on the cell is still fading, yet its report is gone as soon as the new tree
    // is shown.
    EXPECT_FALSE(tray().spotRegistry().frame(kSpot));
    EXPECT_EQ(scene->elementAt({25, 25}), nullptr);
}

TEST_F(SceneTest, ReportsUseTheNewLayoutNotWhereTheAnimationIs)
{
    setAnimationsEnabled(true);
    show(tree({spotted(QStringLiteral("cell"), QRectF(0, 0, 50, 50), kSpot)}));
    show(tree({spotted(QStringLiteral("cell"), QRectF(0, 200, 50, 50), kSpot)}));
    // Read right after the tree changed, while the move has barely begun, so a report taken from
    // the animation would still be near y 0.
    EXPECT_EQ(tray().spotRegistry().frame(kSpot), Rect(0, 200, 50, 50));
    // On its way there it is still drawn near where it was.
    EXPECT_LT(scene->shownFrame(QStringLiteral("cell"))->y(), 200);
}

TEST_F(SceneTest, LeavingTheSceneWithdrawsEveryReport)
{
    show(tree({spotted(QStringLiteral("cell"), QRectF(0, 0, 50, 50), kSpot)}));
    scene.reset();
    // The tray and its registry outlive the scene, so a report the scene left behind would show
    // here.
    EXPECT_TRUE(tray().spotRegistry().spots().empty());
}
