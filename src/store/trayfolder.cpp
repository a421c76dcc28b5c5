#include "store/trayfolder.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLockFile>
#include <QtConcurrent/QtConcurrentMap>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <limits>

static Q_LOGGING_CATEGORY(lc, "tobrinel.store", QtInfoMsg)

namespace {

const QString kRecordName = QStringLiteral("capture.json");
const QString kImageName = QStringLiteral("original.png");

// Names the store itself gives to files on their way in or out ("." first);
// the sweep removes them and never takes them for captures.
bool isTransient(const QString &name) { return name.startsWith(u'.'); }

QString stamp(const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); }

} // namespace

TrayFolder::TrayFolder(QString root, std::shared_ptr<StoreFiles> files, int lockWaitMs)
    : m_root(std::move(root)),
      m_files(files ? std::move(files) : std::make_shared<StoreFiles>()),
      m_lockWaitMs(lockWaitMs)
{
    while (m_root.size() > 1 && m_root.endsWith(u'/'))
        m_root.chop(1);
}

TrayFolder::~TrayFolder() = default;

QString TrayFolder::captureFolder(const QString &root, const QUuid &id)
{
    return root + QStringLiteral("/captures/") + json::uuidText(id);
}

QString TrayFolder::imageURL(const QString &root, const QUuid &id)
{
    return captureFolder(root, id) + u'/' + kImageName;
}

QString TrayFolder::recordURL(const QString &root, const QUuid &id)
{
    return captureFolder(root, id) + u'/' + kRecordName;
}

CaptureDates TrayFolder::captureDates() const
{
    CaptureDates dates;
    dates.reserve(m_captures.size());
    for (auto it = m_captures.cbegin(); it != m_captures.cend(); ++it)
        dates.insert(it.key(), it->takenAt);
    return dates;
}

// Lock and state -------------------------------------------------------------

Result<void, StoreFailure> TrayFolder::takeLock()
{
    if (m_lock)
        return {};
    STORE_CHECK(m_files->makePath(m_root));
    auto lock = std::make_unique<QLockFile>(m_root + QStringLiteral("/tray.lock"));
    // A lock left by a process that no longer runs is taken over at once.
    bool locked = lock->tryLock(m_lockWaitMs);
    if (!locked && lock->error() == QLockFile::LockFailedError) {
        // A process killed while it wrote the lock leaves it empty, naming no
        // holder; QLockFile would wait for its age to make it stale. One that
        // has stayed unreadable for a second is such a leftover.
        qint64 pid = 0;
        QString host, app;
        const QFileInfo info(m_root + QStringLiteral("/tray.lock"));
        if (!lock->getLockInfo(&pid, &host, &app)
            && info.lastModified().msecsTo(QDateTime::currentDateTime()) > 1000 && lock->removeStaleLockFile())
            locked = lock->tryLock(0);
    }
    if (!locked) {
        const QString detail = lock->error() == QLockFile::LockFailedError
                                   ? QStringLiteral("in use")
                                   : QStringLiteral("the lock file could not be created");
        return Failure{StoreFailure{StoreError::locked, m_root, detail}};
    }
    m_lock = std::move(lock);
    return {};
}

Result<void, StoreFailure> TrayFolder::checkWritable() const
{
    if (!m_loaded)
        return Failure{StoreFailure{StoreError::notLoaded, m_root, {}}};
    return {};
}

// Reading --------------------------------------------------------------------

std::optional<CaptureRecord> TrayFolder::readCapture(const QString &folder) const
{
    auto bytes = m_files->read(folder + u'/' + kRecordName);
    if (!bytes)
        return std::nullopt;
    auto record = json::decodeCaptureRecord(*bytes);
    if (!record)
        return std::nullopt;
    if (m_files->kind(folder + u'/' + kImageName) != StoreFiles::Kind::file)
        return std::nullopt;
    return std::move(record).value();
}

QList<std::optional<CaptureRecord>> TrayFolder::readCaptures(const QStringList &folders) const
{
    // Decoding dominates a load; records are independent, so use every core.
    return QtConcurrent::blockingMapped<QList<std::optional<CaptureRecord>>>(
        folders, [this](const QString &folder) { return readCapture(folder); });
}

