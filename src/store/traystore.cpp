/*
 * Puts a worker queue in front of TrayFolder: a public call wraps its arguments in a lambda and
 * passes it to `run`, which queues it on a one-thread pool and hands the result back through a
 * coroutine. `setWhenFilesGo` joins the same queue but returns nothing to await. The folder is
 * touched from queued lambdas alone once the constructor has finished, so it needs no mutex.
 * `load` has to come before operations that write, since the folder refuses those until it has
 * read the tray.
 */
#include "store/traystore.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <optional>

TrayStore::TrayStore(QString root, std::shared_ptr<StoreFiles> files, int lockWaitMs)
    : m_folder(std::make_unique<TrayFolder>(std::move(root), std::move(files), lockWaitMs))
{
    // Copied before any operation can run, so the path getters never read the folder while the
    // pool's thread is using it.
    m_root = m_folder->root();
    m_pool.setMaxThreadCount(1);
    // A negative expiry keeps the idle thread alive between operations.
    m_pool.setExpiryTimeout(-1);
}

// Queued lambdas hold a raw pointer to the folder, so the queue must drain before `m_folder` is
// destroyed.
TrayStore::~TrayStore() { m_pool.waitForDone(); }

bool TrayStore::waitForOperations(int timeoutMs)
{
    // A timeout of -1 waits without limit.
    return m_pool.waitForDone(timeoutMs);
}

// `f` is taken by value and moved into the job. The public methods are plain functions whose
// parameters die when they return the task, so their lambdas must capture by value: a reference
// would dangle by the time the job runs.
template<typename F>
auto TrayStore::run(F f) -> QCoro::Task<std::invoke_result_t<F, TrayFolder &>>
{
    using T = std::invoke_result_t<F, TrayFolder &>;
    TrayFolder *folder = m_folder.get();
    // QFuture wants a default-constructible result; the Result types are not.
    QFuture<std::optional<T>> future =
        QtConcurrent::run(&m_pool, [folder, f = std::move(f)]() -> std::optional<T> { return f(*folder); });
    std::optional<T> result = co_await future;
    // From the await on, the coroutine uses nothing but its own frame, so it can resume even after
    // the store has been destroyed. The job always fills the optional.
    co_return std::move(*result);
}

void TrayStore::setWhenFilesGo(TrayFolder::FilesGone hook)
{
    // On the folder's thread, in its turn: an operation under way keeps the hook it began with.
    TrayFolder *folder = m_folder.get();
    m_pool.start([folder, hook = std::move(hook)]() mutable { folder->setWhenFilesGo(std::move(hook)); });
}

QCoro::Task<TraySnapshot> TrayStore::snapshot()
{
    // Goes through the queue although it changes no tray data: it copies the index and records and
    // advances the snapshot counter.
    return run([](TrayFolder &t) { return t.snapshot(); });
}

QCoro::Task<CaptureDates> TrayStore::captureDates()
{
    return run([](TrayFolder &t) { return t.captureDates(); });
}

QCoro::Task<StoreResult<TrayLoad>> TrayStore::load(QDateTime now, double idleGap, bool never)
{
    // Waiting for another instance's lock holds up the operations queued behind this one, not the
    // caller.
    return run([=](TrayFolder &t) { return t.load(now, idleGap, never); });
}

QCoro::Task<StoreResult<TraySnapshot>> TrayStore::add(QByteArray png, CaptureRecord record,
                                                      CaptureDestination destination, double idleGap, bool never)
{
    return run([png = std::move(png), record = std::move(record), destination, idleGap, never](TrayFolder &t) {
        return t.add(png, record, destination, idleGap, never);
    });
}

QCoro::Task<StoreResult<TraySnapshot>> TrayStore::startBatch(QString name, QDateTime at)
{
    return run([=](TrayFolder &t) { return t.startBatch(name, at); });
}

