// Capture cells, small thumbnails and folded strips over a real tray.
#include "cellfixture.h"

#include "tray/views/batchblock.h"
#include "tray/views/capturecell.h"
#include "tray/views/traystrip.h"
#include "ui/theme.h"

#include <QSignalSpy>

using namespace cellfixture;

namespace {

// A record whose pixel size alone matters to the size rule; the other fields are the fixture's
// defaults. Zero is allowed and stands for an unknown width.
CaptureRecord sized(qint64 w, qint64 h)
{
    CaptureRecord r = storefixtures::record(0, 0);
    r.pixelWidth = w;
    r.pixelHeight = h;
    return r;
}

// A layout that differs from its neighbours in the edge alone, for the functions that derive sizes
// from it.
TrayLayout edge(TrayEdge e) { return TrayLayout{e, false, std::nullopt}; }

} // namespace

// Size rule -------------------------------------------------------------------------

struct SizeCase
{
    const char *name;
    TrayEdge edge;
    double extent;
    std::optional<CaptureRecord> record;
    qreal width;
    qreal height;
};

class CellSize : public testing::TestWithParam<SizeCase>
{};

// The width found first is fed into the height, as the height scales the record's pixels to that
// width. The comparison is exact, so both must be whole numbers.
TEST_P(CellSize, WidthFromTheEdgeAndHeightFromTheRecord)
{
    const SizeCase &c = GetParam();
    const qreal w = CaptureCell::width(edge(c.edge), c.extent);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(CaptureCell::thumbnailHeight(c.record, w), c.height);
}

// A side card gives its extent less 24: 300 gives 276. The height is the pixel height scaled to
// that width, rounded and capped at 120: 40 by 30 would give 207 and becomes 120, 3000 by 30 gives
// 2.76 and becomes 3, and 400 by 5 at width 200 gives 2.5 and becomes 3. No record or no pixel
// width falls back to 120. Along the top and bottom the width is 264 whatever the extent.
INSTANTIATE_TEST_SUITE_P(
    All, CellSize,
    testing::Values(SizeCase{"LeftCard300", TrayEdge::left, 300, sized(40, 30), 276, 120},
                    SizeCase{"VeryWideIsLow", TrayEdge::left, 300, sized(3000, 30), 276, 3},
                    SizeCase{"TallIsCapped", TrayEdge::right, 300, sized(1000, 5000), 276, 120},
                    SizeCase{"NoRecord", TrayEdge::left, 300, std::nullopt, 276, 120},
                    SizeCase{"NoPixelWidth", TrayEdge::left, 300, sized(0, 30), 276, 120},
                    SizeCase{"HalfRoundsUp", TrayEdge::left, 224, sized(400, 5), 200, 3},
                    SizeCase{"BottomIs264", TrayEdge::bottom, 150, sized(264, 100), 264, 100},
                    SizeCase{"TopIs264", TrayEdge::top, 600, sized(528, 100), 264, 50}),
    [](const testing::TestParamInfo<SizeCase> &info) { return std::string(info.param.name); });

// The limit of 240 belongs to the sides and includes 240 itself. Along the top and bottom the
// extent plays no part, so even 0 shows the tag.
TEST(CellStatusTag, ShownAlongHorizontalEdgesAndFrom240OnTheSides)
{
    EXPECT_FALSE(CaptureCell::showsStatusTag(edge(TrayEdge::left), 239));
    EXPECT_TRUE(CaptureCell::showsStatusTag(edge(TrayEdge::left), 240));
    EXPECT_FALSE(CaptureCell::showsStatusTag(edge(TrayEdge::right), 150));
    EXPECT_TRUE(CaptureCell::showsStatusTag(edge(TrayEdge::bottom), 120));
    EXPECT_TRUE(CaptureCell::showsStatusTag(edge(TrayEdge::top), 0));
}

// The look expected for one capture status. The text is compared as UTF-8.
struct TagCase
{
    const char *name;
    CaptureStatus::Value status;
    const char *text;
    BoardGlyph glyph;
    QColor color;
};

class StatusTags : public testing::TestWithParam<TagCase>
{};

