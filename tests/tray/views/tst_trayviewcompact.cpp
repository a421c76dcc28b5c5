// The tray view's compact layouts over a real tray: the mini bar when
// minimised, the notch tray at the top edge, and the cross-fade between
// layouts.
#include "cellfixture.h"

#include "app/animations.h"
#include "tray/views/batchtile.h"
#include "tray/views/capturecell.h"
#include "tray/views/compactmeasures.h"
#include "tray/views/notchtraymotion.h"
#include "tray/views/trayview.h"

#include <QImage>
#include <QPainter>
#include <QVariantAnimation>

using namespace cellfixture;

namespace {

struct ContentCase
{
    // This becomes the test's name suffix, so each row needs a distinct one made of letters,
    // digits or underscores.
    const char *name;
    TrayEdge edge;
    bool minimised;
    TrayView::Content content;
    const char *present; // a key the layout shows
    const char *absent;  // a key of another layout
};

} // namespace

class Compact : public CellTest
{
protected:
    // Runs before a test makes its view, so fitCard() and the first layout already see the trip's
    // captures.
    void SetUp() override { loadIndex(tripIndex()); }

    // A view of `view` size with the tray docked and sized as placement would.
    void makeView(TrayEdge edge, bool minimised, QSize viewSize = QSize(1100, 700))
    {
        // Edge and minimised state go first, because fitCard() asks the tray for a size that
        // depends on the layout they select.
        model.settings().setTrayEdge(edge);
        model.settings().setTrayMinimised(minimised);
        fitCard();
        view = std::make_unique<TrayView>(tray());
        view->resize(viewSize);
        // The first layout can queue work, so events are processed and the view is laid out again;
        // the tests then see a settled state.
        view->layoutNow();
        QCoreApplication::processEvents();
        view->layoutNow();
    }
    // The card size placement gives the layout on a 1000 × 600 area.
    void fitCard() { tray().setCardSize(tray().fittedCardSize(Rect(0, 0, 1000, 600))); }

