// The tray view and its full card over a real tray.
#include "viewfixture.h"

#include "app/animations.h"
#include "tray/views/batchblock.h"
#include "tray/views/batchheader.h"
#include "tray/views/capturecell.h"
#include "tray/views/compactmeasures.h"
#include "tray/views/quickshots.h"
#include "tray/views/traycardparts.h"
#include "tray/views/traystrip.h"
#include "tray/views/trayview.h"
#include "ui/sizedfont.h"
#include "ui/theme.h"

#include "export/newfiles.h"
#include "store/storeerror.h"

#include <QAccessible>
#include <QFontMetricsF>

#include <QSignalSpy>
#include <QTextLayout>

#include <cerrno>
#include <cstring>

using namespace cellfixture;

namespace {

// One action of the tray's menu, copied out of the popup's item, so a test can read the title and
// state after the items themselves are gone.
struct Entry
{
    QString title;
    bool enabled;
};

// Builds the menu afresh from the tray's present state and drops what is not an action. Positions
// in the result therefore count actions alone, which the tests that index into it rely on.
QList<Entry> menuOf(TrayController &c)
{
    QList<Entry> out;
    for (const PopupMenu::Item &i : TrayMenuButton::items(c)) {
        if (i.kind == PopupMenu::Item::Kind::action)
            out.append({i.title, i.enabled});
    }
    return out;
}

// Looks an entry up by its exact title. A title that is not in the menu fails the test by itself:
// the false returned would otherwise satisfy an EXPECT_FALSE and hide a renamed entry.
bool enabled(TrayController &c, const QString &title)
{
    for (const Entry &e : menuOf(c)) {
        if (e.title == title)
            return e.enabled;
    }
    ADD_FAILURE() << "no entry " << title.toStdString();
    return false;
}

// The pointer returned points into keep, so the caller must hold keep unchanged for as long as it
// uses the entry or its handler. It is null when no entry has the title.
const PopupMenu::Item *item(TrayController &c, const QString &title, QList<PopupMenu::Item> &keep)
{
    keep = TrayMenuButton::items(c);
    for (const PopupMenu::Item &i : keep) {
        if (i.title == title)
            return &i;
    }
    return nullptr;
}

} // namespace

// Geometry without a tray -----------------------------------------------------------------

struct AnchorCase
{
    const char *name;
    TrayEdge edge;
    // With no corner the card is centred along its edge. Top and bottom edges are expected to
    // ignore it.
    std::optional<TrayCorner> corner;
    Qt::Alignment anchor;
};

class Anchors : public testing::TestWithParam<AnchorCase>
{};

TEST_P(Anchors, HugTheDockedEdgeAndCorner)
{
    EXPECT_EQ(TrayView::anchor(GetParam().edge, GetParam().corner), GetParam().anchor);
}

// The three horizontal cases expect the same centring whether a corner is given or not: a corner
// left in the settings from a side dock must not push a top or bottom tray sideways.
INSTANTIATE_TEST_SUITE_P(
    All, Anchors,
    testing::Values(AnchorCase{"LeftTop", TrayEdge::left, TrayCorner::top, Qt::AlignLeft | Qt::AlignTop},
                    AnchorCase{"Left", TrayEdge::left, std::nullopt, Qt::AlignLeft | Qt::AlignVCenter},
                    AnchorCase{"LeftBottom", TrayEdge::left, TrayCorner::bottom, Qt::AlignLeft | Qt::AlignBottom},
                    AnchorCase{"RightTop", TrayEdge::right, TrayCorner::top, Qt::AlignRight | Qt::AlignTop},
                    AnchorCase{"Right", TrayEdge::right, std::nullopt, Qt::AlignRight | Qt::AlignVCenter},
                    AnchorCase{"RightBottom", TrayEdge::right, TrayCorner::bottom, Qt::AlignRight | Qt::AlignBottom},
                    AnchorCase{"Top", TrayEdge::top, TrayCorner::bottom, Qt::AlignTop | Qt::AlignHCenter},
                    AnchorCase{"Bottom", TrayEdge::bottom, TrayCorner::top, Qt::AlignBottom | Qt::AlignHCenter},
                    AnchorCase{"BottomNone", TrayEdge::bottom, std::nullopt, Qt::AlignBottom | Qt::AlignHCenter}),
    [](const testing::TestParamInfo<AnchorCase> &info) { return std::string(info.param.name); });

// The side inset is 50 and the top one 32. On the right the card is placed from the far side: 388
// - 50 - 200 = 138. At the full 288 both edges would give 50, so the right side is tried with a
// narrower card that tells them apart.
TEST(CardFrame, ASidePanelHoldsTheCardInsideTheShadowInsets)
{
    const QSizeF view(388, 1156);
    EXPECT_EQ(TrayView::cardFrame(view, TrayLayout{TrayEdge::left, false, std::nullopt}, {288, 1056}),
              QRectF(50, 32, 288, 1056));
    EXPECT_EQ(TrayView::cardFrame(view, TrayLayout{TrayEdge::right, false, std::nullopt}, {200, 1056}),
              QRectF(138, 32, 200, 1056));
}

// The card over a tray --------------------------------------------------------------------

// "Trip" (K, L, M) is current; quick shot Q; older batches D (2 captures)
// and E (1), D the more recently active.
class Card : public viewfixture::ViewTest
{
protected:
    // Numbers for uuid(), like K, L, M and Q. Batches are counted apart from captures: batch(2,
    // ...) has the id uuid(1002), batch(1, ...) the id uuid(1001).
    static constexpr int D1 = 4, D2 = 5, E1 = 6;

    // Loads the captures but makes no view, so a test can still change the tray before the first
    // layout. Tests that need a view call makeView() themselves.
    void SetUp() override { loadCard(); }

    // Builds the default index, lets adjust change it, then loads it. The record function is
    // handed on to loadIndex for changes to the capture records. An empty adjust is skipped.
    void loadCard(std::function<void(TrayIndex &)> adjust = {}, std::function<void(CaptureRecord &)> record = {})
    {
        TrayIndex index;
        Batch d = named(batch(2, {D1, D2}), "D");
        d.startedAt = at(-7200);
        // D was active at -3600 and E at -8000, which is what puts D above E in the list, although
        // E comes first in the index.
        d.lastCaptureAt = at(-3600);
        Batch e = named(batch(3, {E1}), "E");
        e.startedAt = at(-9000);
        e.lastCaptureAt = at(-8000);
        Batch trip = named(batch(1, {K, L, M}, true), "Trip");
        // The order matters to the tests that edit the index: batches[0] is E, batches[1] is D,
        // and last() is Trip, the current batch.
        index.batches = {e, d, trip};
        index.currentBatchID = trip.id;
        index.quickShots = {QuickShot{uuid(Q), taken(9)}};
        if (adjust)
            adjust(index);
        loadIndex(index, record);
    }

    // Edge, stored extent and card size are set before showView(), so the first layout already has
    // them. The view keeps its size whatever the card's: 388 is the widest card used here, 288,
    // plus 50 at either side. A test may call this again to get a view for another edge or width.
    void makeView(TrayEdge edge = TrayEdge::right, double extent = 288, double height = 1056)
    {
        model.settings().setTrayEdge(edge);
        tray().storeCardExtent(extent);
        tray().setCardSize(Size{extent, height});
        showView(QSize(388, 1156));
    }

    // Where the element appears in the view after scrolling and pinning. A key that is not built
    // gives an empty rectangle, so a test that needs the element has to check for that first.
    [[nodiscard]] QRectF shown(const QString &key) const { return view->shownFrame(key).value_or(QRectF()); }
    [[nodiscard]] QRectF card() const { return frame("card"); }
};

