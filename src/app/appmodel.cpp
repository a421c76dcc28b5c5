/*
 * Turns the interface's tray edits into store calls and publishes what the store answers. An edit
 * hands its store task to finish() or finishWithRecord(), which waits for it and passes the new
 * snapshot to publish(), the only place where m_tray changes. When the store refuses an edit,
 * failed() fetches what it still holds and publishes that instead. The lookups for groups, members
 * and step numbers read the last published snapshot, so they answer at once without waiting for
 * the store. The free functions at the end put together the application's name and version text.
 */
#include "app/appmodel.h"

#include "export/sharedthumbnails.h"
#include "model/annotations.h"
#include "platform/clock.h"
#include "platform/platform.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSysInfo>
#include <qcoro/qcorotask.h>

#ifndef TOBRINEL_VERSION
// This must be a quoted literal, as must the build number below: infoPlistString() pastes both
// into QStringLiteral, which does not take a variable.
#define TOBRINEL_VERSION "1.0.0"
#endif
#ifndef TOBRINEL_BUILD
#define TOBRINEL_BUILD "1"
#endif

namespace {

Q_LOGGING_CATEGORY(lcModel, "tobrinel.app", QtInfoMsg)

// The whole reason goes to the log; the user is shown its brief form where
// they acted.
TrayEdit refused(const StoreFailure &failure)
{
    qCWarning(lcModel) << "tray change not saved:" << failure.description();
    return TrayEdit::failure(failure.brief());
}

// Outside the coroutines: a logging category's function-local object in a
// coroutine frame draws GCC's subobject-linkage warning.
void logLoadTrouble(const char *what, const QString &text)
{
    qCWarning(lcModel) << what << text;
}

// The enum's raw value is itself the number of seconds. IdleGap::never gets a number here too,
// which is why load() tells the store about that case with a separate flag.
double idleGapSeconds(IdleGap gap)
{
    return double(rawValue(gap));
}

} // namespace

// The platform is kept by reference and has to outlive the model. The store is built from the
// member m_trayFolder, because the parameter of nearly the same name has been moved from by then;
// m_trayFolder must therefore stay declared before m_store.
AppModel::AppModel(Platform &platform, SettingsStore settings, QString trayFolder, QObject *parent,
                   std::shared_ptr<StoreFiles> files)
    : QObject(parent)
    , m_platform(platform)
    , m_settings(std::move(settings))
    , m_permission(platform.permission(), platform.clock())
    , m_trayFolder(std::move(trayFolder))
    , m_store(std::make_unique<TrayStore>(m_trayFolder, std::move(files)))
{
}

AppModel::~AppModel() = default;

void AppModel::setSharedThumbnailCache(const QString &folder)
{
    // An empty folder takes away a callback set earlier, so thumbnails are then left alone.
    if (folder.isEmpty()) {
        m_store->setWhenFilesGo({});
        return;
    }
    // The lambda holds its own copy of the folder and nothing of the model, so it does not matter
    // to it when the store runs it.
    m_store->setWhenFilesGo([folder](const QStringList &files) { SharedThumbnails::forget(folder, files); });
}

AppModel::WriteUnderWay::WriteUnderWay(AppModel &model)
    : m_model(&model)
{
    ++model.m_writesUnderWay;
}

AppModel::WriteUnderWay::~WriteUnderWay()
{
    // The count drops before the signal goes out, so a slot that reads writesUnderWay() sees 0.
    // Two overlapping writes count 1, 2, 1, 0 and give one signal, at the end. A guard that
    // outlives the model finds the pointer null and does nothing.
    if (m_model && --m_model->m_writesUnderWay == 0)
        emit m_model->writesSettled();
}

bool AppModel::waitForStore(int timeoutMs)
{
    return m_store->waitForOperations(timeoutMs);
}

QDateTime AppModel::now() const
{
    return m_platform.clock().wallTime();
}

