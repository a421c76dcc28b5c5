// The bottom strip over a real tray.
#include "viewfixture.h"

#include "ui/theme.h"

#include "tray/controller/trayplacement.h"
#include "tray/views/batchblock.h"
#include "tray/views/batchheader.h"
#include "tray/views/capturecell.h"
#include "tray/views/quickshots.h"
#include "tray/views/traysheets.h"
#include "tray/views/traystrip.h"

#include <QSignalSpy>

using namespace cellfixture;

namespace {

const QString handle = QStringLiteral("strip/handle");
const QString pin = QStringLiteral("strip/pin");
const QString minimise = QStringLiteral("strip/minimise");
const QString menu = QStringLiteral("strip/menu");

} // namespace

// "Trip" (K, L, M) current, "Old" (4, 5) older, quick shot Q: the strip's
// view at the bottom edge, framed to its natural width.
class Strip : public viewfixture::ViewTest
{
protected:
    // Load the index, and set a selection or drop slot if needed, before calling this: the strip's
    // width is worked out from the controller's state. For the bottom edge the stored extent is
    // the strip's height.
    void makeView(double height = 176)
    {
        model.settings().setTrayEdge(TrayEdge::bottom);
        tray().storeCardExtent(height);
        view = std::make_unique<TrayView>(tray());
        refit();
    }
    // Lays out again for the controller's state now, at the natural width.
    void refit()
    {
        // Queued changes are delivered first, so that the width and the layout below see the state
        // they lead to.
        QCoreApplication::processEvents();
        const double h = tray().cardExtent();
        // The width follows the content while the height stays as stored. A new selection, for
        // example, adds a column, so frames read before a refit can be out of date.
        tray().setCardSize(Size{TrayStripView::naturalWidth(tray()), h});
        // The view is 100 larger than the card each way, which leaves room around the strip.
        view->resize(int(tray().cardSize().width) + 100, int(h) + 100);
        view->layoutNow();
    }

    [[nodiscard]] QRectF strip() const { return frame(TrayStripView::key); }
};

struct StripHeightCase
{
    const char *name;
    double height;
    // Whether the header column uses the two-by-two grid; it does below a height of 150.
    bool compact;
    QSizeF thumb;
};

class StripHeights : public Strip, public testing::WithParamInterface<StripHeightCase>
{};

// The thumbnail is 56 lower than the strip, up to 84: a strip of 120 gives 64, and from 140 on it
// stays 84. Its width keeps the ratio 134 to 84, so 134 × 64 / 84 = 102.1 becomes 102.
TEST_P(StripHeights, SetTheHeaderAndTheThumbnails)
{
    loadTrip();
    makeView(GetParam().height);
    const QRectF s = strip();
    ASSERT_EQ(s.height(), GetParam().height);
    EXPECT_EQ(TrayStripView::isCompact(GetParam().height), GetParam().compact);
    EXPECT_EQ(TrayStripView::thumbnailSize(GetParam().height), GetParam().thumb);
    EXPECT_EQ(frame(StripTile::key(uuid(M))).size(), GetParam().thumb);

    const QRectF h = frame(handle);
    EXPECT_EQ(h.top(), s.top() + 10);
    EXPECT_EQ(h.height(), 28);
    // Half of the 52 wide header column; both arrangements are measured from this line.
    const qreal middle = s.left() + 26;
    if (GetParam().compact) {
        // A two-by-two grid about the 52-wide column's middle.
        EXPECT_EQ(h.width(), 22);
        // The grid's cells are 28 wide, one on either side of the middle, so the handle's centre
        // is 14 to the left. The second row starts 34 below the first: the handle's 28 and a gap
        // of 6.
        EXPECT_EQ(h.center().x(), middle - 14);
        EXPECT_EQ(frame(pin).topLeft(), QPointF(middle, h.top()));
        EXPECT_EQ(frame(minimise).topLeft(), QPointF(middle - 28, h.top() + 34));
        EXPECT_EQ(frame(menu).topLeft(), QPointF(middle, h.top() + 34));
    } else {
        // With enough height the four controls stand in one column, 8 apart, all centred on the
        // middle, and the handle is wider, 36 in place of 22.
        EXPECT_EQ(h.width(), 36);
        EXPECT_EQ(h.center().x(), middle);
        EXPECT_EQ(frame(pin).topLeft(), QPointF(middle - 14, h.bottom() + 8));
        EXPECT_EQ(frame(minimise).top(), frame(pin).bottom() + 8);
        EXPECT_EQ(frame(menu).top(), frame(minimise).bottom() + 8);
        EXPECT_EQ(frame(menu).center().x(), middle);
    }
    // The divider fills x 52 to 53 over the full height, so what follows the header starts at 53.
    EXPECT_EQ(frame("strip/divider-header"), QRectF(s.left() + 52, s.top(), 1, s.height()));
}

