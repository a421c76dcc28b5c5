/*
 * Changes which batch holds which captures. mergeBatch folds one batch into another, while
 * moveCaptures and insertCaptures pull captures out of other batches and the quick shots into a
 * target. Before changing the index they copy the affected batches and the current batch's id into
 * a record, and they return none when they cannot act or would change nothing. undoMerge and
 * undoMove find batches by id and compare the record with the present index rather than writing
 * the old state back whole. Capture times come from the caller's map, which moves extend with the
 * times of the quick shots involved.
 */
#include "model/trayindex.h"

#include <algorithm>
#include <limits>

// Merge and move with undo records. An undo applies its record to the index as
// it is by then: captures filed or deleted since, batches pruned or edited
// since, all stay as they are.

namespace {

QSet<QUuid> toSet(const QList<QUuid> &ids) { return QSet<QUuid>(ids.cbegin(), ids.cend()); }

// The times of quick shots the map does not know yet; known entries win.
CaptureDates withQuickShotTimes(const CaptureDates &dates, const QList<QuickShot> &shots)
{
    // Fed from the copies in a plan or a record, so the times are at hand even after the shots
    // have left quickShots.
    CaptureDates extended = dates;
    for (const QuickShot &s : shots) {
        if (!extended.contains(s.id))
            extended.insert(s.id, s.takenAt);
    }
    return extended;
}

// A missing time loses to a present one; the result is missing only when both are.
std::optional<QDateTime> later(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::max(*a, *b);
}

// Begins at `start` and can only go forward, so older captures coming in do not set a batch's
// lastCaptureAt back. Identifiers missing from the map are passed over.
std::optional<QDateTime> latestOf(std::optional<QDateTime> start, const QList<QUuid> &ids,
                                  const CaptureDates &dates)
{
    for (const QUuid &id : ids) {
        const auto it = dates.constFind(id);
        if (it != dates.constEnd())
            start = later(start, *it);
    }
    return start;
}

} // namespace

