// Drops back into the tray: where a drag out of the tray would land while it
// hovers over the card, and the drop itself.
#include "tray/controller/traycontroller.h"

#include "ui/mainthread.h"

#include <QMetaObject>
#include <QPointer>

namespace {

// For the drag's log line.
QString movedText(qsizetype captures)
{
    return QStringLiteral("move of %1 %2").arg(captures).arg(captures == 1 ? u"capture" : u"captures");
}

// The batch a spot stands for, if it stands for one; none for trash buttons,
// the handle and quick shots.
std::optional<QUuid> batchOfSpot(const TrayController &c, const TraySpot &spot)
{
    switch (spot.kind) {
    case TraySpot::Kind::header:
    case TraySpot::Kind::headerName:
    case TraySpot::Kind::batch:
    case TraySpot::Kind::batchTile:
    case TraySpot::Kind::batchHandle:
        return spot.id;
    case TraySpot::Kind::capture:
        if (const std::optional<Batch> b = c.batchContaining(spot.id))
            return b->id;
        return std::nullopt;
    case TraySpot::Kind::trash:
    case TraySpot::Kind::handle:
    case TraySpot::Kind::cover:
        return std::nullopt;
    }
    return std::nullopt;
}

bool holdsAll(const Batch &batch, const QList<QUuid> &captures)
{
    return std::all_of(captures.cbegin(), captures.cend(),
                       [&](const QUuid &c) { return batch.captureIDs.contains(c); });
}

} // namespace

bool TrayController::updateDrop(bool optionHeld, Point p)
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_drag) {
        setDrop(std::nullopt, std::nullopt, false);
        return false;
    }
    const Drag drag = *m_drag;
    const QList<SpotRegistry::Hit> hits = hitsAt(p);
    const Layout shape = layout();

    // A marker between the captures of an open batch: only the full card
    // lists captures one by one.
    if (drag.kind == Drag::Kind::captures && !shape.mini && shape.edge != TrayEdge::top) {
        for (const SpotRegistry::Hit &hit : hits) {
            if (hit.spot.kind != TraySpot::Kind::capture || drag.captures.contains(hit.spot.id))
                continue;
            const std::optional<Batch> batch = batchContaining(hit.spot.id);
            if (!batch || !isBatchOpen(batch->id))
                continue;
            // Along the bottom strip the list runs across, elsewhere down.
            const bool shownBefore =
                shape.edge == TrayEdge::bottom ? hit.frame.midX() > p.x : hit.frame.midY() > p.y;
            setDropSlot(DropSlot{hit.spot.id, shownBefore});
            if (holdsAll(*batch, drag.captures))
                setDrop(std::nullopt, std::nullopt, true);
            else
                setDrop(batch->id, DropKind::move, true);
            return true;
        }
    }
    setDropSlot(std::nullopt);

    std::optional<QUuid> target;
    for (const SpotRegistry::Hit &hit : hits) {
        if ((target = batchOfSpot(*this, hit.spot)))
            break;
    }
    std::optional<DropKind> kind;
    if (drag.kind == Drag::Kind::batch) {
        if (target == drag.batch)
            target.reset();
        kind = optionHeld ? DropKind::merge : DropKind::askMerge;
    } else {
        if (target) {
            const std::optional<Batch> batch = batchByID(*target);
            if (batch && holdsAll(*batch, drag.captures))
                target.reset();
        }
        kind = DropKind::move;
    }
    setDrop(target, target ? kind : std::nullopt, false);
    return target.has_value();
}

bool TrayController::performDrop(bool optionHeld)
{
    UI_ASSERT_MAIN_THREAD();
    bool done = false;
    const std::optional<Batch> slotBatch =
        m_drag && m_drag->kind == Drag::Kind::captures && m_dropSlot ? batchContaining(m_dropSlot->id) : std::nullopt;
    if (slotBatch) {
        const QList<QUuid> &ids = m_drag->captures;
        QList<QUuid> rest;
        for (const QUuid &id : tiles(*slotBatch)) {
            if (!ids.contains(id))
                rest.append(id);
        }
        // The list shows a batch newest first: a marker above a capture on
        // screen stands after it in the stored order.
        const QUuid at = m_dropSlot->id;
        std::optional<QUuid> before = at;
        if (m_dropSlot->shownBefore) {
            const qsizetype i = rest.indexOf(at);
            if (i < 0)
                before = at;
            else if (i + 1 < rest.size())
                before = rest.at(i + 1);
            else
                before.reset();
        }
        move(ids, slotBatch->id, before);
        m_droppedInTray = movedText(ids.size());
        done = true;
    } else if (m_drag && m_mergeTarget) {
        const QUuid target = *m_mergeTarget;
        m_droppedInTray = m_drag->kind == Drag::Kind::batch ? QStringLiteral("merge of 1 batch")
                                                            : movedText(m_drag->captures.size());
        if (m_drag->kind == Drag::Kind::batch) {
            const QUuid source = m_drag->batch;
            if (optionHeld) {
                merge(source, target);
            } else if (batchByID(source)) {
                // The drop is still inside the drag's own callback: the sheet
                // opens on the next turn, if the controller is still there.
                QPointer<TrayController> self(this);
                QMetaObject::invokeMethod(
                    this,
                    [self, source, target] {
                        if (self)
                            self->askMerge(source, target);
                    },
                    Qt::QueuedConnection);
            }
        } else {
            move(m_drag->captures, target);
        }
        done = true;
    }
    setDrop(std::nullopt, std::nullopt, false);
    return done;
}