StoreResult<std::optional<QString>> TrayFolder::readIndex(const QDateTime &now)
{
    const QString path = indexPath();
    if (m_files->kind(path) == StoreFiles::Kind::missing)
        return std::optional<QString>(); // a first launch, or a lost index: the sweep adopts

    QString problem;
    if (auto bytes = m_files->read(path); !bytes) {
        problem = bytes.error().description();
    } else if (auto decoded = TrayIndex::decode(*bytes); !decoded) {
        problem = StoreFailure{StoreError::decoding, path, decoded.error().message}.description();
    } else {
        m_index = std::move(decoded).value();
        return std::optional<QString>();
    }

    // Keep the unusable file aside, never replacing an earlier one, before
    // anything is written in its place.
    const QString base = path + QStringLiteral(".unreadable-") + stamp(now);
    for (int n = 1;; ++n) {
        const QString aside = n == 1 ? base : base + u'-' + QString::number(n);
        auto moved = m_files->moveNoReplace(path, aside);
        if (moved) {
            qCWarning(lc) << "tray index kept aside as" << aside << ":" << problem;
            break;
        }
        if (m_files->kind(aside) == StoreFiles::Kind::missing || n >= 1000)
            return Failure{moved.error()};
    }
    return std::optional<QString>(problem);
}

StoreResult<TrayLoad> TrayFolder::load(const QDateTime &now, double idleGap, bool never)
{
    // A tray folder moved elsewhere and linked back is the user's choice; the
    // link is resolved here so that no folder the store works in is a link.
    if (!m_lock && m_files->kind(m_root) == StoreFiles::Kind::symlink) {
        if (const QString target = QFileInfo(m_root).canonicalFilePath(); !target.isEmpty())
            m_root = target;
    }
    STORE_CHECK(takeLock());
    // A link in place of "captures" is refused, not followed: the sweep below
    // would otherwise remove the other files of the folder it points to.
    STORE_CHECK(m_files->makePath(capturesPath()));
    // Leftovers of writes cut short ("tray.json" itself was never touched by them).
    if (auto entries = m_files->list(m_root)) {
        for (const StoreFiles::Entry &e : std::as_const(*entries)) {
            if (e.name.startsWith(QStringLiteral(".tray.json.tmp-")))
                (void)m_files->remove(m_root + u'/' + e.name);
        }
    }

    STORE_TRY(indexFailure, readIndex(now));
    // A capture listed twice (in two batches, or in a batch and as a quick
    // shot) keeps its first place; the index saved below is the repaired one.
    if (m_index.dropRepeatedListings())
        qCWarning(lc) << "tray index listed captures more than once; kept their first places";

    // Captures a delete took out of the tray whose folders may still stand:
    // gone before anything is read or adopted, whatever the index says.
    bool pendingReadable = true;
    m_pendingDeletions = readPendingDeletions(&pendingReadable);
    const QSet<QUuid> pendingOnDisk = m_pendingDeletions;
    if (!m_pendingDeletions.isEmpty()) {
        m_index.removeCaptures(m_pendingDeletions);
        for (const QUuid &id : pendingOnDisk) {
            if (removeCaptureFolder(id))
                m_pendingDeletions.remove(id);
        }
        // The run that noted them may have ended before it told anyone.
        tellFilesGone(pendingOnDisk);
    }

    STORE_TRY(entries, m_files->list(capturesPath()));
    QHash<QString, StoreFiles::Kind> kinds;
    kinds.reserve(entries.size());
    for (const StoreFiles::Entry &e : std::as_const(entries))
        kinds.insert(e.name, e.kind);

    m_captures.clear();
    QSet<QUuid> failed;
    QList<QUuid> toRead;
    QStringList folders;
    for (const QUuid &id : m_index.allCaptureIDs()) {
        const QString name = json::uuidText(id);
        // Only a real folder, not a link to one, holds a capture of ours.
        if (kinds.value(name, StoreFiles::Kind::missing) == StoreFiles::Kind::directory) {
            toRead.append(id);
            folders.append(capturesPath() + u'/' + name);
        } else {
            failed.insert(id);
        }
    }
    QList<std::optional<CaptureRecord>> records = readCaptures(folders);
    m_captures.reserve(toRead.size());
    for (qsizetype i = 0; i < toRead.size(); ++i) {
        // A record naming another capture (copied or edited by hand) would
        // have its rewrites land in that capture's folder: it is kept aside.
        if (records[i] && records[i]->id == toRead.at(i))
            m_captures.insert(toRead.at(i), std::move(*records[i]));
        else
            failed.insert(toRead.at(i));
    }
    if (!failed.isEmpty()) {
        m_index.removeCaptures(failed);
        // Gone from where they were, whether removed or kept aside below.
        tellFilesGone(failed);
        for (const QUuid &id : std::as_const(failed)) {
            const QString name = json::uuidText(id);
            qCWarning(lc) << "capture" << name << "could not be read; left the tray";
            if (kinds.value(name, StoreFiles::Kind::missing) == StoreFiles::Kind::directory) {
                keepDamaged(capturesPath() + u'/' + name, name);
                kinds.remove(name);
            }
        }
        entries.removeIf([&kinds](const StoreFiles::Entry &e) { return !kinds.contains(e.name); });
    }

    sweepOrphans(entries, idleGap, never);
    m_loaded = true;

    const QList<QUuid> expired = m_index.expiredQuickShots(now);
    if (!expired.isEmpty()) {
        STORE_CHECK(deleteCaptures(expired));
    }
    STORE_CHECK(saveIndex());
    // Only once the index that no longer lists them is on disk.
    if (m_pendingDeletions != pendingOnDisk || !pendingReadable) {
        if (auto written = writePendingDeletions(m_pendingDeletions); !written)
            qCWarning(lc) << "could not update" << deletingPath() << ":" << written.error().detail;
    }
    return TrayLoad{snapshot(), indexFailure};
}