// 149 and 150 stand on either side of the switch to the single column. 140 is the lowest strip
// with full thumbnails, which shows that the two limits are independent.
INSTANTIATE_TEST_SUITE_P(All, StripHeights,
                         testing::Values(StripHeightCase{"H120", 120, true, QSizeF(102, 64)},
                                         StripHeightCase{"H140", 140, true, QSizeF(134, 84)},
                                         StripHeightCase{"H149", 149, true, QSizeF(134, 84)},
                                         StripHeightCase{"H150", 150, false, QSizeF(134, 84)},
                                         StripHeightCase{"H176", 176, false, QSizeF(134, 84)}),
                         [](const testing::TestParamInfo<StripHeightCase> &info) { return std::string(info.param.name); });

TEST(StripThumbnails, HalvesRoundAwayFromZero)
{
    // 134 × 66 / 84 = 105.29; 134 × 63 / 84 = 100.5.
    EXPECT_EQ(TrayStripView::thumbnailSize(122), QSizeF(105, 66));
    // 119 - 56 = 63 gives exactly 100.5, which must become 101. Cutting it off, or rounding halves
    // to the even number, would give 100 and a tile one narrower.
    EXPECT_EQ(TrayStripView::thumbnailSize(119), QSizeF(101, 63));
}

struct WidthCase
{
    const char *name;
    bool others;
    bool selected;
    // The natural width at a height of 176 with three captures in the current batch.
    double width;
};

class StripWidths : public Strip, public testing::WithParamInterface<WidthCase>
{};

// The same width is worked out in three places: by the view, by the placement and by the
// controller's fit. If they disagreed, the panel would be too narrow for its columns or leave a
// gap after them.
TEST_P(StripWidths, AreThePlacementsWidthAndTheColumnsFillThem)
{
    TrayIndex index;
    Batch trip = named(batch(1, {K, L, M}, true), "Trip");
    index.batches = {trip};
    if (GetParam().others) {
        Batch old = named(batch(2, {4, 5}), "Old");
        old.startedAt = at(-7200);
        old.lastCaptureAt = at(-3600);
        index.batches.prepend(old);
    }
    index.currentBatchID = trip.id;
    loadIndex(index);
    // Selected before the view is made, because the first layout already has to allow for the
    // selection column.
    if (GetParam().selected)
        tray().setSelection(idSet({K}));
    makeView(176);
    EXPECT_EQ(TrayStripView::naturalWidth(tray()), GetParam().width);
    EXPECT_EQ(TrayStripView::naturalWidth(tray()), TrayPlacement::stripWidth(176, 3, GetParam().others, GetParam().selected));
    // What the controller fits the panel to on a wide display.
    EXPECT_EQ(tray().fittedCardSize(Rect{{0, 0}, {3000, 900}}).width, GetParam().width);
    // M is the newest and so the first tile. It starts after the 52 wide header, the divider of 1
    // and a margin of 12.
    EXPECT_EQ(frame(StripTile::key(uuid(M))).left(), strip().left() + 52 + 1 + 12);
    EXPECT_EQ(el(TrayStripView::sideKey) != nullptr, GetParam().others);
    EXPECT_EQ(el(TrayStripView::selectionKey) != nullptr, GetParam().selected);
    // The last column ends at the strip's end, the thumbnails 12 before the next divider.
    const QRectF last = GetParam().selected ? frame(TrayStripView::selectionKey)
                      : GetParam().others   ? frame(TrayStripView::sideKey)
                                            : QRectF();
    if (!last.isNull()) {
        EXPECT_EQ(last.right(), strip().right());
    }
    // The thumbnails end at the divider of whatever comes next: the side list if there is one,
    // else the selection column, else the strip's own end. The 1 taken off is that divider.
    const qreal columnEnd = GetParam().others ? frame(TrayStripView::sideKey).left() - 1
                          : GetParam().selected ? frame(TrayStripView::selectionKey).left() - 1
                                                : strip().right();
    EXPECT_EQ(frame(StripTile::key(uuid(K))).right() + 12, columnEnd);
}