TEST_F(Card, SectionsRunCurrentQuickShotsThenOlderBatchesWithTheOpenBatchNewestFirst)
{
    makeView();
    const TrayListLayout &l = view->listLayout();
    ASSERT_EQ(l.sections.size(), 4u);
    EXPECT_EQ(l.sections[0].id, TrayController::sectionID(uuid(1001)));
    EXPECT_EQ(l.sections[0].id.size(), 42);
    EXPECT_EQ(l.sections[1].id, "quick-shots");
    EXPECT_EQ(l.sections[2].id, TrayController::sectionID(uuid(1002)));
    EXPECT_EQ(l.sections[3].id, TrayController::sectionID(uuid(1003)));
    QList<QUuid> cells;
    // Folded batches contribute no cell rows, so the cells found are Trip's alone. They are stored
    // K, L, M, oldest first, and listed the other way round.
    for (const auto &r : l.rows()) {
        if (r.kind == TrayListLayout::Row::Kind::cell)
            cells.append(r.id);
    }
    EXPECT_EQ(cells, ids({M, L, K}));
    EXPECT_TRUE(l.sections[0].open);
    EXPECT_FALSE(l.sections[2].open);
    EXPECT_FALSE(l.sections[3].open);
    EXPECT_TRUE(el(BatchBlock::key(uuid(1002)) + "/strip"));

    // A drag of a whole batch dims that batch's block and leaves its neighbour as it was.
    tray().setDrag(TrayDrag::ofBatch(uuid(1002)));
    view->layoutNow();
    EXPECT_EQ(el(BatchBlock::key(uuid(1002)))->opacity, 0.45);
    EXPECT_EQ(el(BatchBlock::key(uuid(1003)))->opacity, 1);
}

TEST_F(Card, CellsComeInFromNinetyTwoPercentAtTheirTopAndHeadersFromTheScenesScale)
{
    makeView();
    const TrayElement *cell = el(CaptureCell::key(uuid(M)));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->scalesInAndOut);
    EXPECT_EQ(cell->insertScale, 0.92);
    EXPECT_TRUE(cell->scalesFromTop);
    // The transform at progress 0 is the moment the cell starts to appear. Shrinking to 92% about
    // the middle of the top edge leaves the top and the horizontal centre where they are: a cell
    // 100 high starts 92 high, with the missing 8 at its bottom.
    const QRectF drawn = TrayScene::insertTransform(*cell, cell->frame, 0).mapRect(cell->frame);
    EXPECT_DOUBLE_EQ(drawn.top(), cell->frame.top());
    EXPECT_DOUBLE_EQ(drawn.center().x(), cell->frame.center().x());
    EXPECT_FALSE(el(BatchBlock::key(uuid(1001)))->scalesInAndOut);
}

// The list's layout kept between passes: after each change it is the layout
// made afresh.
struct LayoutChange
{
    const char *name;
    // Changes the tray or the model between the two cached layouts. It gets both, since some
    // changes go through the controller and others through a published snapshot.
    std::function<void(TrayController &, AppModel &)> change;
    std::function<void(TrayController &)> before = {}; // before the first layout
};

class CachedListLayout : public Card, public testing::WithParamInterface<LayoutChange>
{};

TEST_P(CachedListLayout, AfterTheChangeIsTheLayoutMadeAfresh)
{
    if (GetParam().before)
        GetParam().before(tray());
    // The same cache goes through both cached calls: the first fills it, and the second has to
    // notice what the change made stale. Calls without a cache give the layout to compare with.
    TrayListLayout::Cache cache;
    const TrayListLayout before = TrayListLayout::make(tray(), &cache);
    // The cache must make no difference on its first use either.
    EXPECT_EQ(before.rows(), TrayListLayout::make(tray()).rows());
    GetParam().change(tray(), model);
    const TrayListLayout cached = TrayListLayout::make(tray(), &cache);
    const TrayListLayout fresh = TrayListLayout::make(tray());
    EXPECT_EQ(cached.rows(), fresh.rows());
    EXPECT_EQ(cached.sections, fresh.sections);
    EXPECT_EQ(cached.height, fresh.height);
    // What the view reads from it in place of walking the whole tray.
    EXPECT_EQ(cached.visibleCaptures(), tray().visibleCaptures());
    EXPECT_EQ(cached.shownCount, tray().shownCount());
    // The quick comparison has to agree with comparing the two lists in full, both when they are
    // equal and when they differ. A wrong "same" would leave the view with an old list of
    // captures.
    EXPECT_EQ(TrayListLayout::sameVisibleCaptures(before, cached), before.visibleCaptures() == cached.visibleCaptures());
}

// Each case changes a different input of the layout: the ids in a batch, a record's size, the
// captures waiting for discard, the card's width, or what is folded. The first changes nothing, so
// that plain reuse is covered too.
INSTANTIATE_TEST_SUITE_P(
    Table, CachedListLayout,
    testing::Values(
        LayoutChange{"nothing", [](TrayController &, AppModel &) {}},
        LayoutChange{"aCaptureFiled",
                     [](TrayController &, AppModel &model) {
                         // The snapshot is a copy: the edits take effect when it is published, as
                         // one change.
                         TraySnapshot s = model.tray();
                         s.index.batches.last().captureIDs.append(uuid(30));
                         CaptureRecord r = s.captures.value(uuid(1));
                         r.id = uuid(30);
                         // A flat shape, four times as wide as high, so the new cell need not have
                         // the height of the one its record was copied from.
                         r.pixelHeight = r.pixelWidth / 4;
                         s.captures.insert(r.id, r);
                         model.publish(s);
                     }},
        LayoutChange{"aRecordResized",
                     [](TrayController &, AppModel &model) {
                         TraySnapshot s = model.tray();
                         // The ids stay the same and only a record's shape changes. A cache that
                         // compared ids alone would keep the old row height.
                         s.captures[uuid(2)].pixelHeight = s.captures[uuid(2)].pixelWidth / 3;
                         model.publish(s);
                     }},
        LayoutChange{"aCaptureWaitsForDiscard",
                     [](TrayController &tray, AppModel &) {
                         // The index is left alone here. The layout has to react to the set of
                         // pending captures by itself.
                         tray.editPendingDiscard([](QSet<QUuid> &p) { p.insert(uuid(2)); });
                     }},
        LayoutChange{"narrower", [](TrayController &tray, AppModel &) { tray.storeCardExtent(200); }},
        LayoutChange{"anOlderBatchOpened",
                     [](TrayController &tray, AppModel &) { tray.toggleFold(uuid(1002)); }},
        LayoutChange{"theCurrentBatchFolded",
                     [](TrayController &tray, AppModel &) { tray.toggleFold(uuid(1001)); }},
        LayoutChange{"theQuickShotsOpened", [](TrayController &tray, AppModel &) { tray.setQuickShotsOpen(true); }},
        LayoutChange{"aCaptureMovedToTheNextBatchUnseen",
                     [](TrayController &, AppModel &model) {
                         // Trip's oldest to the newest of the open D, with
                         // nothing shown between them: the captures shown,
                         // in order, stay the same.
                         TraySnapshot s = model.tray();
                         // Shown before: M, L, K from Trip, then D's captures 5, 4. Afterwards K
                         // is D's newest and heads that batch: M, L, then K, 5, 4. The sequence is
                         // the same although two batches changed, so the sections must be made
                         // again while the visible captures count as unchanged.
                         const QUuid k = uuid(1);
                         s.index.batches[2].captureIDs.removeAll(k);
                         s.index.batches[1].captureIDs.append(k);
                         model.publish(s);
                     },
                     [](TrayController &tray) {
                         // D has to be open for K to stay visible after the move, and the quick
                         // shots closed, or Q would stand between the two batches and the sequence
                         // would change.
                         tray.toggleFold(uuid(1002));
                         tray.setQuickShotsOpen(false);
                     }}),
    [](const testing::TestParamInfo<LayoutChange> &i) { return std::string(i.param.name); });

