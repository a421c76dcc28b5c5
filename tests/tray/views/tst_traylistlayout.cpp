// The card's list laid out lazily: rows worked out from the sections, built
// only around what shows, over a list several screens long.
#include "viewfixture.h"

#include "app/appmodel.h"
#include "tray/views/batchblock.h"
#include "tray/views/capturecell.h"
#include "tray/views/quickshots.h"
#include "tray/views/trayview.h"

using namespace cellfixture;

namespace {

// The rows as the list lays them out, checked one after another against
// its measures: a section's first row at its top, each row below the one
// before by a cell's gap, the last at the section's bottom, sections a gap
// apart, a cell as high as its record makes it.
void expectRowsFollowOneAnother(const TrayListLayout &l, const TrayController &tray)
{
    const std::vector<TrayListLayout::Row> rows = l.rows();
    ASSERT_EQ(int(rows.size()), l.rowCount());
    qreal sectionTop = TrayListLayout::topPadding;
    std::size_t r = 0;
    for (std::size_t s = 0; s < l.sections.size(); ++s) {
        const TrayListLayout::Section &section = l.sections[s];
        SCOPED_TRACE(section.id.toStdString());
        EXPECT_EQ(section.top, sectionTop);
        EXPECT_EQ(section.firstRow, int(r));
        qreal y = section.top;
        for (int local = 0; local < section.rowCount; ++local, ++r) {
            const TrayListLayout::Row &row = rows[r];
            EXPECT_EQ(row.section, int(s));
            EXPECT_EQ(row.top, local == 0 ? y : y + TrayListLayout::cellGap);
            if (row.kind == TrayListLayout::Row::Kind::cell) {
                const std::optional<CaptureRecord> record = tray.record(row.id);
                EXPECT_EQ(row.height, CaptureCell::height(record ? &*record : nullptr, l.cellWidth));
            }
            EXPECT_EQ(l.row(int(r)), row);
            y = row.top + row.height;
        }
        EXPECT_EQ(section.bottom, y);
        sectionTop = y + TrayListLayout::sectionGap;
    }
    EXPECT_EQ(r, rows.size());
    EXPECT_EQ(l.height, sectionTop);
}

// "Trip" (current, 15 captures), the quick shot, then "D" (12) and "E" (9),
// both unfolded, in a card whose list is 452 high: some three thousand
// points of rows.
class LongList : public viewfixture::ViewTest
{
public:
    static constexpr int D = 2, E = 3;

protected:
    void SetUp() override
    {
        TrayIndex index;
        Batch e = named(batch(E, {60}), "E");
        e.startedAt = at(-9000);
        e.lastCaptureAt = at(-8000);
        Batch d = named(batch(D, {40}), "D");
        d.startedAt = at(-7200);
        d.lastCaptureAt = at(-3600);
        Batch trip = named(batch(1, {K, L, M}, true), "Trip");
        for (int n = 20; n < 32; ++n)
            trip.captureIDs.append(uuid(n));
        for (int n = 41; n < 52; ++n)
            d.captureIDs.append(uuid(n));
        for (int n = 61; n < 69; ++n)
            e.captureIDs.append(uuid(n));
        index.batches = {e, d, trip};
        index.currentBatchID = trip.id;
        index.quickShots = {QuickShot{uuid(Q), taken(9)}};
        // Some captures wide, so that cells differ in height.
        loadIndex(index, [](CaptureRecord &r) {
            if (r.id.data1 % 3 == 0)
                r.pixelHeight = r.pixelWidth / 3;
        });
        tray().toggleFold(uuid(1000 + D));
        tray().toggleFold(uuid(1000 + E));
        model.settings().setTrayEdge(TrayEdge::right);
        tray().storeCardExtent(288);
        tray().setCardSize(Size{288, 500});
        showView(QSize(388, 600));
    }

