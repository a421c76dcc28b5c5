#pragma once

#include "model/capturerecord.h"
#include "model/trayindex.h"
#include "store/storeerror.h"
#include "store/storefiles.h"
#include "store/traysnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

class QLockFile;

// The tray folder on disk and its contents in memory: the one live TrayIndex
// and every capture's record. Each operation writes its change before it
// returns, and memory never runs ahead of the folder: an operation whose
// write fails leaves memory as the folder has it (its change taken back), so
// the tray shown after a failure is the one the next launch reads. Not
// thread-safe: TrayStore runs it on one thread.
//
// Layout under the root: "tray.json", "captures/<UUID>/{original.png,
// capture.json, layer images}", "damaged/" for capture folders that could not
// be used but must not be lost, "deleting.json" while deleted captures'
// folders may still stand, "tray.lock". The root may be a symbolic link (it is
// resolved once, at load); "captures" and "damaged" may not: the store never
// lists, moves or removes anything through a link.
class TrayFolder
{
public:
    // How long `load` waits for another instance to let go of the folder.
    static constexpr int defaultLockWaitMs = 3000;

    explicit TrayFolder(QString root, std::shared_ptr<StoreFiles> files = nullptr,
                        int lockWaitMs = defaultLockWaitMs);
    ~TrayFolder();
    TrayFolder(const TrayFolder &) = delete;
    TrayFolder &operator=(const TrayFolder &) = delete;

    [[nodiscard]] const QString &root() const { return m_root; }
    // Told the files of captures that leave for good (their pictures and
    // records), so that what was made of them elsewhere goes too: once a
    // delete has noted them, again once their folders are removed, and for
    // captures a load takes out (noted before the last run ended, or whose
    // folders are missing or unreadable). Called on the folder's thread.
    using FilesGone = std::function<void(const QStringList &files)>;
    void setWhenFilesGo(FilesGone hook) { m_filesGone = std::move(hook); }
    [[nodiscard]] static QString captureFolder(const QString &root, const QUuid &id);
    [[nodiscard]] static QString imageURL(const QString &root, const QUuid &id);
    // The capture's record, "capture.json": rewritten whole (a new file)
    // whenever the record changes.
    [[nodiscard]] static QString recordURL(const QString &root, const QUuid &id);

    [[nodiscard]] const TrayIndex &index() const { return m_index; }
    [[nodiscard]] const QHash<QUuid, CaptureRecord> &captures() const { return m_captures; }
    // Each one numbered after the one made before it.
    [[nodiscard]] TraySnapshot snapshot() { return {m_index, m_captures, ++m_snapshots}; }
    // Every record's takenAt.
    [[nodiscard]] CaptureDates captureDates() const;

    // Takes the folder's lock, reads the index and every record, repairs the
    // folder and removes expired quick shots. Capture folders that the index
    // does not list are adopted into new batches split at `idleGap` (seconds;
    // one batch when `never`).
    StoreResult<TrayLoad> load(const QDateTime &now, double idleGap, bool never);
    StoreResult<TraySnapshot> add(const QByteArray &png, const CaptureRecord &record,
                                  CaptureDestination destination, double idleGap, bool never);
    Result<void, StoreFailure> saveIndex();

    // Index operations: run on the index, then the index is saved.
    StoreResult<TraySnapshot> startBatch(const QString &name, const QDateTime &at);
    StoreResult<TraySnapshot> renameBatch(const QUuid &batch, const QString &name);
    StoreResult<TraySnapshot> endBatch(const QDateTime &at);
    StoreResult<TraySnapshot> continueBatch(const QUuid &batch, const QDateTime &at);
    StoreResult<TraySnapshot> restoreCurrentBatch(const QUuid &batch);
    StoreResult<TraySnapshot> splitBatch(const QUuid &batch, const QUuid &capture);
    StoreResult<MergeOutcome> mergeBatch(const QUuid &source, const QUuid &target);
    StoreResult<TraySnapshot> undoMerge(const MergeRecord &record);
    StoreResult<MoveOutcome> moveCaptures(const QList<QUuid> &ids, const QUuid &batch);
    StoreResult<MoveOutcome> insertCaptures(const QList<QUuid> &ids, const QUuid &batch,
                                            const std::optional<QUuid> &before);
    StoreResult<TraySnapshot> undoMove(const MoveRecord &record);
    StoreResult<TraySnapshot> moveQuickShotsToCurrentBatch(const QList<QUuid> &ids, const QDateTime &at);