TEST_P(StatusTags, TextGlyphAndColour)
{
    const TagCase &c = GetParam();
    const StatusTag::Look look = StatusTag::look(CaptureStatus(c.status));
    EXPECT_EQ(look.text, QString::fromUtf8(c.text));
    EXPECT_EQ(look.glyph, c.glyph);
    EXPECT_EQ(look.color, c.color);
}

// "Annotated" and "Changed since save" share the pen and the secondary colour, so the text is all
// that tells those two apart.
INSTANTIATE_TEST_SUITE_P(
    All, StatusTags,
    testing::Values(TagCase{"New", CaptureStatus::new_, "New", BoardGlyph::dot, Theme::foreground()},
                    TagCase{"Annotated", CaptureStatus::annotated, "Annotated", BoardGlyph::pen, Theme::secondary()},
                    TagCase{"Saved", CaptureStatus::saved, "Saved", BoardGlyph::check, Theme::tertiary()},
                    TagCase{"Changed", CaptureStatus::changed, "Changed since save", BoardGlyph::pen,
                            Theme::secondary()}),
    [](const testing::TestParamInfo<TagCase> &info) { return std::string(info.param.name); });

// Cells in a scene ------------------------------------------------------------------

class Cells : public CellTest
{
protected:
    // Id and position are captured by value, since the scene runs the builder again whenever it
    // lays out after this call.
    void showCell(const QUuid &id, QPointF at = {12, 20})
    {
        build([this, id, at](TrayElement &root) { root.children.push_back(CaptureCell::make(*scene, id, at)); });
    }
    QString cell(int n) const { return CaptureCell::key(uuid(n)); }
};

TEST_F(Cells, ACellOfACardAtTheRightEdgeIsTheExtentLess24)
{
    // The callback rewrites the records before they are used, giving them 3000 by 30 pixels. At a
    // card of 288 the thumbnail is 264 wide, and 264 * 30 / 3000 = 2.64 rounds to the height of 3
    // checked below.
    loadIndex(tripIndex(), [](CaptureRecord &r) { r = CaptureRecord::make(r.id, r.takenAt, r.mode, 3000, 30, 2, r.sourceApp, r.status); });
    tray().storeCardExtent(288);
    showCell(uuid(K));
    EXPECT_EQ(frameOf(cell(K) + "/thumb"), QRectF(12, 20, 264, 3));
    // The cell is the thumbnail, a gap of 7 and the info line, so a low thumbnail makes the whole
    // cell lower.
    EXPECT_EQ(frameOf(cell(K)).height(), 3 + 7 + CaptureCell::infoHeight());
    EXPECT_TRUE(has(cell(K) + "/tag")); // 288 ≥ 240
    // A card of 200 is below the limit of 240 for the tag. The cell is built again so that it sees
    // the new extent.
    tray().storeCardExtent(200);
    showCell(uuid(K));
    EXPECT_FALSE(has(cell(K) + "/tag"));
}

TEST_F(Cells, ACaptureWithoutARecordKeeps120AnEmptyInfoLineAndANewTag)
{
    loadTrip();
    tray().storeCardExtent(288);
    // An id for which the tray has no record. The cell must still be laid out, with the fallback
    // height of 120 and the tag of a new capture, but without an info element.
    const QUuid gone = uuid(77);
    showCell(gone);
    EXPECT_EQ(frameOf(CaptureCell::key(gone) + "/thumb").height(), 120);
    EXPECT_FALSE(has(CaptureCell::key(gone) + "/info"));
    ASSERT_TRUE(has(CaptureCell::key(gone) + "/tag"));
    EXPECT_EQ(scene->element(CaptureCell::key(gone) + "/tag")->accessibleName, "New");
}