    // Null when the current layout has no element of that key, which is how the tests check for
    // absence. Look the element up again after a layout instead of keeping the pointer.
    [[nodiscard]] const TrayElement *el(const QString &key) const { return view->element(key); }
    [[nodiscard]] QRectF frame(const QString &key) const
    {
        // A missing element gives an empty rectangle, so a test comparing frames fails on the
        // comparison instead of dereferencing null.
        const TrayElement *e = el(key);
        return e ? e->frame : QRectF();
    }
    [[nodiscard]] QList<TraySpot> hits(QPointF p)
    {
        // Asks the tray, not the view, and keeps every spot in the tray's order. Comparing with a
        // one-item list therefore also proves that nothing else is reported at that point.
        QList<TraySpot> out;
        for (const auto &h : tray().spots(Point{p.x(), p.y()}))
            out.append(h.spot);
        return out;
    }
    [[nodiscard]] QImage render() const
    {
        // The clear fill and DrawChildren without the window background leave unpainted pixels at
        // alpha 0, which the folded notch's checks rely on.
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // As a member of the derived fixture it is destroyed before the base fixture's members, so the
    // view goes before the tray it was built on.
    std::unique_ptr<TrayView> view;
};

class CompactContent : public Compact, public testing::WithParamInterface<ContentCase>
{};

TEST_P(CompactContent, EachLayoutShowsItsOwnContent)
{
    const ContentCase &c = GetParam();
    makeView(c.edge, c.minimised);
    // This checks the mapping from layout to content; the two keys then check that the view really
    // built that content and not another's.
    EXPECT_EQ(TrayView::contentFor(tray().layout()), c.content);
    EXPECT_TRUE(el(QString::fromUtf8(c.present))) << c.present;
    EXPECT_FALSE(el(QString::fromUtf8(c.absent))) << c.absent;
}

// The top edge gives the notch whether minimised or not, while the other edges turn to the mini
// bar when minimised. The full bottom strip must have no `card` element, although the minimised
// bottom bar does have one.
INSTANTIATE_TEST_SUITE_P(
    All, CompactContent,
    testing::Values(
        ContentCase{"LeftMinimised", TrayEdge::left, true, TrayView::Content::mini, "mini/expand", "card/header"},
        ContentCase{"RightMinimised", TrayEdge::right, true, TrayView::Content::mini, "mini/expand", "list"},
        ContentCase{"BottomMinimised", TrayEdge::bottom, true, TrayView::Content::mini, "mini/expand", "notch"},
        ContentCase{"RightFull", TrayEdge::right, false, TrayView::Content::card, "card/header", "mini"},
        ContentCase{"BottomFull", TrayEdge::bottom, false, TrayView::Content::strip, "card", "mini"},
        ContentCase{"Top", TrayEdge::top, false, TrayView::Content::notch, "notch/handle", "card"},
        ContentCase{"TopMinimised", TrayEdge::top, true, TrayView::Content::notch, "notch/backdrop", "mini"}),
    [](const testing::TestParamInfo<ContentCase> &info) { return std::string(info.param.name); });

TEST_F(Compact, AMinimisedSideTrayShowsTheMiniBarDownItsCard)
{
    makeView(TrayEdge::left, true);
    const QRectF card = frame("card");
    const QRectF bar = frame("mini");
    // With the last argument true the length runs down the card and 48 is the width; the bottom
    // tray's test passes false and swaps the two.
    EXPECT_EQ(bar, QRectF(card.topLeft(), QSizeF(48, MiniTrayView::length(tray().miniContent(), true))));
    EXPECT_EQ(bar.size(), card.size());
    EXPECT_EQ(el("mini/expand")->accessibleName, MiniTrayView::expandLabel(tray().shownCount()));

    // The newest capture comes first after the chip, and the bar's parts
    // report their spots where they are drawn in the view.
    const QRectF expand = frame("mini/expand");
    const QRectF chip = frame(BatchHandleChip::key(uuid(1001)));
    const QRectF newest = frame(StripThumb::key(uuid(M)));
    const QRectF oldest = frame(StripThumb::key(uuid(K)));
    EXPECT_LT(expand.bottom(), chip.top());
    EXPECT_LT(chip.bottom(), newest.top());
    EXPECT_LT(newest.bottom(), oldest.top());
    // The expand button must report the handle and nothing else, so the whole list is compared.
    // For the thumbnail further spots are allowed, so the check is only that its capture is among
    // them.
    EXPECT_EQ(hits(expand.center()), QList<TraySpot>{TraySpot::handle()});
    EXPECT_TRUE(hits(newest.center()).contains(TraySpot::capture(uuid(M))));
    EXPECT_TRUE(card.contains(newest));

    // A click on the expand button shows the full card again.
    click(view.get(), expand.center());
    EXPECT_FALSE(model.settings().trayMinimised());
    // The click changes the setting, and the test then stands in for placement by giving the card
    // the full layout's size before the next layout.
    fitCard();
    QCoreApplication::processEvents();
    view->layoutNow();
    EXPECT_TRUE(el("card/header"));
    EXPECT_FALSE(el("mini"));
}

TEST_F(Compact, AMinimisedBottomTrayRunsTheBarAcross)
{
    makeView(TrayEdge::bottom, true);
    const QRectF card = frame("card");
    EXPECT_EQ(frame("mini"), QRectF(card.topLeft(), QSizeF(MiniTrayView::length(tray().miniContent(), false), 48)));
    EXPECT_LT(frame(StripThumb::key(uuid(M))).right(), frame(StripThumb::key(uuid(K))).left());
    // In the 700-high view the card must end at 700 - 68 = 632.
    EXPECT_EQ(card.bottom(), view->height() - 68); // hugging the bottom inside the shadow room
}

TEST_F(Compact, TheFoldedNotchRowIsHiddenAndInertAndTheOpenOneActs)
{
    makeView(TrayEdge::top, false);
    const QRectF card = frame("notch/backdrop");
    EXPECT_EQ(card.top(), 32);
    EXPECT_EQ(card.width(), NotchTrayView::width(tray().miniContent()));
    EXPECT_EQ(frame("notch"), card); // the row's card fills the panel's card
    const QRectF handle = frame("notch/handle");
    ASSERT_FALSE(handle.isEmpty());
    EXPECT_GE(handle.top(), card.top() + NotchTrayView::topPadding(tray()));

    // Folded: a black lip of the notch zone's size, no row, nothing to hit.
    const QSizeF lip = NotchTrayView::notchSize(tray());
    ASSERT_FALSE(tray().notchShown());
    EXPECT_EQ(view->notchMotion().progress(), 0);
    // The handle keeps a real frame while folded, as asserted above, so both lookups, the tray's
    // spots and the view's elementAt(), have to turn the point down themselves.
    EXPECT_TRUE(hits(handle.center()).isEmpty());
    EXPECT_EQ(view->elementAt(handle.center()), nullptr);
    QImage image = render();
    // Four samples bound the lip. The point 10 below the card's top at its centre is black, while
    // points 5 left of the lip, 5 below it and inside the card's lower left corner stay clear.
    EXPECT_EQ(image.pixelColor(int(card.center().x()), int(card.top()) + 10), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(int(card.center().x() - lip.width() / 2) - 5, int(card.top()) + 10).alpha(), 0);
    EXPECT_EQ(image.pixelColor(int(card.center().x()), int(card.top() + lip.height()) + 5).alpha(), 0);
    EXPECT_EQ(image.pixelColor(int(card.left()) + 30, int(card.bottom()) - 30).alpha(), 0);
    // Clear pixels and black ones both have lightness 0, so a single pixel above 80 in the column
    // through the handle's middle means that part of the row was drawn.
    bool rowShown = false;
    for (int y = int(handle.top()); y < int(handle.bottom()); ++y)
        rowShown = rowShown || image.pixelColor(int(handle.center().x()), y).lightness() > 80;
    EXPECT_FALSE(rowShown);

    // Open: the outline fills the card, the count shows and docks.
    tray().setNotchShown(true);
    QCoreApplication::processEvents();
    view->layoutNow();
    // The motion is already at its end after one round of events and a layout, so the picture
    // below shows the fully open outline.
    EXPECT_EQ(view->notchMotion().progress(), 1);
    EXPECT_EQ(hits(handle.center()), QList<TraySpot>{TraySpot::handle()});
    image = render();
    EXPECT_EQ(image.pixelColor(int(card.left()) + 30, int(card.bottom()) - 30), QColor(Qt::black));
    // With the folded check passed, rowShown is still false here, so it takes a light pixel of the
    // open picture to set it.
    for (int y = int(handle.top()); y < int(handle.bottom()); ++y)
        rowShown = rowShown || image.pixelColor(int(handle.center().x()), y).lightness() > 80;
    EXPECT_TRUE(rowShown) << "the open row draws its count";
}

// The switch between layouts -------------------------------------------------------------

struct FadeCase
{
    // Time since the switch began; the other two are the opacities expected then for the old and
    // the new content.
    qreal ms;
    qreal leaving;
    qreal coming;
};

class CrossFadeTiming : public testing::TestWithParam<FadeCase>
{};

TEST_P(CrossFadeTiming, OutInATenthThenInOverSixteenHundredthsAfterATenth)
{
    // The old content fades from 0 to 100 ms and the new one from 100 to 260 ms, so they never
    // overlap and both are 0 at 100. At 180 ms the second part is at (180 - 100) / 160 = 0.5,
    // where easing out gives about 0.68. At 400 ms the values stay at their ends.
    EXPECT_NEAR(TrayScene::CrossFade::leaving(GetParam().ms), GetParam().leaving, 0.02);
    EXPECT_NEAR(TrayScene::CrossFade::coming(GetParam().ms), GetParam().coming, 0.02);
}

// Easing in, the old content is still mostly there at half time; easing
// out, the new one is mostly there at half its time.
INSTANTIATE_TEST_SUITE_P(All, CrossFadeTiming,
                         testing::Values(FadeCase{0, 1, 0}, FadeCase{50, 0.68, 0}, FadeCase{100, 0, 0},
                                         FadeCase{180, 0, 0.68}, FadeCase{260, 0, 1}, FadeCase{400, 0, 1}));

class LayoutSwitch : public Compact
{
protected:
    // The animation switch is not part of the fixture, so it is turned off again here; otherwise
    // later tests would animate layouts they expect at once.
    void TearDown() override { setAnimationsEnabled(false); }

