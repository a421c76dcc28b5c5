/*
 * Holds the tray's list of batches and quick shots, converts it to and from JSON, and applies the
 * rules for which batch receives captures. The operations edit the lists in place and share
 * currentBatchID, which several of them clear before pruning so that an empty batch just ended is
 * not spared. A new capture takes two calls: batchForNewCapture picks or opens a batch, then
 * appendCapture files the capture under the returned identifier. The second must come before
 * anything prunes, since a fresh automatic batch is still empty. Pointers into the batch list last
 * only until it is appended to or pruned.
 */
#include "model/trayindex.h"

#include <QJsonArray>

#include <algorithm>

// JSON ---------------------------------------------------------------------

json::R<TrayIndex> TrayIndex::fromJson(const QJsonObject &o)
{
    TrayIndex index;
    JSON_TRY(batches, json::array(o, u"batches"));
    index.batches.reserve(batches.size());
    // One malformed element fails the whole read, so a partly filled index is not returned.
    for (const QJsonValue &v : batches) {
        JSON_TRY(bo, json::toObject(v, u"batches"));
        JSON_TRY(b, Batch::fromJson(bo));
        index.batches.append(std::move(b));
    }
    JSON_TRY(current, json::optUuid(o, u"currentBatchID"));
    JSON_TRY(shots, json::array(o, u"quickShots"));
    index.quickShots.reserve(shots.size());
    for (const QJsonValue &v : shots) {
        JSON_TRY(so, json::toObject(v, u"quickShots"));
        JSON_TRY(s, QuickShot::fromJson(so));
        index.quickShots.append(s);
    }
    JSON_TRY(version, json::integer(o, u"version"));
    index.currentBatchID = current;
    // The number found is kept, so toJson writes that back rather than currentVersion.
    index.version = version;
    return index;
}

QJsonObject TrayIndex::toJson() const
{
    QJsonArray b;
    for (const Batch &batch : batches)
        b.append(batch.toJson());
    QJsonArray q;
    for (const QuickShot &s : quickShots)
        q.append(s.toJson());
    QJsonObject o{
        {QStringLiteral("batches"), b},
        {QStringLiteral("quickShots"), q},
        {QStringLiteral("version"), version},
    };
    // With no current batch the key is left out altogether.
    if (currentBatchID)
        o.insert(QStringLiteral("currentBatchID"), json::uuidText(*currentBatchID));
    return o;
}

json::R<TrayIndex> TrayIndex::decode(const QByteArray &bytes)
{
    JSON_TRY(value, json::decode(bytes));
    if (!value.isObject())
        return Failure{json::Error{QStringLiteral("The tray index is not a JSON object.")}};
    return fromJson(value.toObject());
}

json::R<QByteArray> TrayIndex::encode() const
{
    // Never write what reading refuses: the whole index would be kept aside at the next load.
    const auto unstorable = [](const QDateTime &t) { return !json::isStorableDate(t); };
    // Checks each date a batch carries; the two optional ones count only when set.
    for (const Batch &b : batches) {
        if (unstorable(b.startedAt) || (b.endedAt && unstorable(*b.endedAt))
            || (b.lastCaptureAt && unstorable(*b.lastCaptureAt)))
            return Failure{json::badValue(u"batches", u"a date that cannot be stored")};
    }
    for (const QuickShot &s : quickShots) {
        if (unstorable(s.takenAt))
            return Failure{json::badValue(u"quickShots", u"a date that cannot be stored")};
    }
    if (!json::isStorableInteger(version))
        return Failure{json::badValue(u"version", u"out of range")};
    JSON_TRY(bytes, json::encode(toJson()));
    // Read back before it is written: a date whose text came out wrong (as
    // it does once the process has begun to end and Qt's calendars are gone)
    // must not reach the disk, where it would cost the whole index.
    if (const auto back = decode(bytes); !back)
        return Failure{json::Error{QStringLiteral("it would not read back: ") + back.error().message}};
    return bytes;
}

// Queries ------------------------------------------------------------------

const Batch *TrayIndex::batch(const QUuid &id) const
{
    const qsizetype i = batchIndex(id);
    return i < 0 ? nullptr : &batches.at(i);
}

