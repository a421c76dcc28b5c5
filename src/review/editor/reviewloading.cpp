#include "review/editor/reviewcontroller.h"

#include "app/appmodel.h"
#include "export/annotationrenderer.h"
#include "export/exportjob.h"
#include "export/imageencoder.h"
#include "review/editor/traylink.h"
#include "ui/mainthread.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lc, "tobrinel.review", QtInfoMsg)

// Which pictures a render drew its layers from, for its memo.
QHash<QString, qint64> cacheKeysOf(const QHash<QString, QImage> &layers)
{
    QHash<QString, qint64> keys;
    for (auto it = layers.cbegin(); it != layers.cend(); ++it)
        keys.insert(it.key(), it->cacheKey());
    return keys;
}

// The composed canvas holds the original's own pixels, and nothing else, when
// no mark grows the canvas and no picture lies on it.
bool canvasIsOriginal(const Annotations &annotations, const QImage &original)
{
    const Size size{double(original.width()), double(original.height())};
    const Annotations rebased = annotations.rebased(size);
    return rebased.canvasRect(size) == Rect(rebased.imageOrigin(), size)
           && std::none_of(rebased.marks.cbegin(), rebased.marks.cend(), [](const Mark &m) { return m.isImage(); });
}

// The picture at one pixel per pixel, as a decode of its file gives it,
// sharing the pixels: a capture's still carries its display's ratio, which
// drawing at a point would otherwise apply.
QImage atOnePixelPerPixel(const QImage &image)
{
    if (image.devicePixelRatio() == 1)
        return image;
    if (image.depth() % 8 != 0) {
        QImage copy = image.copy();
        copy.setDevicePixelRatio(1);
        return copy;
    }
    auto *keep = new QImage(image);
    QImage view(
        keep->constBits(), keep->width(), keep->height(), keep->bytesPerLine(), keep->format(),
        [](void *p) { delete static_cast<QImage *>(p); }, keep);
    view.setColorSpace(image.colorSpace());
    return view;
}

} // namespace

void ReviewController::endCanvasPress()
{
    UI_ASSERT_MAIN_THREAD();
    canvasEndPress();
    if (m_hiddenMarkID) {
        m_hiddenMarkID.reset();
        emit hiddenMarkIDChanged();
    }
}

void ReviewController::leaveCapture()
{
    UI_ASSERT_MAIN_THREAD();
    // First: a commit below would end the pick with its preview kept, a
    // colour the user never added.
    cancelColourPick();
    // An edit still open is stored in the capture it was typed in.
    canvasFinishTyping();
    endCanvasPress();
    canvasResetTool();
    if (m_tool == Tool::crop)
        finishCrop(false);
}

void ReviewController::load(const QUuid &capture, const QImage &still)
{
    UI_ASSERT_MAIN_THREAD();
    leaveCapture();
    setCaptureID(capture);
    setSelectedMarkID(std::nullopt);
    // Writes still on their way: the published record is older than what
    // was last shown, and the next edit must build on the newer value.
    if (const std::optional<Annotations> unsettled = unsettledValue(capture)) {
        setAnnotations(*unsettled);
    } else {
        const std::optional<CaptureRecord> record = currentRecord();
        setAnnotations(record && record->annotations ? *record->annotations : Annotations{});
    }

    const QString path = m_model.store().imageURL(capture);
    if (!still.isNull()) {
        setOriginal(atOnePixelPerPixel(still));
    } else {
        setOriginal(readOriginal(capture, path));
    }
    setLayerImages(readLayerImages(capture, QFileInfo(path).path(), m_annotations));
    setZoom(std::nullopt);
    setViewCentre(std::nullopt);
    renderMarks(true);
}

QImage ReviewController::readOriginal(const QUuid &capture, const QString &path)
{
    const std::optional<CaptureRecord> record = currentRecord();
    const std::optional<Annotations> marks = record ? record->annotations : std::nullopt;
    if (record) {
        if (QImage ahead = m_decodedAhead.take(capture, path, marks); !ahead.isNull())
            return ahead;
    }
    const std::optional<DecodedAhead::FileStamp> stamp = DecodedAhead::FileStamp::of(path);
    auto image = ImageReading::read(path);
    if (!image) {
        qCWarning(lc) << "capture image not read:" << path << image.error();
        return {};
    }
    // Kept for the next open of the same capture, unless the file changed
    // while it was read.
    if (record && stamp && DecodedAhead::FileStamp::of(path) == stamp)
        m_decodedAhead.keep(capture, path, marks, *stamp, *image);
    return *image;
}

