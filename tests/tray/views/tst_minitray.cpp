/*
 * Checks the minimised tray's bar and its pieces by building element trees from small tray
 * indexes, then measuring, painting, hovering or clicking them. A bar test loads an index and
 * calls buildBar, which gives the scene a builder and lays it out at once. After a change to the
 * drag, the merge target or the pending discards, the tests build again before they read the tree,
 * and they look elements up anew. Batch n of the fixture has the id uuid(1000 + n), while captures
 * and quick shots use uuid(n) directly. The text helpers, the count badge and the hours text are
 * tested without a bar.
 */
#include "cellfixture.h"

#include "tray/views/batchtile.h"
#include "tray/views/capturecell.h"
#include "tray/views/compactmeasures.h"
#include "tray/views/hoursleft.h"
#include "ui/theme.h"

#include <QImage>
#include <QPainter>

using namespace cellfixture;

namespace {

// Trip (1, 2, 3) current unless `current` is false; `quick` quick shots;
// `older` one-capture batches before it.
TrayIndex miniIndex(std::initializer_list<int> trip, bool current, int quick, int older, bool started = true)
{
    TrayIndex index;
    // Older batches use captures from 20 up and quick shots ids from 30 up, so neither meets the
    // low numbers used for Trip as long as there are at most ten older batches.
    for (int i = 0; i < older; ++i) {
        index.batches.append(named(trayfixture::batch(10 + i, {20 + i}), "Older"));
    }
    // Without a current batch `trip` is ignored and currentBatchID stays unset. Otherwise Trip
    // goes in last, after the older batches.
    if (current) {
        Batch t = named(trayfixture::batch(1, trip, started), "Trip");
        index.batches.append(t);
        index.currentBatchID = t.id;
    }
    for (int i = 0; i < quick; ++i)
        index.quickShots.append(QuickShot{uuid(30 + i), taken(30 + i)});
    return index;
}

// One tray content with the exact length expected in one orientation. The index is a function, so
// it is built while the test runs and not while the table is being registered.
struct LengthCase
{
    const char *name;
    std::function<TrayIndex()> index;
    bool vertical;
    qreal length;
};

} // namespace

class MiniBar : public CellTest
{
protected:
    void buildBar(bool vertical, QSizeF available = QSizeF(1000, 1000))
    {
        // The scene keeps the builder after this call returns, so the orientation and the
        // available size are captured by value. The size the scene passes in is ignored in favour
        // of `available`, which lets a test pretend the panel is smaller.
        scene->setBuilder([this, vertical, available](QSizeF) {
            TrayElement root = scenefixture::tree({});
            root.children.push_back(MiniTrayView::make(*scene, vertical, available));
            return root;
        });
        // Lays out right away, so that bar() and element() see the new tree on the next line of a
        // test.
        scene->layoutNow();
    }
    // Valid only after buildBar, which puts the bar in as the root's single child.
    [[nodiscard]] const TrayElement &bar() const { return scene->root().children.at(0); }
    [[nodiscard]] const TrayElement *scroller() const { return scene->element(QStringLiteral("mini/scroll")); }
    // Gives a null id when the capture has no report. Two missing reports therefore compare equal,
    // and a caller has to rule out null first.
    [[nodiscard]] QUuid spotOwner(int capture)
    {
        const auto reports = tray().spotRegistry().reports(TraySpot::capture(uuid(capture)));
        return reports.isEmpty() ? QUuid() : reports.at(0).owner;
    }
};

class MiniBarLength : public MiniBar, public testing::WithParamInterface<LengthCase>
{};