QCoro::Task<StoreResult<TraySnapshot>> TrayStore::renameBatch(QUuid batch, QString name)
{
    return run([=](TrayFolder &t) { return t.renameBatch(batch, name); });
}

QCoro::Task<StoreResult<TraySnapshot>> TrayStore::endBatch(QDateTime at)
{
    return run([=](TrayFolder &t) { return t.endBatch(at); });
}

QCoro::Task<StoreResult<TraySnapshot>> TrayStore::continueBatch(QUuid batch, QDateTime at)
{
    return run([=](TrayFolder &t) { return t.continueBatch(batch, at); });
}

QCoro::Task<StoreResult<TraySnapshot>> TrayStore::restoreCurrentBatch(QUuid batch)
{
    return run([=](TrayFolder &t) { return t.restoreCurrentBatch(batch); });
}

QCoro::Task<StoreResult<TraySnapshot>> TrayStore::splitBatch(QUuid batch, QUuid capture)
{
    return run([=](TrayFolder &t) { return t.splitBatch(batch, capture); });
}

QCoro::Task<StoreResult<MergeOutcome>> TrayStore::mergeBatch(QUuid source, QUuid target)
{
    return run([=](TrayFolder &t) { return t.mergeBatch(source, target); });
}

QCoro::Task<StoreResult<TraySnapshot>> TrayStore::undoMerge(MergeRecord record)
{
    return run([record = std::move(record)](TrayFolder &t) { return t.undoMerge(record); });
}

QCoro::Task<StoreResult<MoveOutcome>> TrayStore::moveCaptures(QList<QUuid> ids, QUuid batch)
{
    return run([=](TrayFolder &t) { return t.moveCaptures(ids, batch); });
}

QCoro::Task<StoreResult<MoveOutcome>> TrayStore::insertCaptures(QList<QUuid> ids, QUuid batch,
                                                                std::optional<QUuid> before)
{
    return run([=](TrayFolder &t) { return t.insertCaptures(ids, batch, before); });
}

QCoro::Task<StoreResult<TraySnapshot>> TrayStore::undoMove(MoveRecord record)
{
    return run([record = std::move(record)](TrayFolder &t) { return t.undoMove(record); });
}

QCoro::Task<StoreResult<TraySnapshot>> TrayStore::moveQuickShotsToCurrentBatch(QList<QUuid> ids, QDateTime at)
{
    return run([=](TrayFolder &t) { return t.moveQuickShotsToCurrentBatch(ids, at); });
}

QCoro::Task<StoreResult<TraySnapshot>> TrayStore::setAnnotations(Annotations annotations, QUuid capture)
{
    return run([annotations = std::move(annotations), capture](TrayFolder &t) {
        return t.setAnnotations(annotations, capture);
    });
}

QCoro::Task<StoreResult<TraySnapshot>> TrayStore::updateRecords(QHash<QUuid, QString> savedNames)
{
    // Stops at the first record that cannot be written; those rewritten before it stay saved,
    // though the caller gets a failure.
    return run([savedNames = std::move(savedNames)](TrayFolder &t) { return t.updateRecords(savedNames); });
}

QCoro::Task<StoreResult<TraySnapshot>> TrayStore::setStatus(CaptureStatus status, QList<QUuid> ids)
{
    return run([=](TrayFolder &t) { return t.setStatus(status, ids); });
}

QCoro::Task<StoreResult<TraySnapshot>> TrayStore::deleteCaptures(QList<QUuid> ids)
{
    // Fails if the deletion note cannot be written; a failed index save after that is logged and
    // still yields a snapshot.
    return run([ids = std::move(ids)](TrayFolder &t) { return t.deleteCaptures(ids); });
}

QCoro::Task<StoreResult<TraySnapshot>> TrayStore::pruneExpiredQuickShots(QDateTime now)
{
    // Expired shots are picked when the job's turn comes, so changes queued earlier count, but
    // against the `now` given at the call.
    return run([=](TrayFolder &t) { return t.pruneExpiredQuickShots(now); });
}
