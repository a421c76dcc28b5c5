// The tray's scroller: wheel input, scrolling to an element, the overlay bar.
#include "scenefixture.h"

#include <QWheelEvent>

using namespace scenefixture;

namespace {

// A row from x 0 to 300 holding ten 100-wide tiles (content to x 1000).
TrayElement row(bool indicator = false)
{
    std::vector<TrayElement> tiles;
    for (int i = 0; i < 10; ++i)
        tiles.push_back(element(QStringLiteral("tile-%1").arg(i), QRectF(i * 100, 10, 100, 50)));
    // The viewport is 300 wide over 1000 of content, so the largest offset is 1000 - 300 = 700,
    // the end the clamping tests expect.
    return scroller(QStringLiteral("row"), QRectF(0, 10, 300, 50), Qt::Horizontal, std::move(tiles),
                               indicator);
}

void wheel(QWidget *w, QPointF at, QPoint angle)
{
    // Sent with an angle delta alone and no pixel delta, as from a notched mouse. sendEvent
    // delivers it before returning, so the offset can be read straight after.
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

TEST_F(SceneTest, ASidewaysListTakesTheVerticalWheel)
{
    show(tree({row()}));
    EXPECT_EQ(scene->scrollOffset(QStringLiteral("row")), 0); // starts at its leading edge
    wheel(scene.get(), {150, 30}, {0, -120});
    EXPECT_GT(scene->scrollOffset(QStringLiteral("row")), 0);
    // tile-0 lies at content x 0, so its shown x is 0 minus the offset. This ties the reported
    // offset to what is on show.
    EXPECT_EQ(scene->shownFrame(QStringLiteral("tile-0"))->x(), -scene->scrollOffset(QStringLiteral("row")));

    // Clamped at both ends, no bounce.
    for (int i = 0; i < 40; ++i)
        wheel(scene.get(), {150, 30}, {0, -120});
    EXPECT_EQ(scene->scrollOffset(QStringLiteral("row")), 700);
    // The way back uses the horizontal angle, so the list has to accept both wheel axes.
    for (int i = 0; i < 40; ++i)
        wheel(scene.get(), {150, 30}, {120, 0});
    EXPECT_EQ(scene->scrollOffset(QStringLiteral("row")), 0);
}

struct ScrollToCase
{
    const char *name;
    const char *key;
    TrayScene::ScrollAlign align;
    // The expected offset after clamping to 0..700.
    qreal offset;
};

class ScrollTo : public SceneTest, public testing::WithParamInterface<ScrollToCase>
{};

TEST_P(ScrollTo, CentresOrTopsTheElementWithinTheContent)
{
    show(tree({row()}));
    // Centring puts the tile's middle at the viewport's: tile-5 has its middle at 550, and 550 -
    // 150 = 400. For tile-0 that gives 50 - 150 = -100, held at 0; for tile-9, 950 - 150 = 800,
    // held at 700. In a sideways list, top means the leading edge, so tile-3 gives 300.
    scene->scrollTo(QString::fromUtf8(GetParam().key), GetParam().align, true); // animations are off
    EXPECT_EQ(scene->scrollOffset(QStringLiteral("row")), GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(All, ScrollTo,
                         testing::Values(ScrollToCase{"Centre", "tile-5", TrayScene::ScrollAlign::centre, 400},
                                         ScrollToCase{"ClampedAtTheStart", "tile-0", TrayScene::ScrollAlign::centre, 0},
                                         ScrollToCase{"ClampedAtTheEnd", "tile-9", TrayScene::ScrollAlign::centre, 700},
                                         ScrollToCase{"Top", "tile-3", TrayScene::ScrollAlign::top, 300}),
                         [](const testing::TestParamInfo<ScrollToCase> &info) { return std::string(info.param.name); });

TEST_F(SceneTest, TheOverlayBarShowsWhileTheListMovesAndGoesASecondAfter)
{
    show(tree({row(true)}));
    EXPECT_FALSE(scene->isScrollBarShown(QStringLiteral("row")));
    scene->setScrollOffset(QStringLiteral("row"), 100);
    EXPECT_TRUE(scene->isScrollBarShown(QStringLiteral("row")));
    // The steps fall at 0 and 900 ms. At 1800 the bar is still up, which it would not be if the
    // first step's second counted; at 1900, a full second after the last step, it is gone.
    platform->virtualClock().advance(std::chrono::milliseconds(900));
    scene->setScrollOffset(QStringLiteral("row"), 150); // another step keeps it
    platform->virtualClock().advance(std::chrono::milliseconds(900));
    EXPECT_TRUE(scene->isScrollBarShown(QStringLiteral("row")));
    platform->virtualClock().advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(scene->isScrollBarShown(QStringLiteral("row")));
}

TEST_F(SceneTest, AListWithoutAnIndicatorShowsNoBar)
{
    show(tree({row(false)}));
    scene->setScrollOffset(QStringLiteral("row"), 100);
    EXPECT_FALSE(scene->isScrollBarShown(QStringLiteral("row")));
}

TEST_F(SceneTest, OffsetsSurviveARebuildAndShrinkWithTheContent)
{
    show(tree({row()}));
    scene->setScrollOffset(QStringLiteral("row"), 500);
    // The second tree is built anew, so the offset has to be carried over by the key "row".
    show(tree({row()}));
    EXPECT_EQ(scene->scrollOffset(QStringLiteral("row")), 500);
    TrayElement shorter = row();
    shorter.children.resize(5); // content to x 500
    show(tree({shorter}));
    // Five tiles end at 500, so the largest offset is now 500 - 300 = 200 and the kept 500 is
    // pulled back to it.
    EXPECT_EQ(scene->scrollOffset(QStringLiteral("row")), 200);
}
