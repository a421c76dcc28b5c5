/*
 * Stacks the tray's list into sections and answers where its rows lie without storing them one by
 * one. make() goes down the list with one running `y` and row count: the current batch, the quick
 * shots, then the other batches. Lookups by index or by height rely on the sections being in order
 * of both, search them by halves and leave the row itself to rowOf(). The cache hands an open
 * batch's cells on to the next pass by shared pointer, which also lets comparisons pass over them.
 */
#include "tray/views/traylistlayout.h"

#include "app/appmodel.h"
#include "tray/controller/traycontroller.h"
#include "tray/views/batchblock.h"
#include "tray/views/capturecell.h"
#include "tray/views/quickshots.h"

#include <algorithm>

// Cells are compared as pointers first and by contents only when those differ, so layouts sharing
// a batch through the cache settle it in one step. A section without cells equals only another
// without.
bool operator==(const TrayListLayout::Section &a, const TrayListLayout::Section &b)
{
    const bool sameCells = a.cells == b.cells || (a.cells && b.cells && *a.cells == *b.cells);
    return sameCells && a.id == b.id && a.batch == b.batch && a.open == b.open && a.dragged == b.dragged
        && a.top == b.top && a.bottom == b.bottom && a.firstRow == b.firstRow && a.rowCount == b.rowCount
        && a.head == b.head && a.headHeight == b.headHeight && a.emptySlot == b.emptySlot && a.cellsTop == b.cellsTop;
}

// A section takes its head, then its cells when open, then a gap. With a head of 40 and cells of
// 100 and 60, the first section has its top at 10, its cells from 50 and its bottom at 238; the
// next one begins at 250.
TrayListLayout TrayListLayout::make(TrayController &controller, Cache *cache)
{
    TrayListLayout out;
    const QHash<QUuid, CaptureRecord> &records = controller.model().tray().captures;
    const QSet<QUuid> &pending = controller.pendingDiscard();
    const qreal cellWidth = CaptureCell::width(controller.layout(), controller.cardExtent());
    out.cellWidth = cellWidth;
    Cache scratch;
    if (!cache)
        cache = &scratch;
    // The cache holds its own copy of the records, so a writer elsewhere has to detach from it:
    // data still shared means nothing has changed. Any difference here drops the cells of every
    // batch, since heights depend on the records and the width.
    if (!cache->records.isSharedWith(records) || cache->pending != pending || cache->cellWidth != cellWidth) {
        cache->batches.clear();
        cache->records = records;
        cache->pending = pending;
        cache->cellWidth = cellWidth;
    }
    const quint64 pass = ++cache->pass;
    qreal y = topPadding;
    int rows = 0;
    const QList<Batch> batches = controller.shownBatches();
    out.sections.reserve(std::size_t(batches.size()) + 1);
    const std::optional<QUuid> currentID = controller.model().tray().index.currentBatchID;
    const std::optional<TrayDrag> &drag = controller.drag();

    // The batch's cells newest first, from the cache when its captures are
    // the list seen before.
    const auto cellsOf = [&](const Batch &b, Cache::Batch &entry) {
        // Reuse rests on the same sharing: the cells keep the batch's list alive, so an edited
        // list has other data and is laid out again.
        if (entry.cells && entry.cells->captureIDs.isSharedWith(b.captureIDs))
            return;
        auto cells = std::make_shared<Cells>();
        cells->captureIDs = b.captureIDs;
        const QList<QUuid> tiles = controller.tiles(b);
        cells->ids.reserve(std::size_t(tiles.size()));
        cells->tops.reserve(std::size_t(tiles.size()));
        cells->heights.reserve(std::size_t(tiles.size()));
        qreal at = 0;
        // Offsets count from the cells' own start, not from the list's top: heights of 100 and 60
        // give tops of 14 and 128 and an extent of 188.
        for (auto t = tiles.crbegin(); t != tiles.crend(); ++t) {
            const auto record = records.constFind(*t);
            // A capture without a record still gets a row; its height is then asked for with a
            // null record.
            const qreal h = CaptureCell::height(record == records.cend() ? nullptr : &*record, cellWidth);
            at += cellGap;
            cells->ids.push_back(*t);
            cells->tops.push_back(at);
            cells->heights.push_back(h);
            at += h;
        }
        cells->extent = at;
        entry.cells = std::move(cells);
    };

    const auto addBatch = [&](const Batch &b) {
        // This reference holds only until the next insertion into the hash, so it must not be kept
        // beyond this call.
        Cache::Batch &entry = cache->batches[b.id];
        entry.pass = pass;
        if (entry.sectionID.isEmpty())
            entry.sectionID = TrayController::sectionID(b.id);
        Section s;
        s.id = entry.sectionID;
        s.batch = b.id;
        s.open = controller.isBatchOpen(b.id);
        s.dragged = drag && drag->kind == TrayDrag::Kind::batch && drag->batch == b.id;
        s.top = y;
        s.firstRow = rows;
        s.head = Row::Kind::block;
        s.headHeight = BatchBlock::height(controller, b, !s.open);
        y += s.headHeight;
        s.rowCount = 1;
        if (s.open) {
            if (controller.isEmptyStartedBatch(b)) {
                s.emptySlot = true;
                y += cellGap + EmptyBatchSlot::fullHeight;
                ++s.rowCount;
            }
            cellsOf(b, entry);
            s.cells = entry.cells;
            s.cellsTop = y;
            y += s.cells->extent;
            s.rowCount += int(s.cells->ids.size());
            out.shownCount += int(s.cells->ids.size());
        } else {
            // Folding lets the cells go, so opening the batch again works them out anew. Its
            // captures still count as shown.
            entry.cells.reset();
            out.shownCount += int(controller.tiles(b).size());
        }
        s.bottom = y;
        y += sectionGap;
        rows += s.rowCount;
        out.sections.push_back(std::move(s));
    };

    // Without a current batch this loop adds nothing and the later one takes them all.
    for (const Batch &b : batches) {
        if (b.id == currentID)
            addBatch(b);
    }
    // The group is one row however many shots it holds, and is left out when there are none.
    if (const QList<QUuid> quick = controller.shownQuickShots(); !quick.isEmpty()) {
        Section s;
        s.id = TrayController::quickShotsSection;
        s.top = y;
        s.firstRow = rows;
        s.rowCount = 1;
        s.head = Row::Kind::quickShots;
        s.headHeight = QuickShotsGroup::height(controller);
        y += s.headHeight;
        s.bottom = y;
        y += sectionGap;
        rows += 1;
        out.sections.push_back(std::move(s));
        out.shownCount += int(quick.size());
        if (controller.quickShotsOpen())
            out.openQuickShots = quick;
    }
    for (const Batch &b : batches) {
        if (b.id != currentID)
            addBatch(b);
    }
    // The gap after the last section is included; an empty list is just the top padding, 10.
    out.height = y;
    // The shown batches have their entries by now, so a surplus can only be entries an earlier
    // layout left, recognised by their older stamp.
    if (cache->batches.size() > batches.size())
        cache->batches.removeIf([pass](const auto &entry) { return entry.value().pass != pass; });
    return out;
}