ReviewController::LayerImages ReviewController::readLayerImages(const QUuid &capture, const QString &folder,
                                                                const Annotations &annotations)
{
    // Noted before reading: a file replaced meanwhile is read again next time.
    QHash<QString, DecodedAhead::FileStamp> files;
    for (const QString &name : annotations.imageAssets()) {
        if (!Annotations::isSafeAssetName(name))
            continue;
        if (const auto stamp = DecodedAhead::FileStamp::of(QDir(folder).filePath(name)))
            files.insert(name, *stamp);
    }
    if (m_layerMemo && m_layerMemo->capture == capture && m_layerMemo->folder == folder && m_layerMemo->files == files)
        return m_layerMemo->images;
    LayerImages images = ::LayerImages::load(annotations, folder);
    m_layerMemo = LayerMemo{capture, folder, files, images};
    return images;
}

void ReviewController::expectOpen(const QUuid &capture)
{
    UI_ASSERT_MAIN_THREAD();
    // The capture shown has its picture.
    if (m_captureID == capture && !m_original.isNull())
        return;
    const auto &captures = m_model.tray().captures;
    const auto it = captures.constFind(capture);
    if (it == captures.constEnd())
        return;
    m_decodedAhead.expect(capture, m_model.store().imageURL(capture), it->annotations);
    expireDecodedAheadLater();
}

void ReviewController::expireDecodedAheadLater()
{
    m_decodedAheadExpiry.cancel();
    QPointer<ReviewController> self(this);
    m_decodedAheadExpiry = m_model.platform().clock().schedule(m_decodedAheadLifetime, [self] {
        // An open window keeps them until it closes, which sets a new time.
        if (self && !self->isReviewOpen())
            self->releaseDecodedAhead();
    });
}

void ReviewController::renderAhead(const QUuid &capture)
{
    UI_ASSERT_MAIN_THREAD();
    if (m_renderingAhead)
        return;
    QFuture<void> decoded = m_decodedAhead.whenDecoded(capture);
    if (!decoded.isValid())
        return;
    m_renderingAhead = true;
    const std::uint64_t run = ++m_renderAheadRun;
    decoded.then(this, [this, capture, run] { keepRenderedAhead(capture, run); }).onCanceled(this, [this] {
        m_renderingAhead = false;
    });
}

void ReviewController::keepRenderedAhead(const QUuid &capture, std::uint64_t run)
{
    // What an open would draw, as renderMarks draws it; an open meanwhile
    // drew its own, and the quiet release wants nothing kept.
    const auto wanted = [this, run] {
        return run == m_renderAheadRun && !m_renderMemo && !isReviewOpen() && !(m_window && m_window->isVisible());
    };
    const auto done = [this] { m_renderingAhead = false; };
    const auto &captures = m_model.tray().captures;
    const auto record = captures.constFind(capture);
    const QImage original = m_decodedAhead.peek(capture);
    if (!wanted() || record == captures.constEnd() || original.isNull() || unsettledValue(capture)) {
        done();
        return;
    }
    const Annotations annotations = record->annotations.value_or(Annotations{});
    Annotations working = annotations;
    working.crop.reset();
    const ReviewRules::BatchAnnotations batch = batchAnnotationsOf(capture, annotations);
    const StepNumbers steps = StepNumbering::numbers(batch.ids, batch.annotations);
    const double scale = ReviewRules::captureScale(*record);
    const LayerImages layers =
        readLayerImages(capture, QFileInfo(m_model.store().imageURL(capture)).path(), annotations);
    const bool shared = canvasIsOriginal(annotations, original);
    struct Drawn
    {
        QImage rendered;
        QImage base;
    };
    // On a worker, as an export draws: the renderer keeps no state.
    QtConcurrent::run([original, working, annotations, steps, layers, scale, shared]() -> Drawn {
        auto rendered = AnnotationRenderer::render(original, working, steps, layers, scale);
        if (!rendered)
            return {};
        if (shared)
            return {*rendered, original};
        auto base = AnnotationRenderer::canvasImage(original, annotations, layers);
        return base ? Drawn{*rendered, *base} : Drawn{};
    }).then(this, [this, wanted, done, original, working, annotations, steps, scale, layers](const Drawn &drawn) {
        if (!wanted() || drawn.rendered.isNull()) {
            done();
            return;
        }
        m_renderMemo = RenderMemo{original.cacheKey(), cacheKeysOf(layers), working,       annotations,
                                  steps,               scale,               drawn.rendered, drawn.base};
        qCDebug(lc) << "review drew its newest capture ahead";
        canvasPrepareAhead(drawn.rendered, scale).then(this, done).onCanceled(this, done);
        // The controls as they will show round it (the zoom button's label).
        paintControlsAhead();
    });
}

void ReviewController::releaseDecodedAhead()
{
    UI_ASSERT_MAIN_THREAD();
    ++m_renderAheadRun;
    m_decodedAheadExpiry.cancel();
    m_decodedAhead.dropAll();
    const bool kept = m_renderMemo.has_value();
    m_renderMemo.reset();
    m_layerMemo.reset();
    if (kept)
        emit keptRenderReleased();
}

