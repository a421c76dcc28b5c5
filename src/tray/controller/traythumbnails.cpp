// The tray's thumbnail cache: reading, refreshing and the job that makes one.
#include "tray/controller/traycontroller.h"

#include "app/appmodel.h"
#include "export/sharedthumbnails.h"
#include "platform/platform.h"
#include "ui/mainthread.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcTrayThumbnails, "tobrinel.tray", QtInfoMsg)

namespace {

int longerSide(const QImage &image)
{
    return std::max(image.width(), image.height());
}

} // namespace

std::optional<QImage> TrayController::thumbnail(const QUuid &capture, const CaptureThumb::Use &use,
                                                const QWidget *holder)
{
    UI_ASSERT_MAIN_THREAD();
    const int side = std::clamp(CaptureThumb::deviceSide(thumbnailShape(capture, use), use), 1, kThumbnailMaxSide);
    m_thumbnailDemand.note(holder, capture, side);
    return requestThumbnail(capture, std::max(side, m_thumbnailDemand.side(capture)), holder != nullptr);
}

QSizeF TrayController::thumbnailShape(const QUuid &capture, const CaptureThumb::Use &use) const
{
    QSizeF shape;
    const auto &records = m_model.tray().captures; // not copied: views ask on every pass
    if (const auto r = records.constFind(capture); r != records.cend() && r->pixelWidth > 0 && r->pixelHeight > 0)
        shape = QSizeF(qreal(r->pixelWidth), qreal(r->pixelHeight));
    const auto it = m_thumbnails.constFind(capture);
    if (it == m_thumbnails.cend() || it->isNull())
        return shape.isEmpty() ? use.frame : shape; // without a record, drawn as it comes
    const QSizeF made(it->size());
    if (shape.isEmpty())
        return made;
    // A crop mark changes the proportions: then the thumbnail's own count.
    // Within rounding they are the picture's, which is exact.
    const bool wide = made.width() >= made.height();
    const qreal along = wide ? made.width() * shape.height() / shape.width() : made.height() * shape.width() / shape.height();
    return std::abs(along - (wide ? made.height() : made.width())) > 1.5 ? made : shape;
}

std::optional<QImage> TrayController::thumbnail(const QUuid &capture)
{
    UI_ASSERT_MAIN_THREAD();
    const int drawn = m_thumbnailDemand.side(capture);
    return requestThumbnail(capture, drawn > 0 ? drawn : kThumbnailMaxSide, false);
}

std::optional<QImage> TrayController::requestThumbnail(const QUuid &capture, int side, bool forView)
{
    const auto it = m_thumbnails.constFind(capture);
    const std::optional<QImage> cached =
        it == m_thumbnails.cend() ? std::nullopt : std::optional<QImage>(*it);
    if (cached)
        m_thumbnailEntries[capture].lastDrawn = ++m_thumbnailTick;
    if (m_loading.contains(capture)) {
        // Asked again before its turn came: it is made after all.
        if (const auto job = m_thumbnailJobsWanted.constFind(capture); job != m_thumbnailJobsWanted.cend())
            job->wanted->store(true);
        return cached;
    }
    if (cached && !m_staleThumbnails.contains(capture)) {
        // Made again only for a real change of size: drawn a little larger
        // or smaller than made, it looks the same.
        const int made = longerSide(*cached);
        const bool couldGrow = made + 1 >= m_thumbnailEntries.value(capture).askedSide; // else the picture is smaller
        if (couldGrow && side > made + made / 16 + 1)
            startThumbnailJob(capture, side, cached, {}, forView);
        else if (side > 0 && made > side + side / 2)
            startThumbnailJob(capture, side, cached, *cached, forView); // from this one, not the file
        return cached;
    }
    // Views ask on every pass: a picture that cannot be read is not read
    // again until something it is made from changes.
    if (const auto failed = m_thumbnailFailures.constFind(capture); !cached && failed != m_thumbnailFailures.cend()) {
        if (*failed == thumbnailSource(capture, m_model.store().imageURL(capture)))
            return std::nullopt;
        m_thumbnailFailures.erase(failed);
    }
    startThumbnailJob(capture, side, cached, {}, forView);
    return cached;
}

