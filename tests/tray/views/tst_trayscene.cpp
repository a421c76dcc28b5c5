// The scene's layout passes, input, hover, tool tips and accessibility.
#include "cellfixture.h"

#include "ui/motion.h"

#include <QAccessibleInterface>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QToolTip>
#include <QVariantAnimation>

using namespace scenefixture;
using trayfixture::uuid;

using cellfixture::mouse;

// Three changes in a row must not build at once, only on the next turn of the event loop and then
// once for all of them. The first turn uses up the pass that setting the builder may ask for,
// which is why the count starts again after it. The last turn shows that a layout does not ask for
// another one.
TEST_F(SceneTest, ChangesOfTheControllerLayOutOncePerTurn)
{
    int builds = 0;
    scene->setBuilder([&](QSizeF size) {
        ++builds;
        return element(QStringLiteral("root"), QRectF(QPointF(), size));
    });
    QCoreApplication::processEvents();
    builds = 0;
    tray().setSelection({uuid(1)});
    tray().setScrollTarget(uuid(1));
    model.settings().setTrayWidthLeft(200);
    EXPECT_EQ(builds, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(builds, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(builds, 1);
}

// Events are sent in the order Qt delivers a double click: press, release, double click, release.
// The last release belongs to the double click and must not count as a click, so clicks stay at 1.
TEST_F(SceneTest, ATileClicksOnReleaseAndDoubleClicksOnItsSecondPress)
{
    int clicks = 0, doubles = 0;
    TrayElement tile = element(QStringLiteral("tile"), QRectF(10, 10, 100, 60));
    tile.onClick = [&] { ++clicks; };
    tile.onDoubleClick = [&] { ++doubles; };
    show(tree({tile}));

    mouse(scene.get(), QEvent::MouseButtonPress, {50, 40});
    EXPECT_EQ(clicks, 0);
    mouse(scene.get(), QEvent::MouseButtonRelease, {50, 40});
    EXPECT_EQ(clicks, 1);
    // The second press comes only as the double click.
    mouse(scene.get(), QEvent::MouseButtonDblClick, {50, 40});
    mouse(scene.get(), QEvent::MouseButtonRelease, {50, 40});
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(clicks, 1);
}

// What is remembered is the element's key, not the element, so a new tree with the same key keeps
// the hover without another move of the pointer. The tile ends at (110, 70), so the move to (200,
// 200) leaves it and no key remains.
TEST_F(SceneTest, HoverFollowsThePointerByKey)
{
    TrayElement tile = element(QStringLiteral("tile"), QRectF(10, 10, 100, 60));
    tile.tracksHover = true;
    show(tree({tile}));
    mouse(scene.get(), QEvent::MouseMove, {50, 40}, Qt::NoButton);
    EXPECT_EQ(scene->hoveredKey(), QStringLiteral("tile"));
    show(tree({tile})); // a rebuild keeps it
    EXPECT_EQ(scene->hoveredKey(), QStringLiteral("tile"));
    mouse(scene.get(), QEvent::MouseMove, {200, 200}, Qt::NoButton);
    EXPECT_FALSE(scene->hoveredKey());
}

TEST_F(SceneTest, HelpTextsShowAsToolTips)
{
    TrayElement tile = element(QStringLiteral("tile"), QRectF(10, 10, 100, 60));
    tile.help = QStringLiteral("Drag to dock");
    show(tree({tile}));
    // Sent by hand, so the test need not wait for the delay before a tool tip.
    QHelpEvent help(QEvent::ToolTip, QPoint(50, 40), scene->mapToGlobal(QPoint(50, 40)));
    QCoreApplication::sendEvent(scene.get(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Drag to dock"));
    // The tool tip belongs to the application and not to the scene, so it would outlast this test.
    QToolTip::hideText();
}

// An element without a role is left out, so three elements give two children and the third is
// child 1. The help text is read as the description.
TEST_F(SceneTest, ElementsWithARoleAreAccessibleChildren)
{
    TrayElement a = element(QStringLiteral("a"), QRectF(0, 0, 50, 50));
    a.role = QAccessible::Button;
    a.accessibleName = QStringLiteral("Copy");
    a.help = QStringLiteral("Copy (Ctrl+C)");
    TrayElement plain = element(QStringLiteral("plain"), QRectF(60, 0, 50, 50));
    TrayElement b = element(QStringLiteral("b"), QRectF(120, 0, 50, 50));
    b.role = QAccessible::StaticText;
    b.accessibleName = QStringLiteral("3 captures");
    b.state.selected = true;
    show(tree({a, plain, b}));

    // Fetched once and used again after the tree is replaced: the interface must answer from the
    // scene's current tree, not from the one it was made for.
    QAccessibleInterface *scenes = QAccessible::queryAccessibleInterface(scene.get());
    // Stops the test on a wrong count, as the calls below use the children without checking them
    // for null.
    ASSERT_EQ(scenes->childCount(), 2);
    EXPECT_EQ(scenes->child(0)->text(QAccessible::Description), QStringLiteral("Copy (Ctrl+C)"));
    EXPECT_EQ(scenes->child(1)->text(QAccessible::Name), QStringLiteral("3 captures"));
    EXPECT_TRUE(scenes->child(1)->state().selected);
    EXPECT_EQ(scenes->indexOfChild(scenes->child(1)), 1);

    show(tree({b}));
    ASSERT_EQ(scenes->childCount(), 1);
    EXPECT_EQ(scenes->child(0)->text(QAccessible::Name), QStringLiteral("3 captures"));
}

// The scene takes the widget in as its child and gives it the element's frame. Once the element is
// gone the widget is hidden but not deleted, so its owner can use it again.
TEST_F(SceneTest, AChildWidgetIsKeptAtItsElementsFrame)
{
    QLineEdit field;
    TrayElement name = element(QStringLiteral("name"), QRectF(20, 30, 120, 22));
    name.widget = &field;
    show(tree({name}));
    EXPECT_EQ(field.parentWidget(), scene.get());
    EXPECT_EQ(field.geometry(), QRect(20, 30, 120, 22));
    EXPECT_FALSE(field.isHidden());
    show(tree({}));
    EXPECT_TRUE(field.isHidden());
    field.setParent(nullptr); // ours, not the scene's
}

TEST_F(SceneTest, WithMotionAllowedChangesMoveAndNewElementsFadeIn)
{
    setAnimationsEnabled(true);
    show(tree({element(QStringLiteral("a"), QRectF(0, 0, 50, 50))}));
    // Same key with a new frame, so the scene moves "a" rather than replacing it. Right after this
    // it must still be short of its new place at 100.
    show(tree({element(QStringLiteral("a"), QRectF(0, 100, 50, 50)), element(QStringLiteral("b"), QRectF(0, 0, 50, 50))}));
    EXPECT_LT(scene->shownFrame(QStringLiteral("a"))->y(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene->shownFrame(QStringLiteral("a"))->y() == 100; }, 3000));

    // With motion off the next change takes effect within the layout itself, so the frame is
    // checked without waiting.
    setAnimationsEnabled(false);
    show(tree({element(QStringLiteral("a"), QRectF(0, 300, 50, 50))}));
    EXPECT_EQ(scene->shownFrame(QStringLiteral("a"))->y(), 300);
}

// How an element that scales in is drawn part of the way in.
struct InsertScaleCase
{
    const char *name;
    qreal insertScale;
    bool fromTop;
    // How far in the element is, from 0 for just inserted to 1 for fully there.
    qreal appearance;
    QRectF drawn; // the element's frame (0, 100, 200, 50) as drawn
};

class InsertScale : public testing::TestWithParam<InsertScaleCase>
{};

// The scale runs from the insert scale to 1 with the appearance: 0.92 + 0.08 × 0.5 = 0.96 half
// way, which draws 200 × 50 as 192 × 48. Sideways it shrinks evenly to the middle, hence left at
// 4. Scaling from the top keeps the top at 100, while scaling from the centre at 0.8 brings it
// down to 105.
TEST_P(InsertScale, ScalesAboutItsAnchorFromItsInsertScale)
{
    const InsertScaleCase &c = GetParam();
    TrayElement e;
    e.scalesInAndOut = true;
    e.insertScale = c.insertScale;
    e.scalesFromTop = c.fromTop;
    const QRectF frame(0, 100, 200, 50);
    const QRectF drawn = TrayScene::insertTransform(e, frame, c.appearance).mapRect(frame);
    EXPECT_NEAR(drawn.left(), c.drawn.left(), 1e-9);
    EXPECT_NEAR(drawn.top(), c.drawn.top(), 1e-9);
    EXPECT_NEAR(drawn.width(), c.drawn.width(), 1e-9);
    EXPECT_NEAR(drawn.height(), c.drawn.height(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InsertScale,
    testing::Values(InsertScaleCase{"centreFrom80", 0.8, false, 0, QRectF(20, 105, 160, 40)},
                    InsertScaleCase{"topFrom92", 0.92, true, 0, QRectF(8, 100, 184, 46)},
                    InsertScaleCase{"topHalfWay", 0.92, true, 0.5, QRectF(4, 100, 192, 48)},
                    InsertScaleCase{"inAtOne", 0.92, true, 1, QRectF(0, 100, 200, 50)}),
    [](const testing::TestParamInfo<InsertScaleCase> &i) { return std::string(i.param.name); });

// The insert scale counts only for an element that is marked to scale; here it is 0.5 at the very
// start and still changes nothing.
TEST(InsertScale, AnElementThatDoesNotScaleIsDrawnAsItIs)
{
    TrayElement e;
    e.insertScale = 0.5;
    EXPECT_TRUE(TrayScene::insertTransform(e, QRectF(0, 0, 10, 10), 0).isIdentity());
}

namespace {

// What an element's paint was last handed: the painter's opacity and scale.
struct Painted
{
    // Starts at −1, which no paint hands over, so an element that was never painted fails the
    // comparison.
    qreal opacity = -1;
    qreal scale = -1;
};

// The paint keeps a reference to `out`, so that object must live as long as the scene may paint
// the element. The horizontal scale stands for both, as the insert transform scales both ways
// alike.
TrayElement recorded(QString key, QRectF frame, Painted &out, std::vector<TrayElement> children = {})
{
    TrayElement e = element(std::move(key), frame);
    e.scalesInAndOut = true;
    e.paint = [&out](QPainter &p, const TrayPaintState &) {
        out = {p.opacity(), p.worldTransform().m11()};
    };
    e.children = std::move(children);
    return e;
}

} // namespace

// A point of the content-change curve, as a fraction of its duration.
class InsertFade : public SceneTest, public testing::WithParamInterface<qreal>
{
protected:
    // Done here rather than at the end of the test, so that motion is turned off even when an
    // assertion ends the test early.
    void TearDown() override { setAnimationsEnabled(false); }

    // The running change, held at `fraction` of its duration; answers the
    // fraction it stands at (whole milliseconds), -1 when none runs.
    qreal holdAt(qreal fraction)
    {
        for (QVariantAnimation *a : scene->findChildren<QVariantAnimation *>()) {
            if (a->state() == QAbstractAnimation::Stopped)
                continue;
            // Paused first, so that the clock cannot move the animation on between setting the
            // time and painting.
            a->pause();
            a->setCurrentTime(qRound(fraction * a->duration()));
            return qreal(a->currentTime()) / a->duration();
        }
        return -1;
    }
    // Runs the elements' paint closures at once. The picture itself is thrown away; the tests read
    // what the closures recorded.
    void paint()
    {
        QImage image(scene->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        scene->render(&image);
    }
};

// The cell is drawn inside its section's fade and scale, so applying its own on top would multiply
// them: half way in, an opacity of 0.5 would become 0.25 and a scale of 0.9 would become 0.81.
// "old" is shown before motion is allowed, so it is settled when the change begins.
TEST_P(InsertFade, ContentInsideANewElementComesWithItAndDoesNotFadeAgain)
{
    Painted section, cell, added;
    show(tree({element(QStringLiteral("old"), QRectF(0, 0, 300, 50))}));
    setAnimationsEnabled(true);
    TrayElement old = element(QStringLiteral("old"), QRectF(0, 0, 300, 50));
    old.children = {recorded(QStringLiteral("old/added"), QRectF(10, 10, 30, 30), added)};
    show(tree({old, recorded(QStringLiteral("section"), QRectF(0, 60, 300, 200), section,
                             {recorded(QStringLiteral("section/cell"), QRectF(10, 70, 100, 80), cell)})}));
    // The expected values are worked out from the fraction the animation really stands at, as
    // rounding to whole milliseconds can shift it from the one asked for.
    const qreal at = holdAt(GetParam());
    ASSERT_GE(at, 0) << "no change runs";
    paint();

    // The spring overshoots near its end; opacity stops at 1, the scale with it.
    const qreal a = std::min<qreal>(1, Motion::tray().valueForProgress(at));
    // The elements here set no insert scale of their own, so they start from 0.8.
    const qreal s = 0.8 + 0.2 * a;
    // The new section fades and scales in along the curve; its cell goes with
    // it and is not faded or scaled a second time.
    EXPECT_NEAR(scene->shownOpacity(QStringLiteral("section")), a, 1e-3);
    EXPECT_NEAR(scene->shownOpacity(QStringLiteral("section/cell")), a, 1e-3);
    EXPECT_NEAR(section.opacity, a, 1e-3);
    EXPECT_NEAR(cell.opacity, a, 1e-3);
    EXPECT_NEAR(section.scale, s, 1e-3);
    EXPECT_NEAR(cell.scale, s, 1e-3);
    // A new element inside one that stays fades on its own.
    EXPECT_NEAR(scene->shownOpacity(QStringLiteral("old/added")), a, 1e-3);
    EXPECT_NEAR(added.opacity, a, 1e-3);
    // The parent stays fully opaque, so the fade seen on its new child is the child's own.
    EXPECT_EQ(scene->shownOpacity(QStringLiteral("old")), 1);
}

INSTANTIATE_TEST_SUITE_P(AlongTheCurve, InsertFade, testing::Values(0.05, 0.15, 0.3, 0.5, 0.8));