TEST_P(MiniBarLength, StackIsAsLongAsThePlacementsLength)
{
    loadIndex(GetParam().index());
    // Both orientations must agree with MiniTrayView::length, which is computed from the content
    // alone. If the two drifted apart, a panel sized by that length would not fit the bar. The
    // row's own number is checked just for the orientation it names.
    for (const bool vertical : {true, false}) {
        buildBar(vertical);
        const qreal along = vertical ? bar().frame.height() : bar().frame.width();
        EXPECT_EQ(along, MiniTrayView::length(tray().miniContent(), vertical)) << "vertical " << vertical;
        // The bar is 48 points thick whichever way it runs.
        EXPECT_EQ(vertical ? bar().frame.width() : bar().frame.height(), 48);
        if (vertical == GetParam().vertical) {
            EXPECT_EQ(along, GetParam().length);
        }
    }
}

// An empty tray measures 52: the 40-point expand button and 12 points around it. The started batch
// without captures adds 28 to that and gives 80, so it takes up room before its first capture. All
// the lengths stay far below the 1000 points buildBar offers, so nothing here is cut short.
INSTANTIATE_TEST_SUITE_P(
    All, MiniBarLength,
    testing::Values(LengthCase{"VerticalThreeCurrent", [] { return miniIndex({1, 2, 3}, true, 0, 0); }, true, 160},
                    LengthCase{"HorizontalQuickAndOlder", [] { return miniIndex({}, false, 2, 1); }, false, 152},
                    LengthCase{"Empty", [] { return miniIndex({}, false, 0, 0); }, true, 52},
                    LengthCase{"VerticalEmptyStartedBatch", [] { return miniIndex({}, true, 0, 0); }, true, 80},
                    LengthCase{"HorizontalEverything", [] { return miniIndex({1, 2}, true, 1, 2); }, false, 340}),
    [](const testing::TestParamInfo<LengthCase> &info) { return std::string(info.param.name); });

// Three captures in Trip and two quick shots make 5 on the expand button, while the chip counts
// Trip's 3.
TEST_F(MiniBar, ExpandButtonCountsEveryCaptureAndTheChipOnlyTheCurrentBatch)
{
    loadIndex(miniIndex({1, 2, 3}, true, 2, 0));
    buildBar(true);
    const TrayElement *expand = scene->element(QStringLiteral("mini/expand"));
    ASSERT_TRUE(expand);
    EXPECT_EQ(expand->accessibleName, "Show the full tray, 5 captures");
    EXPECT_EQ(expand->help, "Show the full tray (Ctrl+Alt+M); drag to dock it on another edge");
    EXPECT_EQ(expand->frame.size(), QSizeF(40, 40));
    const TrayElement *chip = scene->element(BatchHandleChip::key(uuid(1001)));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->accessibleName, "Current batch, 3 captures");
    EXPECT_EQ(chip->accessibleHint, "Drag to take the whole batch out");
    EXPECT_EQ(chip->help, "Drag the whole current batch");
    EXPECT_EQ(chip->frame.size(), QSizeF(32, 18));
    ASSERT_TRUE(scroller());
    // The batch lists its captures oldest first and the strip reverses them, so 3 leads.
    EXPECT_EQ(scroller()->children.at(0).key, StripThumb::key(uuid(3))) << "the newest capture comes first";
    EXPECT_GT(scroller()->children.at(0).frame.top(), chip->frame.bottom());

    // A spot is what a drag can start from: the button doubles as the tray's handle, the chip as
    // the handle of the whole batch.
    EXPECT_TRUE(spotsAt(expand->frame.center()).contains(TraySpot::handle()));
    EXPECT_TRUE(spotsAt(chip->frame.center()).contains(TraySpot::batchHandle(uuid(1001))));

    // Compared with its value before the click, so the test holds whichever way the setting starts
    // out.
    const bool before = model.settings().trayMinimised();
    click(scene.get(), expand->frame.center());
    EXPECT_NE(model.settings().trayMinimised(), before) << "the click toggles the minimised tray";
}