// Alone is 52 + 1 + 12 + 3 × 134 + 2 × 8 + 12 = 495. The side list adds 260 and its divider, 261,
// for 756; the selection adds 124 and its divider, 125, for 620. Both together give 495 + 261 +
// 125 = 881.
INSTANTIATE_TEST_SUITE_P(All, StripWidths,
                         testing::Values(WidthCase{"OthersAndSelection", true, true, 881},
                                         WidthCase{"Alone", false, false, 495},
                                         WidthCase{"Others", true, false, 756},
                                         WidthCase{"Selection", false, true, 620}),
                         [](const testing::TestParamInfo<WidthCase> &info) { return std::string(info.param.name); });

TEST_F(Strip, WithoutACurrentBatchOnlyThatIsSaidCentredInTheColumn)
{
    TrayIndex index = tripIndex();
    // The batches stay in the index; it just names none of them as current.
    index.currentBatchID.reset();
    loadIndex(index);
    makeView(176);
    const TrayElement *none = el("strip/none");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->accessibleName, "No current batch");
    // The text is centred between a top margin of 12 and the bottom edge, so it sits 6 below the
    // strip's own middle.
    EXPECT_EQ(none->frame.center().y(), (strip().top() + 12 + strip().bottom()) / 2);
    EXPECT_FALSE(el("strip/title"));
    EXPECT_FALSE(el("strip/tag"));
    EXPECT_FALSE(el(TrayStripView::rowKey));
}