void TrayController::startThumbnailJob(const QUuid &capture, int side, const std::optional<QImage> &cached,
                                       QImage larger, bool forView)
{
    const QString imagePath = m_model.store().imageURL(capture);
    m_loading.insert(capture);
    // Said to look different: made afresh, whatever the desktop's cache holds.
    const bool stale = m_staleThumbnails.remove(capture);
    // Taken before the job reads: a file replaced meanwhile is read again.
    ThumbnailSource source = thumbnailSource(capture, imagePath);
    ThumbnailInputs inputs;
    inputs.imagePath = imagePath;
    inputs.recordPath = m_model.store().recordURL(capture);
    inputs.maxSide = std::clamp(side, 1, kThumbnailMaxSide);
    inputs.larger = std::move(larger);
    inputs.sharedCache = m_sharedThumbnailCache;
    inputs.useStored = !stale;
    inputs.takenStored = m_thumbnailsTakenStored;
    if (const std::optional<CaptureRecord> r = record(capture)) {
        inputs.annotations = r->annotations;
        inputs.scale = r->scale;
        inputs.pictureSize = QSize(r->pixelWidth, r->pixelHeight);
        if (r->annotations && inputs.larger.isNull())
            inputs.steps = m_model.stepNumbers(capture);
    }
    if (inputs.larger.isNull() && m_decodedOriginal && m_decodedOriginal->first == capture) {
        inputs.original = std::move(m_decodedOriginal->second);
        m_decodedOriginal.reset();
        m_decodedOriginalDrop.cancel();
    }
    ThumbnailJob job;
    job.wanted = std::make_shared<std::atomic<bool>>(true);
    job.forView = forView;
    job.serial = ++m_thumbnailJobSerial;
    job.side = inputs.maxSide;
    job.cached = cached;
    job.source = std::move(source);
    if (m_thumbnailJobsRunning.isEmpty())
        qCDebug(lcTrayThumbnails, "thumbnails being made");
    m_thumbnailJobsRunning.insert(job.serial);
    QThread *const gui = thread();
    job.future = QtConcurrent::run(
        &m_thumbnailPool, [make = thumbnailMaker, inputs = std::move(inputs), wanted = job.wanted, gui] {
            ThumbnailOutcome out;
            if (!wanted->load()) {
                out.skipped = true;
                return out;
            }
            out.onGuiThread = QThread::currentThread() == gui;
            out.image = make(inputs);
            return out;
        });
    const quint64 serial = job.serial;
    QFuture<ThumbnailOutcome> future = job.future;
    m_thumbnailJobsWanted.insert(capture, std::move(job));
    // Nobody waits for the job: it stores its image and tells the views.
    (void)awaitThumbnail(capture, serial, std::move(future));
}

void TrayController::beginThumbnailPass(const QWidget *holder, ThumbnailDemand::WhenHidden whenHidden)
{
    UI_ASSERT_MAIN_THREAD();
    m_thumbnailDemand.beginPass(holder, whenHidden);
}

void TrayController::endThumbnailPass(const QWidget *holder)
{
    UI_ASSERT_MAIN_THREAD();
    m_thumbnailDemand.endPass(holder);
    trimThumbnails();
}

void TrayController::releaseThumbnails(const QWidget *holder)
{
    UI_ASSERT_MAIN_THREAD();
    m_thumbnailDemand.release(holder);
    trimThumbnails();
}

qint64 TrayController::thumbnailBytes() const
{
    qint64 bytes = 0;
    for (const QImage &image : m_thumbnails)
        bytes += image.sizeInBytes();
    return bytes;
}

void TrayController::dropThumbnail(const QUuid &capture)
{
    // Not told: no view draws it, and telling would only make them lay out
    // again to draw the same.
    m_thumbnails.remove(capture);
    m_thumbnailEntries.remove(capture);
    m_staleThumbnails.remove(capture);
}