TEST_F(Card, TheCardLiesInsideTheInsetsOnItsEdge)
{
    makeView(TrayEdge::left, 288);
    EXPECT_EQ(card(), QRectF(50, 32, 288, 1056));
    // The view is made again for the other edge. Its right side ends at 388 - 50 = 338, whatever
    // the card's width.
    makeView(TrayEdge::right, 200);
    EXPECT_EQ(card(), QRectF(138, 32, 200, 1056));
}

TEST_F(Card, AWideHeaderAndANarrowOne)
{
    // 204 is the narrowest card with the wide header. The card runs from 134 to 338, so the 28
    // point menu button starts at 300, with the others at 264 and 228: steps of 36, which leave 8
    // between buttons.
    makeView(TrayEdge::right, 204);
    QRectF c = card();
    EXPECT_EQ(frame("card/menu"), QRectF(c.right() - 10 - 28, c.top() + 24 - 14, 28, 28));
    EXPECT_EQ(frame("card/minimise"), frame("card/menu").translated(-36, 0));
    EXPECT_EQ(frame("card/pin"), frame("card/minimise").translated(-36, 0));
    EXPECT_EQ(frame("card/handle").left(), c.left() + 16);

    // One point less and the header turns narrow: buttons of 24 without gaps, 6 from the card's
    // edge. The card starts at 135, the menu button at 308, the others at 284 and 260.
    makeView(TrayEdge::right, 203);
    c = card();
    EXPECT_EQ(frame("card/menu"), QRectF(c.right() - 6 - 24, c.top() + 24 - 12, 24, 24));
    EXPECT_EQ(frame("card/minimise"), frame("card/menu").translated(-24, 0));
    EXPECT_EQ(frame("card/pin"), frame("card/minimise").translated(-24, 0));
    EXPECT_EQ(frame("card/handle").left(), c.left() + 10);
    // The expected width is measured with the theme's own fonts, so the test does not depend on
    // which font is installed. The 6 added between word and count is the gap.
    const qreal trayW = QFontMetricsF(Theme::font(13, QFont::DemiBold)).horizontalAdvance("Tray");
    const qreal count = QFontMetricsF(Theme::font(12)).horizontalAdvance("6");
    EXPECT_EQ(frame("card/handle").width(), std::ceil(trayW + 6 + count));
    EXPECT_EQ(el("card/handle")->help, "Drag to dock the tray on another edge");
    // The help text alone would not make the handle draggable: the spots under it must contain the
    // handle too.
    EXPECT_TRUE(hits(frame("card/handle").center()).contains(TraySpot::handle()));
    EXPECT_EQ(el("card/minimise")->help, "Minimise tray (Ctrl+Alt+M)");

    // While the review holds the tray it can be neither minimised nor moved: the button goes, and
    // the handle no longer offers the drag in its help.
    tray().setReviewHolds(true);
    relayout();
    EXPECT_FALSE(el("card/minimise"));
    EXPECT_TRUE(el("card/handle")->help.isEmpty());
}

TEST_F(Card, TheFooterComesWithASelection)
{
    makeView(TrayEdge::right, 288);
    EXPECT_FALSE(el("card/footer"));
    // Without a selection the list reaches the card's bottom. With one it has to stop where the
    // footer begins, or its last rows would lie under the buttons.
    EXPECT_EQ(frame(TrayView::listKey).bottom(), card().bottom());

    tray().setSelection(idSet({K}));
    relayout();
    ASSERT_TRUE(el("card/footer"));
    EXPECT_EQ(frame("card/footer").height(), 52);
    EXPECT_EQ(frame(TrayView::listKey).bottom(), frame("card/footer").top());
    EXPECT_EQ(el("card/footer/count")->help, "1 selected");
    EXPECT_EQ(TrayView::selectionText(1, frame("card/footer/count").width()), "1 selected");
    EXPECT_EQ(el("card/footer/buttons/copy")->help, "Copy (Ctrl+C)");
    EXPECT_EQ(el("card/footer/buttons/save")->accessibleName, "Save (Ctrl+S)");
    EXPECT_EQ(el("card/footer/buttons/discard")->help, "Discard (Ctrl+Alt+⌫)");

    // At 150 the words no longer fit beside the buttons and the number stands alone. The help text
    // still says it in full.
    makeView(TrayEdge::right, 150);
    tray().setSelection(idSet({K}));
    relayout();
    EXPECT_EQ(TrayView::selectionText(1, frame("card/footer/count").width()), "1");
    EXPECT_EQ(el("card/footer/count")->help, "1 selected");
}

TEST_F(Card, TheFooterButtonsAskTheReviewFirst)
{
    makeView();
    // Records what the hook was asked, in order, so the test can see both the action and the
    // captures passed with it.
    QList<std::pair<TrayFooterAction, QList<QUuid>>> asked;
    // The hook reads this by reference, so changing it later changes the answer without setting a
    // new hook. True means that the review took the action and the tray must do nothing itself.
    bool reviewTakes = true;
    tray().reviewFooter = [&](TrayFooterAction a, const QList<QUuid> &ids) {
        asked.append({a, ids});
        return reviewTakes;
    };
    tray().setSelection(idSet({K}));
    TrayFooterButtons::press(tray(), TrayFooterButtons::Button::copy);
    // Copying may finish after the press returns. Waiting first means that a late feedback would
    // be seen by the check below.
    settle();
    EXPECT_FALSE(tray().feedback()); // the tray did not copy
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].second, ids({K}));

    // Now the review declines, so the press goes on to the tray's own discard.
    reviewTakes = false;
    tray().setSelection(idSet({K, L}));
    TrayFooterButtons::press(tray(), TrayFooterButtons::Button::discard);
    EXPECT_EQ(asked.last().second, ids({L, K})); // display order: newest first
    EXPECT_EQ(tray().pendingDiscard(), idSet({K, L}));
    ASSERT_TRUE(tray().undoStep());
    // The discard left the step that undoes it. std::get throws if the undo step is of another
    // kind, so this checks the kind as well.
    EXPECT_EQ(std::get<TrayController::DiscardStep>(*tray().undoStep()).current, std::nullopt);

    // With nothing selected the hook is still asked, with an empty list, and declines. The tray
    // must then do nothing at all, so the old feedback is cleared first to make a new one
    // noticeable.
    tray().setSelection({});
    tray().setFeedback(std::nullopt);
    TrayFooterButtons::press(tray(), TrayFooterButtons::Button::save);
    TrayFooterButtons::press(tray(), TrayFooterButtons::Button::copy);
    settle();
    EXPECT_EQ(asked.last().first, TrayFooterAction::copy);
    EXPECT_TRUE(asked.last().second.isEmpty());
    EXPECT_FALSE(tray().feedback()); // neither saved nor copied anything
}

// Scrolling -------------------------------------------------------------------------------

class CardScroll : public Card
{
protected:
    // Eight captures in the current batch, in a short card.
    void SetUp() override
    {
        // Trip now lists K, L, M, 20 to 27. Shown newest first, 27 is at the top and K is the last
        // cell of the batch, which makes K the one to test near the list's end.
        loadCard([](TrayIndex &index) {
            for (int n = 20; n < 28; ++n)
                index.batches.last().captureIDs.append(uuid(n));
        });
        // The card is 500 high in a view that is still 1156 high, so the list is short enough to
        // need scrolling.
        makeView(TrayEdge::right, 288, 500);
    }
    // The offset that puts the cell in the middle of the list, before any clamping. With a list
    // 400 high and a cell 100 high at 1000 it is 1000 - 150 = 850, which leaves 150 above and
    // below. A capture without a cell gives -1, which no clamped offset equals.
    [[nodiscard]] qreal centred(const QUuid &capture) const
    {
        const auto row = view->listLayout().cell(capture);
        return row ? row->top - (frame(TrayView::listKey).height() - row->height) / 2 : -1;
    }
    [[nodiscard]] qreal offset() const { return view->scrollOffset(TrayView::listKey); }
    // The largest offset without a toast: what the content's height exceeds the list's by.
    [[nodiscard]] qreal end() const
    {
        return view->listLayout().height - frame(TrayView::listKey).height();
    }
};