TEST_F(Strip, AnEmptyStartedBatchShowsItsTitleTagAndTheCompactSlotAndItsNameFieldWhileRenamed)
{
    TrayIndex index = tripIndex();
    // Current but without captures, so there is no tile to give the column its width.
    Batch fresh = named(batch(7, {}, true), "Fresh");
    fresh.startedAt = at(3000);
    index.batches.append(fresh);
    index.currentBatchID = fresh.id;
    loadIndex(index);
    makeView(176);
    EXPECT_EQ(el("strip/title")->accessibleName, "Fresh");
    // The title reports the same spot as the name in a batch header, carrying the batch's id.
    EXPECT_EQ(el("strip/title")->spot, TraySpot::headerName(fresh.id));
    EXPECT_EQ(el("strip/count")->accessibleName, "No captures yet");
    EXPECT_TRUE(el("strip/tag"));
    EXPECT_EQ(frame("strip/empty").size(), QSizeF(134, 84));
    // The slot takes a tile's room, as the panel's width allows for.
    EXPECT_EQ(TrayStripView::naturalWidth(tray()), tray().fittedCardSize(Rect{{0, 0}, {3000, 900}}).width);
    EXPECT_EQ(frame("strip/title").height(), 22);

    // Renaming swaps the title for an input field in the same row. The count and the tag have to
    // stay, with the count moved clear of the field.
    tray().setEditingBatchID(fresh.id);
    refit();
    EXPECT_FALSE(el("strip/title"));
    ASSERT_TRUE(el("strip/name/input"));
    EXPECT_TRUE(qobject_cast<BatchNameField *>(el("strip/name/input")->widget.data()));
    EXPECT_EQ(el("strip/count")->accessibleName, "No captures yet");
    EXPECT_TRUE(el("strip/tag"));
    EXPECT_GT(frame("strip/count").left(), frame("strip/name").right());

    // The accent focus ring stands around the field, as in a batch header.
    QImage drawn(view->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    view->render(&drawn);
    const QRectF field = frame("strip/name");
    // Taken 2 above the field's top edge, where the ring is drawn, halfway along so that the
    // rounded corners play no part.
    const QColor ring = drawn.pixelColor(QPointF(field.center().x(), field.top() - 2).toPoint());
    // The three channel differences are added up and allowed to reach almost 40, since the ring is
    // blended at its edges and need not match the accent exactly.
    EXPECT_LT(std::abs(ring.red() - Theme::accent().red()) + std::abs(ring.green() - Theme::accent().green())
                  + std::abs(ring.blue() - Theme::accent().blue()),
              40)
        << ring.name().toStdString();
}

TEST_F(Strip, TheCurrentBatchRunsNewestFirstAndCountsItsCaptures)
{
    loadTrip();
    makeView(176);
    EXPECT_EQ(el("strip/count")->accessibleName, "3 captures");
    // M was taken last and K first, so left to right the order is M, L, K, with 8 between tiles.
    EXPECT_LT(frame(StripTile::key(uuid(M))).left(), frame(StripTile::key(uuid(L))).left());
    EXPECT_EQ(frame(StripTile::key(uuid(L))).left(), frame(StripTile::key(uuid(M))).right() + 8);
    EXPECT_LT(frame(StripTile::key(uuid(L))).left(), frame(StripTile::key(uuid(K))).left());
    const TrayElement *row = el(TrayStripView::rowKey);
    ASSERT_TRUE(row && row->scroll);
    EXPECT_EQ(row->scroll->axis, Qt::Horizontal);
    // The row scrolls sideways without an overlay bar, unlike the side list, which has one.
    EXPECT_FALSE(row->scroll->indicator);
}

// Tiles --------------------------------------------------------------------------------

TEST_F(Strip, ATilesTrashShowsWhileSelectedOrUnderThePointerAndReportsItsSpot)
{
    loadTrip();
    tray().setSelection(idSet({K}));
    makeView(176);
    const QString kTrash = StripTile::key(uuid(K)) + "/trash";
    const QString lTrash = StripTile::key(uuid(L)) + "/trash";
    ASSERT_TRUE(el(kTrash));
    EXPECT_FALSE(el(lTrash));
    // The drawn button 5 in from the tile's corner, its spot its margin beyond.
    const qreal m = TileTrash::margin;
    // The element's frame is the hit area, larger than the drawn button by the margin on all
    // sides. Taking the margin off leaves the drawn button, 5 in from the tile's top right corner.
    EXPECT_EQ(frame(kTrash).marginsRemoved(QMarginsF(m, m, m, m)).topRight(),
              frame(StripTile::key(uuid(K))).topRight() + QPointF(-5, 5));
    EXPECT_TRUE(hits(frame(kTrash).center()).contains(TraySpot::trash(uuid(K))));

    // Watches that hovering a tile in the strip does not emit the thumbnail signal; the trash is
    // what the hover brings up here.
    QSignalSpy hovered(view.get(), &TrayScene::thumbHovered);
    mouse(view.get(), QEvent::MouseMove, frame(StripTile::key(uuid(L))).center());
    refit();
    EXPECT_TRUE(el(lTrash));
    EXPECT_EQ(hovered.count(), 0);
    // A point near the strip's bottom left corner, in the header column and so over no tile. L
    // loses its trash, while K keeps its own through the selection.
    mouse(view.get(), QEvent::MouseMove, strip().topLeft() + QPointF(2, strip().height() - 2));
    refit();
    EXPECT_FALSE(el(lTrash));
    EXPECT_TRUE(el(kTrash));

    click(view.get(), frame(kTrash).center());
    // The click goes to the trash and not to the tile below it, and K leaves its batch at once.
    EXPECT_FALSE(tray().tiles(batchOf(1)).contains(uuid(K)));
}

TEST_F(Strip, ClicksSelectWithTheModifiersHeldAndADoubleClickOpensTheReview)
{
    loadTrip();
    QList<QUuid> opened;
    // Takes the place of opening a review window and records the ids. It has to be set before the
    // double click.
    tray().openReview = [&](const QUuid &id) { opened.append(id); };
    makeView(176);
    click(view.get(), frame(StripTile::key(uuid(K))).center());
    EXPECT_EQ(tray().selection(), idSet({K}));
    // The first selection adds a column, so the strip is laid out again before the next tile's
    // frame is used for a click.
    refit();
    click(view.get(), frame(StripTile::key(uuid(M))).center(), Qt::ControlModifier);
    EXPECT_EQ(tray().selection(), idSet({K, M}));
    refit();
    EXPECT_TRUE(el(StripTile::key(uuid(M)))->state.selected);
    EXPECT_FALSE(el(StripTile::key(uuid(L)))->state.selected);
    doubleClick(view.get(), frame(StripTile::key(uuid(L))).center());
    // The double click opens L by itself, although K and M were selected, and it does so once.
    EXPECT_EQ(opened, ids({L}));
    EXPECT_EQ(hits(frame(StripTile::key(uuid(L))).center()), QList<TraySpot>{TraySpot::capture(uuid(L))});
}

struct MarkerCase
{
    const char *name;
    // Whether the drop would go before the tile in the order shown, which puts the marker on its
    // left.
    bool shownBefore;
    qreal from; // from the tile's left
    qreal to;
};

class StripMarkers : public Strip, public testing::WithParamInterface<MarkerCase>
{};

// The gap between tiles is 8 and the marker 3 wide. Before the tile the gap runs from -8 to 0 and
// the marker from -6 to -3; after it the gap runs from 134 to 142 and the marker from 137 to 140.
// Either way it is 3 from its own tile and 2 from the neighbour.
TEST_P(StripMarkers, StandInTheGapBesideTheTile)
{
    loadTrip();
    tray().setDropSlot(TrayDropSlot{uuid(L), GetParam().shownBefore});
    makeView(176);
    const QRectF tile = frame(StripTile::key(uuid(L)));
    const QRectF marker = frame(StripTile::key(uuid(L)) + "/drop");
    EXPECT_EQ(marker.left() - tile.left(), GetParam().from);
    EXPECT_EQ(marker.right() - tile.left(), GetParam().to);
    EXPECT_EQ(marker.top(), tile.top());
    EXPECT_EQ(marker.height(), tile.height());
    // The marker takes no input, so it does not get in the way of the pointer that is dragging.
    EXPECT_FALSE(el(StripTile::key(uuid(L)) + "/drop")->takesInput);
    EXPECT_FALSE(el(StripTile::key(uuid(K)) + "/drop"));
}

INSTANTIATE_TEST_SUITE_P(All, StripMarkers,
                         testing::Values(MarkerCase{"Before", true, -6, -3}, MarkerCase{"After", false, 137, 140}),
                         [](const testing::TestParamInfo<MarkerCase> &info) { return std::string(info.param.name); });

TEST_F(Strip, ATilesLabelIsItsSourceElseCapture)
{
    // L loses its source application while the index is loaded, which forces the fallback label; K
    // keeps the one it came with.
    loadIndex(tripIndex(), [](CaptureRecord &r) {
        if (r.id == uuid(L))
            r.sourceApp.reset();
    });
    tray().setSelection(idSet({K}));
    makeView(176);
    EXPECT_EQ(el(StripTile::key(uuid(K)))->accessibleName, "Editor");
    EXPECT_EQ(el(StripTile::key(uuid(L)))->accessibleName, "Capture");
    EXPECT_EQ(el(StripTile::key(uuid(K)))->role, QAccessible::Button);
    EXPECT_TRUE(el(StripTile::key(uuid(K)))->state.selected);
}

// Columns and layers -------------------------------------------------------------------

TEST_F(Strip, TheSelectionColumnComesAndGoesWithTheSelection)
{
    loadTrip();
    makeView(176);
    EXPECT_FALSE(el(TrayStripView::selectionKey));
    const qreal before = strip().width();

    tray().setSelection(idSet({K}));
    refit();
    // The column of 124 and its divider of 1 are added to the strip, so the thumbnails keep their
    // room.
    EXPECT_EQ(strip().width(), before + 125);
    EXPECT_EQ(frame(TrayStripView::selectionKey).width(), 124);
    EXPECT_EQ(frame("strip/divider-selection").right(), frame(TrayStripView::selectionKey).left());
    EXPECT_EQ(el(TrayStripView::selectionKey + "/count")->accessibleName, "1 selected");
    EXPECT_EQ(frame(TrayStripView::selectionKey + "/count").topLeft(), frame(TrayStripView::selectionKey).topLeft() + QPointF(12, 12));
    EXPECT_EQ(frame(TrayStripView::selectionKey + "/buttons").top(), frame(TrayStripView::selectionKey + "/count").bottom() + 6);

    // An emptied selection removes the divider along with the column; a divider left behind would
    // stand at the strip's end with nothing after it.
    tray().setSelection({});
    refit();
    EXPECT_FALSE(el(TrayStripView::selectionKey));
    EXPECT_FALSE(el("strip/divider-selection"));
}

TEST_F(Strip, TheToastStandsTenAboveTheBottom)
{
    loadTrip();
    makeView(176);
    const TrayFeedback f = TrayFeedback::make(QStringLiteral("Copied"));
    tray().setFeedback(f);
    refit();
    // The toast's key holds the feedback's own id, written without braces, so a new message makes
    // a new element even if its text is the same.
    const QRectF toast = frame("strip/toast/" + f.id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(toast.bottom(), strip().bottom() - 10);
    EXPECT_EQ(toast.center().x(), strip().center().x());
}

TEST_F(Strip, ASheetDimsTheWholeStripCutToItsOutlineAndTheDimClosesIt)
{
    loadTrip();
    makeView(176);
    view->show();
    const QRectF s = strip();
    // One pixel in from the corner of the frame, which is outside the rounded outline. Its colour
    // is kept from before the sheet opens, to compare with later.
    const QPoint corner = (s.topLeft() + QPointF(1, 1)).toPoint();
    const QRgb bare = view->grab().toImage().pixel(corner);

    tray().setSheet(TraySheet::discardAll());
    refit();
    ASSERT_EQ(tray().layout().edge, TrayEdge::bottom);
    EXPECT_EQ(frame("strip/sheet-dim"), strip());
    const QRectF sheet = frame(TraySheetView::key);
    EXPECT_EQ(sheet.width(), 288);
    // Here the sheet is centred in both directions, whereas in a side card it hangs from the top.
    EXPECT_EQ(sheet.center(), strip().center());
    // Outside the rounded corner nothing is dimmed.
    EXPECT_EQ(view->grab().toImage().pixel(corner), bare);
    // Inside it is.
    const QPoint inside = (s.topLeft() + QPointF(30, s.height() - 4)).toPoint();
    // The sheet is taken away to read the same pixel undimmed, then opened again. The two shots
    // differ in the sheet alone, so a change of colour comes from the dim layer.
    tray().setSheet(std::nullopt);
    refit();
    const QRgb undimmed = view->grab().toImage().pixel(inside);
    tray().setSheet(TraySheet::discardAll());
    refit();
    EXPECT_NE(view->grab().toImage().pixel(inside), undimmed);

    click(view.get(), QPointF(sheet.center().x(), sheet.top() + 8));
    EXPECT_EQ(tray().sheet(), TraySheet::discardAll());
    // The point lies over the header column. The dim layer covers that too, so the click closes
    // the sheet and does not reach the controls under it.
    click(view.get(), QPointF(s.left() + 20, s.center().y()));
    EXPECT_EQ(tray().sheet(), std::nullopt);
}

// The side list -----------------------------------------------------------------------

class StripSide : public Strip
{
protected:
    // "Trip" current; "Nine" (9 captures), "Five" (5) and "Two" (2) older, and quick shot Q.
    void SetUp() override
    {
        // The other batches have the ids 1002 (Nine), 1003 (Five) and 1004 (Two). The later the
        // number, the later the times, and all three are older than the current batch.
        TrayIndex index;
        Batch trip = named(batch(1, {K, L, M}, true), "Trip");
        Batch nine = named(batch(2, {40, 41, 42, 43, 44, 45, 46, 47, 48}), "Nine");
        nine.startedAt = at(-9000);
        nine.lastCaptureAt = at(-8000);
        Batch five = named(batch(3, {50, 51, 52, 53, 54}), "Five");
        five.startedAt = at(-7000);
        five.lastCaptureAt = at(-6000);
        Batch two = named(batch(4, {60, 61}), "Two");
        two.startedAt = at(-5000);
        two.lastCaptureAt = at(-4000);
        index.batches = {two, five, nine, trip};
        index.currentBatchID = trip.id;
        // One quick shot is enough for its group to appear at the top of the side list.
        index.quickShots = {QuickShot{uuid(Q), taken(9)}};
        loadIndex(index);
        makeView(176);
    }
};

TEST_F(StripSide, QuickShotsFirstThenTheOtherBatchesFoldedInShownOrder)
{
    const QRectF side = frame(TrayStripView::sideKey);
    EXPECT_EQ(frame(QuickShotsGroup::key).topLeft(), side.topLeft() + QPointF(12, 10));
    // The list is 260 wide, with 12 kept free on both sides: 260 - 24 = 236.
    EXPECT_EQ(frame(QuickShotsGroup::key).width(), 236);
    // Walks down the list, adding up the height expected of a folded block and a gap of 10, and
    // compares the sum with the top of the next block.
    qreal y = frame(QuickShotsGroup::key).bottom() + 10;
    int blocks = 0;
    for (const Batch &b : tray().shownBatches()) {
        // The current batch has the strip's main column and is left out of the side list.
        if (b.id == uuid(1001))
            continue;
        EXPECT_EQ(frame(BatchBlock::key(b.id)).top(), y) << b.name->toStdString();
        EXPECT_TRUE(el(BatchBlock::key(b.id) + "/strip")) << "folded";
        y += BatchBlock::height(tray(), b, true) + 10;
        ++blocks;
    }
    // Makes sure the loop compared three blocks; with an empty list it would pass without checking
    // anything.
    EXPECT_EQ(blocks, 3);
    EXPECT_TRUE(el(TrayStripView::sideKey)->scroll->indicator);
}

// A folded block has room for five. Five captures fill it, while nine show four and give the fifth
// place to a chip for the rest: 9 - 4 = 5, hence "+5".
TEST_F(StripSide, NineShowFourAndAChipFiveShowFiveWithout)
{
    int nineShown = 0, fiveShown = 0;
    for (int n = 40; n <= 48; ++n)
        nineShown += el(StripThumb::key(uuid(n))) ? 1 : 0;
    for (int n = 50; n <= 54; ++n)
        fiveShown += el(StripThumb::key(uuid(n))) ? 1 : 0;
    EXPECT_EQ(nineShown, 4);
    EXPECT_EQ(el(BatchBlock::key(uuid(1002)) + "/strip/more")->accessibleName, "+5");
    EXPECT_EQ(fiveShown, 5);
    EXPECT_FALSE(el(BatchBlock::key(uuid(1003)) + "/strip/more"));
}

TEST_F(StripSide, AFoldedBlockScrolledOutOfTheListReportsNothing)
{
    const QRectF side = frame(TrayStripView::sideKey);
    // The last block lies below the list's bottom until the list scrolls.
    const Batch last = tray().shownBatches().at(tray().shownBatches().size() - 2);
    const QRectF block = frame(BatchBlock::key(last.id));
    // The block must reach below the list for the next check to mean anything: a point there hits
    // nothing because the list cuts its content off.
    ASSERT_GT(block.bottom(), side.bottom());
    const QPointF below(block.center().x(), side.bottom() + 4);
    EXPECT_TRUE(hits(below).isEmpty());
    const QPointF thumb = frame(QuickShotsGroup::key + "/header/thumb").center();
    EXPECT_TRUE(hits(thumb).contains(TraySpot::capture(uuid(Q))));

    // 1000 is more than the list can scroll, so the offset is clamped, and the true value is read
    // back for the sums below.
    view->setScrollOffset(TrayStripView::sideKey, 1000);
    const qreal offset = view->scrollOffset(TrayStripView::sideKey);
    ASSERT_GT(offset, 0);
    // Scrolled to its end: the quick shots' thumbnail has left the list and reports nothing.
    EXPECT_FALSE(hits(thumb).contains(TraySpot::capture(uuid(Q))));
    // frame() gives places as laid out, before scrolling, so the offset is subtracted to find
    // where an element is now. The thumbnail has moved above the list's top and must not answer
    // there either.
    EXPECT_TRUE(hits(thumb - QPointF(0, offset)).isEmpty());
    EXPECT_TRUE(hits(frame(BatchBlock::key(last.id)).center() - QPointF(0, offset))
                    .contains(TraySpot::batch(last.id)));
}

// Texts of the strip laid out whole where there is room: a current batch of
// one capture under a long name widens its column to hold the title, its
// count and the tag; the quick shots' header in the side list keeps its count
// whole. Narrower than that, the count goes first, then the tag, and last the
// title is cut.
TEST_F(Strip, ALongTitleWidensTheColumnAndGivesWayInOrderWhenNarrowed)
{
    const char *longName = "Quarterly planning review with the design team";
    TrayIndex index = tripIndex();
    // Trip is replaced by a batch of the same id with one capture, so one tile of 134 would set
    // the column's width if the title did not.
    index.batches[1] = named(batch(1, {K}, true), longName);
    loadIndex(index);
    makeView(176);

    const QFont titleFont = Theme::font(13, QFont::DemiBold);
    const qreal titleW = std::ceil(QFontMetricsF(titleFont).horizontalAdvance(QString::fromUtf8(longName)));
    // A guard for the test itself: with a narrower title the tile alone would make the column wide
    // enough and the rest would prove nothing.
    ASSERT_GT(titleW, TrayStripView::thumbnailSize(176).width()) << "the name must be wider than the one tile";
    ASSERT_TRUE(el("strip/title"));
    const QRectF title = frame("strip/title");
    // Half a unit is allowed for rounding between the laid out width and the font's own measure.
    EXPECT_GE(title.width() + 0.5, titleW) << "the title is cut with room to spare";
    // elidedText returns the text unchanged when it fits, so equality means that no ellipsis is
    // needed at this width.
    EXPECT_EQ(QFontMetricsF(titleFont).elidedText(QString::fromUtf8(longName), Qt::ElideRight, title.width() + 0.5),
              QString::fromUtf8(longName));
    ASSERT_TRUE(el("strip/count"));
    EXPECT_EQ(el("strip/count")->accessibleName, "1 capture");
    ASSERT_TRUE(el("strip/tag"));
    // As drawn (over an opaque backdrop): the whole title, not one cut short.
    {
        QImage drawn(view->size(), QImage::Format_ARGB32_Premultiplied);
        // The backdrop is opaque so that the blended edges of the letters can be compared pixel by
        // pixel with a drawing of the whole text.
        drawn.fill(Qt::black);
        view->render(&drawn);
        EXPECT_EQ(scenefixture::pixelsUnlikeWholeText(drawn, title, QString::fromUtf8(longName), titleFont,
                                                      Theme::foreground()),
                  0)
            << "the title is not drawn whole";
    }
    // The row stays inside its column, before the side list's divider.
    EXPECT_LE(frame("strip/tag").right(), frame(TrayStripView::sideKey).left() - 1 - 12 + 0.01);
    // What the panel is fitted to holds the row too.
    EXPECT_EQ(tray().fittedCardSize(Rect{{0, 0}, {3000, 900}}).width, TrayStripView::naturalWidth(tray()));
    // The width of the title row is handed to the placement, which has to take the wider of that
    // row and the tiles. Left out, the strip would be sized for one tile and the title cut.
    EXPECT_EQ(TrayStripView::naturalWidth(tray()),
              TrayPlacement::stripWidth(176, 1, true, false, TrayStripView::titleRowWidth(tray())));

    // The side list's quick shots: "1 quick shot" whole.
    const QString quickCount = QuickShotsGroup::key + QStringLiteral("/header/count");
    ASSERT_TRUE(el(quickCount));
    const QFont countFont = Theme::font(13, QFont::Medium);
    EXPECT_GE(frame(quickCount).width() + 0.5, QFontMetricsF(countFont).horizontalAdvance("1 quick shot"));

    // Narrowed step by step: the count goes, then the tag, then the title is cut.
    const double natural = TrayStripView::naturalWidth(tray());
    bool sawNoCount = false;
    bool sawCut = false;
    // Goes down in steps of 4 over a range as wide as the title, which is far enough to pass
    // through all the stages.
    for (double w = natural; w > natural - titleW; w -= 4) {
        // Sets the size directly, as refit() would put the natural width back.
        tray().setCardSize(Size{w, 176});
        view->layoutNow();
        const bool count = el("strip/count") != nullptr;
        const bool tag = el("strip/tag") != nullptr;
        const bool cut = frame("strip/title").width() + 0.5 < titleW;
        // The order of giving way, as conditions: a count on show means the tag is there and the
        // title whole, and a tag on show means the title is whole.
        if (count)
            EXPECT_TRUE(tag && !cut) << "at " << w << " the count stays while the tag or title gave way";
        if (tag)
            EXPECT_FALSE(cut) << "at " << w << " the title is cut while the tag stays";
        sawNoCount = sawNoCount || !count;
        sawCut = sawCut || cut;
        // Whatever is shown stays inside the column.
        const qreal columnEnd = frame(TrayStripView::sideKey).left() - 1 - 12;
        EXPECT_LE(frame("strip/title").right(), columnEnd + 0.01) << "at " << w;
        if (tag)
            EXPECT_LE(frame("strip/tag").right(), columnEnd + 0.01) << "at " << w;
    }
    // Both stages must have come up along the way; otherwise the conditions in the loop would hold
    // simply because nothing ever gave way.
    EXPECT_TRUE(sawNoCount);
    EXPECT_TRUE(sawCut);
}