qsizetype TrayIndex::batchIndex(const QUuid &id) const
{
    for (qsizetype i = 0; i < batches.size(); ++i) {
        if (batches.at(i).id == id)
            return i;
    }
    return -1;
}

// Non-const indexing gives the list its own data if it was shared, so writing through the pointer
// leaves copies of the index alone. Look the batch up again after adding or removing batches.
Batch *TrayIndex::findBatch(const QUuid &id)
{
    const qsizetype i = batchIndex(id);
    return i < 0 ? nullptr : &batches[i];
}

std::optional<Batch> TrayIndex::currentBatch() const
{
    // Returns a copy. An identifier that names no batch gives none, just like having no current
    // batch.
    if (!currentBatchID)
        return std::nullopt;
    if (const Batch *b = batch(*currentBatchID))
        return *b;
    return std::nullopt;
}

QList<Batch> TrayIndex::batchesByActivity() const
{
    // Sorts a copy, because batches itself stays in order of creation.
    QList<Batch> sorted = batches;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Batch &a, const Batch &b) {
        return a.lastActivity() < b.lastActivity();
    });
    return sorted;
}

QList<QUuid> TrayIndex::allCaptureIDs() const
{
    QList<QUuid> ids;
    qsizetype n = quickShots.size();
    for (const Batch &b : batches)
        n += b.captureIDs.size();
    ids.reserve(n);
    for (const Batch &b : batches)
        ids.append(b.captureIDs);
    for (const QuickShot &s : quickShots)
        ids.append(s.id);
    return ids;
}

QList<QUuid> TrayIndex::expiredQuickShots(const QDateTime &now) const
{
    QList<QUuid> expired;
    QSet<QUuid> inBatches;
    for (const Batch &b : batches)
        inBatches.unite(QSet<QUuid>(b.captureIDs.cbegin(), b.captureIDs.cend()));
    for (const QuickShot &s : quickShots) {
        // Deleting it would take the capture away from its batch too.
        if (s.takenAt.msecsTo(now) >= quickShotLifetime * 1000 && !inBatches.contains(s.id))
            expired.append(s.id);
    }
    return expired;
}

