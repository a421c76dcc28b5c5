#pragma once

#include "store/traysnapshot.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>
#include <vector>

// The tray as it shows: a published snapshot less the captures waiting for
// discard. Every list is computed afresh from the two on each call (views ask
// while drawing), in time linear in the number of captures. Holds both by
// reference: make one where it is used, never keep it.
class TrayContent
{
public:
    TrayContent(const TraySnapshot &tray, const QSet<QUuid> &pendingDiscard)
        : m_tray(tray), m_pending(pendingDiscard)
    {}

    // The current batch first (when shown), then the other shown batches,
    // most recently active first; between equal times the one later in the
    // index first. A batch shows while one of its captures is not waiting for
    // discard, or when it is the current batch, started by the user and empty.
    [[nodiscard]] QList<Batch> shownBatches() const;
    // The batch's captures in stored order (oldest first), less those waiting.
    [[nodiscard]] QList<QUuid> tiles(const Batch &batch) const;
    // The quick shots in index order (oldest first), less those waiting.
    [[nodiscard]] QList<QUuid> shownQuickShots() const;
    // The current batch, started by the user, with no capture at all (those
    // waiting for discard count).
    [[nodiscard]] bool isEmptyStartedBatch(const Batch &batch) const;
    [[nodiscard]] bool isCurrent(const QUuid &batch) const
    {
        return m_tray.index.currentBatchID && *m_tray.index.currentBatchID == batch;
    }
    // The current batch is open and the others folded, unless `flipped` holds them.
    [[nodiscard]] bool isOpen(const QUuid &batch, const QSet<QUuid> &flipped) const
    {
        return isCurrent(batch) != flipped.contains(batch);
    }

    // The current batch among `batches` newest first, then `quick` as given,
    // then each other batch of `batches` newest first; captures waiting for
    // discard left out.
    [[nodiscard]] QList<QUuid> displayOrder(const QList<QUuid> &quick, const QList<Batch> &batches) const;
    // The display order of everything shown, folds not considered.
    [[nodiscard]] QList<QUuid> fullOrder() const { return displayOrder(shownQuickShots(), shownBatches()); }
    // The display order of the open batches among those shown, and of the
    // quick shots when `quickShotsOpen`.
    [[nodiscard]] QList<QUuid> visibleCaptures(const QSet<QUuid> &flipped, bool quickShotsOpen) const;
    // The ids of `selection` that show, in display order.
    [[nodiscard]] QList<QUuid> selectedInOrder(const QSet<QUuid> &selection) const;
    // Captures the tray shows.
    [[nodiscard]] int shownCount() const;

    // The first batch in index order holding the capture (waiting or not).
    [[nodiscard]] std::optional<Batch> batchContaining(const QUuid &capture) const;
    [[nodiscard]] std::optional<Batch> batchByID(const QUuid &batch) const;
    [[nodiscard]] bool isQuickShot(const QUuid &capture) const;
    // The earliest quick shot not waiting for discard plus the quick shots'
    // lifetime; none without one.
    [[nodiscard]] std::optional<QDateTime> quickShotsExpiry() const;

private:
    [[nodiscard]] bool isShown(const Batch &batch) const;
    // The places in the index of shownBatches(), in its order.
    [[nodiscard]] std::vector<qsizetype> shownPlaces() const;
    void appendNewestFirst(QList<QUuid> &out, const Batch &batch) const;
    [[nodiscard]] QList<QUuid> displayOrder(const QList<QUuid> &quick, const std::vector<const Batch *> &batches) const;

    const TraySnapshot &m_tray;
    const QSet<QUuid> &m_pending;
};

// `ids` in reverse order.
[[nodiscard]] QList<QUuid> newestFirst(const QList<QUuid> &ids);

// The ids of `order` from the first place of `from` to the first place of
// `to`, both ends included, whichever comes first; none when either is missing.
[[nodiscard]] std::optional<QList<QUuid>> rangeIn(const QList<QUuid> &order, const QUuid &from, const QUuid &to);

// The place an arrow key moves to in `visible` from `anchor` by `step`:
// from before the start (a positive step) or past the end when the anchor is
// not there; clamped to the list. None for an empty list.
[[nodiscard]] std::optional<qsizetype> steppedIndex(const QList<QUuid> &visible,
                                                    const std::optional<QUuid> &anchor, int step);
