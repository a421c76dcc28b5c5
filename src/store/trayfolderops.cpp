#include "store/pendingdeletions.h"
#include "store/trayfolder.h"

#include <QLoggingCategory>
#include <QSet>

static Q_LOGGING_CATEGORY(lcOps, "tobrinel.store", QtInfoMsg)

// Batch operations, record rewrites and deletion. What memory holds is what
// the folder holds after every operation, failed or not: an index change
// whose save failed is taken back, a record whose rewrite failed stays as it
// was, so the tray shown after a failure is the one the next launch reads.

template<typename Op>
StoreResult<TraySnapshot> TrayFolder::indexOperation(Op op)
{
    STORE_CHECK(checkWritable());
    const TrayIndex before = m_index;
    op(m_index);
    if (auto saved = saveIndex(); !saved) {
        m_index = before;
        return Failure{saved.error()};
    }
    return snapshot();
}

StoreResult<TraySnapshot> TrayFolder::startBatch(const QString &name, const QDateTime &at)
{
    return indexOperation([&](TrayIndex &index) { index.startBatch(name, at); });
}

StoreResult<TraySnapshot> TrayFolder::renameBatch(const QUuid &batch, const QString &name)
{
    return indexOperation([&](TrayIndex &index) { index.renameBatch(batch, name); });
}

StoreResult<TraySnapshot> TrayFolder::endBatch(const QDateTime &at)
{
    return indexOperation([&](TrayIndex &index) { index.endCurrentBatch(at); });
}

StoreResult<TraySnapshot> TrayFolder::continueBatch(const QUuid &batch, const QDateTime &at)
{
    return indexOperation([&](TrayIndex &index) { index.continueBatch(batch, at); });
}

StoreResult<TraySnapshot> TrayFolder::restoreCurrentBatch(const QUuid &batch)
{
    return indexOperation([&](TrayIndex &index) { index.restoreCurrentBatch(batch); });
}

StoreResult<TraySnapshot> TrayFolder::splitBatch(const QUuid &batch, const QUuid &capture)
{
    const CaptureDates dates = captureDates();
    return indexOperation([&](TrayIndex &index) { index.splitBatch(batch, capture, dates); });
}

StoreResult<MergeOutcome> TrayFolder::mergeBatch(const QUuid &source, const QUuid &target)
{
    const CaptureDates dates = captureDates();
    std::optional<MergeRecord> record;
    STORE_TRY(snap, indexOperation([&](TrayIndex &index) { record = index.mergeBatch(source, target, dates); }));
    return MergeOutcome{std::move(snap), std::move(record)};
}

StoreResult<TraySnapshot> TrayFolder::undoMerge(const MergeRecord &record)
{
    return indexOperation([&](TrayIndex &index) { index.undoMerge(record); });
}

StoreResult<MoveOutcome> TrayFolder::moveCaptures(const QList<QUuid> &ids, const QUuid &batch)
{
    const CaptureDates dates = captureDates();
    std::optional<MoveRecord> record;
    STORE_TRY(snap, indexOperation([&](TrayIndex &index) { record = index.moveCaptures(ids, batch, dates); }));
    return MoveOutcome{std::move(snap), std::move(record)};
}

StoreResult<MoveOutcome> TrayFolder::insertCaptures(const QList<QUuid> &ids, const QUuid &batch,
                                                    const std::optional<QUuid> &before)
{
    const CaptureDates dates = captureDates();
    std::optional<MoveRecord> record;
    STORE_TRY(snap, indexOperation([&](TrayIndex &index) {
                  record = index.insertCaptures(ids, batch, before, dates);
              }));
    return MoveOutcome{std::move(snap), std::move(record)};
}

StoreResult<TraySnapshot> TrayFolder::undoMove(const MoveRecord &record)
{
    const CaptureDates dates = captureDates();
    return indexOperation([&](TrayIndex &index) { index.undoMove(record, dates); });
}

StoreResult<TraySnapshot> TrayFolder::moveQuickShotsToCurrentBatch(const QList<QUuid> &ids, const QDateTime &at)
{
    return indexOperation([&](TrayIndex &index) { index.moveQuickShotsToCurrentBatch(ids, at); });
}

// Records ---------------------------------------------------------------------

Result<void, StoreFailure> TrayFolder::rewriteRecord(const QUuid &id, const CaptureRecord &record)
{
    // The path comes from the key the record is filed under, never from the
    // record itself, so a rewrite stays inside the folder it was asked to change.
    const QString path = recordURL(m_root, id);
    auto bytes = json::encodeCaptureRecord(record);
    if (!bytes)
        return Failure{StoreFailure{StoreError::encoding, path, bytes.error().message}};
    STORE_CHECK(m_files->writeAtomically(path, *bytes));
    m_captures.insert(id, record); // only once it is on disk
    return {};
}

StoreResult<TraySnapshot> TrayFolder::setAnnotations(const Annotations &annotations, const QUuid &capture)
{
    STORE_CHECK(checkWritable());
    const auto it = m_captures.constFind(capture);
    if (it == m_captures.constEnd())
        return snapshot();
    CaptureRecord record = *it;
    const bool empty = annotations.isEmpty();
    record.annotations = empty ? std::nullopt : std::optional<Annotations>(annotations);
    switch (record.status) {
    case CaptureStatus::new_:
    case CaptureStatus::annotated:
        record.status = empty ? CaptureStatus::new_ : CaptureStatus::annotated;
        break;
    case CaptureStatus::saved:
    case CaptureStatus::changed:
        record.status = CaptureStatus::changed;
        break;
    }
    STORE_CHECK(rewriteRecord(capture, record));
    return snapshot();
}