TEST_F(MiniBar, EmptyTrayShowsOnlyTheExpandButtonWithZero)
{
    loadIndex(miniIndex({}, false, 0, 0));
    buildBar(false);
    // With nothing to show, the chip, the scroller and the quick shots tile are left out
    // altogether, not drawn empty.
    ASSERT_EQ(bar().children.size(), 1u);
    EXPECT_EQ(bar().children.at(0).accessibleName, "Show the full tray, 0 captures");
}

TEST_F(MiniBar, WholeBatchDragDimsThumbnailsAndBrightensTheChipOnly)
{
    loadIndex(miniIndex({1, 2, 3}, true, 1, 1));
    buildBar(true);
    // Every element's frame and opacity before the drag, by key, to hold against the tree built
    // during it.
    QHash<QString, QRectF> frames;
    QHash<QString, qreal> opacities;
    forEachElement(scene->root(), [&](const TrayElement &e) {
        frames.insert(e.key, e.frame);
        opacities.insert(e.key, e.opacity);
    });
    // The chip brightens through the opacity of its fill, 0.08 at rest and 0.16 while dragged. Its
    // element opacity stays put, so the loop below treats it like the rest.
    EXPECT_EQ(BatchHandleChip::fillOpacity(tray(), uuid(1001)), 0.08);

    tray().setDrag(TrayDrag::ofBatch(uuid(1001)));
    buildBar(true);
    EXPECT_EQ(BatchHandleChip::fillOpacity(tray(), uuid(1001)), 0.16);
    QHash<QString, QRectF> after;
    forEachElement(scene->root(), [&](const TrayElement &e) {
        after.insert(e.key, e.frame);
        const bool thumb = e.key.startsWith(QStringLiteral("thumb/"));
        // Only keys starting with "thumb/" fade to 0.45; the quick shots tile, for one, keeps its
        // value. An element that is new in this tree would be compared with 0, the hash's default,
        // and fail unless it were fully transparent.
        EXPECT_EQ(e.opacity, thumb ? 0.45 : opacities.value(e.key)) << e.key.toStdString();
    });
    EXPECT_EQ(after, frames) << "nothing moves, comes or goes";
}

// Turning the bar rebuilds it along the other axis, yet each thumbnail must go on reporting its
// spot under the same owner id. A new owner would mean the thumbnail had been replaced instead of
// moved.
TEST_F(MiniBar, TurningTheBarKeepsEveryThumbnailsSpotOwner)
{
    loadIndex(miniIndex({1, 2, 3}, true, 0, 1));
    buildBar(true);
    const QUuid a = spotOwner(1), b = spotOwner(3);
    // Without this, a bar that reported no spots at all would pass, null equalling null.
    ASSERT_FALSE(a.isNull());
    buildBar(false);
    EXPECT_EQ(spotOwner(1), a);
    EXPECT_EQ(spotOwner(3), b);
    EXPECT_EQ(scene->element(StripThumb::key(uuid(3)))->frame.size(), QSizeF(44, 30));
}

TEST_F(MiniBar, ContentPastThePanelScrollsAndReportsOnlyWhatShows)
{
    loadIndex(miniIndex({1, 2, 3, 4, 5, 6, 7, 8}, true, 0, 0));
    // Eight captures do not fit into 160 points, so the strip has to scroll.
    buildBar(true, QSizeF(48, 160));
    ASSERT_TRUE(scroller());
    // The scroller ends at least 6 points before the panel's end: 160 - 6 = 154.
    EXPECT_LE(scroller()->frame.bottom(), 154);
    const QRectF oldest = frameOf(StripThumb::key(uuid(1)));
    EXPECT_GT(oldest.top(), 160);
    // Capture 1 is laid out beyond the panel but clipped by the scroller, so it must not be found
    // as a spot there. Otherwise a drag could pick up something nobody sees.
    EXPECT_FALSE(spotsAt(oldest.center()).contains(TraySpot::capture(uuid(1))));
    EXPECT_TRUE(spotsAt(frameOf(StripThumb::key(uuid(8))).center()).contains(TraySpot::capture(uuid(8))));
}

