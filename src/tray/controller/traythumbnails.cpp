// The tray's thumbnail cache: reading, refreshing and the job that makes one.
#include "tray/controller/traycontroller.h"

#include "app/appmodel.h"
#include "platform/platform.h"
#include "ui/mainthread.h"

#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <sys/stat.h>

std::optional<QImage> TrayController::thumbnail(const QUuid &capture)
{
    UI_ASSERT_MAIN_THREAD();
    const auto it = m_thumbnails.constFind(capture);
    const std::optional<QImage> cached =
        it == m_thumbnails.cend() ? std::nullopt : std::optional<QImage>(*it);
    if (cached && !m_staleThumbnails.contains(capture))
        return cached;
    if (m_loading.contains(capture))
        return cached;
    const QString imagePath = m_model.store().imageURL(capture);
    // Views ask on every pass: a picture that cannot be read is not read
    // again until something it is made from changes.
    if (const auto failed = m_thumbnailFailures.constFind(capture); !cached && failed != m_thumbnailFailures.cend()) {
        if (*failed == thumbnailSource(capture, imagePath))
            return std::nullopt;
        m_thumbnailFailures.erase(failed);
    }

    m_loading.insert(capture);
    m_staleThumbnails.remove(capture);
    // Taken before the job reads: a file replaced meanwhile is read again.
    ThumbnailSource source = thumbnailSource(capture, imagePath);
    ThumbnailInputs inputs;
    inputs.imagePath = imagePath;
    if (const std::optional<CaptureRecord> r = record(capture)) {
        inputs.annotations = r->annotations;
        inputs.scale = r->scale;
        if (r->annotations)
            inputs.steps = m_model.stepNumbers(capture);
    }
    if (m_decodedOriginal && m_decodedOriginal->first == capture) {
        inputs.original = std::move(m_decodedOriginal->second);
        m_decodedOriginal.reset();
        m_decodedOriginalDrop.cancel();
    }
    // Nobody waits for the job: it stores its image and tells the views.
    (void)loadThumbnail(capture, std::move(inputs), cached, std::move(source));
    return cached;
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

void TrayController::dropGoneCaptures()
{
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
    m_loading.removeIf([&](const QUuid &id) { return gone(id); });
    m_staleThumbnails.removeIf([&](const QUuid &id) { return gone(id); });
    m_thumbnailFailures.removeIf(
        [&](QHash<QUuid, ThumbnailSource>::iterator it) { return gone(it.key()); });
    if (m_decodedOriginal && gone(m_decodedOriginal->first)) {
        m_decodedOriginal.reset();
        m_decodedOriginalDrop.cancel();
    }
}

QCoro::Task<void> TrayController::loadThumbnail(QUuid capture, ThumbnailInputs inputs,
                                                std::optional<QImage> cached, ThumbnailSource source)
{
    QPointer<TrayController> self(this);
    ++m_thumbnailJobs;
    // Named, not a temporary of the co_await: g++ 12 destroys temporaries
    // of a co_await expression twice.
    QFuture<std::optional<QImage>> job =
        QtConcurrent::run(&m_thumbnailPool, [make = thumbnailMaker, inputs = std::move(inputs)] {
            return make(inputs);
        });
    const std::optional<QImage> image = co_await job;
    if (!self)
        co_return;
    --m_thumbnailJobs;
    m_loading.remove(capture);
    // The capture left the tray while its job ran: keep nothing of it.
    if (!holdsCapture(capture))
        co_return;
    if (image) {
        m_thumbnailFailures.remove(capture);
        editThumbnails([&](Thumbnails &t) { t.insert(capture, *image); });
        co_return;
    }
    if (!cached)
        m_thumbnailFailures.insert(capture, std::move(source));
    if (m_staleThumbnails.contains(capture)) {
        // A refresh came meanwhile: put back what was there, so that the
        // views ask again and the next read makes a new one.
        editThumbnails([&](Thumbnails &t) {
            if (cached)
                t.insert(capture, *cached);
            else
                t.remove(capture);
        });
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