void AppModel::publish(const TraySnapshot &snapshot)
{
    // A snapshot with sequence 0 skips the order check and leaves the newest number as it was. For
    // the others, once 7 is published, 5 is dropped, while a second 7 goes on to the comparison
    // below.
    if (snapshot.sequence != 0) {
        if (snapshot.sequence < m_newestPublished)
            return;
        // Raised before the comparison, so that a snapshot equal to the current one still bars
        // those older than itself.
        m_newestPublished = snapshot.sequence;
    }
    if (snapshot == m_tray)
        return;
    // Stored before the signal, since observers read tray() from their slots.
    m_tray = snapshot;
    emit trayChanged();
}

void AppModel::setCapturing(bool capturing)
{
    if (capturing == m_capturing)
        return;
    m_capturing = capturing;
    emit isCapturingChanged();
}

void AppModel::setLastError(const std::optional<QString> &error)
{
    // The same error twice in a row is announced once. To have it announced again, the error must
    // be cleared with an empty optional in between.
    if (error == m_lastError)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

// Every edit below holds a guard on the model across its waits: the store
// finishes its work before it goes, but the completion of an edit can still
// be queued when the model has gone, and must then touch nothing of it.

QCoro::Task<void> AppModel::load()
{
    const QPointer<AppModel> alive(this);
    const IdleGap gap = m_settings.idleGap();
    auto result = co_await m_store->load(now(), idleGapSeconds(gap), gap == IdleGap::never);
    if (!alive)
        co_return;
    if (!result) {
        // Set before the next wait, while the model is known to be there.
        setLastError(QStringLiteral("The tray could not be loaded: ") + result.error().description());
        // A load can fail after every capture was read (the index could not
        // be written back): the store holds them as the next launch reads
        // them again, so they are shown rather than an empty tray. After an
        // earlier failure the store holds nothing, and nothing changes.
        const TraySnapshot held = co_await m_store->snapshot();
        // The log says which of the two happened.
        if (!held.captures.isEmpty() || !held.index.batches.isEmpty())
            logLoadTrouble("the tray was read but could not be written back:", result.error().description());
        else
            logLoadTrouble("the tray could not be loaded:", result.error().description());
        // Checked a second time because the model may have gone during the wait for the snapshot.
        // The log lines above use only locals of this coroutine.
        if (alive)
            publish(held);
        co_return;
    }
    // This load succeeded in spite of the index, so both the error and the captures are passed on.
    // The error comes first: a slot on trayChanged can already read it.
    if (result->indexFailure) {
        logLoadTrouble("the tray index could not be used and was kept aside:", *result->indexFailure);
        setLastError(QStringLiteral("The tray could not be loaded: ") + *result->indexFailure);
    }
    publish(result->snapshot);
}

QCoro::Task<TrayEdit> AppModel::finish(QCoro::Task<StoreResult<TraySnapshot>> edit)
{
    const QPointer<AppModel> alive(this);
    const auto result = co_await std::move(edit);
    // The edit has been decided even though the model has gone, so the caller still learns the
    // true outcome and a refusal is still logged.
    if (!alive)
        co_return result ? TrayEdit::success() : refused(result.error());
    if (result) {
        publish(*result);
        co_return TrayEdit::success();
    }
    // refused() is called for its log entry as well as for the brief text; failed() only wraps
    // that text again and does not log.
    const QString text = refused(result.error()).error;
    co_return co_await failed(text);
}

// `text` lives in the caller's frame; g++ 12 destroys a by-value argument of
// a coroutine called inside co_await twice.
QCoro::Task<TrayEdit> AppModel::failed(const QString &text)
{
    // The store took the change back: what it holds is what the folder holds.
    const QPointer<AppModel> alive(this);
    // Reads m_store before any wait of its own, so callers must have checked that the model is
    // alive just before calling.
    const TraySnapshot held = co_await m_store->snapshot();
    if (alive)
        publish(held);
    co_return TrayEdit::failure(text);
}

// Outcome needs a `snapshot` and a `record` that fits R. Callers name both types, since R cannot
// be deduced from the task.
template<typename Outcome, typename R>
QCoro::Task<TrayEditWith<R>> AppModel::finishWithRecord(QCoro::Task<StoreResult<Outcome>> edit)
{
    const QPointer<AppModel> alive(this);
    const auto result = co_await std::move(edit);
    if (!result) {
        const QString text = refused(result.error()).error;
        if (!alive)
            co_return TrayEditWith<R>{TrayEdit::failure(text), std::nullopt};
        // Awaited on its own: g++ 12 frees a temporary built around a
        // co_await twice.
        const TrayEdit edit = co_await failed(text);
        co_return TrayEditWith<R>{edit, std::nullopt};
    }
    // Only the publishing depends on the model: the record is returned either way, because the
    // store has made the change.
    if (alive)
        publish(result->snapshot);
    co_return TrayEditWith<R>{TrayEdit::success(), result->record};
}

// Like the edits below, a plain function and no coroutine: the time is read and the store called
// right here, before the caller awaits the answer.
QCoro::Task<TrayEdit> AppModel::endBatch()
{
    return finish(m_store->endBatch(now()));
}

QCoro::Task<TrayEdit> AppModel::pruneExpiredQuickShots()
{
    return finish(m_store->pruneExpiredQuickShots(now()));
}

QCoro::Task<TrayEdit> AppModel::setAnnotations(Annotations annotations, QUuid capture)
{
    return finish(m_store->setAnnotations(std::move(annotations), capture));
}

QCoro::Task<TrayEdit> AppModel::startBatch(QString name)
{
    return finish(m_store->startBatch(std::move(name), now()));
}

QCoro::Task<TrayEdit> AppModel::renameBatch(QUuid batch, QString name)
{
    return finish(m_store->renameBatch(batch, std::move(name)));
}

QCoro::Task<TrayEdit> AppModel::deleteCaptures(QList<QUuid> ids)
{
    return finish(m_store->deleteCaptures(std::move(ids)));
}

QCoro::Task<TrayEdit> AppModel::updateRecords(QHash<QUuid, QString> savedNames)
{
    return finish(m_store->updateRecords(std::move(savedNames)));
}

QCoro::Task<TrayEdit> AppModel::continueBatch(QUuid batch)
{
    return finish(m_store->continueBatch(batch, now()));
}

QCoro::Task<TrayEdit> AppModel::restoreCurrentBatch(QUuid batch)
{
    return finish(m_store->restoreCurrentBatch(batch));
}

QCoro::Task<TrayEdit> AppModel::splitBatch(QUuid batch, QUuid capture)
{
    return finish(m_store->splitBatch(batch, capture));
}

QCoro::Task<TrayEditWith<MergeRecord>> AppModel::mergeBatch(QUuid source, QUuid target)
{
    return finishWithRecord<MergeOutcome, MergeRecord>(m_store->mergeBatch(source, target));
}

QCoro::Task<TrayEdit> AppModel::undoMerge(MergeRecord record)
{
    return finish(m_store->undoMerge(std::move(record)));
}

QCoro::Task<TrayEditWith<MoveRecord>> AppModel::moveCaptures(QList<QUuid> ids, QUuid batch)
{
    return finishWithRecord<MoveOutcome, MoveRecord>(m_store->moveCaptures(std::move(ids), batch));
}

QCoro::Task<TrayEditWith<MoveRecord>> AppModel::insertCaptures(QList<QUuid> ids, QUuid batch,
                                                               std::optional<QUuid> before)
{
    return finishWithRecord<MoveOutcome, MoveRecord>(m_store->insertCaptures(std::move(ids), batch, before));
}

QCoro::Task<TrayEdit> AppModel::undoMove(MoveRecord record)
{
    return finish(m_store->undoMove(std::move(record)));
}

QCoro::Task<TrayEdit> AppModel::moveQuickShotsToCurrentBatch(QList<QUuid> ids)
{
    return finish(m_store->moveQuickShotsToCurrentBatch(std::move(ids), now()));
}

AppModel::Group AppModel::group(const QUuid &capture) const
{
    for (const Batch &batch : m_tray.index.batches) {
        if (batch.captureIDs.contains(capture))
            return {batch.captureIDs, batch.name};
    }
    // Also reached for a capture that is in no batch and is no quick shot; the list then does not
    // contain the capture asked about.
    QList<QUuid> quick;
    for (const QuickShot &q : m_tray.index.quickShots)
        quick.append(q.id);
    return {quick, QStringLiteral("Quick shots")};
}

QList<QUuid> AppModel::batchMembers(const QUuid &capture) const
{
    for (const Batch &batch : m_tray.index.batches) {
        if (batch.captureIDs.contains(capture))
            return batch.captureIDs;
    }
    // Unlike group(), a quick shot stands alone here, so stepNumbers() does not count the marks of
    // other quick shots before its own.
    return {capture};
}

QHash<QUuid, qint64> AppModel::stepNumbers(const QUuid &capture, const std::optional<Annotations> &editing) const
{
    const QList<QUuid> members = batchMembers(capture);
    QList<QUuid> order;
    QHash<QUuid, Annotations> annotations;
    for (const QUuid &id : members) {
        order.append(id);
        // Tested before the stored record is looked up, so the marks being edited count even when
        // the tray has no record of the capture. In a batch A, B, C with B being edited, the order
        // stays A, B, C and only B's marks are replaced.
        if (id == capture && editing) {
            annotations.insert(id, *editing);
            continue;
        }
        const auto it = m_tray.captures.constFind(id);
        if (it != m_tray.captures.constEnd() && it->annotations)
            annotations.insert(id, *it->annotations);
    }
    return StepNumbering::numbers(order, annotations);
}

// Newest means last in the batch's list, not latest by time, so insertCaptures() can change the
// answer by placing an older capture at the end. The emptiness check has to come first, as last()
// requires a non-empty list.
std::optional<CaptureRecord> AppModel::newestCaptureInCurrentBatch() const
{
    const std::optional<Batch> current = m_tray.index.currentBatch();
    if (!current || current->captureIDs.isEmpty())
        return std::nullopt;
    const auto it = m_tray.captures.constFind(current->captureIDs.last());
    if (it == m_tray.captures.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> infoPlistString(const QString &key)
{
    if (key == u"CFBundleDisplayName")
        return QStringLiteral("Tobrinel Zuroz");
    if (key == u"CFBundleName")
        return QStringLiteral("Tobrinel");
    if (key == u"CFBundleShortVersionString")
        return QStringLiteral(TOBRINEL_VERSION);
    if (key == u"CFBundleVersion")
        return QStringLiteral(TOBRINEL_BUILD);
    return std::nullopt;
}

std::optional<QString> osBuildVersion()
{
    const QString kernel = QSysInfo::kernelVersion();
    if (kernel.isEmpty())
        return std::nullopt;
    return kernel;
}

QString versionInfoText()
{
    const QString name = infoPlistString(QStringLiteral("CFBundleDisplayName"))
                             .value_or(infoPlistString(QStringLiteral("CFBundleName"))
                                           .value_or(QStringLiteral("Tobrinel")));
    QString text = name + u' ' + infoPlistString(QStringLiteral("CFBundleShortVersionString")).value_or(QString())
        + QStringLiteral(" (") + infoPlistString(QStringLiteral("CFBundleVersion")).value_or(QString())
        + QStringLiteral("), ") + QSysInfo::prettyProductName();
    // Without a kernel version the text ends after the system's name, with no empty brackets. With
    // the default macros the middle part reads "1.0.0 (1), ".
    if (const auto build = osBuildVersion())
        text += QStringLiteral(" (") + *build + u')';
    return text;
}