TEST_F(Cells, TheTrashShowsUnderThePointerAndWhileSelectedAndDiscardsOnlyItsCapture)
{
    loadTrip();
    tray().storeCardExtent(288);
    // The scene is shown first, as the test goes on to drive it with pointer events.
    scene->show();
    showCell(uuid(K));
    const QRectF thumb = frameOf(cell(K) + "/thumb");
    EXPECT_FALSE(has(cell(K) + "/trash"));

    mouse(scene.get(), QEvent::MouseMove, thumb.center());
    // Hovering changes state, and the button exists as an element after the next layout. The same
    // goes for each step below.
    scene->layoutNow();
    ASSERT_TRUE(has(cell(K) + "/trash"));
    const qreal W = thumb.width();
    // The button is a square of 36 in the thumbnail's top right corner, so its middle is 18 in
    // from the right and 18 down, the point used for the hits below.
    EXPECT_EQ(frameOf(cell(K) + "/trash"), QRectF(thumb.left() + W - 36, thumb.top(), 36, 36));
    EXPECT_TRUE(spotsAt(thumb.topLeft() + QPointF(W - 18, 18)).contains(TraySpot::trash(uuid(K))));

    // Over the button the cell stays hovered.
    mouse(scene.get(), QEvent::MouseMove, thumb.topLeft() + QPointF(W - 18, 18));
    scene->layoutNow();
    EXPECT_TRUE(has(cell(K) + "/trash"));

    // The pointer is simulated and never really leaves the window, so the leave event has to be
    // sent by hand.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(scene.get(), &leave);
    scene->layoutNow();
    EXPECT_FALSE(has(cell(K) + "/trash"));

    // With the pointer gone, the selection alone has to bring the button back. Two captures are
    // selected so that the click can prove it discards K and leaves L out.
    tray().setSelection(idSet({K, L}));
    showCell(uuid(K));
    ASSERT_TRUE(has(cell(K) + "/trash"));
    click(scene.get(), thumb.topLeft() + QPointF(W - 18, 18));
    EXPECT_EQ(tray().pendingDiscard(), idSet({K}));
}

TEST_F(Cells, AClickSelectsWithItsModifiersAndADoubleClickOpensTheReview)
{
    loadTrip();
    QList<QUuid> opened;
    tray().openReview = [&](const QUuid &id) { opened.append(id); };
    build([this](TrayElement &root) {
        root.children.push_back(CaptureCell::make(*scene, uuid(K), {12, 0}));
        root.children.push_back(CaptureCell::make(*scene, uuid(L), {12, 200}));
    });
    const QPointF k = frameOf(cell(K)).center(), l = frameOf(cell(L)).center();
    // A plain click replaces the selection, and Control adds to it. The double click on L then
    // opens just L, although K was selected as well.
    click(scene.get(), k);
    EXPECT_EQ(tray().selection(), idSet({K}));
    click(scene.get(), l, Qt::ControlModifier);
    EXPECT_EQ(tray().selection(), idSet({K, L}));
    doubleClick(scene.get(), l);
    EXPECT_EQ(opened, ids({L}));
}

// Tiles whose double click opens the review and that show no hover preview:
// the card's cell and the bottom strip's tile.
struct OpenAheadCase
{
    const char *name;
    std::function<TrayElement(TrayScene &, const QUuid &, const QRectF &)> make;
    std::function<QString(const QUuid &)> key;

    // Without this googletest would print the case as raw bytes, since it holds functions and has
    // no stream operator.
    friend void PrintTo(const OpenAheadCase &c, std::ostream *os) { *os << c.name; }
};

class CellsOpenAhead : public Cells, public testing::WithParamInterface<OpenAheadCase>
{
};