TEST_F(CardScroll, TheFirstAppearanceCentresTheNewestClampedAtTheTop)
{
    EXPECT_EQ(offset(), 0); // 27, the newest, is the first cell: clamped
}

TEST_F(CardScroll, AScrollTargetCentresItsCellClampedAndIsCleared)
{
    tray().setScrollTarget(uuid(M));
    relayout();
    // M has enough rows on both sides to be centred exactly, so no clamping is expected here. K,
    // further down, is compared with the clamped value.
    EXPECT_EQ(offset(), centred(uuid(M)));
    EXPECT_EQ(tray().scrollTarget(), std::nullopt);
    tray().setScrollTarget(uuid(K));
    relayout();
    const qreal atK = std::clamp(centred(uuid(K)), 0.0, end());
    EXPECT_EQ(offset(), atK);
    // D is folded, so the capture has no cell to scroll to. The request is dropped all the same:
    // kept, it would move the list at some later time when D is opened.
    tray().setScrollTarget(uuid(D1)); // folded: nothing moves
    relayout();
    EXPECT_EQ(offset(), atK);
    EXPECT_EQ(tray().scrollTarget(), std::nullopt);
}

TEST_F(CardScroll, WhileADragRunsTheTargetJumpsWithoutAnimation)
{
    // Animations have to be on for this test to mean anything. With them off an animated scroll
    // would also be at its end after one layout.
    setAnimationsEnabled(true);
    tray().setDrag(TrayDrag::ofCaptures(ids({K})));
    tray().setScrollTarget(uuid(M));
    relayout();
    EXPECT_EQ(offset(), centred(uuid(M)));
}

TEST_F(CardScroll, ASectionRequestBringsItToTheTop)
{
    tray().setScrollToSection(TrayController::quickShotsSection);
    relayout();
    // The sections after the quick shots are two folded batches, which may not fill the list. The
    // offset then stops at the end, with the quick shots below the top.
    EXPECT_EQ(offset(), std::min(view->listLayout().section("quick-shots")->top, end()));
    EXPECT_EQ(tray().scrollToSection(), std::nullopt);
}

TEST_F(CardScroll, OnlyTheRowsThatShowAreBuiltAndAnOpenHeaderStaysPinned)
{
    const int all = int(view->listLayout().rowCount());
    // The layout knows all rows, but elements exist only for those near the visible part. K, the
    // batch's last cell, is not among them while the list is at its top.
    EXPECT_LT(view->builtRows(), all);
    EXPECT_FALSE(el(CaptureCell::key(uuid(K))));
    // Far enough down that the header's own row has left the list. It has to be held at the list's
    // top, and the cells now in view have to be built, without a relayout() from the test.
    view->setScrollOffset(TrayView::listKey, 400);
    const QRectF header = shown(BatchBlock::key(uuid(1001)));
    EXPECT_EQ(header.top(), frame(TrayView::listKey).top());
    EXPECT_TRUE(el(CaptureCell::key(uuid(22))));
}

// After a merge its undo toast lies over the list's bottom, where the
// folded batch the merge went into is last. A user wheeling down brings
// that batch clear above the toast; once the toast has gone the list ends
// at its bottom again.
TEST_F(CardScroll, WhileAToastShowsTheWheelBringsTheLastBatchClearOfIt)
{
    view->show();
    TrayController &t = tray();
    // D disappears into E, and E stays the list's last section.
    t.merge(uuid(1002), uuid(1003)); // D into E, the last batch
    // The merge is finished only when both the toast and its undo step are there. Going on earlier
    // could lay out a list without the toast.
    ASSERT_TRUE(eventually([&] { return t.feedback() && t.undoStep(); }));
    relayout();
    ASSERT_EQ(view->listLayout().sections.back().id, TrayController::sectionID(uuid(1003)));
    // The list's last row: the batch's block, or its last cell when the merge opened it.
    const TrayListLayout::Row lastRow = view->listLayout().row(int(view->listLayout().rowCount()) - 1);
    const QString last = lastRow.kind == TrayListLayout::Row::Kind::cell ? CaptureCell::key(lastRow.id)
                                                                         : BatchBlock::key(lastRow.id);
    // The key is kept as text now, because the feedback that carries the id will be gone by the
    // time the test looks for the toast's absence.
    const QString toastKey = QStringLiteral("card/toast/") + t.feedback()->id.toString(QUuid::WithoutBraces);
    const QRectF list = frame(TrayView::listKey);
    // Turns the wheel notch by notch until a notch no longer moves the list, as a user would.
    // Setting an offset directly would not show whether the wheel can reach that far. The limit of
    // 200 keeps a list that never settles from hanging the test.
    const auto wheelToTheEnd = [&] {
        for (int notch = 0; notch < 200; ++notch) {
            const qreal before = offset();
            // 120 is one notch of an ordinary wheel in Qt's units. A negative value scrolls down.
            cellfixture::wheelOver(view.get(), list.center(), QPoint(0, -120));
            relayout();
            if (offset() == before)
                return;
        }
        ADD_FAILURE() << "the list never stopped";
    };
    wheelToTheEnd();
    const QRectF toast = frame(toastKey);
    ASSERT_FALSE(toast.isEmpty());
    const QRectF block = shown(last);
    ASSERT_FALSE(block.isEmpty()) << "the last row is not shown at the list's end";
    EXPECT_LE(block.bottom(), toast.top()) << "the toast covers the last batch";
    // Together with the check above: the whole last row fits between the list's top and the toast,
    // not just its lower edge.
    EXPECT_GT(block.top(), list.top());

    // The toast's time runs out: the list's end is its bottom again.
    platform->virtualClock().advance(TrayController::undoToastTime);
    ASSERT_TRUE(eventually([&] { return !t.feedback(); }));
    relayout();
    EXPECT_FALSE(el(toastKey));
    // The extra room for the toast must be gone: the list stops at its plain end again and leaves
    // no blank strip below the last row.
    wheelToTheEnd();
    EXPECT_DOUBLE_EQ(offset(), end());
}

// Every open batch's header, wherever the list stands: the current batch
// and older ones opened below it, at the list's top and scrolled.
struct OpenHeadersCase
{
    const char *name;
    // Numbers for uuid(), so 1002 is D and 1003 is E.
    QList<int> opened;          // older batches opened besides the current one
    std::optional<int> scrolledInto; // the list scrolled 30 points into this batch's section
};

class OpenHeaders : public Card, public testing::WithParamInterface<OpenHeadersCase>
{
protected:
    // Eight more captures in the oldest batch, so that the list scrolls
    // past the sections above it.
    void SetUp() override
    {
        // batches[0] is E, the last section of the list. Its length gives the sections above it
        // room to scroll out.
        loadCard([](TrayIndex &index) {
            for (int n = 0; n < 8; ++n)
                index.batches[0].captureIDs.append(uuid(100 + n));
        });
        // Opened before the view is made, so the first layout already has several open batches.
        for (const int b : GetParam().opened)
            tray().toggleFold(uuid(b));
        makeView(TrayEdge::right, 288, 900);
    }
};

