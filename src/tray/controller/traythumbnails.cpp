// The tray's thumbnail cache: reading, refreshing and the job that makes one.
#include "tray/controller/traycontroller.h"

#include "app/appmodel.h"
#include "platform/platform.h"
#include "ui/mainthread.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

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

    m_loading.insert(capture);
    m_staleThumbnails.remove(capture);
    ThumbnailInputs inputs;
    inputs.imagePath = m_model.store().imageURL(capture);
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
    (void)loadThumbnail(capture, std::move(inputs), cached);
    return cached;
}

QCoro::Task<void> TrayController::loadThumbnail(QUuid capture, ThumbnailInputs inputs,
                                                std::optional<QImage> cached)
{
    QPointer<TrayController> self(this);
    // Named, not a temporary of the co_await: g++ 12 destroys temporaries
    // of a co_await expression twice.
    QFuture<std::optional<QImage>> job =
        QtConcurrent::run(&m_thumbnailPool, [make = thumbnailMaker, inputs = std::move(inputs)] {
            return make(inputs);
        });
    const std::optional<QImage> image = co_await job;
    if (!self)
        co_return;
    m_loading.remove(capture);
    if (image) {
        editThumbnails([&](Thumbnails &t) { t.insert(capture, *image); });
    } else if (m_staleThumbnails.contains(capture)) {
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