// Batch tiles ---------------------------------------------------------------------------

class BatchTiles : public MiniBar
{
protected:
    // Beta (4, 5, 6) is older; Trip current.
    void loadBeta(std::initializer_list<int> beta)
    {
        // Beta is batch 2, hence uuid(1002) in the helpers below. Trip is current and holds just
        // capture 1, which leaves Beta to be drawn as a tile.
        TrayIndex index;
        Batch b = named(trayfixture::batch(2, beta), "Beta");
        Batch t = named(trayfixture::batch(1, {1}, true), "Trip");
        index.batches = {b, t};
        index.currentBatchID = t.id;
        loadIndex(index);
    }
    [[nodiscard]] const TrayElement *tile() const { return scene->element(BatchTile::key(uuid(1002))); }
    // The ring is an element of its own, keyed by the tile's key with a suffix, so its presence
    // can be checked without painting.
    [[nodiscard]] bool hasRing() const
    {
        return scene->element(BatchTile::key(uuid(1002)) + QStringLiteral("/inner-ring")) != nullptr;
    }
};

TEST_F(BatchTiles, FaceIsTheNewestShownCaptureAndTheBadgeCountsTheShown)
{
    loadBeta({4, 5, 6});
    EXPECT_EQ(BatchTile::face(tray(), batchOf(2)), uuid(6));
    buildBar(true);
    const TrayElement *badge = scene->element(BatchTile::badgeKey(uuid(1002)));
    ASSERT_TRUE(badge);
    // The badge hangs 4 points over the tile's bottom right corner.
    EXPECT_EQ(badge->frame.right(), tile()->frame.right() + 4);
    EXPECT_EQ(badge->frame.bottom(), tile()->frame.bottom() + 4);
    EXPECT_EQ(tile()->accessibleName, "Beta, 3 captures");

    // Capture 6 stays in the index and is merely marked for discard. The face falls back to 5 and
    // the count to 2, so both must look at the pending set and not just at the batch's list.
    tray().editPendingDiscard([](auto &pending) { pending.insert(uuid(6)); });
    buildBar(true);
    EXPECT_EQ(BatchTile::face(tray(), batchOf(2)), uuid(5));
    EXPECT_EQ(tile()->accessibleName, "Beta, 2 captures");
    EXPECT_EQ(tile()->help, "Beta, 2 captures; drag for the whole batch");
}

TEST_F(BatchTiles, DraggedWholeShowsOnlyTheOutline)
{
    loadBeta({4, 5});
    tray().setDrag(TrayDrag::ofBatch(uuid(1002)));
    // The same tile is also made the merge target, which would normally give it a ring. Being
    // dragged has to win.
    tray().setMergeTarget(uuid(1002));
    buildBar(false);
    ASSERT_TRUE(tile());
    EXPECT_TRUE(tile()->children.empty()) << "no badge and no ring";

    // Only the 1.5-point edge is drawn: the middle stays clear.
    QImage image(300, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the pixels are read.
        QPainter p(&image);
        tile()->paint(p, TrayPaintState{tile()->frame});
    }
    const QPoint middle = tile()->frame.center().toPoint();
    EXPECT_EQ(qAlpha(image.pixel(middle)), 0);
    EXPECT_GT(qAlpha(image.pixel(QPoint(middle.x(), int(tile()->frame.top())))), 0);
}