TEST_P(OpenHeaders, AreEachDrawnAndTakeTheirClicks)
{
    const OpenHeadersCase &c = GetParam();
    QList<int> open{1001};
    open += c.opened;
    const TrayListLayout &l = view->listLayout();
    qreal offset = 0;
    if (c.scrolledInto) {
        const TrayListLayout::Section *s = l.section(TrayController::sectionID(uuid(*c.scrolledInto)));
        ASSERT_TRUE(s);
        // 30 points into the section its header's own row is partly or wholly above the list's
        // top, so the header must be seen held there.
        offset = s->top + 30;
        // An offset beyond the end would be clamped and the header would not be held where the
        // case says. The case has to fail then, not pass on a different position.
        ASSERT_LT(offset, l.height - frame(TrayView::listKey).height()) << "the list does not scroll that far";
    }
    view->setScrollOffset(TrayView::listKey, offset);
    relayout();
    ASSERT_EQ(view->scrollOffset(TrayView::listKey), offset);

    const QRectF list = frame(TrayView::listKey);
    // Taken once, before the first click, so that nothing a click changes can show in the picture.
    const QImage drawn = view->grab().toImage();
    QSignalSpy tapped(view.get(), &TrayScene::headerTapped);
    int checked = 0;
    for (const int b : open) {
        const TrayListLayout::Section *s = l.section(TrayController::sectionID(uuid(b)));
        ASSERT_TRUE(s && s->open) << b;
        // Where the header belongs: at its row, or held at the top while its
        // section crosses it.
        const qreal top = list.top() + (s->top < offset && offset < s->bottom
                                            ? std::min(offset, s->bottom - s->headHeight) - offset
                                            : s->top - offset);
        // A header cut off at either end is passed over, since its name could not be compared
        // whole. Half a point is allowed for rounding.
        if (top < list.top() - 0.5 || top + BatchHeader::height > list.bottom())
            continue; // scrolled away
        ++checked;
        const QString key = BatchHeader::key(uuid(b));
        const std::optional<QRectF> header = view->shownFrame(key);
        ASSERT_TRUE(header) << "batch " << b << "'s header is not built";
        EXPECT_NEAR(header->top(), top, 0.5) << b;
        const std::optional<QRectF> title = view->shownFrame(key + QStringLiteral("/row/title"));
        ASSERT_TRUE(title) << b;
        // An element can exist and still be painted over. The picture is compared with the whole
        // title drawn in the header's font and colour, and not one pixel may differ.
        EXPECT_EQ(scenefixture::pixelsUnlikeWholeText(drawn, *title, tray().title(*tray().batchByID(uuid(b))),
                                                      Theme::font(13, QFont::DemiBold), Theme::foreground()),
                  0)
            << "batch " << b << "'s name is not drawn";
        const QPointF row = view->shownFrame(key + QStringLiteral("/row"))->center();
        const TrayElement *hit = view->elementAt(row);
        ASSERT_TRUE(hit) << b;
        // The element found may be the header itself or something inside it, as child keys begin
        // with the parent's key. Anything else would lie over the header and take its clicks.
        EXPECT_TRUE(hit->key.startsWith(key)) << "batch " << b << "'s header is under " << hit->key.toStdString();
        // Cleared for each header, so the one signal counted below belongs to this click.
        tapped.clear();
        click(view.get(), row);
        ASSERT_EQ(tapped.size(), 1) << "a click on batch " << b << "'s header reached nothing";
        EXPECT_EQ(tapped[0][0].value<QUuid>(), uuid(b));
        EXPECT_EQ(tapped[0][1].toBool(), false);
    }
    // Headers out of view are skipped above, so without this a case could pass with nothing
    // checked.
    EXPECT_GE(checked, 2) << "fewer than two headers in view: the case shows nothing";
}

INSTANTIATE_TEST_SUITE_P(
    All, OpenHeaders,
    testing::Values(OpenHeadersCase{"TwoAtTheTop", {1002}, std::nullopt},
                    OpenHeadersCase{"ThreeAtTheTop", {1002, 1003}, std::nullopt},
                    OpenHeadersCase{"TwoScrolledIntoTheCurrent", {1002}, 1001},
                    OpenHeadersCase{"ThreeScrolledIntoTheSecond", {1002, 1003}, 1002}),
    [](const testing::TestParamInfo<OpenHeadersCase> &i) { return std::string(i.param.name); });

// The menu and the pin ---------------------------------------------------------------------

