#pragma once

#include "model/capturerecord.h"
#include "model/trayindex.h"

#include <QHash>
#include <QUuid>

#include <cstdint>
#include <optional>

// A copy of the whole tray as the store holds it, published to the interface.
struct TraySnapshot
{
    TrayIndex index;
    QHash<QUuid, CaptureRecord> captures;
    // The store numbers its snapshots in the order it made them (from 1), so
    // that one finishing late cannot be shown over a newer one; 0 for a
    // snapshot not made by the store. Not part of the tray: equality ignores it.
    std::uint64_t sequence = 0;

    // Captures in the current batch; 0 when no batch is current.
    [[nodiscard]] qsizetype currentBatchCount() const
    {
        const std::optional<Batch> current = index.currentBatch();
        return current ? current->captureIDs.size() : 0;
    }

    friend bool operator==(const TraySnapshot &a, const TraySnapshot &b)
    {
        return a.index == b.index && a.captures == b.captures;
    }
};

// Where a confirmed capture is filed.
struct CaptureDestination
{
    enum class Kind { batch, quickShot };
    Kind kind = Kind::batch;
    bool forceNewBatch = false; // only meaningful for `batch`

    [[nodiscard]] static CaptureDestination batch(bool forceNewBatch) { return {Kind::batch, forceNewBatch}; }
    [[nodiscard]] static CaptureDestination quickShot() { return {Kind::quickShot, false}; }

    friend bool operator==(const CaptureDestination &a, const CaptureDestination &b)
    {
        return a.kind == b.kind && (a.kind == Kind::quickShot || a.forceNewBatch == b.forceNewBatch);
    }
};

// What `load` gives: the tray, and why "tray.json" could not be used when it
// could not (the file was then kept aside and the tray rebuilt from the
// capture folders).
struct TrayLoad
{
    TraySnapshot snapshot;
    std::optional<QString> indexFailure;
};

struct MergeOutcome
{
    TraySnapshot snapshot;
    std::optional<MergeRecord> record;
};

struct MoveOutcome
{
    TraySnapshot snapshot;
    std::optional<MoveRecord> record;
};