// The pointer coming over a capture tells the review of it at once, as a
// double click comes at least a press later; moving within it or over its
// discard button tells nothing more, and coming back tells again.
TEST_P(CellsOpenAhead, ThePointerComingOverACaptureTellsTheReviewOnce)
{
    loadTrip();
    scene->show();
    QList<QUuid> expected;
    tray().expectReview = [&](const QUuid &id) { expected.append(id); };
    build([this](TrayElement &root) {
        // K and L stand 300 apart, leaving free space between them for the pointer to move out to.
        root.children.push_back(GetParam().make(*scene, uuid(K), QRectF(12, 0, 120, 80)));
        root.children.push_back(GetParam().make(*scene, uuid(L), QRectF(12, 300, 120, 80)));
    });
    QSignalSpy previews(scene.get(), &TrayScene::thumbHovered);
    const QString k = GetParam().key(uuid(K));
    mouse(scene.get(), QEvent::MouseMove, frameOf(k).center());
    EXPECT_EQ(expected, ids({K}));
    // A small move that stays inside the tile. It must not tell again, and neither must the move
    // onto the discard button, which is an element of its own on top of the tile.
    mouse(scene.get(), QEvent::MouseMove, frameOf(k).center() + QPointF(3, 2));
    scene->layoutNow();
    ASSERT_TRUE(has(k + "/trash"));
    mouse(scene.get(), QEvent::MouseMove, frameOf(k + "/trash").center());
    EXPECT_EQ(expected, ids({K})) << "told again within the capture";

    mouse(scene.get(), QEvent::MouseMove, frameOf(GetParam().key(uuid(L))).center());
    EXPECT_EQ(expected, ids({K, L}));
    // The tiles start at x 12, so a pointer at x 4 is beside them whatever their height. Leaving
    // first is what makes the return to K count as coming over it anew.
    mouse(scene.get(), QEvent::MouseMove, QPointF(4, 250));
    mouse(scene.get(), QEvent::MouseMove, frameOf(k).center());
    EXPECT_EQ(expected, ids({K, L, K}));
    EXPECT_EQ(previews.count(), 0) << "a hover preview where none shows";
}

// The card's cell takes just the corner of the frame, as it sizes itself from the tray, while the
// strip's tile takes the frame as given.
INSTANTIATE_TEST_SUITE_P(
    Tiles, CellsOpenAhead,
    testing::Values(OpenAheadCase{"cardCell",
                                  [](TrayScene &scene, const QUuid &id, const QRectF &frame) {
                                      return CaptureCell::make(scene, id, frame.topLeft());
                                  },
                                  [](const QUuid &id) { return CaptureCell::key(id); }},
                    OpenAheadCase{"stripTile",
                                  [](TrayScene &scene, const QUuid &id, const QRectF &frame) {
                                      return StripTile::make(scene, id, frame);
                                  },
                                  [](const QUuid &id) { return StripTile::key(id); }}),
    [](const testing::TestParamInfo<OpenAheadCase> &info) { return std::string(info.param.name); });

TEST_F(Cells, ACellScrolledIntoViewIsSeen)
{
    loadTrip();
    tray().setNewCaptures(ids({K, L}));
    // The list shows 600 points of its content, so K at 0 is in view and L at 800 is not.
    scene->setBuilder([this](QSizeF) {
        std::vector<TrayElement> content;
        content.push_back(CaptureCell::make(*scene, uuid(K), {12, 0}));
        content.push_back(CaptureCell::make(*scene, uuid(L), {12, 800}));
        return scenefixture::tree(
            {scenefixture::scroller("list", QRectF(0, 0, 300, 600), Qt::Vertical, std::move(content))});
    });
    scene->layoutNow();
    // The layout alone marks K as seen, with no scrolling. Scrolled to 700 the view covers 700 to
    // 1300, L comes into it, and K stays seen although it has left.
    EXPECT_EQ(tray().newCaptures(), ids({L}));
    scene->setScrollOffset("list", 700);
    EXPECT_TRUE(tray().newCaptures().isEmpty());
}

TEST_F(Cells, TheDropMarkerSitsInTheGapOnTheSideTheDropLands)
{
    loadTrip();
    tray().storeCardExtent(288);
    // The marker is an element of the cell the slot names, so it is looked up below that cell's
    // key.
    const auto marker = [this](int n) { return cell(n) + "/drop"; };
    build([this](TrayElement &root) {
        root.children.push_back(CaptureCell::make(*scene, uuid(K), {12, 20}));
        root.children.push_back(CaptureCell::make(*scene, uuid(L), {12, 300}));
    });
    EXPECT_FALSE(has(marker(K)));

    // The slot names a capture and the side of it: true puts the marker above the cell, false
    // below.
    tray().setDropSlot(TrayDropSlot{uuid(K), true});
    scene->layoutNow();
    const QRectF k = frameOf(cell(K));
    // The marker is 3 high, and its middle is 7 away from the cell on either side: 8.5 - 1.5 above
    // and 5.5 + 1.5 below.
    EXPECT_EQ(frameOf(marker(K)), QRectF(k.left(), k.top() - 8.5, k.width(), 3)); // from 8.5 to 5.5 above
    EXPECT_FALSE(has(marker(L)));

    tray().setDropSlot(TrayDropSlot{uuid(K), false});
    scene->layoutNow();
    // Uses the frame measured with the marker above, so the test also fails if the cell moves when
    // the marker changes sides.
    EXPECT_EQ(frameOf(marker(K)), QRectF(k.left(), k.bottom() + 5.5, k.width(), 3)); // from 5.5 to 8.5 below
    EXPECT_FALSE(scene->element(marker(K))->takesInput);
}

