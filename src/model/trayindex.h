#pragma once

#include "model/batch.h"
#include "model/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

// What a merge changed, enough to undo it. Kept in memory only.
struct MergeRecord
{
    Batch source; // as it was before the merge
    Batch target; // as it was before the merge
    std::optional<QUuid> previousCurrent;

    friend bool operator==(const MergeRecord &, const MergeRecord &) = default;
};

// What a move or an insert of captures changed. Kept in memory only.
struct MoveRecord
{
    QList<Batch> sources; // other batches that gave up captures, as they were, in index order
    QList<QuickShot> quickShots; // the quick shots that were moved, as they were
    QList<QUuid> moved; // in the order used
    Batch target; // as it was before
    std::optional<QUuid> previousCurrent;

    friend bool operator==(const MoveRecord &, const MoveRecord &) = default;
};

// The tray's table of contents, stored as "tray.json".
//
// Every operation is pure and works in place: times come in as arguments, and
// an identifier that names nothing makes it do nothing rather than fail.
struct TrayIndex
{
    static constexpr qint64 currentVersion = 1;
    // Age in seconds at which a quick shot expires.
    static constexpr qint64 quickShotLifetime = 86400;

    qint64 version = currentVersion;
    QList<Batch> batches; // in order of creation
    std::optional<QUuid> currentBatchID;
    QList<QuickShot> quickShots; // in filing order, which is the order of takenAt

    friend bool operator==(const TrayIndex &, const TrayIndex &) = default;

    // JSON ------------------------------------------------------------------
    [[nodiscard]] static json::R<TrayIndex> fromJson(const QJsonObject &o);
    [[nodiscard]] QJsonObject toJson() const;
    // The bytes of "tray.json": one object; no partial reading.
    [[nodiscard]] static json::R<TrayIndex> decode(const QByteArray &bytes);
    // Pretty, sorted keys.
    [[nodiscard]] json::R<QByteArray> encode() const;

    // Queries ---------------------------------------------------------------
    [[nodiscard]] std::optional<Batch> currentBatch() const;
    // Earliest last activity first; stable.
    [[nodiscard]] QList<Batch> batchesByActivity() const;
    // Every batch's captures in index order, then the quick shots.
    [[nodiscard]] QList<QUuid> allCaptureIDs() const;
    // Quick shots at least quickShotLifetime old at `now`, in list order;
    // never one that a batch also lists.
    [[nodiscard]] QList<QUuid> expiredQuickShots(const QDateTime &now) const;
    // The first batch with that identifier, or null.
    [[nodiscard]] const Batch *batch(const QUuid &id) const;
    [[nodiscard]] qsizetype batchIndex(const QUuid &id) const;

    // Batching rules --------------------------------------------------------
    // The batch a capture taken at `takenAt` joins; may end the current batch
    // and open a new automatic one. `idleGap` is in seconds.
    QUuid batchForNewCapture(const QDateTime &takenAt, double idleGap, bool never, bool forceNew);
    void appendCapture(const QUuid &capture, const QDateTime &takenAt, const QUuid &batchID);
    void pruneEmptyBatches();
    QUuid startBatch(const std::optional<QString> &name, const QDateTime &at);
    void endCurrentBatch(const QDateTime &at);
    void renameBatch(const QUuid &batchID, const std::optional<QString> &name);
    void continueBatch(const QUuid &batchID, const QDateTime &at);
    void restoreCurrentBatch(const QUuid &batchID);
    std::optional<QUuid> splitBatch(const QUuid &batchID, const QUuid &capture, const CaptureDates &dates);
    std::optional<QUuid> moveQuickShotsToCurrentBatch(const QList<QUuid> &ids, const QDateTime &at);
    void removeCaptures(const QSet<QUuid> &ids);
    // Keeps each capture's first listing in allCaptureIDs order (batches
    // before quick shots) and drops the later ones; a batch this leaves empty
    // goes, unless it is the current user-started one. Answers whether
    // anything was dropped.
    bool dropRepeatedListings();

    // Merge and move, with undo records -------------------------------------
    std::optional<MergeRecord> mergeBatch(const QUuid &sourceID, const QUuid &targetID,
                                          const CaptureDates &dates);
    void undoMerge(const MergeRecord &record);
    std::optional<MoveRecord> moveCaptures(const QList<QUuid> &ids, const QUuid &targetID,
                                           const CaptureDates &dates);
    std::optional<MoveRecord> insertCaptures(const QList<QUuid> &ids, const QUuid &targetID,
                                             const std::optional<QUuid> &before,
                                             const CaptureDates &dates);
    void undoMove(const MoveRecord &record, const CaptureDates &dates);
    // Earliest first; unknown identifiers first of all; ties keep list order.
    [[nodiscard]] static QList<QUuid> sortedByCaptureDate(const QList<QUuid> &ids,
                                                          const CaptureDates &dates);

    // Trims white space and line breaks at both ends; nothing left is no name.
    [[nodiscard]] static std::optional<QString> normalisedName(const std::optional<QString> &name);

private:
    // After a move into `targetID`: a current batch the move emptied hands
    // "current" to the target.
    void currentFollowsMove(const QList<Batch> &sources, const QUuid &targetID);
    Batch *findBatch(const QUuid &id);
};