TEST_F(Card, HeldByTheReviewOnlyStartHideAndDiscardAllStayOn)
{
    makeView();
    tray().setReviewHolds(true);
    const QList<Entry> entries = menuOf(tray());
    // Positions count actions only, as menuOf() leaves out the rest: the first two and the last
    // stay enabled.
    ASSERT_EQ(entries.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(entries[i].enabled, i == 0 || i == 1 || i == 7) << entries[i].title.toStdString();
    EXPECT_EQ(entries[0].title, "Start batch…");
    EXPECT_EQ(entries[7].title, "Hide tray");
}

// The side the tray is docked on is no choice, while the other three edges are. No view is needed,
// as the menu is built from the tray's state.
TEST_F(Card, DockedLeftWithoutACornerOnlyDockOnTheLeftIsOff)
{
    model.settings().setTrayEdge(TrayEdge::left);
    EXPECT_FALSE(enabled(tray(), "Dock on the left"));
    EXPECT_TRUE(enabled(tray(), "Dock on the right"));
    EXPECT_TRUE(enabled(tray(), "Dock in the notch"));
    EXPECT_TRUE(enabled(tray(), "Dock at the bottom"));
}

TEST_F(Card, HideTrayIsTheUsersHide)
{
    makeView();
    tray().show();
    QList<PopupMenu::Item> keep;
    // The handler belongs to the entry held in keep, which therefore has to outlive the call.
    item(tray(), "Hide tray", keep)->handler();
    EXPECT_FALSE(tray().isShown());
    // Being hidden is not enough: the tray must also remember that the user asked for it.
    EXPECT_TRUE(tray().hiddenByUser());
}

TEST_F(Card, ThePinFollowsTheSettingAndAClickTogglesItOnce)
{
    makeView();
    model.settings().setTrayKeepOnTop(true);
    relayout();
    EXPECT_EQ(el("card/pin")->help, "Keep on top: on");
    EXPECT_EQ(el("card/pin")->accessibleValue, "On");
    // Set up after the setting was first changed, so what it counts comes from the click. A second
    // signal would mean that the click toggled twice.
    QSignalSpy changed(&model.settings(), &AppSettings::trayKeepOnTopChanged);
    view->show();
    click(view.get(), frame("card/pin").center());
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(model.settings().trayKeepOnTop());
    relayout();
    EXPECT_EQ(el("card/pin")->help, "Keep on top");
    EXPECT_EQ(el("card/pin")->accessibleValue, "Off");
}

class DiscardAllEntry : public CellTest
{};

// A tray with no batch has nothing to discard. A batch that was started but holds no capture is
// already enough to enable the entry.
TEST_F(DiscardAllEntry, OffForAnEmptyTrayOnForAnEmptyStartedBatch)
{
    EXPECT_FALSE(enabled(tray(), "Discard all…"));
    TrayIndex index;
    Batch started = named(batch(1, {}, true), "Fresh");
    index.batches = {started};
    index.currentBatchID = started.id;
    loadIndex(index);
    EXPECT_TRUE(enabled(tray(), "Discard all…"));
}

TEST_F(DiscardAllEntry, OnlySavedCapturesAreDiscardedAtOnceElseTheSheetAsks)
{
    // All records are marked as saved, so nothing would be lost and no question is needed.
    loadIndex(tripIndex(), [](CaptureRecord &r) { r.status = CaptureStatus::saved; });
    QList<PopupMenu::Item> keep;
    const PopupMenu::Item *discardAll = nullptr;
    // The items are stored in keep within the loop's head, so the pointer taken below stays valid
    // after the loop.
    for (const PopupMenu::Item &i : (keep = TrayMenuButton::items(tray()))) {
        if (i.title == "Discard all…")
            discardAll = &i;
    }
    ASSERT_TRUE(discardAll);
    discardAll->handler();
    EXPECT_EQ(tray().sheet(), std::nullopt);
    // Discarding goes through the pending set, as for single captures, so the six are waiting and
    // not yet gone.
    EXPECT_EQ(tray().pendingDiscard().size(), 6);
}

// The pill and the toast -------------------------------------------------------------------

TEST_F(Card, ThePillCountsTheNewCapturesAndJumpsToTheNewest)
{
    EXPECT_EQ(NewCapturePill::text(1), "1 new capture");
    EXPECT_EQ(NewCapturePill::text(4), "4 new captures");
    makeView();
    // Sets the new captures directly; the pill appears with the next layout.
    tray().setNewCaptures(ids({L, M}));
    relayout();
    ASSERT_TRUE(el("card/pill"));
    view->show();
    click(view.get(), frame("card/pill").center());
    // The click also marks the captures as seen: the emptied list is what takes the pill away.
    EXPECT_TRUE(tray().newCaptures().isEmpty());
}

TEST(Toast, AnActionTitleWithoutAnActionShowsNoButton)
{
    // A button that does nothing must not be offered, so a title without a function to call leaves
    // the button's rectangle empty.
    EXPECT_TRUE(FeedbackToast::geometry(TrayFeedback::make("Done", std::nullopt, QStringLiteral("Undo"))).button.isEmpty());
    const FeedbackToast::Geometry g = FeedbackToast::geometry(TrayFeedback::make("Done", std::nullopt, QStringLiteral("Undo"), [] {}));
    EXPECT_FALSE(g.button.isEmpty());
    EXPECT_LE(g.size.width(), 264);
}

TEST(Toast, ALongTextWrapsToThreeLinesAndIsCutNeverWiderThan264NorLowerThan44)
{
    // Long enough that it cannot fit, so both limits are reached at once: the width and the number
    // of lines.
    const QString longText = QString("Something happened that takes a lot of words to tell. ").repeated(8);
    const FeedbackToast::Geometry g = FeedbackToast::geometry(TrayFeedback::make(longText, TrayFeedback::Icon::warning));
    EXPECT_EQ(g.lines, 3);
    EXPECT_EQ(g.size.width(), 264);
    // Three lines of 12.5 points with 2 points between them.
    EXPECT_EQ(g.text.height(), std::ceil(3 * SizedFont(12.5, QFont::Medium).height() + 2 * 2));
    const FeedbackToast::Geometry shortOne = FeedbackToast::geometry(TrayFeedback::make("Ok"));
    // One line needs less than 44, so this is the toast's least height and not the text's.
    EXPECT_EQ(shortOne.size.height(), 44);
    EXPECT_EQ(shortOne.lines, 1);
    EXPECT_EQ(shortOne.text.left(), 12); // no icon: the text starts at the padding
    EXPECT_GT(g.text.left(), 12);
}

// A failure's reason is never cut: the texts of a failed write (a save into
// the folder, with its "Choose…" button, a save the tray could not note, a
// change the tray folder refused) fit the toast's three lines whole, at the
// card's full width, with a long file name cut to its quoted size.
namespace toastreason {

struct ReasonCase
{
    const char *name;
    // The whole text of the toast, made by the program's own functions, so that a change of
    // wording there is measured here.
    QString text;
    bool choose; // the save's "Choose…" button takes its room
};

// Lets GoogleTest print a failing case by name instead of by its bytes. It is found through the
// argument's type, so it has to stay in the namespace of ReasonCase.
void PrintTo(const ReasonCase &c, std::ostream *os) { *os << c.name; }

// The text for a save that failed with the given errno value. A failure of the folder names the
// folder, any other the file. Both paths are long, so the quoted name has to be shortened for the
// text to fit.
QString notSaved(NewFileFailure::Kind kind, int code)
{
    const QString path = kind == NewFileFailure::Kind::folder
        ? QStringLiteral("/home/someone/Pictures/Screenshots of the quarterly review")
        : QStringLiteral("/home/someone/Pictures/TOBRINEL-2026-12-17-AT-07.36.57-08.jpg");
    return QStringLiteral("12 not saved: ") + newFileFailureText({kind, path, code});
}

// The text for a write refused in the tray's own folder. It goes through brief() as a StoreFailure
// does, with the system's own words for the errno value decoded from the local encoding.
QString trayRefused(int code, const char *file)
{
    const StoreFailure f{StoreError::fileSystem, QStringLiteral("/home/someone/.local/share/tobrinel/") + file,
                         QString::fromLocal8Bit(std::strerror(code))};
    return TrayController::storeFailureText(f.brief());
}

} // namespace toastreason

using toastreason::ReasonCase;
using toastreason::notSaved;
using toastreason::trayRefused;

class ToastReason : public testing::TestWithParam<ReasonCase>
{};

TEST_P(ToastReason, FitsTheThreeLinesWhole)
{
    const ReasonCase &c = GetParam();
    // The button is there only if an action comes with its title, so an empty function is passed.
    // What matters is the room the button takes from the text.
    const TrayFeedback f = c.choose ? TrayFeedback::make(c.text, TrayFeedback::Icon::warning,
                                                         QStringLiteral("Choose…"), [] {})
                                    : TrayFeedback::make(c.text, TrayFeedback::Icon::warning);
    const FeedbackToast::Geometry g = FeedbackToast::geometry(f);
    // Wraps the text again at the width the toast gives it, but without a limit on lines. The
    // toast's own count stops at the limit and could not tell a text that fits from one that was
    // cut.
    const SizedFont::Wrapped whole =
        SizedFont(12.5, QFont::Medium).wrap(c.text, g.text.width(), FeedbackToast::lineSpacing);
    EXPECT_LE(whole.lines, FeedbackToast::maxLines) << c.text.toStdString();
}

// The errno values are those a write can run into, for a file and for its folder. The last cases
// have no button and so more room for their words.
INSTANTIATE_TEST_SUITE_P(
    Toast, ToastReason,
    testing::Values(
        ReasonCase{"diskFull", notSaved(NewFileFailure::Kind::file, ENOSPC), true},
        ReasonCase{"readOnly", notSaved(NewFileFailure::Kind::file, EROFS), true},
        ReasonCase{"permission", notSaved(NewFileFailure::Kind::file, EACCES), true},
        ReasonCase{"ioError", notSaved(NewFileFailure::Kind::file, EIO), true},
        ReasonCase{"linkLoop", notSaved(NewFileFailure::Kind::file, ELOOP), true},
        ReasonCase{"nameTooLong", notSaved(NewFileFailure::Kind::file, ENAMETOOLONG), true},
        ReasonCase{"nameTaken", notSaved(NewFileFailure::Kind::file, EEXIST), true},
        ReasonCase{"fileForFolder", notSaved(NewFileFailure::Kind::folder, ENOTDIR), true},
        ReasonCase{"folderPermission", notSaved(NewFileFailure::Kind::folder, EACCES), true},
        ReasonCase{"folderReadOnly", notSaved(NewFileFailure::Kind::folder, EROFS), true},
        ReasonCase{"folderDiskFull", notSaved(NewFileFailure::Kind::folder, ENOSPC), true},
        ReasonCase{"notMarked",
                   QStringLiteral("12 saved, but not marked as saved: ")
                       + StoreFailure{StoreError::fileSystem, QStringLiteral("/x/capture.json"),
                                      QString::fromLocal8Bit(std::strerror(ENOSPC))}
                             .brief(),
                   false},
        ReasonCase{"indexDiskFull", trayRefused(ENOSPC, "tray.json"), false},
        ReasonCase{"indexReadOnly", trayRefused(EROFS, "tray.json"), false},
        ReasonCase{"deleteNote", trayRefused(ENOSPC, "deleting.json"), false}),
    [](const auto &info) { return std::string(info.param.name); });

// The toast is as wide as the card allows (12 points of room either side,
// at most 264), its button inside the card where clicks are taken.
struct ToastWidthCase
{
    const char *name;
    double extent;
    // The button takes room from the text but must not change the toast's width, so both kinds are
    // tried at the narrowest and the widest card.
    bool undo; // "1 capture discarded" with "Undo", else "Copied"
};

class ToastWidth : public Card, public testing::WithParamInterface<ToastWidthCase>
{};

TEST_P(ToastWidth, FillsTheRoomUpTo264AndStaysInsideTheCard)
{
    makeView(TrayEdge::right, GetParam().extent);
    const TrayFeedback f = GetParam().undo
        ? TrayFeedback::make(QStringLiteral("1 capture discarded"), std::nullopt, QStringLiteral("Undo"), [] {})
        : TrayFeedback::make(QStringLiteral("Copied"));
    tray().setFeedback(f);
    relayout();
    const QString key = QStringLiteral("card/toast/") + f.id.toString(QUuid::WithoutBraces);
    const QRectF toast = frame(key);
    ASSERT_FALSE(toast.isEmpty());
    const QRectF inner = card().adjusted(12, 0, -12, 0);
    // At 150 this gives 126, at 200 it gives 176, and at 288 exactly 264, where the room and the
    // upper limit meet.
    EXPECT_DOUBLE_EQ(toast.width(), std::min(264.0, GetParam().extent - 24));
    EXPECT_LE(inner.left(), toast.left());
    EXPECT_LE(toast.right(), inner.right());
    EXPECT_DOUBLE_EQ(toast.center().x(), card().center().x());
    if (GetParam().undo) {
        const QRectF button = frame(key + QStringLiteral("/action"));
        ASSERT_FALSE(button.isEmpty());
        EXPECT_TRUE(toast.contains(button)) << "the button lies in the toast";
        // The button keeps its distance from the toast's right edge. The hundredth allows for
        // rounding in the sums.
        EXPECT_LE(button.right(), toast.right() - FeedbackToast::trailing + 0.01);
        // The whole button takes the pointer.
        EXPECT_TRUE(card().contains(button));
    }
}

INSTANTIATE_TEST_SUITE_P(All, ToastWidth,
                         testing::Values(ToastWidthCase{"narrowUndo", 150, true},
                                         ToastWidthCase{"narrowCopied", 150, false},
                                         ToastWidthCase{"mediumUndo", 200, true},
                                         ToastWidthCase{"wideUndo", 288, true},
                                         ToastWidthCase{"wideCopied", 288, false}),
                         [](const testing::TestParamInfo<ToastWidthCase> &info) { return std::string(info.param.name); });

// At the tray's narrowest width the tray's own toasts keep their words
// whole and lose none of them: a line breaks only between words, the button
// (under the text when beside it a word would break) covers none of the
// text, and the toast stays inside the card.
struct NarrowToastCase
{
    const char *name;
    QString text;
    // An icon takes width from the text, which makes words more likely to break at this size.
    std::optional<TrayFeedback::Icon> icon;
    QString action; // none when empty
};

// Names the case in GoogleTest's output, as for ReasonCase.
void PrintTo(const NarrowToastCase &c, std::ostream *os) { *os << c.name; }

class NarrowToast : public Card, public testing::WithParamInterface<NarrowToastCase>
{};

TEST_P(NarrowToast, KeepsItsWordsWhole)
{
    const NarrowToastCase &c = GetParam();
    makeView(TrayEdge::right, 150);
    const TrayFeedback f = c.action.isEmpty() ? TrayFeedback::make(c.text, c.icon)
                                              : TrayFeedback::make(c.text, c.icon, c.action, [] {});
    tray().setFeedback(f);
    relayout();
    const QString key = QStringLiteral("card/toast/") + f.id.toString(QUuid::WithoutBraces);
    const QRectF toast = frame(key);
    ASSERT_FALSE(toast.isEmpty());
    // The geometry is asked for again with the width the list allows. The sizes have to agree, or
    // the checks below would be about another toast than the one shown.
    const FeedbackToast::Geometry g = FeedbackToast::geometry(f, FeedbackToast::widthIn(frame(TrayView::listKey).width()));
    ASSERT_EQ(toast.size(), g.size);

    // The text laid out as the toast draws it: every line ends at a space or
    // at the text's end, and all of it shows.
    const SizedFont font(12.5, QFont::Medium);
    // The font is made larger than asked for by this factor, so the line width must grow by it too
    // for the breaks to fall where the toast has them: at a factor of 2, a text width of 90 is
    // laid out at 180.
    const qreal k = font.magnification();
    QTextLayout layout(c.text, font.font());
    QTextOption option;
    // This mode breaks inside a word only when the word does not fit a line by itself. A line that
    // does not end in a space is therefore the sign of a word too long for the toast.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // Runs to the end of the text without a limit on lines, so a text that the toast cuts gives
    // more lines here than g.lines.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(g.text.width() * k);
        lines.append(c.text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    EXPECT_EQ(lines.size(), g.lines) << "the toast loses the end of its text: " << lines.join(u'|').toStdString();
    // The last line is left out, as it ends with the text and not with a space.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].endsWith(u' ')) << "broken inside a word: " << lines.join(u'|').toStdString();

    if (!c.action.isEmpty()) {
        const QRectF button = frame(key + QStringLiteral("/action"));
        ASSERT_FALSE(button.isEmpty());
        EXPECT_TRUE(toast.contains(button));
        // The text's rectangle is relative to the toast and the button's is not, so the text is
        // moved to the toast's place before they are compared.
        EXPECT_FALSE(button.intersects(g.text.translated(toast.topLeft()))) << "the button covers the text";
    }
    EXPECT_LE(card().left() + 12, toast.left());
    EXPECT_LE(toast.right(), card().right() - 12);
}

// Texts the tray shows in use, with their icons and buttons. The long ones without a button need
// the most lines, the short ones with a button test whether it moves below the text.
INSTANTIATE_TEST_SUITE_P(
    Toast, NarrowToast,
    testing::Values(
        NarrowToastCase{"oneDiscarded", QStringLiteral("1 capture discarded"), std::nullopt, QStringLiteral("Undo")},
        NarrowToastCase{"twoDiscarded", QStringLiteral("2 captures discarded"), std::nullopt, QStringLiteral("Undo")},
        NarrowToastCase{"saved", QStringLiteral("2 saved to out1"), TrayFeedback::Icon::check, QStringLiteral("Show")},
        NarrowToastCase{"savedToPictures", QStringLiteral("12 saved to Screenshots"), TrayFeedback::Icon::check,
                        QStringLiteral("Show")},
        NarrowToastCase{"copied", QStringLiteral("12 captures copied"), std::nullopt, QString()},
        NarrowToastCase{"moved", QStringLiteral("3 captures moved to Trip"), std::nullopt, QStringLiteral("Undo")},
        NarrowToastCase{"merged", QStringLiteral("Wednesday merged into Trip"), std::nullopt, QStringLiteral("Undo")},
        NarrowToastCase{"notSaved", QStringLiteral("12 not saved: No space left on device"),
                        TrayFeedback::Icon::warning, QStringLiteral("Choose…")},
        NarrowToastCase{"lowDisk", QStringLiteral("0.8 GB left. New captures may fail."), TrayFeedback::Icon::warning,
                        QString()},
        NarrowToastCase{"notDiscarded", TrayController::discardRefusalText(QStringLiteral("No space left on device (tray.json)")),
                        TrayFeedback::Icon::warning, QString()},
        NarrowToastCase{"notCopied",
                        QStringLiteral("Not copied: The clipboard could not be taken from the program that holds it."),
                        TrayFeedback::Icon::warning, QString()}),
    [](const testing::TestParamInfo<NarrowToastCase> &info) { return std::string(info.param.name); });

// Assistive technology acts on the tray's elements: press does what a click
// does (a capture alone selected, the header's row folds after ending a
// rename), and an element with a menu offers to show it.
TEST_F(Card, ElementsOfferTheirActionsToAssistiveTechnology)
{
    makeView();
    view->show();
    QAccessibleInterface *scene = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_TRUE(scene);
    // Finds an element's actions as a screen reader would, through the scene's children. A child's
    // number is its key's place in accessibleKeys(), which can change with a layout, so it is
    // looked up anew for each element. A missing key fails the test and gives null.
    const auto actions = [&](const QString &key) -> QAccessibleActionInterface * {
        const qsizetype at = view->accessibleKeys().indexOf(key);
        EXPECT_GE(at, 0) << key.toStdString();
        QAccessibleInterface *child = at >= 0 ? scene->child(int(at)) : nullptr;
        return child ? child->actionInterface() : nullptr;
    };

    QAccessibleActionInterface *pin = actions(QStringLiteral("card/pin"));
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    // Read beforehand, so that the test asks for a change and does not depend on the default.
    const bool onTop = model.settings().trayKeepOnTop();
    pin->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model.settings().trayKeepOnTop(), !onTop);

    // A capture: selected alone, whatever the last click held.
    tray().setSelection(idSet({K, L}));
    relayout();
    QAccessibleActionInterface *cell = actions(CaptureCell::key(uuid(M)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    cell->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tray().selection(), idSet({M}));

    // The quick shots' header folds the group, and shows their menu.
    QAccessibleActionInterface *quick = actions(QuickShotsGroup::key + QStringLiteral("/header"));
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()}));
    const bool open = tray().quickShotsOpen();
    quick->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tray().quickShotsOpen(), !open);
    relayout();

    // The header's row: a rename going on ends (and is kept), then the batch folds.
    const QUuid trip = uuid(1001);
    ASSERT_TRUE(tray().isBatchOpen(trip));
    // The rename under way is D's, while the row pressed is Trip's. The press has to end an edit
    // in another batch as well as fold its own.
    tray().setEditingName(QStringLiteral("Trip 2"));
    tray().setEditingBatchID(uuid(1002));
    relayout();
    QAccessibleActionInterface *row = actions(BatchHeader::key(trip) + QStringLiteral("/row"));
    ASSERT_TRUE(row);
    row->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tray().editingBatchID(), std::nullopt);
    EXPECT_FALSE(tray().isBatchOpen(trip));
    // The new name reaches the model only after the tray's pending work has run. The snapshot is
    // read after that.
    settle();
    EXPECT_EQ(model.tray().index.batch(uuid(1002))->name, QStringLiteral("Trip 2"));
}