std::optional<QString> TrayIndex::normalisedName(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    // QString::trimmed uses QChar::isSpace: Unicode separators, tabs, line and
    // paragraph breaks, U+0085.
    QString trimmed = name->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Batching rules -----------------------------------------------------------

QUuid TrayIndex::batchForNewCapture(const QDateTime &takenAt, double idleGap, bool never, bool forceNew)
{
    // forceNew skips the joining test entirely, even for a batch the user started.
    if (!forceNew) {
        if (const Batch *current = currentBatchID ? batch(*currentBatchID) : nullptr;
            current && current->isOpen()) {
            // A capture dated before the last activity (clock set back) counts as no gap.
            const double elapsed = current->lastActivity().msecsTo(takenAt) / 1000.0;
            // With an idleGap of 600, a capture exactly 600 seconds after the last activity still
            // joins and one at 601 does not. A batch the user started ignores the gap.
            if (current->startedByUser || never || elapsed <= idleGap)
                return current->id;
        }
    }
    // Only a batch the user started gets an end time; an automatic one merely stops being current.
    if (currentBatchID) {
        if (Batch *current = findBatch(*currentBatchID); current && current->startedByUser)
            current->endedAt = takenAt;
    }
    // Cleared before pruning, or an empty batch the user started would be kept as the current one.
    // The fresh batch is added after pruning, because being empty and automatic it would be
    // removed at once.
    currentBatchID.reset();
    pruneEmptyBatches();
    Batch fresh(QUuid::createUuid(), std::nullopt, takenAt, false);
    batches.append(fresh);
    currentBatchID = fresh.id;
    return fresh.id;
}

void TrayIndex::appendCapture(const QUuid &capture, const QDateTime &takenAt, const QUuid &batchID)
{
    // An unknown batchID files the capture nowhere. The last capture time follows the latest call,
    // even if takenAt is earlier than the time already held.
    if (Batch *b = findBatch(batchID)) {
        b->captureIDs.append(capture);
        b->lastCaptureAt = takenAt;
    }
}

void TrayIndex::pruneEmptyBatches()
{
    // Removes each batch without captures except the current one if the user started it, which may
    // wait empty for its first capture.
    batches.removeIf([this](const Batch &b) {
        return b.captureIDs.isEmpty() && !(b.startedByUser && currentBatchID && b.id == *currentBatchID);
    });
    // An empty automatic batch can be removed while current, so the identifier must not be left
    // pointing at nothing.
    if (currentBatchID && batchIndex(*currentBatchID) < 0)
        currentBatchID.reset();
}

QUuid TrayIndex::startBatch(const std::optional<QString> &name, const QDateTime &at)
{
    // Must come before the append: it prunes, and the new batch is empty and not yet current.
    endCurrentBatch(at);
    Batch fresh(QUuid::createUuid(), normalisedName(name), at, true);
    batches.append(fresh);
    currentBatchID = fresh.id;
    return fresh.id;
}

void TrayIndex::endCurrentBatch(const QDateTime &at)
{
    Batch *current = currentBatchID ? findBatch(*currentBatchID) : nullptr;
    if (!current)
        return;
    if (current->startedByUser)
        current->endedAt = at;
    // Clearing first lets pruning remove the ended batch if it is empty. The pointer current must
    // not be used after that.
    currentBatchID.reset();
    pruneEmptyBatches();
}

void TrayIndex::renameBatch(const QUuid &batchID, const std::optional<QString> &name)
{
    Batch *b = findBatch(batchID);
    if (!b)
        return;
    b->name = normalisedName(name);
    // Naming the current batch makes it the user's own, so batchForNewCapture no longer leaves it
    // because of the idle gap. Clearing the name later does not undo this.
    if (b->name && currentBatchID && *currentBatchID == b->id)
        b->startedByUser = true;
}

void TrayIndex::continueBatch(const QUuid &batchID, const QDateTime &at)
{
    // Continuing the batch that is already current changes nothing, so it is not ended and
    // reopened.
    if (!batch(batchID) || (currentBatchID && *currentBatchID == batchID))
        return;
    endCurrentBatch(at);
    // Looked up afresh because ending the current batch prunes: positions may have shifted, and
    // the wanted batch itself is gone if it was empty.
    if (Batch *b = findBatch(batchID)) {
        b->endedAt.reset();
        b->startedByUser = true;
        currentBatchID = b->id;
    }
}

void TrayIndex::restoreCurrentBatch(const QUuid &batchID)
{
    if (currentBatchID)
        return;
    // Unlike continueBatch, this leaves startedByUser as it was, so an automatic batch comes back
    // under the idle gap rule.
    if (Batch *b = findBatch(batchID)) {
        b->endedAt.reset();
        currentBatchID = b->id;
    }
}

namespace {

// The latest of the known times of `ids`; none when the map knows none.
std::optional<QDateTime> latestDate(const QList<QUuid> &ids, const CaptureDates &dates)
{
    std::optional<QDateTime> latest;
    for (const QUuid &id : ids) {
        const auto it = dates.constFind(id);
        if (it != dates.constEnd() && (!latest || *it > *latest))
            latest = *it;
    }
    return latest;
}

} // namespace

std::optional<QUuid> TrayIndex::splitBatch(const QUuid &batchID, const QUuid &capture,
                                           const CaptureDates &dates)
{
    const qsizetype bi = batchIndex(batchID);
    if (bi < 0)
        return std::nullopt;
    Batch &b = batches[bi];
    const qsizetype k = b.captureIDs.indexOf(capture);
    // Covers both a capture that is not listed (-1) and the first one (0), where a split would
    // leave the old batch empty.
    if (k <= 0)
        return std::nullopt;

    // Splitting a, b, c, d at c gives k = 2: a and b stay, c and d go to the new batch.
    // currentBatchID is not touched, so the old batch stays current if it was.
    const QList<QUuid> head = b.captureIDs.first(k);
    const QList<QUuid> tail = b.captureIDs.sliced(k);
    const auto known = dates.constFind(capture);
    // Without a known date for the capture, the new batch takes over the old one's start.
    Batch fresh(QUuid::createUuid(), std::nullopt,
                known != dates.constEnd() ? *known : b.startedAt, false);
    fresh.captureIDs = tail;
    // The tail holds the most recently filed captures, so the old batch's last capture time goes
    // with it.
    fresh.lastCaptureAt = b.lastCaptureAt ? b.lastCaptureAt : latestDate(tail, dates);

    b.captureIDs = head;
    // When no date in the head is known, the old batch keeps the time it had.
    if (auto latest = latestDate(head, dates))
        b.lastCaptureAt = latest;

    batches.append(fresh); // invalidates `b`
    return fresh.id;
}

std::optional<QUuid> TrayIndex::moveQuickShotsToCurrentBatch(const QList<QUuid> &ids, const QDateTime &at)
{
    const QSet<QUuid> wanted(ids.cbegin(), ids.cend());
    QList<QuickShot> picked;
    // Picks in the order of quickShots, not of ids; identifiers that name no quick shot are
    // ignored.
    for (const QuickShot &s : std::as_const(quickShots)) {
        if (wanted.contains(s.id))
            picked.append(s);
    }
    // Returns before a batch is opened, so a call that matches nothing leaves no empty batch
    // behind.
    if (picked.isEmpty())
        return std::nullopt;

    Batch *current = currentBatchID ? findBatch(*currentBatchID) : nullptr;
    if (!current) {
        Batch fresh(QUuid::createUuid(), std::nullopt, at, false);
        batches.append(fresh);
        currentBatchID = fresh.id;
        // Taken after the append, which may move the list's storage.
        current = &batches.last();
    }
    // Starts from the batch's own time and only moves forward, since the shots may be older than
    // captures already there.
    std::optional<QDateTime> latest = current->lastCaptureAt;
    for (const QuickShot &s : picked) {
        current->captureIDs.append(s.id);
        if (!latest || s.takenAt > *latest)
            latest = s.takenAt;
    }
    current->lastCaptureAt = latest;
    const QUuid receiving = current->id;
    // Removed only once they are copied into the batch, so each shot moves rather than being
    // listed twice.
    quickShots.removeIf([&wanted](const QuickShot &s) { return wanted.contains(s.id); });
    return receiving;
}

bool TrayIndex::dropRepeatedListings()
{
    QSet<QUuid> seen;
    bool dropped = false;
    // Both a test and a record: the first sighting of an identifier is noted and kept, later ones
    // are dropped. It therefore depends on the lists being walked from front to back, once per
    // element.
    const auto repeated = [&](const QUuid &id) {
        if (seen.contains(id)) {
            dropped = true;
            return true;
        }
        seen.insert(id);
        return false;
    };
    QSet<QUuid> emptied;
    // If the first batch lists x and y and the second only y, the second loses y and is marked as
    // emptied. A batch that was empty beforehand is not marked.
    for (Batch &b : batches) {
        if (b.captureIDs.removeIf(repeated) > 0 && b.captureIDs.isEmpty())
            emptied.insert(b.id);
    }
    // Runs after the batches, so a capture listed in both places stays in its batch.
    quickShots.removeIf([&](const QuickShot &s) { return repeated(s.id); });
    // Only the batches this emptied: others are left as the file has them.
    batches.removeIf([&](const Batch &b) {
        return emptied.contains(b.id) && !(b.startedByUser && currentBatchID && b.id == *currentBatchID);
    });
    // Cleared only when the current batch was removed just above; an identifier that already named
    // nothing is left alone.
    if (currentBatchID && emptied.contains(*currentBatchID) && batchIndex(*currentBatchID) < 0)
        currentBatchID.reset();
    return dropped;
}

void TrayIndex::removeCaptures(const QSet<QUuid> &ids)
{
    if (!ids.isEmpty()) {
        for (Batch &b : batches)
            b.captureIDs.removeIf([&ids](const QUuid &c) { return ids.contains(c); });
        quickShots.removeIf([&ids](const QuickShot &s) { return ids.contains(s.id); });
    }
    // Runs even for an empty set, so such a call still clears out empty batches.
    pruneEmptyBatches();
}