// The sort is stable: captures with equal keys, unknown ones included, keep the order they came
// in. With a unknown, b at 2000 and c at 1000, [a, b, c] becomes [a, c, b].
QList<QUuid> TrayIndex::sortedByCaptureDate(const QList<QUuid> &ids, const CaptureDates &dates)
{
    // Unknown identifiers take the smallest key: the distant past.
    struct Keyed
    {
        qint64 key;
        QUuid id;
    };
    QList<Keyed> keyed;
    keyed.reserve(ids.size());
    for (const QUuid &id : ids) {
        const auto it = dates.constFind(id);
        keyed.append({it != dates.constEnd() ? it->toMSecsSinceEpoch()
                                             : std::numeric_limits<qint64>::min(),
                      id});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    QList<QUuid> sorted;
    sorted.reserve(keyed.size());
    for (const Keyed &k : keyed)
        sorted.append(k.id);
    return sorted;
}

// Merge ----------------------------------------------------------------------

std::optional<MergeRecord> TrayIndex::mergeBatch(const QUuid &sourceID, const QUuid &targetID,
                                                 const CaptureDates &dates)
{
    if (sourceID == targetID)
        return std::nullopt;
    const qsizetype si = batchIndex(sourceID);
    const qsizetype ti = batchIndex(targetID);
    if (si < 0 || ti < 0)
        return std::nullopt;

    // Copies, not references: the entries are overwritten and removed below, while the record must
    // keep both batches as they were.
    const Batch source = batches.at(si);
    const Batch target = batches.at(ti);
    MergeRecord record{source, target, currentBatchID};

    Batch merged = target;
    // The target's captures go in first, so at equal times they stand before the source's.
    merged.captureIDs = sortedByCaptureDate(target.captureIDs + source.captureIDs, dates);
    merged.name = target.name ? target.name : source.name;
    merged.startedByUser = target.startedByUser || source.startedByUser;
    merged.lastCaptureAt = later(target.lastCaptureAt, source.lastCaptureAt);
    if (source.startedAt < target.startedAt)
        merged.startedAt = source.startedAt;

    // This comes before the next test, which then covers both a current batch just handed over
    // from the source and a target that was current already. Either way the merged batch is open
    // again.
    if (currentBatchID && *currentBatchID == source.id)
        currentBatchID = target.id;
    if (currentBatchID && *currentBatchID == target.id)
        merged.endedAt.reset();

    // Written before the removal, which shifts later entries down: with si 1 and ti 3, the target
    // would sit at 2 afterwards.
    batches[ti] = merged;
    batches.removeAt(si);
    return record;
}

// Splits the merged batch along the recorded source captures. Say source [s1, s2] went into target
// [t1], then s2 was deleted and n filed, leaving [t1, s1, n]: the target becomes [t1, n] and the
// source returns with [s1]. If the target is gone, nothing happens.
void TrayIndex::undoMerge(const MergeRecord &record)
{
    const qsizetype mi = batchIndex(record.target.id);
    if (mi < 0)
        return;
    const Batch merged = batches.at(mi);
    // A source that stands in the index again cannot come back a second time;
    // its captures then stay where they are rather than being lost.
    const bool sourceCanReturn = batchIndex(record.source.id) < 0;
    const QSet<QUuid> sourceSet = sourceCanReturn ? toSet(record.source.captureIDs) : QSet<QUuid>();
    // Holds the captures of both recorded batches even when the source cannot return, so only
    // captures filed after the merge count as newcomers.
    QSet<QUuid> known = toSet(record.source.captureIDs);
    known.unite(toSet(record.target.captureIDs));

    Batch target = record.target;
    target.captureIDs.clear();
    bool newcomers = false;
    for (const QUuid &c : merged.captureIDs) {
        if (!sourceSet.contains(c))
            target.captureIDs.append(c);
        if (!known.contains(c))
            newcomers = true;
    }
    // Without newcomers the recorded time stands, which leaves out what the source had
    // contributed.
    if (newcomers)
        target.lastCaptureAt = merged.lastCaptureAt;
    batches[mi] = target;

    const QSet<QUuid> held = toSet(merged.captureIDs);
    Batch source = record.source;
    // Source captures that have left the merged batch since are not brought back, and a source
    // with none left does not return.
    source.captureIDs.removeIf([&held](const QUuid &c) { return !held.contains(c); });
    if (sourceCanReturn && !source.captureIDs.isEmpty())
        batches.append(source);

    // Current goes back only if it rests on the target now and did not before the merge; a later
    // switch to another batch is kept.
    if (currentBatchID && *currentBatchID == record.target.id
        && record.previousCurrent != record.target.id) {
        currentBatchID = record.previousCurrent;
        if (currentBatchID) {
            if (Batch *b = findBatch(*currentBatchID))
                b->endedAt.reset();
        }
    }
    pruneEmptyBatches();
}

// Move and insert ------------------------------------------------------------

namespace {

// What a move takes and from where. The batches and quick shots are whole copies made before the
// index changes, and they pass straight into the MoveRecord.
struct MovePlan
{
    QList<QUuid> moved;
    QList<Batch> sources;
    QList<QuickShot> quickShots;
};

// The batches other than `targetID` and the quick shots that hold any of `moved`.
void findSources(const TrayIndex &index, const QUuid &targetID, MovePlan &plan)
{
    const QSet<QUuid> moved = toSet(plan.moved);
    for (const Batch &b : index.batches) {
        // The record keeps the target in a field of its own, so it is not listed as a source too.
        if (b.id == targetID)
            continue;
        if (std::any_of(b.captureIDs.cbegin(), b.captureIDs.cend(),
                        [&moved](const QUuid &c) { return moved.contains(c); }))
            plan.sources.append(b);
    }
    for (const QuickShot &s : index.quickShots) {
        if (moved.contains(s.id))
            plan.quickShots.append(s);
    }
}

} // namespace

// Files captures into the target by date. Identifiers the target already holds, ones found nowhere
// in the index and repeats are dropped first: with target [a] and ids [a, b, b, x], where x is
// unknown, only b moves.
std::optional<MoveRecord> TrayIndex::moveCaptures(const QList<QUuid> &ids, const QUuid &targetID,
                                                  const CaptureDates &dates)
{
    const qsizetype ti = batchIndex(targetID);
    if (ti < 0)
        return std::nullopt;
    const QSet<QUuid> targetHolds = toSet(batches.at(ti).captureIDs);
    const QSet<QUuid> everywhere = toSet(allCaptureIDs());

    MovePlan plan;
    QSet<QUuid> taken;
    for (const QUuid &id : ids) {
        if (!targetHolds.contains(id) && everywhere.contains(id) && !taken.contains(id)) {
            plan.moved.append(id);
            taken.insert(id);
        }
    }
    if (plan.moved.isEmpty())
        return std::nullopt;
    findSources(*this, targetID, plan);

    // Built before the removals below, so the sources and the target in it still show their old
    // contents, which undoMove compares against.
    MoveRecord record{plan.sources, plan.quickShots, plan.moved, batches.at(ti), currentBatchID};
    const CaptureDates extended = withQuickShotTimes(dates, plan.quickShots);

    for (Batch &b : batches) {
        if (b.id != targetID)
            b.captureIDs.removeIf([&taken](const QUuid &c) { return taken.contains(c); });
    }
    quickShots.removeIf([&taken](const QuickShot &s) { return taken.contains(s.id); });

    Batch &target = batches[ti];
    // A target in date order stays so; one in another order keeps it and gets the newcomers as a
    // sorted block at the end. With numbers as times, [1, 3] plus 2 gives [1, 2, 3], but [3, 1]
    // plus 2 gives [3, 1, 2].
    if (target.captureIDs == sortedByCaptureDate(target.captureIDs, extended))
        target.captureIDs = sortedByCaptureDate(target.captureIDs + plan.moved, extended);
    else
        target.captureIDs += sortedByCaptureDate(plan.moved, extended);
    target.lastCaptureAt = latestOf(target.lastCaptureAt, plan.moved, extended);

    // Goes before pruneEmptyBatches, because it recognises the emptied batch by finding it still
    // in the index without captures.
    currentFollowsMove(record.sources, targetID);
    pruneEmptyBatches();
    return record;
}

void TrayIndex::currentFollowsMove(const QList<Batch> &sources, const QUuid &targetID)
{
    // The current batch emptied by the move hands "current" to the target,
    // which is open again.
    if (!currentBatchID)
        return;
    for (const Batch &s : sources) {
        if (s.id != *currentBatchID)
            continue;
        // The entry in `sources` is a copy from before the move, so emptiness has to be read from
        // the live batch.
        const Batch *now = batch(s.id);
        const qsizetype ti = batchIndex(targetID);
        if (now && now->captureIDs.isEmpty() && ti >= 0) {
            currentBatchID = targetID;
            batches[ti].endedAt.reset();
        }
        return;
    }
}

// Unlike moveCaptures, this accepts captures the target already holds, so it can also reorder a
// batch. The order of `ids` is kept and nothing is sorted by date.
std::optional<MoveRecord> TrayIndex::insertCaptures(const QList<QUuid> &ids, const QUuid &targetID,
                                                    const std::optional<QUuid> &before,
                                                    const CaptureDates &dates)
{
    const qsizetype ti = batchIndex(targetID);
    if (ti < 0)
        return std::nullopt;
    const QSet<QUuid> everywhere = toSet(allCaptureIDs());

    MovePlan plan;
    QSet<QUuid> taken;
    for (const QUuid &id : ids) {
        if (everywhere.contains(id) && !taken.contains(id)) {
            plan.moved.append(id);
            taken.insert(id);
        }
    }
    if (plan.moved.isEmpty())
        return std::nullopt;

    const Batch &target = batches.at(ti);
    QList<QUuid> order = target.captureIDs;
    order.removeIf([&taken](const QUuid &c) { return taken.contains(c); });
    // The position is looked up after the moved captures are out, so it needs no correction for
    // them. Target [a, b, c] with ids [c, a] before b shrinks to [b], gives position 0 and ends as
    // [c, a, b]. With `before` absent, not in the target or itself moved, the captures go to the
    // end.
    qsizetype at = before && !taken.contains(*before) ? order.indexOf(*before) : -1;
    if (at < 0)
        at = order.size();
    for (qsizetype i = 0; i < plan.moved.size(); ++i)
        order.insert(at + i, plan.moved.at(i));

    findSources(*this, targetID, plan);
    // Captures dropped where they already stand change nothing, so there is nothing to undo.
    if (order == target.captureIDs && plan.sources.isEmpty() && plan.quickShots.isEmpty())
        return std::nullopt;

    MoveRecord record{plan.sources, plan.quickShots, plan.moved, target, currentBatchID};
    const CaptureDates extended = withQuickShotTimes(dates, plan.quickShots);

    for (Batch &b : batches) {
        if (b.id != targetID)
            b.captureIDs.removeIf([&taken](const QUuid &c) { return taken.contains(c); });
    }
    quickShots.removeIf([&taken](const QuickShot &s) { return taken.contains(s.id); });

    Batch &t = batches[ti];
    t.captureIDs = order;
    t.lastCaptureAt = latestOf(t.lastCaptureAt, plan.moved, extended);

    currentFollowsMove(record.sources, targetID);
    pruneEmptyBatches();
    return record;
}

void TrayIndex::undoMove(const MoveRecord &record, const CaptureDates &dates)
{
    // Captures deleted since the move are left out of stillMoved, so the undo does not bring them
    // back.
    const QSet<QUuid> existing = toSet(allCaptureIDs());
    QSet<QUuid> stillMoved;
    for (const QUuid &id : record.moved) {
        if (existing.contains(id))
            stillMoved.insert(id);
    }
    const CaptureDates extended = withQuickShotTimes(dates, record.quickShots);

    // Takes captures out of every batch but `keep` and out of the quick shots,
    // so that putting them back never leaves one capture in two places (a
    // split since the move may have carried a moved capture into a new batch).
    auto takeOut = [this](const QSet<QUuid> &ids, const QUuid &keep) {
        if (ids.isEmpty())
            return;
        for (Batch &b : batches) {
            if (b.id != keep)
                b.captureIDs.removeIf([&ids](const QUuid &c) { return ids.contains(c); });
        }
        quickShots.removeIf([&ids](const QuickShot &s) { return ids.contains(s.id); });
    };

    if (Batch *target = findBatch(record.target.id)) {
        const QSet<QUuid> recorded = toSet(record.target.captureIDs);
        // Moved captures that the target held before the move stay in it, since insertCaptures may
        // merely have reordered them.
        target->captureIDs.removeIf([&](const QUuid &c) {
            return stillMoved.contains(c) && !recorded.contains(c);
        });
        const QSet<QUuid> holds = toSet(target->captureIDs);
        QList<QUuid> order;
        order.reserve(target->captureIDs.size());
        // The recorded order comes first, then captures filed since. With [a, b] recorded, c moved
        // in and d filed later, [a, c, b, d] becomes [a, b, d].
        for (const QUuid &c : record.target.captureIDs) {
            if (holds.contains(c))
                order.append(c);
        }
        bool newcomers = false;
        for (const QUuid &c : std::as_const(target->captureIDs)) {
            if (!recorded.contains(c)) {
                order.append(c);
                newcomers = true;
            }
        }
        target->captureIDs = order;
        // With newcomers the present time stays, as it may be theirs.
        if (!newcomers)
            target->lastCaptureAt = record.target.lastCaptureAt;
    }

    for (const Batch &recordedSource : record.sources) {
        QList<QUuid> returning;
        for (const QUuid &c : recordedSource.captureIDs) {
            if (stillMoved.contains(c))
                returning.append(c);
        }
        if (findBatch(recordedSource.id)) {
            // The captures leave their other places before they are added here. The source is
            // looked up afresh afterwards, because takeOut writes through the same list.
            takeOut(toSet(returning), recordedSource.id);
            Batch *source = findBatch(recordedSource.id);
            // Skip any already there: a capture stands in a batch once.
            const QSet<QUuid> holds = toSet(source->captureIDs);
            QList<QUuid> all = source->captureIDs;
            for (const QUuid &c : std::as_const(returning)) {
                if (!holds.contains(c))
                    all.append(c);
            }
            source->captureIDs = sortedByCaptureDate(all, extended);
        } else if (!returning.isEmpty()) {
            // The source is no longer in the index, so its recorded copy goes back at the end of
            // the list, less the captures that no longer exist.
            Batch restored = recordedSource;
            restored.captureIDs.removeIf([&existing](const QUuid &c) { return !existing.contains(c); });
            takeOut(toSet(restored.captureIDs), restored.id);
            batches.append(restored);
        }
    }

    QList<QuickShot> returningShots;
    for (const QuickShot &s : record.quickShots) {
        if (stillMoved.contains(s.id))
            returningShots.append(s);
    }
    if (!returningShots.isEmpty()) {
        QSet<QUuid> ids;
        for (const QuickShot &s : std::as_const(returningShots))
            ids.insert(s.id);
        takeOut(ids, QUuid());
        quickShots += returningShots;
        // Puts the returned shots among the others by time taken; shots with equal times keep
        // their present order.
        std::stable_sort(quickShots.begin(), quickShots.end(),
                         [](const QuickShot &a, const QuickShot &b) { return a.takenAt < b.takenAt; });
    }

    // Runs after the sources are back, so a previous current batch that the move had emptied can
    // be found again.
    if (record.previousCurrent && currentBatchID != record.previousCurrent
        && batch(*record.previousCurrent))
        currentBatchID = record.previousCurrent;
    pruneEmptyBatches();
}