// Orphans ---------------------------------------------------------------------

void TrayFolder::sweepOrphans(const QList<StoreFiles::Entry> &entries, double idleGap, bool never)
{
    QSet<QString> listed;
    for (const QUuid &id : m_index.allCaptureIDs())
        listed.insert(json::uuidText(id));

    // Deleted captures whose folders could not be removed: never adopted.
    for (const QUuid &id : std::as_const(m_pendingDeletions))
        listed.insert(json::uuidText(id));

    QList<StoreFiles::Entry> orphans;
    QStringList candidates; // real folders (not links to one): they may hold a capture
    for (const StoreFiles::Entry &e : entries) {
        if (listed.contains(e.name))
            continue;
        orphans.append(e);
        if (!isTransient(e.name) && e.kind == StoreFiles::Kind::directory)
            candidates.append(capturesPath() + u'/' + e.name);
    }
    QList<std::optional<CaptureRecord>> records = readCaptures(candidates);

    QList<CaptureRecord> adoptable;
    QSet<QUuid> adopting;
    qsizetype next = 0;
    for (const StoreFiles::Entry &e : std::as_const(orphans)) {
        const QString path = capturesPath() + u'/' + e.name;
        if (!isTransient(e.name) && e.kind == StoreFiles::Kind::directory) {
            if (auto &record = records[next++]) {
                const QUuid id = record->id;
                if (e.name == json::uuidText(id) && !adopting.contains(id)) {
                    adopting.insert(id);
                    adoptable.append(std::move(*record));
                } else {
                    // A valid capture under another name: keep it, but not as a live capture.
                    keepDamaged(path, e.name);
                }
                continue;
            }
            // A record that no longer decodes beside its image: a hand edit gone
            // wrong, not an add cut short (that never got as far as the record).
            if (m_files->kind(path + u'/' + kRecordName) == StoreFiles::Kind::file
                && m_files->kind(path + u'/' + kImageName) == StoreFiles::Kind::file) {
                keepDamaged(path, e.name);
                continue;
            }
        }
        if (auto removed = m_files->remove(path); !removed)
            qCWarning(lc) << "could not remove" << path << ":" << removed.error().detail;
    }
    adopt(std::move(adoptable), idleGap, never);
}