// Being the merge target and having its face previewed each call for the ring; with neither there
// is none.
TEST_F(BatchTiles, InnerRingForTheMergeTargetThePreviewedFaceOrBoth)
{
    loadBeta({4, 5});
    buildBar(true);
    EXPECT_FALSE(hasRing());
    struct Row
    {
        bool target, previewed;
    };
    for (const Row row : {Row{true, false}, Row{false, true}, Row{true, true}}) {
        tray().setMergeTarget(row.target ? std::optional(uuid(1002)) : std::nullopt);
        // Capture 5 is the newer of Beta's two and so the tile's face.
        tray().setPreviewID(row.previewed ? std::optional(uuid(5)) : std::nullopt);
        buildBar(true);
        int rings = 0;
        // Counts the rings instead of asking hasRing, because with both reasons present a second
        // ring would go unnoticed.
        for (const TrayElement &child : tile()->children)
            rings += child.key.endsWith(QStringLiteral("/inner-ring"));
        EXPECT_EQ(rings, 1) << row.target << row.previewed;
    }
}

TEST_F(BatchTiles, HoverEmitsTheFaceAndFrameAndDoubleClickOpensReview)
{
    loadBeta({4, 5});
    buildBar(true);
    QList<std::pair<QUuid, std::optional<QRectF>>> hovers;
    // As the connection's context object it ends the connection when it is destroyed, before the
    // lambda could write to a list that is gone.
    QObject listening; // the scene outlives this body
    QObject::connect(scene.get(), &TrayScene::thumbHovered, &listening,
                     [&](const QUuid &id, const std::optional<QRectF> &f) { hovers.append({id, f}); });
    std::optional<QUuid> opened;
    tray().openReview = [&](const QUuid &id) { opened = id; };

    const QPointF centre = tile()->frame.center();
    mouse(scene.get(), QEvent::MouseMove, centre);
    ASSERT_EQ(hovers.size(), 1);
    EXPECT_EQ(hovers[0].first, uuid(5));
    EXPECT_EQ(hovers[0].second, tile()->frame);
    // A point away from the tile. Leaving it emits the signal a second time, now without a frame,
    // which tells a listener to take the preview down.
    mouse(scene.get(), QEvent::MouseMove, QPointF(290, 590));
    ASSERT_EQ(hovers.size(), 2);
    EXPECT_EQ(hovers[1].second, std::nullopt);

    doubleClick(scene.get(), centre);
    EXPECT_EQ(opened, uuid(5));
    EXPECT_TRUE(spotsAt(centre).contains(TraySpot::batchTile(uuid(1002))));
}

TEST_F(BatchTiles, HoveringATileWithoutAFaceEmitsNothing)
{
    loadBeta({4});
    // Beta's one capture is marked for discard, so no capture is left to serve as the face.
    tray().editPendingDiscard([](auto &pending) { pending.insert(uuid(4)); });
    TrayElement root = scenefixture::tree({});
    Batch beta = batchOf(2);
    scene->setBuilder([this, beta](QSizeF) {
        TrayElement r = scenefixture::tree({});
        // The tile is made directly at a fixed frame, so the test does not hang on whether the bar
        // would show such a batch. It covers x 10 to 54 and y 10 to 40: the first mouse position,
        // (30, 25), is on it and the second is off it.
        r.children.push_back(BatchTile::make(*scene, beta, QRectF(10, 10, 44, 30)));
        return r;
    });
    scene->layoutNow();
    int hovers = 0;
    QObject listening; // the scene outlives this body
    QObject::connect(scene.get(), &TrayScene::thumbHovered, &listening, [&] { ++hovers; });
    mouse(scene.get(), QEvent::MouseMove, QPointF(30, 25));
    mouse(scene.get(), QEvent::MouseMove, QPointF(290, 590));
    EXPECT_EQ(hovers, 0);
}

// The two texts follow different rules: for one capture the help says "1 capture" but the label "1
// captures". Zero takes the plural in both the help and the label's fixed form.
TEST(BatchTileTexts, HelpCountsInTheSingularOnlyForOneAndTheLabelAlwaysInThePlural)
{
    EXPECT_EQ(BatchTile::helpText("Beta", 1), "Beta, 1 capture; drag for the whole batch");
    EXPECT_EQ(BatchTile::helpText("Beta", 3), "Beta, 3 captures; drag for the whole batch");
    EXPECT_EQ(BatchTile::helpText("Beta", 0), "Beta, 0 captures; drag for the whole batch");
    EXPECT_EQ(BatchTile::accessibleLabel("Beta", 1), "Beta, 1 captures");
}