StoreResult<TraySnapshot> TrayFolder::updateRecords(const QHash<QUuid, QString> &savedNames)
{
    STORE_CHECK(checkWritable());
    for (auto it = savedNames.cbegin(); it != savedNames.cend(); ++it) {
        const auto found = m_captures.constFind(it.key());
        if (found == m_captures.constEnd())
            continue;
        CaptureRecord record = *found;
        record.status = CaptureStatus::saved;
        record.savedName = it.value();
        STORE_CHECK(rewriteRecord(it.key(), record));
    }
    return snapshot();
}

StoreResult<TraySnapshot> TrayFolder::setStatus(CaptureStatus status, const QList<QUuid> &ids)
{
    STORE_CHECK(checkWritable());
    for (const QUuid &id : ids) {
        const auto found = m_captures.constFind(id);
        if (found == m_captures.constEnd())
            continue;
        CaptureRecord record = *found;
        record.status = status;
        STORE_CHECK(rewriteRecord(id, record));
    }
    return snapshot();
}

// Deletion ----------------------------------------------------------------------

bool TrayFolder::removeCaptureFolder(const QUuid &id)
{
    const QString folder = captureFolder(m_root, id);
    if (m_files->kind(folder) == StoreFiles::Kind::missing)
        return true;
    // First out of the way under a name the sweep removes and never adopts, so
    // that a folder that cannot be removed now does not come back as a capture.
    const QString trash = m_root + QStringLiteral("/captures/.deleted-") + json::uuidText(id) + u'-'
                          + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const bool moved = static_cast<bool>(m_files->moveNoReplace(folder, trash));
    if (!moved)
        qCWarning(lcOps) << "could not move" << folder << "out of the way before removing it";
    if (auto removed = m_files->remove(moved ? trash : folder); !removed)
        qCWarning(lcOps) << "could not remove" << removed.error().path << ":" << removed.error().detail;
    return moved || m_files->kind(folder) == StoreFiles::Kind::missing;
}

QSet<QUuid> TrayFolder::readPendingDeletions(bool *readable) const
{
    *readable = true;
    const QString path = deletingPath();
    if (m_files->kind(path) == StoreFiles::Kind::missing)
        return {};
    auto bytes = m_files->read(path);
    if (!bytes) {
        *readable = false;
        qCWarning(lcOps) << "could not read" << path << ":" << bytes.error().detail;
        return {};
    }
    auto ids = pendingdeletions::decode(*bytes);
    if (!ids) {
        *readable = false;
        qCWarning(lcOps) << path << "does not decode:" << ids.error().message;
        return {};
    }
    return *ids;
}

Result<void, StoreFailure> TrayFolder::writePendingDeletions(const QSet<QUuid> &ids)
{
    const QString path = deletingPath();
    if (ids.isEmpty()) {
        STORE_CHECK(m_files->remove(path));
    } else {
        auto bytes = pendingdeletions::encode(ids);
        if (!bytes)
            return Failure{StoreFailure{StoreError::encoding, path, bytes.error().message}};
        STORE_CHECK(m_files->writeAtomically(path, *bytes));
    }
    m_pendingDeletions = ids;
    return {};
}

void TrayFolder::settlePendingDeletions()
{
    QSet<QUuid> left;
    for (const QUuid &id : std::as_const(m_pendingDeletions)) {
        if (m_files->kind(captureFolder(m_root, id)) != StoreFiles::Kind::missing)
            left.insert(id);
    }
    if (left == m_pendingDeletions)
        return;
    // A failure only leaves names whose folders are gone: the next load finds
    // nothing to remove for them.
    if (auto written = writePendingDeletions(left); !written)
        qCWarning(lcOps) << "could not update" << deletingPath() << ":" << written.error().detail;
}

StoreResult<TraySnapshot> TrayFolder::deleteCaptures(const QList<QUuid> &ids)
{
    STORE_CHECK(checkWritable());
    if (ids.isEmpty())
        return snapshot();
    const QSet<QUuid> deleted(ids.cbegin(), ids.cend());
    // Noted before the index lets them go: should a folder outlive this call
    // (the process killed midway through a long discard, a folder that can be
    // neither moved nor removed), the next load removes it instead of
    // adopting it back as a capture. Without the note nothing has changed.
    STORE_CHECK(writePendingDeletions(m_pendingDeletions | deleted));
    // Told as soon as noted, should the process end before it gets further.
    tellFilesGone(deleted);
    m_index.removeCaptures(deleted);
    // Once noted, the delete holds whatever "tray.json" says: the next load
    // takes the noted captures out before it reads anything. So a failed
    // index save does not bring them back; the note stays until an index
    // that no longer lists them is on disk.
    const auto saved = saveIndex();
    if (!saved)
        qCWarning(lcOps) << "deleted captures stay noted in" << deletingPath()
                         << "; the index was not saved:" << saved.error().description();
    for (const QUuid &id : ids) {
        m_captures.remove(id);
        removeCaptureFolder(id);
    }
    // Again once the files are gone: whatever was made of them meanwhile
    // (a thumbnail finished from a picture read before) goes too.
    tellFilesGone(deleted);
    if (saved)
        settlePendingDeletions();
    return snapshot();
}

StoreResult<TraySnapshot> TrayFolder::pruneExpiredQuickShots(const QDateTime &now)
{
    return deleteCaptures(m_index.expiredQuickShots(now));
}