// `local` counts within the section: 0 is the head, 1 the empty slot if there is one, the rest are
// cells. It must be below the section's rowCount, which is what keeps a section without cells from
// reaching the cell lookup.
TrayListLayout::Row TrayListLayout::rowOf(int section, int local) const
{
    const Section &s = sections[std::size_t(section)];
    Row r;
    r.section = section;
    if (local == 0) {
        r.kind = s.head;
        r.id = s.batch.value_or(QUuid());
        r.top = s.top;
        r.height = s.headHeight;
        return r;
    }
    --local;
    if (s.emptySlot) {
        if (local == 0) {
            r.kind = Row::Kind::emptySlot;
            r.id = s.batch.value_or(QUuid());
            r.top = s.top + s.headHeight + cellGap;
            r.height = EmptyBatchSlot::fullHeight;
            return r;
        }
        --local;
    }
    const std::size_t i = std::size_t(local);
    r.kind = Row::Kind::cell;
    r.id = s.cells->ids[i];
    r.top = s.cellsTop + s.cells->tops[i];
    r.height = s.cells->heights[i];
    return r;
}

// `index` must lie in [0, rowCount()). With sections of 3 rows and 1 row, index 3 passes over the
// first (0 + 3 <= 3) and becomes local row 0 of the second.
TrayListLayout::Row TrayListLayout::row(int index) const
{
    const auto s = std::partition_point(sections.cbegin(), sections.cend(),
                                        [index](const Section &x) { return x.firstRow + x.rowCount <= index; });
    Q_ASSERT(s != sections.cend());
    return rowOf(int(s - sections.cbegin()), index - s->firstRow);
}

std::vector<TrayListLayout::Row> TrayListLayout::rows() const
{
    std::vector<Row> all;
    all.reserve(std::size_t(rowCount()));
    for (std::size_t s = 0; s < sections.size(); ++s) {
        for (int local = 0; local < sections[s].rowCount; ++local)
            all.push_back(rowOf(int(s), local));
    }
    return all;
}