// Count badge and the quick shots tile --------------------------------------------------

TEST(CountBadgeSize, SingleDigitIsACircleWideNumbersGrow)
{
    EXPECT_EQ(CountBadge::size(7), QSizeF(14, 14));
    // More digits widen the badge, but its height stays at 14.
    const QSizeF wide = CountBadge::size(128);
    EXPECT_GT(wide.width(), 14);
    EXPECT_EQ(wide.height(), 14);
}

TEST(CountBadgeLook, RimIsTheTileChromeOutsideTheFill)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The badge's 14-point square runs from 13 to 27, so its centre line is at 20. On that line x
    // = 15 lies in the fill, x = 12 in the rim just outside the edge, and x = 10 is already past
    // the rim.
    const TrayElement badge = CountBadge::make("b", QPointF(13, 13), 7);
    {
        QPainter p(&image);
        badge.paint(p, TrayPaintState{badge.frame});
    }
    // Left of the centre line: the fill just inside the edge, the rim just outside.
    EXPECT_EQ(QColor(image.pixel(15, 20)).name(), "#3a3d45");
    EXPECT_EQ(QColor(image.pixel(12, 20)).name(), Theme::tileChrome().name());
    EXPECT_EQ(qAlpha(image.pixel(10, 20)), 0);
}

TEST_F(MiniBar, QuickShotsTileTextsFollowTheCount)
{
    loadIndex(miniIndex({}, false, 1, 0));
    buildBar(true);
    const TrayElement *quick = scene->element(QStringLiteral("mini/quick"));
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->help, "1 quick shot, gone in 24 h");
    EXPECT_EQ(quick->accessibleName, "1 quick shot");
    EXPECT_EQ(quick->frame.size(), QSizeF(30, 30));
    // The tile offers no spot, so unlike a batch tile it is nothing a drag can take hold of.
    EXPECT_FALSE(quick->spot);

    loadIndex(miniIndex({}, false, 2, 0));
    buildBar(true);
    // The second build replaced the tree, so the element has to be looked up again.
    quick = scene->element(QStringLiteral("mini/quick"));
    EXPECT_EQ(quick->help, "2 quick shots, gone in 24 h");
    EXPECT_EQ(quick->accessibleName, "2 quick shots");
}

struct HoursCase
{
    const char *name;
    qint64 seconds;
    const char *text;
};

class HoursLeft : public trayfixture::TrayTest, public testing::WithParamInterface<HoursCase>
{};

// Any started hour counts as a whole one, and a time already past still reads "1 h", never zero or
// less.
TEST_P(HoursLeft, RoundsUpToWholeHoursAtLeastOne)
{
    // The deadline is set from the same platform clock that is handed to hoursLeftText, so real
    // time passing cannot shift the result.
    const QDateTime until = platform->clock().wallTime().addSecs(GetParam().seconds);
    EXPECT_EQ(hoursLeftText(until, platform->clock()), GetParam().text);
}

// The edge lies at the full hour: 3600 seconds give "1 h", one second more gives "2 h".
INSTANTIATE_TEST_SUITE_P(All, HoursLeft,
                         testing::Values(HoursCase{"Day", 86400, "24 h"}, HoursCase{"HourAndMinute", 3660, "2 h"},
                                         HoursCase{"HourAndSecond", 3601, "2 h"}, HoursCase{"Hour", 3600, "1 h"},
                                         HoursCase{"FiftyNineMinutes", 3540, "1 h"}, HoursCase{"Second", 1, "1 h"},
                                         HoursCase{"Past", -10, "1 h"}),
                         [](const testing::TestParamInfo<HoursCase> &info) { return std::string(info.param.name); });