bool ReviewController::keepsRender(qint64 cacheKey) const
{
    return m_renderMemo && cacheKey != 0 && m_renderMemo->rendered.cacheKey() == cacheKey;
}

void ReviewController::render()
{
    renderMarks(false);
}

void ReviewController::renderMarks(bool reshowUnchanged)
{
    UI_ASSERT_MAIN_THREAD();
    m_hiddenBase = QImage();
    const std::optional<CaptureRecord> record = currentRecord();
    // Without an original or a record there is nothing to draw on; the base
    // follows, so that nothing reads the previous capture's pixels.
    if (m_original.isNull() || !record) {
        setRendered(m_original);
        setBase(m_original);
        return;
    }
    Annotations working = ReviewRules::withoutHiddenMark(m_annotations, m_hiddenMarkID);
    working.crop.reset();
    const ReviewRules::BatchAnnotations batch = batchAnnotations();
    const StepNumbers steps = StepNumbering::numbers(batch.ids, batch.annotations);
    const double scale = captureScale();
    const QHash<QString, qint64> layers = cacheKeysOf(m_layerImages);
    if (const std::optional<RenderMemo> &m = m_renderMemo;
        reshowUnchanged && m && m->original == m_original.cacheKey() && m->layers == layers && m->working == working
        && m->annotations == m_annotations && m->steps == steps && m->scale == scale) {
        setRendered(m->rendered);
        setBase(m->base);
        return;
    }
    m_renderMemo.reset();
    auto rendered = AnnotationRenderer::render(m_original, working, steps, m_layerImages, scale);
    // A canvas of the original's pixels alone shares the original: a copy of
    // a 5K capture is a fresh 59 MB bitmap. Readers of the base convert the
    // pixels they take, so its format is theirs to choose.
    const bool shared = canvasIsOriginal(m_annotations, m_original);
    auto base = !rendered ? Result<QImage, RenderFailure>(Failure{rendered.error()})
                : shared  ? Result<QImage, RenderFailure>(m_original)
                          : AnnotationRenderer::canvasImage(m_original, m_annotations, m_layerImages);
    if (!rendered || !base) {
        const RenderFailure failure = rendered ? base.error() : rendered.error();
        qCWarning(lc) << "marks not drawn:" << failure.detail;
        setRendered(m_original);
        setBase(m_original);
        showFeedback(QStringLiteral("Could not draw the marks: ") + failure.detail);
        return;
    }
    setRendered(*rendered);
    setBase(*base);
    m_renderMemo = RenderMemo{m_original.cacheKey(), layers, working, m_annotations, steps, scale, *rendered, *base};
}

QImage ReviewController::hiddenBaseImage()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_hiddenBase.isNull())
        return m_hiddenBase;
    const QImage source = !m_base.isNull() ? m_base : m_original;
    if (source.isNull())
        return {};
    QList<Mark> hides;
    for (const Mark &m : m_annotations.marks) {
        if (m.kind.is<Mark::Kind::Hide>())
            hides.append(m);
    }
    m_hiddenBase = source;
    if (hides.isEmpty())
        return m_hiddenBase;
    auto bitmap = AnnotationRenderer::newBitmap(source.size(), AnnotationRenderer::bitmapColorSpace(source),
                                                QStringLiteral("hide marks"));
    if (!bitmap) {
        qCWarning(lc) << "hide marks not drawn:" << bitmap.error().detail;
        return m_hiddenBase;
    }
    QImage image = std::move(*bitmap);
    {
        QPainter painter(&image);
        AnnotationRenderer::drawImage(source, Rect(0, 0, source.width(), source.height()), painter);
        const auto drawn = AnnotationRenderer::drawMarks(hides, painter, &source, {}, {}, nullptr, captureScale());
        if (!drawn) {
            qCWarning(lc) << "hide marks not drawn:" << drawn.error().detail;
            return m_hiddenBase;
        }
    }
    m_hiddenBase = image;
    return m_hiddenBase;
}

void ReviewController::step(int by)
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_captureID)
        return;
    const QList<QUuid> ids = siblings().ids;
    const qsizetype at = ids.indexOf(*m_captureID);
    if (at < 0 || at + by < 0 || at + by >= ids.size())
        return;
    const QUuid next = ids[at + by];
    load(next);
    m_tray.reveal(next);
}

void ReviewController::finishCrop(bool apply)
{
    UI_ASSERT_MAIN_THREAD();
    if (m_tool != Tool::crop)
        return;
    if (apply) {
        Annotations next = m_annotations;
        next.crop.reset();
        if (m_cropDraft) {
            const Rect crop = m_cropDraft->standardized().integral();
            if (crop.width() >= 2 && crop.height() >= 2)
                next.crop = crop;
        }
        commit(next);
    }
    setCropDraft(std::nullopt);
    setToolValue(m_toolBeforeCrop == Tool::crop ? Tool(Tool::select) : m_toolBeforeCrop);
}