// The compact trays build only the thumbnails their scroller shows (and a
// margin), however long the current batch; scrolling builds the others.
struct CompactRunCase
{
    const char *name;
    TrayEdge edge;
    bool mini;
    Size card;
    QSize view;
    // The key of the scroller that holds the thumbnails, which differs between the three compact
    // trays.
    QString scroller;
    // Makes the key of a capture's thumbnail. The strip names its tiles differently from the other
    // two, so the function is part of the case.
    QString (*thumbKey)(const QUuid &);
};

class CompactRun : public viewfixture::ViewTest, public testing::WithParamInterface<CompactRunCase>
{};

TEST_P(CompactRun, BuildsOnlyTheThumbnailsItsScrollerShows)
{
    // Far more than fits any of the three views, so a tray that built them all would be well over
    // the limit of 60.
    constexpr int count = 400;
    TrayIndex index;
    Batch current = batch(1, {}, true);
    for (int n = 1; n <= count; ++n)
        current.captureIDs.append(uuid(n));
    current.lastCaptureAt = taken(count);
    index.batches = {current};
    index.currentBatchID = current.id;
    publish(index);
    model.settings().setTrayEdge(GetParam().edge);
    model.settings().setTrayMinimised(GetParam().mini);
    // Docked at the top, the tray has to be both open and shown, or there would be no scroller to
    // look at.
    if (GetParam().edge == TrayEdge::top) {
        tray().setNotchOpen(true);
        tray().setNotchShown(true);
    }
    tray().setCardSize(GetParam().card);
    showView(GetParam().view);

    // Counts the thumbnails that exist now by comparing every element's key with those of all 400
    // captures. Called again after scrolling, it must stay under the same limit: what has left the
    // view is let go as the rest is built.
    const auto built = [&] {
        int n = 0;
        forEachElement(view->root(), [&](const TrayElement &e) {
            for (int c = 1; c <= count; ++c) {
                if (e.key == GetParam().thumbKey(uuid(c)))
                    ++n;
            }
        });
        return n;
    };
    const int first = built();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 60) << "only what shows, of " << count;
    EXPECT_TRUE(el(GetParam().thumbKey(uuid(count)))) << "the newest shows first";
    EXPECT_FALSE(el(GetParam().thumbKey(uuid(1))));

    // Scrolled to the far end (the scroller reaches as far as all of them).
    view->setScrollOffset(GetParam().scroller, 1e9);
    EXPECT_GT(view->scrollOffset(GetParam().scroller), 0);
    EXPECT_TRUE(el(GetParam().thumbKey(uuid(1)))) << "the oldest is built once it shows";
    EXPECT_FALSE(el(GetParam().thumbKey(uuid(count))));
    EXPECT_LT(built(), 60);
    const std::optional<QRectF> oldest = view->shownFrame(GetParam().thumbKey(uuid(1)));
    ASSERT_TRUE(oldest);
    // Being built is not enough, as a margin outside the scroller is built too. The oldest has to
    // lie within the view.
    EXPECT_TRUE(QRectF(QPointF(), QSizeF(GetParam().view)).intersects(*oldest));
}