TEST_F(Cells, OnlyAQuickShotsCellHasAContextMenu)
{
    loadTrip();
    build([this](TrayElement &root) {
        root.children.push_back(CaptureCell::make(*scene, uuid(K), {12, 0}));
        root.children.push_back(CaptureCell::make(*scene, uuid(Q), {12, 200}));
    });
    EXPECT_FALSE(scene->element(cell(K))->menu);
    // Asserted, because the next line calls the menu function and an unset one must not be called.
    ASSERT_TRUE(scene->element(cell(Q))->menu);
    const QList<PopupMenu::Item> items = scene->element(cell(Q))->menu();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].title, "Move to current batch");
    EXPECT_EQ(items[2].title, "Clear all quick shots");
}

// Small thumbnails -------------------------------------------------------------------

TEST_F(Cells, AStripThumbTellsItsHoverWithItsTrayFrame)
{
    loadTrip();
    scene->show();
    const QRectF frame(40, 50, 36, 24);
    // The frame is a local captured by reference, so this builder is good for the length of the
    // test body and no longer.
    build([&](TrayElement &root) { root.children.push_back(StripThumb::make(*scene, uuid(K), frame)); });
    QSignalSpy hovered(scene.get(), &TrayScene::thumbHovered);
    mouse(scene.get(), QEvent::MouseMove, frame.center());
    ASSERT_EQ(hovered.size(), 1);
    EXPECT_EQ(hovered[0][0].value<QUuid>(), uuid(K));
    // The signal carries the thumbnail's frame in the tray's coordinates, which here is the frame
    // it was built with. When the pointer leaves, an empty optional takes its place.
    EXPECT_EQ(hovered[0][1].value<std::optional<QRectF>>(), std::optional(frame));
    mouse(scene.get(), QEvent::MouseMove, QPointF(5, 5));
    ASSERT_EQ(hovered.size(), 2);
    EXPECT_EQ(hovered[1][1].value<std::optional<QRectF>>(), std::nullopt);
    // The point (50, 60) lies inside the thumbnail. value(0) yields a default entry for an empty
    // list, so a miss shows up as a failed comparison and not as an index out of range.
    EXPECT_EQ(tray().spots(Point{50, 60}).value(0).spot, TraySpot::capture(uuid(K)));
}

TEST_F(Cells, APreviewedThumbDrawsItsRingActiveWhileThePanelIsNotKey)
{
    loadTrip();
    // Large enough to hold the thumbnail, which spans 20 to 56 across and 20 to 44 down, so the
    // sampled pixel is inside the grab.
    scene->resize(100, 100);
    const QRectF frame(20, 20, 36, 24);
    // Returns the pixel's whole colour, not its alpha alone. The cell is built anew each time so
    // that the picture shows the tray's present state. The pixel is at the frame's left edge, x
    // 20, and halfway down: 20 + 24 / 2 = 32.
    const auto ringAlpha = [&] {
        build([&](TrayElement &root) { root.children.push_back(StripThumb::make(*scene, uuid(K), frame)); });
        const QImage img = scene->grab().toImage();
        // The accent ring's middle, just inside the left edge.
        return img.pixelColor(20, 32);
    };
    // Both samples are taken with the tray inactive. The first has K selected, and the second has
    // no selection and K previewed, so the difference comes from the preview.
    tray().setActive(false);
    tray().setSelection(idSet({K}));
    const QColor dim = ringAlpha();
    tray().setSelection({});
    tray().setPreviewID(uuid(K));
    const QColor lit = ringAlpha();
    // The active ring has clearly less red than the dimmed one. The margin of 40 keeps a slight
    // rounding difference from passing as a change.
    EXPECT_LT(lit.red(), dim.red() - 40);
    EXPECT_TRUE(has(StripThumb::key(uuid(K)) + "/inner-ring"));
}