    [[nodiscard]] qreal offset() const { return view->scrollOffset(TrayView::listKey); }
    void scrollTo(qreal y)
    {
        view->setScrollOffset(TrayView::listKey, y);
        relayout();
    }
    // Scrolls so that the capture's cell is at the list's top.
    void scrollToCell(int capture)
    {
        const std::optional<TrayListLayout::Row> row = view->listLayout().cell(uuid(capture));
        ASSERT_TRUE(row);
        scrollTo(row->top);
    }
    void file(int capture)
    {
        TraySnapshot s = model.tray();
        s.index.batches.last().captureIDs.append(uuid(capture));
        CaptureRecord r = s.captures.value(uuid(K));
        r.id = uuid(capture);
        s.captures.insert(r.id, r);
        model.publish(s);
        relayout();
    }
};

class LazyRows;

struct LazyCase
{
    const char *name;
    std::function<void(LazyRows &)> act;
};

class LazyRows : public LongList, public testing::WithParamInterface<LazyCase>
{
public:
    using LongList::file;
    using LongList::scrollTo;
    using LongList::scrollToCell;
    using ViewTest::relayout;
    TrayController &trayOf() { return tray(); }
};

// Each row that meets the viewport and its margin is built where the layout
// puts it, no cell beyond it is, and the layout is the one made afresh.
TEST_P(LazyRows, OnlyTheRowsAroundWhatShowsAreBuiltWhereTheLayoutPutsThem)
{
    GetParam().act(*this);
    const TrayListLayout &l = view->listLayout();
    expectRowsFollowOneAnother(l, tray());
    const TrayListLayout fresh = TrayListLayout::make(tray());
    EXPECT_EQ(l.sections, fresh.sections);
    EXPECT_EQ(l.visibleCaptures(), tray().visibleCaptures());

    const QRectF list = frame(TrayView::listKey);
    const qreal at = offset();
    EXPECT_LE(at, std::max<qreal>(0, l.height - list.height()));
    const qreal from = at - TrayView::buildMargin;
    const qreal to = at + list.height() + TrayView::buildMargin;
    int meeting = 0;
    for (const TrayListLayout::Row &row : l.rows()) {
        const bool meets = row.top + row.height > from && row.top < to;
        meeting += meets ? 1 : 0;
        QString key;
        switch (row.kind) {
        case TrayListLayout::Row::Kind::cell:
            key = CaptureCell::key(row.id);
            break;
        case TrayListLayout::Row::Kind::block:
            key = BatchBlock::key(row.id);
            break;
        case TrayListLayout::Row::Kind::quickShots:
            key = QuickShotsGroup::key;
            break;
        case TrayListLayout::Row::Kind::emptySlot:
            continue;
        }
        SCOPED_TRACE(key.toStdString());
        const TrayElement *e = el(key);
        if (row.kind == TrayListLayout::Row::Kind::cell) {
            EXPECT_EQ(bool(e), meets);
            if (e) {
                EXPECT_EQ(e->frame.top(), list.top() + row.top);
            }
        } else if (meets) {
            EXPECT_TRUE(e); // an open batch's block may also be pinned from above
        }
    }
    EXPECT_GT(meeting, 0);
    EXPECT_LT(meeting, l.rowCount());
    const auto [first, last] = l.rowsIn(from, to);
    EXPECT_EQ(last - first, meeting);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LazyRows,
    testing::Values(
        LazyCase{"atTheTop", [](LazyRows &) {}},
        LazyCase{"scrolledToTheEnd", [](LazyRows &t) { t.scrollTo(1e6); }},
        LazyCase{"inTheMiddleOfAnOlderBatch", [](LazyRows &t) { t.scrollToCell(45); }},
        LazyCase{"aBatchFoldedAboveWhatShows",
                 [](LazyRows &t) {
                     t.scrollToCell(64);
                     t.trayOf().toggleFold(uuid(1000 + LongList::D));
                     t.relayout();
                 }},
        LazyCase{"aBatchFoldedAboveAtTheEnd",
                 [](LazyRows &t) {
                     t.scrollTo(1e6);
                     t.trayOf().toggleFold(uuid(1000 + LongList::D));
                     t.relayout();
                 }},
        LazyCase{"aCaptureFiledWhileScrolled",
                 [](LazyRows &t) {
                     t.scrollToCell(45);
                     t.file(99);
                 }},
        LazyCase{"aCaptureWaitingForDiscardAboveWhileScrolled",
                 [](LazyRows &t) {
                     t.scrollToCell(64);
                     t.trayOf().editPendingDiscard([](QSet<QUuid> &p) { p.insert(uuid(25)); });
                     t.relayout();
                 }},
        LazyCase{"theQuickShotsOpenedWhileScrolled",
                 [](LazyRows &t) {
                     t.scrollToCell(45);
                     t.trayOf().setQuickShotsOpen(true);
                     t.relayout();
                 }}),
    [](const testing::TestParamInfo<LazyCase> &i) { return std::string(i.param.name); });

} // namespace