void TrayController::trimThumbnails()
{
    const QSet<QUuid> drawn = m_thumbnailDemand.drawn();
    // What no view draws stays while it fits the spare room, the most
    // recently drawn first: a short scroll back or a fold taken back finds it.
    QList<std::pair<quint64, QUuid>> spare;
    for (auto it = m_thumbnails.cbegin(); it != m_thumbnails.cend(); ++it) {
        if (!drawn.contains(it.key()))
            spare.append({m_thumbnailEntries.value(it.key()).lastDrawn, it.key()});
    }
    std::sort(spare.begin(), spare.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    qint64 kept = 0;
    for (const auto &[lastDrawn, id] : std::as_const(spare)) {
        const qint64 bytes = m_thumbnails.value(id).sizeInBytes();
        if (kept + bytes <= spareThumbnailBytes)
            kept += bytes;
        else
            dropThumbnail(id);
    }
    // Jobs still waiting for a worker whose captures no view draws now are
    // not made (a fast scroll passes many).
    for (auto it = m_thumbnailJobsWanted.cbegin(); it != m_thumbnailJobsWanted.cend(); ++it) {
        if (it->forView && !drawn.contains(it.key()))
            it->wanted->store(false);
    }
}

void TrayController::giveBackThumbnails()
{
    UI_ASSERT_MAIN_THREAD();
    const qsizetype before = m_thumbnails.size();
    const qint64 bytesBefore = thumbnailBytes();
    m_thumbnailDemand.releaseOffScreen();
    const QSet<QUuid> drawn = m_thumbnailDemand.drawn();
    QList<QUuid> drop;
    for (auto it = m_thumbnails.cbegin(); it != m_thumbnails.cend(); ++it) {
        if (!drawn.contains(it.key()))
            drop.append(it.key());
    }
    for (const QUuid &id : std::as_const(drop))
        dropThumbnail(id);
    for (auto it = m_thumbnailJobsWanted.cbegin(); it != m_thumbnailJobsWanted.cend(); ++it) {
        if (!drawn.contains(it.key()))
            it->wanted->store(false);
    }
    m_decodedOriginalDrop.cancel();
    m_decodedOriginal.reset();
    // Views off screen let go of the pictures they hold; a hidden tray
    // keeps its own, so that it is drawn at once when it shows again.
    emit thumbnailsGivenBack();
    const qint64 bytesAfter = thumbnailBytes();
    qCInfo(lcTrayThumbnails, "thumbnails given back: %lld kept (%lld KB), %lld dropped (%lld KB)",
           qlonglong(m_thumbnails.size()), qlonglong(bytesAfter / 1024), qlonglong(before - m_thumbnails.size()),
           qlonglong((bytesBefore - bytesAfter) / 1024));
}

TrayController::ThumbnailSource TrayController::thumbnailSource(const QUuid &capture, const QString &imagePath) const
{
    ThumbnailSource s;
    s.record = record(capture);
    struct stat st {};
    if (::stat(QFile::encodeName(imagePath).constData(), &st) == 0) {
        s.exists = true;
        s.size = qint64(st.st_size);
        s.modified = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        s.inode = quint64(st.st_ino);
    }
    return s;
}

QSet<QUuid> TrayController::failedThumbnails() const
{
    QSet<QUuid> ids;
    for (auto it = m_thumbnailFailures.cbegin(); it != m_thumbnailFailures.cend(); ++it)
        ids.insert(it.key());
    return ids;
}

bool TrayController::holdsCapture(const QUuid &capture) const
{
    const TraySnapshot &tray = m_model.tray();
    return tray.captures.contains(capture) || tray.index.allCaptureIDs().contains(capture);
}

void TrayController::setSharedThumbnailCache(QString folder)
{
    if (folder == m_sharedThumbnailCache)
        return;
    m_sharedThumbnailCache = std::move(folder);
    if (m_sharedThumbnailCache.isEmpty())
        return;
    (void)QtConcurrent::run(&m_thumbnailPool, [folder = m_sharedThumbnailCache] {
        if (const int removed = SharedThumbnails::removeLeftovers(folder); removed > 0)
            qCInfo(lcTrayThumbnails, "removed %d thumbnails left half written in the desktop's cache", removed);
    });
}

void TrayController::forgetLeftThumbnails()
{
    const TraySnapshot &tray = m_model.tray();
    QSet<QUuid> now;
    now.reserve(tray.captures.size());
    for (auto it = tray.captures.keyBegin(); it != tray.captures.keyEnd(); ++it)
        now.insert(*it);
    for (const QUuid &id : tray.index.allCaptureIDs())
        now.insert(id);
    QStringList files;
    for (const QUuid &id : std::as_const(m_trayCaptures)) {
        if (!now.contains(id))
            files << m_model.store().imageURL(id) << m_model.store().recordURL(id);
    }
    m_trayCaptures = std::move(now);
    if (files.isEmpty() || m_sharedThumbnailCache.isEmpty())
        return;
    // A discarded capture's picture must not outlive it in the desktop's cache.
    (void)QtConcurrent::run(&m_thumbnailPool, [folder = m_sharedThumbnailCache, files] {
        SharedThumbnails::forget(folder, files);
    });
}

void TrayController::dropGoneCaptures()
{
    forgetLeftThumbnails();
    const TraySnapshot &tray = m_model.tray();
    std::optional<QSet<QUuid>> indexed; // made only when a capture has no record
    const auto gone = [&](const QUuid &id) {
        if (tray.captures.contains(id))
            return false;
        if (!indexed) {
            const QList<QUuid> all = tray.index.allCaptureIDs();
            indexed.emplace(all.cbegin(), all.cend());
        }
        return !indexed->contains(id);
    };
    QList<QUuid> drop;
    for (auto it = m_thumbnails.cbegin(); it != m_thumbnails.cend(); ++it) {
        if (gone(it.key()))
            drop.append(it.key());
    }
    if (!drop.isEmpty()) {
        editThumbnails([&](Thumbnails &t) {
            for (const QUuid &id : std::as_const(drop))
                t.remove(id);
        });
    }
    m_thumbnailEntries.removeIf([&](QHash<QUuid, ThumbnailEntry>::iterator it) { return gone(it.key()); });
    m_thumbnailDemand.forget(gone);
    // A job of a capture that left: not made when it has not begun.
    for (auto it = m_thumbnailJobsWanted.cbegin(); it != m_thumbnailJobsWanted.cend(); ++it) {
        if (gone(it.key()))
            it->wanted->store(false);
    }
    m_loading.removeIf([&](const QUuid &id) { return gone(id); });
    m_staleThumbnails.removeIf([&](const QUuid &id) { return gone(id); });
    m_thumbnailFailures.removeIf(
        [&](QHash<QUuid, ThumbnailSource>::iterator it) { return gone(it.key()); });
    if (m_decodedOriginal && gone(m_decodedOriginal->first)) {
        m_decodedOriginal.reset();
        m_decodedOriginalDrop.cancel();
    }
}

QCoro::Task<void> TrayController::awaitThumbnail(QUuid capture, quint64 serial, QFuture<ThumbnailOutcome> job)
{
    QPointer<TrayController> self(this);
    co_await job;
    if (!self)
        co_return;
    self->landThumbnail(capture, serial);
    // Landed before, or its capture got a newer job meanwhile.
    self->thumbnailJobOver(serial);
}

void TrayController::thumbnailJobOver(quint64 serial)
{
    if (!m_thumbnailJobsRunning.remove(serial) || !m_thumbnailJobsRunning.isEmpty())
        return;
    qCDebug(lcTrayThumbnails,
            "thumbnails made: %d (%d on the GUI thread); %d taken from the desktop's cache; %lld cached, %lld KB",
            m_thumbnailsMade, m_thumbnailsMadeOnGuiThread, m_thumbnailsTakenStored->load(),
            qlonglong(m_thumbnails.size()), qlonglong(thumbnailBytes() / 1024));
}

int TrayController::thumbnailsWaitingToLand() const
{
    return int(std::count_if(m_thumbnailJobsWanted.cbegin(), m_thumbnailJobsWanted.cend(),
                             [](const ThumbnailJob &job) { return job.future.isFinished(); }));
}

bool TrayController::landFinishedThumbnails()
{
    UI_ASSERT_MAIN_THREAD();
    QList<QUuid> finished;
    for (auto it = m_thumbnailJobsWanted.cbegin(); it != m_thumbnailJobsWanted.cend(); ++it) {
        if (it->future.isFinished())
            finished.append(it.key());
    }
    for (const QUuid &capture : std::as_const(finished))
        landThumbnail(capture);
    return !finished.isEmpty();
}

void TrayController::landThumbnail(const QUuid &capture, std::optional<quint64> serial)
{
    UI_ASSERT_MAIN_THREAD();
    const auto it = m_thumbnailJobsWanted.find(capture);
    if (it == m_thumbnailJobsWanted.end() || (serial && it->serial != *serial) || !it->future.isFinished())
        return;
    const ThumbnailJob job = std::move(*it);
    m_thumbnailJobsWanted.erase(it);
    const ThumbnailOutcome outcome = job.future.result();
    m_loading.remove(capture);
    const auto over = qScopeGuard([this, serial = job.serial] { thumbnailJobOver(serial); });
    // The capture left the tray while its job ran: keep nothing of it.
    if (!holdsCapture(capture))
        return;
    if (outcome.skipped) {
        // A view that draws it again asked while the job was being passed over.
        if (const int drawn = m_thumbnailDemand.side(capture); drawn > 0)
            (void)requestThumbnail(capture, drawn, true);
        return;
    }
    ++m_thumbnailsMade;
    if (outcome.onGuiThread)
        ++m_thumbnailsMadeOnGuiThread;
    if (outcome.image) {
        m_thumbnailFailures.remove(capture);
        m_thumbnailEntries[capture] = ThumbnailEntry{job.side, ++m_thumbnailTick};
        editThumbnails([&](Thumbnails &t) { t.insert(capture, *outcome.image); });
        trimThumbnails();
    } else {
        if (!job.cached)
            m_thumbnailFailures.insert(capture, job.source);
        if (m_staleThumbnails.contains(capture)) {
            // A refresh came meanwhile: put back what was there (unless it
            // was let go meanwhile), so that the views ask again and the
            // next read makes a new one.
            editThumbnails([&](Thumbnails &t) {
                if (!job.cached)
                    t.remove(capture);
                else if (t.contains(capture))
                    t.insert(capture, *job.cached);
            });
        }
    }
}

void TrayController::refreshThumbnails(const QList<QUuid> &captures)
{
    UI_ASSERT_MAIN_THREAD();
    for (const QUuid &id : captures) {
        m_staleThumbnails.insert(id);
        m_thumbnailFailures.remove(id);
        // Told even though the image is the same, so that the views ask again.
        editThumbnails([](Thumbnails &) {});
    }
}

void TrayController::refreshThumbnails(const QList<QUuid> &captures, const QUuid &decodedCapture,
                                       const QImage &decoded)
{
    UI_ASSERT_MAIN_THREAD();
    m_decodedOriginalDrop.cancel();
    m_decodedOriginal.reset();
    if (!decoded.isNull() && captures.contains(decodedCapture)) {
        // A 5K picture is some 59 MB: when no view asks for the thumbnail
        // soon (the tray hidden), the file is read again when one does.
        m_decodedOriginal.emplace(decodedCapture, decoded);
        QPointer<TrayController> self(this);
        m_decodedOriginalDrop = m_model.platform().clock().schedule(decodedOriginalTime, [self] {
            if (self)
                self->m_decodedOriginal.reset();
        });
    }
    refreshThumbnails(captures);
}

void TrayController::refreshAnnotatedThumbnails(const QList<QUuid> &captures)
{
    QList<QUuid> marked;
    for (const QUuid &id : captures) {
        const std::optional<CaptureRecord> r = record(id);
        if (r && r->annotations)
            marked.append(id);
    }
    refreshThumbnails(marked);
}