void TrayFolder::adopt(QList<CaptureRecord> records, double idleGap, bool never)
{
    if (records.isEmpty())
        return;
    std::stable_sort(records.begin(), records.end(), [](const CaptureRecord &a, const CaptureRecord &b) {
        return a.takenAt < b.takenAt;
    });
    const double gap = never ? std::numeric_limits<double>::infinity() : idleGap;
    std::optional<Batch> batch;
    for (CaptureRecord &record : records) {
        if (batch && batch->lastCaptureAt->msecsTo(record.takenAt) / 1000.0 > gap) {
            m_index.batches.append(*batch);
            batch.reset();
        }
        if (!batch)
            batch = Batch(QUuid::createUuid(), std::nullopt, record.takenAt, false);
        batch->captureIDs.append(record.id);
        batch->lastCaptureAt = record.takenAt;
        qCInfo(lc) << "adopted capture" << json::uuidText(record.id) << "into the tray";
        m_captures.insert(record.id, std::move(record));
    }
    m_index.batches.append(*batch);
}

void TrayFolder::keepDamaged(const QString &folder, const QString &name)
{
    if (!m_files->makePath(damagedPath()))
        return; // left where it is: the sweep only removes folders that hold no capture
    for (int n = 1; n <= 1000; ++n) {
        const QString to = damagedPath() + u'/' + (n == 1 ? name : name + u'-' + QString::number(n));
        if (m_files->moveNoReplace(folder, to)) {
            qCWarning(lc) << "capture folder kept as" << to;
            return;
        }
        if (m_files->kind(to) == StoreFiles::Kind::missing)
            return;
    }
}

// Writing ---------------------------------------------------------------------

Result<void, StoreFailure> TrayFolder::saveIndex()
{
    STORE_CHECK(checkWritable());
    STORE_CHECK(m_files->makePath(m_root));
    auto bytes = m_index.encode();
    if (!bytes)
        return Failure{StoreFailure{StoreError::encoding, indexPath(), bytes.error().message}};
    return m_files->writeAtomically(indexPath(), *bytes);
}

StoreResult<TraySnapshot> TrayFolder::add(const QByteArray &png, const CaptureRecord &record,
                                          CaptureDestination destination, double idleGap, bool never)
{
    STORE_CHECK(checkWritable());
    const QString folder = captureFolder(m_root, record.id);
    // Never write over a filed capture, whatever its identifier's source.
    if (m_captures.contains(record.id) || m_index.allCaptureIDs().contains(record.id))
        return Failure{StoreFailure{StoreError::duplicate, folder, json::uuidText(record.id)}};
    const StoreFiles::Kind existing = m_files->kind(folder);
    if (existing != StoreFiles::Kind::missing && existing != StoreFiles::Kind::directory)
        return Failure{StoreFailure{StoreError::fileSystem, folder, QStringLiteral("Not a folder.")}};

    // Until the index lists it the folder is no capture of the tray, and the
    // caller is told the filing failed: a failure below takes it away again,
    // or the next load would adopt it back as a capture nobody saw filed.
    const auto giveUp = [&](const StoreFailure &failure) -> StoreResult<TraySnapshot> {
        if (existing == StoreFiles::Kind::missing) {
            if (auto removed = m_files->remove(folder); !removed)
                qCWarning(lc) << "could not remove the folder of a capture that was not filed:"
                              << removed.error().description();
        }
        return Failure{failure};
    };
    STORE_CHECK(m_files->makePath(folder));
    if (auto written = m_files->writeAtomically(folder + u'/' + kImageName, png); !written)
        return giveUp(written.error());
    auto bytes = json::encodeCaptureRecord(record);
    if (!bytes)
        return giveUp(StoreFailure{StoreError::encoding, folder + u'/' + kRecordName, bytes.error().message});
    if (auto written = m_files->writeAtomically(folder + u'/' + kRecordName, *bytes); !written)
        return giveUp(written.error());

    const TrayIndex before = m_index;
    if (destination.kind == CaptureDestination::Kind::quickShot) {
        m_index.quickShots.append(QuickShot{record.id, record.takenAt});
    } else {
        const QUuid batch = m_index.batchForNewCapture(record.takenAt, idleGap, never, destination.forceNewBatch);
        m_index.appendCapture(record.id, record.takenAt, batch);
    }
    if (auto saved = saveIndex(); !saved) {
        m_index = before;
        return giveUp(saved.error());
    }
    m_captures.insert(record.id, record);
    return snapshot();
}