    // The running switch, held still.
    QVariantAnimation *heldSwitch()
    {
        // The duration tells the cross-fade from other animations under the view. Pausing it
        // leaves time to the test's setCurrentTime() calls, and since a paused animation is not
        // Stopped, a second call finds the same one again. The result is null when no switch runs.
        for (QVariantAnimation *a : view->findChildren<QVariantAnimation *>()) {
            if (a->state() != QAbstractAnimation::Stopped && a->duration() == TrayScene::CrossFade::totalMs) {
                a->pause();
                return a;
            }
        }
        return nullptr;
    }
};

TEST_F(LayoutSwitch, MinimisingFadesTheCardsContentOutThenTheBarInWhileTheCardStays)
{
    makeView(TrayEdge::right, false);
    // Turned on after makeView(), so the first layout is settled and the change below is the one
    // that animates.
    setAnimationsEnabled(true);
    model.settings().setTrayMinimised(true);
    view->layoutNow();
    QVariantAnimation *fade = heldSwitch();
    ASSERT_TRUE(fade) << "no cross-fade runs";

    fade->setCurrentTime(50);
    EXPECT_NEAR(view->shownOpacity("card/header"), TrayScene::CrossFade::leaving(50), 1e-6);
    EXPECT_GT(view->shownOpacity("card/header"), 0);
    EXPECT_EQ(view->shownOpacity("mini"), 0);
    EXPECT_EQ(view->shownOpacity("card"), 1); // the card's background stays

    // Placement sizes the card for the bar: the switch goes on.
    fitCard();
    view->layoutNow();
    // The same pointer shows that the new card size neither restarted nor replaced the running
    // fade.
    EXPECT_EQ(heldSwitch(), fade);
    fade->setCurrentTime(100);
    EXPECT_EQ(view->shownOpacity("card/header"), 0);
    EXPECT_EQ(view->shownOpacity("mini"), 0);
    fade->setCurrentTime(180);
    EXPECT_NEAR(view->shownOpacity("mini"), TrayScene::CrossFade::coming(180), 1e-6);
    // A thumbnail inside the bar has to show the bar's opacity, not stand at 1 while its row is
    // still coming in.
    EXPECT_NEAR(view->shownOpacity(StripThumb::key(uuid(M))), TrayScene::CrossFade::coming(180), 1e-6);
    // Setting the full duration ends a QVariantAnimation just as running it out would, so this is
    // the last use of `fade`.
    fade->setCurrentTime(TrayScene::CrossFade::totalMs);
    EXPECT_EQ(view->shownOpacity("mini"), 1);
    EXPECT_EQ(view->shownOpacity("card/header"), 0);
}

TEST_F(LayoutSwitch, ThumbnailsSharedByTheBarAndTheNotchRowFadeAsTheirLayoutDoes)
{
    makeView(TrayEdge::left, true);
    setAnimationsEnabled(true);
    model.settings().setTrayEdge(TrayEdge::top);
    // A folded row is hidden, so the notch is opened together with the edge change to give the
    // fade a visible row to bring in.
    tray().setNotchShown(true);
    fitCard();
    view->layoutNow();
    QVariantAnimation *fade = heldSwitch();
    ASSERT_TRUE(fade);
    fade->setCurrentTime(180);
    // The same capture's thumbnail stands in another row: it comes in with it.
    EXPECT_NEAR(view->shownOpacity(StripThumb::key(uuid(M))), TrayScene::CrossFade::coming(180), 1e-6);
    EXPECT_NEAR(view->shownOpacity("notch/backdrop"), TrayScene::CrossFade::coming(180), 1e-6);
}

TEST_F(LayoutSwitch, WithoutMotionTheNewLayoutShowsAtOnce)
{
    makeView(TrayEdge::right, false);
    // The same change as in the minimising test, but with animations left off: one layout must
    // reach the end values directly.
    model.settings().setTrayMinimised(true);
    view->layoutNow();
    EXPECT_EQ(heldSwitch(), nullptr);
    EXPECT_EQ(view->shownOpacity("mini"), 1);
    EXPECT_EQ(view->shownOpacity("card/header"), 0);
}

TEST_F(LayoutSwitch, AChangeWithinALayoutDoesNotCrossFade)
{
    makeView(TrayEdge::right, false);
    setAnimationsEnabled(true);
    // Selecting a capture alters what the card shows but not which layout is used, so the header
    // must stay at full opacity with no switch running.
    tray().setSelection({uuid(K)});
    view->layoutNow();
    EXPECT_EQ(heldSwitch(), nullptr);
    EXPECT_EQ(view->shownOpacity("card/header"), 1);
}

// Elements drawn through an image ------------------------------------------------------

class LayerScene : public scenefixture::SceneTest
{};

TEST_F(LayerScene, AnActiveLayerGetsTheElementAndItsChildrenAsOneImageToDraw)
{
    // Captured by reference in the layer's predicate, so flipping it later acts on the tree
    // already shown, without building a new one.
    bool active = true;
    QList<QImage> drawn;
    QList<QRectF> frames;
    TrayElement layered = scenefixture::element(QStringLiteral("layered"), QRectF(10, 10, 40, 20));
    TrayElement child = scenefixture::element(QStringLiteral("child"), QRectF(30, 10, 20, 20));
    child.paint = [](QPainter &p, const TrayPaintState &s) { p.fillRect(s.frame, Qt::red); };
    layered.children.push_back(child);
    layered.layer = TrayLayer{[&] { return active; }, [&](QPainter &p, const QImage &image, const QRectF &frame) {
                                  drawn.append(image);
                                  frames.append(frame);
                                  // Drawing 100 below the given frame separates what the layer
                                  // paints from what the scene would paint in place.
                                  p.drawImage(frame.topLeft() + QPointF(0, 100), image); // moved down
                              }};
    show(scenefixture::tree({layered}));
    auto render = [&] {
        QImage image(scene->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        scene->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };

    QImage image = render();
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_EQ(frames.at(0), QRectF(10, 10, 40, 20));
    EXPECT_EQ(drawn.at(0).size(), QSize(40, 20));
    // The child starts at x = 30 and the layer at (10, 10), so in the image the child covers x
    // from 20 to 40. Scene point (40, 20) is image point (30, 10), and the shift of 100 takes it
    // to (40, 120); image point (5, 10) lies left of the child.
    EXPECT_EQ(drawn.at(0).pixelColor(30, 10), QColor(Qt::red)); // the child, in the layer's own space
    EXPECT_EQ(drawn.at(0).pixelColor(5, 10).alpha(), 0);
    EXPECT_EQ(image.pixelColor(40, 20).alpha(), 0); // not drawn in place
    EXPECT_EQ(image.pixelColor(40, 120), QColor(Qt::red)); // but where the layer put it

    active = false;
    image = render();
    // The count stays at 1 because an inactive layer's draw function is not called; the child is
    // painted straight into the scene at its own place.
    EXPECT_EQ(drawn.size(), 1);
    EXPECT_EQ(image.pixelColor(40, 20), QColor(Qt::red));
}
