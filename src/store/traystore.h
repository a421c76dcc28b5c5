#pragma once

#include "store/trayfolder.h"

#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <memory>

// The tray folder as an actor: its operations run one at a time, in the order
// they were called, on a thread of the store's own, and each finishes its
// writes before the next begins. Callers on the main thread await the tasks.
// Arguments are copied before anything runs, so callers may drop theirs.
class TrayStore
{
public:
    explicit TrayStore(QString root, std::shared_ptr<StoreFiles> files = nullptr,
                       int lockWaitMs = TrayFolder::defaultLockWaitMs);
    // Waits for the operation under way and every one queued behind it.
    ~TrayStore();
    TrayStore(const TrayStore &) = delete;
    TrayStore &operator=(const TrayStore &) = delete;

    // Any thread, at once: they read only the root.
    [[nodiscard]] const QString &root() const { return m_root; }
    [[nodiscard]] QString captureFolder(const QUuid &id) const { return TrayFolder::captureFolder(m_root, id); }
    [[nodiscard]] QString imageURL(const QUuid &id) const { return TrayFolder::imageURL(m_root, id); }
    [[nodiscard]] QString recordURL(const QUuid &id) const { return TrayFolder::recordURL(m_root, id); }

    // Blocks until the operations called so far have run, at most
    // `timeoutMs`; false when one still runs then. Their callers are
    // resumed later, on their own thread's loop.
    bool waitForOperations(int timeoutMs);

    // TrayFolder::setWhenFilesGo, for the operations called after it.
    void setWhenFilesGo(TrayFolder::FilesGone hook);

    QCoro::Task<TraySnapshot> snapshot();
    QCoro::Task<CaptureDates> captureDates();

    // `idleGap` and `never` split the captures that are adopted back into the
    // tray (those whose folders the index did not list) into batches.
    QCoro::Task<StoreResult<TrayLoad>> load(QDateTime now, double idleGap = 1800, bool never = false);
    QCoro::Task<StoreResult<TraySnapshot>> add(QByteArray png, CaptureRecord record,
                                               CaptureDestination destination, double idleGap, bool never);

    QCoro::Task<StoreResult<TraySnapshot>> startBatch(QString name, QDateTime at);
    QCoro::Task<StoreResult<TraySnapshot>> renameBatch(QUuid batch, QString name);
    QCoro::Task<StoreResult<TraySnapshot>> endBatch(QDateTime at);
    QCoro::Task<StoreResult<TraySnapshot>> continueBatch(QUuid batch, QDateTime at);
    QCoro::Task<StoreResult<TraySnapshot>> restoreCurrentBatch(QUuid batch);
    QCoro::Task<StoreResult<TraySnapshot>> splitBatch(QUuid batch, QUuid capture);
    QCoro::Task<StoreResult<MergeOutcome>> mergeBatch(QUuid source, QUuid target);
    QCoro::Task<StoreResult<TraySnapshot>> undoMerge(MergeRecord record);
    QCoro::Task<StoreResult<MoveOutcome>> moveCaptures(QList<QUuid> ids, QUuid batch);
    QCoro::Task<StoreResult<MoveOutcome>> insertCaptures(QList<QUuid> ids, QUuid batch,
                                                         std::optional<QUuid> before);
    QCoro::Task<StoreResult<TraySnapshot>> undoMove(MoveRecord record);
    QCoro::Task<StoreResult<TraySnapshot>> moveQuickShotsToCurrentBatch(QList<QUuid> ids, QDateTime at);

    QCoro::Task<StoreResult<TraySnapshot>> setAnnotations(Annotations annotations, QUuid capture);
    QCoro::Task<StoreResult<TraySnapshot>> updateRecords(QHash<QUuid, QString> savedNames);
    QCoro::Task<StoreResult<TraySnapshot>> setStatus(CaptureStatus status, QList<QUuid> ids);
    // `delete` is a keyword.
    QCoro::Task<StoreResult<TraySnapshot>> deleteCaptures(QList<QUuid> ids);
    QCoro::Task<StoreResult<TraySnapshot>> pruneExpiredQuickShots(QDateTime now);

private:
    // Runs `f(folder)` on the store's thread and resumes the caller with its result.
    template<typename F>
    auto run(F f) -> QCoro::Task<std::invoke_result_t<F, TrayFolder &>>;

    QString m_root;
    std::unique_ptr<TrayFolder> m_folder;
    QThreadPool m_pool; // one thread: operations in order, never two at once
};