// Folded strips ---------------------------------------------------------------------

TEST_F(Cells, AFoldedStripShowsItsTilesAndAChipForTheRest)
{
    loadTrip();
    QList<QUuid> nine;
    for (int i = 0; i < 9; ++i)
        nine.append(uuid(100 + i));
    // Nine captures with a limit of six give six thumbnails and one chip for the other 9 - 6 = 3,
    // hence seven children.
    build([&](TrayElement &root) { root.children.push_back(FoldedStrip::make(*scene, "strip", nine, 6, {12, 10})); });
    const TrayElement *strip = scene->element("strip");
    ASSERT_TRUE(strip);
    ASSERT_EQ(strip->children.size(), 7u);
    for (int i = 0; i < 6; ++i) {
        // Thumbnails are 36 wide with gaps of 5, so they repeat every 41. The first starts 22 in
        // from the strip's own left, at 34, and the sixth at 34 + 5 * 41 = 239.
        EXPECT_EQ(strip->children[i].frame, QRectF(12 + 22 + i * 41, 10, 36, 24));
    }
    EXPECT_EQ(strip->children[6].accessibleName, "+3");

    // When the limit equals the number of captures nothing is left over, and no chip may appear.
    build([&](TrayElement &root) { root.children.push_back(FoldedStrip::make(*scene, "strip", nine, 9, {12, 10})); });
    EXPECT_FALSE(has("strip/more"));
    EXPECT_EQ(scene->element("strip")->children.size(), 9u);
}

// The count matters as well as the extent, since a strip that cannot show everything has to leave
// room for the chip.
struct ColumnCase
{
    const char *name;
    TrayEdge edge;
    double extent;
    int count;
    int columns;
};

class Columns : public testing::TestWithParam<ColumnCase>
{};

TEST_P(Columns, FromTheExtentOnTheSidesAndTheStripsWidthAlongTheBottom)
{
    const ColumnCase &c = GetParam();
    EXPECT_EQ(BatchBlock::columns(edge(c.edge), c.extent, c.count), c.columns);
}

// On the sides 159 is the first extent with two columns, as 158 still gives one. Another 41, the
// distance from one thumbnail to the next, makes 200 and a third column. Along the bottom five
// captures fit without a chip, but nine give way to four columns and a chip.
INSTANTIATE_TEST_SUITE_P(All, Columns,
                         testing::Values(ColumnCase{"Extent288", TrayEdge::left, 288, 9, 5},
                                         ColumnCase{"Extent200", TrayEdge::right, 200, 9, 3},
                                         ColumnCase{"Extent159", TrayEdge::left, 159, 9, 2},
                                         ColumnCase{"Extent158", TrayEdge::left, 158, 9, 1},
                                         ColumnCase{"Extent150", TrayEdge::left, 150, 9, 1},
                                         ColumnCase{"BottomFive", TrayEdge::bottom, 150, 5, 5},
                                         ColumnCase{"BottomNine", TrayEdge::bottom, 150, 9, 4}),
                         [](const testing::TestParamInfo<ColumnCase> &info) { return std::string(info.param.name); });

// Backs the two bottom cases above with real widths. If the thumbnails, gaps or chip grow until
// either strip passes 236, this fails and the column counts have to be looked at again.
TEST(FoldedStripWidth, TheBottomStripsListHolds236)
{
    // 5 tiles without a chip, and 4 with the "+5" chip, fit the strip's side list.
    EXPECT_LE(FoldedStrip::width(5, 5), 236);
    EXPECT_LE(FoldedStrip::width(9, 4), 236);
    // The chip's number is what four columns leave of nine captures: 9 - 4 = 5.
    EXPECT_EQ(FoldedStrip::chipText(5), "+5");
}
