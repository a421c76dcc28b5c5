#include "tray/views/traylistlayout.h"

#include "app/appmodel.h"
#include "tray/controller/traycontroller.h"
#include "tray/views/batchblock.h"
#include "tray/views/capturecell.h"
#include "tray/views/quickshots.h"

#include <algorithm>

TrayListLayout TrayListLayout::make(TrayController &controller, qreal columnWidth, Cache *cache)
{
    TrayListLayout out;
    const QHash<QUuid, CaptureRecord> &records = controller.model().tray().captures;
    const QSet<QUuid> &pending = controller.pendingDiscard();
    const qreal cellWidth = CaptureCell::width(controller.layout(), controller.cardExtent());
    Q_UNUSED(columnWidth);
    Cache scratch;
    if (!cache)
        cache = &scratch;
    if (!cache->records.isSharedWith(records) || cache->pending != pending || cache->cellWidth != cellWidth) {
        cache->batches.clear();
        cache->records = records;
        cache->pending = pending;
        cache->cellWidth = cellWidth;
    }
    QHash<QUuid, Cache::Cells> kept; // only the batches laid out now stay
    qreal y = topPadding;
    const QList<Batch> batches = controller.shownBatches();
    const std::optional<QUuid> currentID = controller.model().tray().index.currentBatchID;
    const std::optional<TrayDrag> &drag = controller.drag();

    // The batch's cells newest first, from the cache when its captures are
    // the list seen before.
    const auto cellsOf = [&](const Batch &b) -> const Cache::Cells & {
        Cache::Cells cells = cache->batches.take(b.id);
        if (!cells.captureIDs.isSharedWith(b.captureIDs)) {
            cells.captureIDs = b.captureIDs;
            cells.cells.clear();
            const QList<QUuid> tiles = controller.tiles(b);
            cells.cells.reserve(std::size_t(tiles.size()));
            for (auto t = tiles.crbegin(); t != tiles.crend(); ++t) {
                const auto record = records.constFind(*t);
                cells.cells.emplace_back(*t, CaptureCell::height(record == records.cend() ? nullptr : &*record, cellWidth));
            }
        }
        return *kept.emplace(b.id, std::move(cells));
    };

    const auto addBatch = [&](const Batch &b) {
        Section s;
        s.id = TrayController::sectionID(b.id);
        s.batch = b.id;
        s.open = controller.isBatchOpen(b.id);
        s.dragged = drag && drag->kind == TrayDrag::Kind::batch && drag->batch == b.id;
        s.top = y;
        s.firstRow = int(out.rows.size());
        const int index = int(out.sections.size());
        const qreal blockHeight = BatchBlock::height(controller, b, !s.open);
        out.rows.push_back({Row::Kind::block, b.id, y, blockHeight, index});
        y += blockHeight;
        if (s.open) {
            if (controller.isEmptyStartedBatch(b)) {
                y += cellGap;
                out.rows.push_back({Row::Kind::emptySlot, b.id, y, EmptyBatchSlot::fullHeight, index});
                y += EmptyBatchSlot::fullHeight;
            }
            for (const auto &[id, h] : cellsOf(b).cells) {
                y += cellGap;
                out.rows.push_back({Row::Kind::cell, id, y, h, index});
                y += h;
            }
        }
        s.bottom = y;
        y += sectionGap;
        out.sections.push_back(std::move(s));
    };

    for (const Batch &b : batches) {
        if (b.id == currentID)
            addBatch(b);
    }
    if (!controller.shownQuickShots().isEmpty()) {
        Section s;
        s.id = TrayController::quickShotsSection;
        s.top = y;
        s.firstRow = int(out.rows.size());
        const qreal h = QuickShotsGroup::height(controller);
        out.rows.push_back({Row::Kind::quickShots, {}, y, h, int(out.sections.size())});
        y += h;
        s.bottom = y;
        y += sectionGap;
        out.sections.push_back(std::move(s));
    }
    for (const Batch &b : batches) {
        if (b.id != currentID)
            addBatch(b);
    }
    out.height = y;
    cache->batches = std::move(kept);
    return out;
}

std::pair<int, int> TrayListLayout::rowsIn(qreal from, qreal to) const
{
    // Rows are in order of their tops and do not overlap.
    const auto first = std::partition_point(rows.cbegin(), rows.cend(),
                                            [from](const Row &r) { return r.top + r.height <= from; });
    const auto last = std::partition_point(first, rows.cend(), [to](const Row &r) { return r.top < to; });
    return {int(first - rows.cbegin()), int(last - rows.cbegin())};
}

const TrayListLayout::Row *TrayListLayout::cell(const QUuid &capture) const
{
    for (const Row &r : rows) {
        if (r.kind == Row::Kind::cell && r.id == capture)
            return &r;
    }
    return nullptr;
}

const TrayListLayout::Section *TrayListLayout::section(const QString &id) const
{
    for (const Section &s : sections) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}