    // Record operations.
    StoreResult<TraySnapshot> setAnnotations(const Annotations &annotations, const QUuid &capture);
    StoreResult<TraySnapshot> updateRecords(const QHash<QUuid, QString> &savedNames);
    StoreResult<TraySnapshot> setStatus(CaptureStatus status, const QList<QUuid> &ids);
    StoreResult<TraySnapshot> deleteCaptures(const QList<QUuid> &ids);
    StoreResult<TraySnapshot> pruneExpiredQuickShots(const QDateTime &now);

private:
    [[nodiscard]] QString capturesPath() const { return m_root + QStringLiteral("/captures"); }
    [[nodiscard]] QString indexPath() const { return m_root + QStringLiteral("/tray.json"); }
    [[nodiscard]] QString damagedPath() const { return m_root + QStringLiteral("/damaged"); }
    [[nodiscard]] QString deletingPath() const { return m_root + QStringLiteral("/deleting.json"); }

    Result<void, StoreFailure> takeLock();
    // Writing is allowed only once the tray on disk has been read.
    Result<void, StoreFailure> checkWritable() const;
    // The record in `folder` (known to be a real folder), when it decodes and
    // the folder holds "original.png".
    [[nodiscard]] std::optional<CaptureRecord> readCapture(const QString &folder) const;
    // Reads "tray.json"; a file that exists but cannot be used is kept aside.
    StoreResult<std::optional<QString>> readIndex(const QDateTime &now);
    // readCapture for each folder, in parallel; results in the same order.
    [[nodiscard]] QList<std::optional<CaptureRecord>> readCaptures(const QStringList &folders) const;
    // Every entry of "captures" (as listed) that is not a listed capture's
    // folder: adopted when it holds a valid capture named by its identifier,
    // kept under "damaged" when it holds one under another name, else removed.
    void sweepOrphans(const QList<StoreFiles::Entry> &entries, double idleGap, bool never);
    void adopt(QList<CaptureRecord> records, double idleGap, bool never);
    // Moves a capture folder under "damaged" with a name that replaces nothing.
    void keepDamaged(const QString &folder, const QString &name);
    // Renames the folder out of the way, then removes it. True once no folder
    // stands under the capture's name.
    bool removeCaptureFolder(const QUuid &id);
    // The deleted captures noted in "deleting.json"; none when it is missing
    // or unreadable (`readable` then says which).
    [[nodiscard]] QSet<QUuid> readPendingDeletions(bool *readable) const;
    // Writes `ids` as the pending deletions (removes the file when empty).
    Result<void, StoreFailure> writePendingDeletions(const QSet<QUuid> &ids);
    // Drops from the pending deletions every capture whose folder is gone.
    void settlePendingDeletions();
    // Tells `m_filesGone` the files of these captures.
    template<typename Ids>
    void tellFilesGone(const Ids &ids) const;
    // Writes the record into the folder of `id`, whatever the record says.
    Result<void, StoreFailure> rewriteRecord(const QUuid &id, const CaptureRecord &record);
    template<typename Op>
    StoreResult<TraySnapshot> indexOperation(Op op);

    QString m_root;
    std::shared_ptr<StoreFiles> m_files;
    int m_lockWaitMs;
    std::unique_ptr<QLockFile> m_lock;
    bool m_loaded = false;
    TrayIndex m_index;
    QHash<QUuid, CaptureRecord> m_captures;
    std::uint64_t m_snapshots = 0;
    QSet<QUuid> m_pendingDeletions; // as "deleting.json" holds them
    FilesGone m_filesGone;
};

template<typename Ids>
void TrayFolder::tellFilesGone(const Ids &ids) const
{
    if (!m_filesGone || ids.isEmpty())
        return;
    QStringList files;
    files.reserve(ids.size() * 2);
    for (const QUuid &id : ids)
        files << imageURL(m_root, id) << recordURL(m_root, id);
    m_filesGone(files);
}