int TrayListLayout::firstPast(qreal y, bool bottoms) const
{
    // Sections, and the rows in each, are in order of their tops and do not
    // overlap; a section's last row ends at its bottom. So the row sought is
    // in the first section ending after `y`, or is the first of the next.
    const auto s = std::partition_point(sections.cbegin(), sections.cend(), [y](const Section &x) { return x.bottom <= y; });
    if (s == sections.cend())
        return rowCount();
    const int section = int(s - sections.cbegin());
    int lo = 0;
    int hi = s->rowCount;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const Row r = rowOf(section, mid);
        const bool past = bottoms ? r.top + r.height > y : r.top >= y;
        if (past)
            hi = mid;
        else
            lo = mid + 1;
    }
    return s->firstRow + lo;
}

// Rows that only touch an edge are left out: with rows at 10–50, 64–164 and 178–238, the range 50
// to 178 gives {1, 2}, the middle row alone. The maximum keeps the range empty, not reversed, when
// `to` lies before `from`.
std::pair<int, int> TrayListLayout::rowsIn(qreal from, qreal to) const
{
    const int first = firstPast(from, true);
    return {first, std::max(first, firstPast(to, false))};
}

// Finds captures in open batches only. The local row is counted back from the section's end, so
// head and empty slot need no special case: the first of 3 cells in a section of 4 rows is row 4 -
// 3 = 1.
std::optional<TrayListLayout::Row> TrayListLayout::cell(const QUuid &capture) const
{
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const Section &x = sections[s];
        if (!x.cells)
            continue;
        const auto at = std::find(x.cells->ids.cbegin(), x.cells->ids.cend(), capture);
        if (at != x.cells->ids.cend())
            return rowOf(int(s), x.rowCount - int(x.cells->ids.cend() - at));
    }
    return std::nullopt;
}

const TrayListLayout::Section *TrayListLayout::section(const QString &id) const
{
    for (const Section &s : sections) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

// Both ends are exclusive: for a section from 10 to 238, neither 10 nor 238 finds it, and a `y` in
// the gap between sections gives null.
const TrayListLayout::Section *TrayListLayout::sectionAcross(qreal y) const
{
    const auto s = std::partition_point(sections.cbegin(), sections.cend(), [y](const Section &x) { return x.bottom <= y; });
    return s != sections.cend() && s->top < y ? &*s : nullptr;
}

namespace {

// The captures a layout shows unfolded, as runs of ids in order.
struct Run
{
    const QUuid *ids;
    std::size_t size;
};

// The runs point into the layout's own storage and must not outlive it. Empty ones are left out
// because sameVisibleCaptures() reads a run's first id before looking at its size.
std::vector<Run> visibleRuns(const TrayListLayout &l)
{
    std::vector<Run> runs;
    for (const TrayListLayout::Section &s : l.sections) {
        if (s.cells && !s.cells->ids.empty())
            runs.push_back({s.cells->ids.data(), s.cells->ids.size()});
        else if (s.head == TrayListLayout::Row::Kind::quickShots && !l.openQuickShots.isEmpty())
            runs.push_back({l.openQuickShots.constData(), std::size_t(l.openQuickShots.size())});
    }
    return runs;
}

} // namespace

QList<QUuid> TrayListLayout::visibleCaptures() const
{
    QList<QUuid> out;
    for (const Run &r : visibleRuns(*this))
        out.append(QList<QUuid>(r.ids, r.ids + r.size));
    return out;
}

// Where the runs are divided does not matter: [1, 2] [3] equals [1] [2, 3]. If one side ends
// first, the final check answers false.
bool TrayListLayout::sameVisibleCaptures(const TrayListLayout &a, const TrayListLayout &b)
{
    const std::vector<Run> ra = visibleRuns(a);
    const std::vector<Run> rb = visibleRuns(b);
    // Walks both in step; where both reach the start of the same shared
    // cells, those are skipped whole.
    std::size_t i = 0, j = 0, at = 0, bt = 0;
    while (i < ra.size() && j < rb.size()) {
        if (at == 0 && bt == 0 && ra[i].ids == rb[j].ids && ra[i].size == rb[j].size) {
            ++i;
            ++j;
            continue;
        }
        if (ra[i].ids[at] != rb[j].ids[bt])
            return false;
        if (++at == ra[i].size) {
            ++i;
            at = 0;
        }
        if (++bt == rb[j].size) {
            ++j;
            bt = 0;
        }
    }
    return i == ra.size() && j == rb.size();
}