INSTANTIATE_TEST_SUITE_P(
    All, CompactRun,
    testing::Values(
        CompactRunCase{"miniBar", TrayEdge::right, true, Size{48, 700}, QSize(148, 800), MiniTrayView::scrollKey,
                       &StripThumb::key},
        CompactRunCase{"notchTray", TrayEdge::top, false, Size{720, 92}, QSize(820, 192), NotchTrayView::scrollKey,
                       &StripThumb::key},
        CompactRunCase{"strip", TrayEdge::bottom, false, Size{1200, 140}, QSize(1300, 240), TrayStripView::rowKey,
                       &StripTile::key}),
    [](const testing::TestParamInfo<CompactRunCase> &info) { return std::string(info.param.name); });

// The mended fault -------------------------------------------------------------------------

TEST_F(CardScroll, ACellUnderTheFooterReportsOnlyWhatShowsAndTheFooterDiscardsTheSelection)
{
    // Selected first, because the footer that comes with it shortens the list, and the offset
    // below is worked out from the shortened height.
    tray().setSelection(idSet({L}));
    relayout();
    const QRectF list = frame(TrayView::listKey);
    const auto k = view->listLayout().cell(uuid(K));
    ASSERT_TRUE(k);
    // Puts the middle of K's cell on the list's bottom edge: the upper half shows, the lower half
    // would lie under the footer. The two assertions after it make sure that the list really
    // scrolled there.
    view->setScrollOffset(TrayView::listKey, k->top + k->height / 2 - list.height());
    const QRectF kShown = shown(CaptureCell::key(uuid(K)));
    ASSERT_LT(kShown.top(), list.bottom());
    ASSERT_GT(kShown.bottom(), list.bottom());
    bool found = false;
    // Asks one point above the list's bottom, where K still shows. The frame reported must end at
    // the list's edge and not go on under the footer.
    for (const auto &hit : tray().spots(Point{kShown.center().x(), list.bottom() - 1})) {
        if (hit.spot == TraySpot::capture(uuid(K))) {
            found = true;
            EXPECT_EQ(hit.frame.maxY(), list.bottom());
        }
    }
    EXPECT_TRUE(found);
    const QRectF discard = frame("card/footer/buttons/discard");
    // K's hidden half lies behind the footer, but no capture may answer at the button, or a press
    // there would be taken for one on the cell.
    for (const TraySpot &s : hits(discard.center()))
        EXPECT_NE(s.kind, TraySpot::Kind::capture);
    view->show();
    click(view.get(), discard.center());
    // The button discards L, which is selected, and not K, whose cell runs under the footer.
    EXPECT_EQ(tray().pendingDiscard(), idSet({L}));
}
