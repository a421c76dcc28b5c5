#include "shell/captureroad.h"

#include "app/appmodel.h"
#include "capture/overlaycontroller.h"
#include "capture/screencapturer.h"
#include "export/annotationrenderer.h"
#include "export/filenamer.h"
#include "export/imageencoder.h"
#include "menubar/clipboardfiles.h"
#include "menubar/copiedmessage.h"
#include "menubar/hudpanel.h"
#include "model/mark.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/workspace.h"
#include "store/storefiles.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <cmath>

namespace {

// The grid of sample points over which the source application is voted.
constexpr int sourceGrid = 24;
constexpr double pngQuality = 0.9;

using Encoded = Result<QByteArray, ImageEncoderError>;

// The PNG writer spreads over every core; off the main thread so that the
// interface keeps drawing meanwhile. As in the store, the result is wrapped
// (QFuture wants a default-constructible one) and the future awaited as a
// named variable: built with g++ 12 at -O2, awaiting a temporary future of
// the bare Result freed QCoro's watcher twice once the task had run.
QFuture<std::optional<Encoded>> encodeAway(QImage image, double scale)
{
    return QtConcurrent::run([image = std::move(image), scale]() -> std::optional<Encoded> {
        return ImageEncoder::encode(image, ImageFormat::png, scale, pngQuality);
    });
}

QString plural(qint64 n, const char *unit)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit)).arg(n == 1 ? "" : "s");
}

} // namespace

QString CaptureRoad::relativeTimeText(const QDateTime &date, const QDateTime &now)
{
    // The largest calendar unit that separates the two, as a whole number:
    // "2 hours ago", "in 3 days", like the desktop's relative dates.
    const bool past = date <= now;
    const QDateTime from = (past ? date : now).toLocalTime();
    const QDateTime to = (past ? now : date).toLocalTime();
    auto phrase = [past](const QString &amount) {
        return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    };

    int months = (to.date().year() - from.date().year()) * 12 + (to.date().month() - from.date().month());
    if (months > 0 && from.addMonths(months) > to)
        --months;
    if (months >= 12)
        return phrase(plural(months / 12, "year"));
    if (months > 0)
        return phrase(plural(months, "month"));
    const qint64 seconds = from.secsTo(to);
    const qint64 days = seconds / 86400;
    if (days >= 7)
        return phrase(plural(days / 7, "week"));
    if (days > 0)
        return phrase(plural(days, "day"));
    if (seconds >= 3600)
        return phrase(plural(seconds / 3600, "hour"));
    if (seconds >= 60)
        return phrase(plural(seconds / 60, "minute"));
    return phrase(plural(seconds, "second"));
}

CaptureRoad::CaptureRoad(Platform &platform, AppModel &model, OverlayController &overlay, HUDPanel &hud,
                         Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_platform(platform)
    , m_model(model)
    , m_overlay(overlay)
    , m_hud(hud)
    , m_hooks(std::move(hooks))
{
}

CaptureRoad::~CaptureRoad() = default;

void CaptureRoad::startCapture(CaptureMode mode)
{
    if (!permissionOn())
        return;
    begin(mode);
}

void CaptureRoad::startCapture(ShortcutID id)
{
    if (!permissionOn())
        return;
    switch (id) {
    case ShortcutID::captureArea:
        return begin(CaptureMode::area);
    case ShortcutID::captureWindow:
        return begin(CaptureMode::window);
    case ShortcutID::captureScreen:
        return begin(CaptureMode::screen);
    case ShortcutID::showTray:
    case ShortcutID::startBatch:
        return;
    }
}

bool CaptureRoad::permissionOn()
{
    m_model.permission().refresh();
    if (m_model.permission().state() == PermissionMonitor::State::on)
        return true;
    if (m_hooks.showWelcome)
        m_hooks.showWelcome();
    return false;
}

void CaptureRoad::begin(CaptureMode mode)
{
    m_model.setCapturing(true);
    const std::optional<Batch> current = m_model.tray().index.currentBatch();
    const std::optional<QString> name = current ? current->name : std::nullopt;
    m_overlay.begin(mode, name, idleBatchHint(), m_model.settings().overlayOptions());
}

std::optional<QString> CaptureRoad::idleBatchHint() const
{
    const std::optional<Batch> batch = m_model.tray().index.currentBatch();
    if (!batch || !batch->startedByUser || !batch->name || !batch->lastCaptureAt)
        return std::nullopt;
    const IdleGap gap = m_model.settings().idleGap();
    if (gap == IdleGap::never)
        return std::nullopt;
    const QDateTime now = m_platform.clock().wallTime();
    if (!(double(batch->lastCaptureAt->msecsTo(now)) > double(rawValue(gap)) * 1000))
        return std::nullopt;
    return *batch->name + QStringLiteral(": last capture ") + relativeTimeText(*batch->lastCaptureAt, now)
        + QStringLiteral(". Press N for a new batch.");
}

void CaptureRoad::captureCancelled()
{
    m_model.setCapturing(false);
    (void)permissionOn();
}

void CaptureRoad::captureConfirmed(const OverlayResult &result)
{
    // The task holds only a guarded pointer to us; a result that arrives
    // while the application quits is dropped.
    [](QPointer<CaptureRoad> self, OverlayResult result) -> QCoro::Task<void> {
        if (!self)
            co_return;
        const AppModel::WriteUnderWay underWay(self->m_model);
        co_await self->fileResult(std::move(result));
    }(QPointer<CaptureRoad>(this), result);
}

std::optional<QString> CaptureRoad::sourceApp(const OverlayResult &result)
{
    if (result.window)
        return result.window->appName;
    // The selection in global points: displays and windows share Qt's
    // top-left, y-down global space, so the display's origin is all it takes.
    const Rect global(result.screen.frame.minX() + result.rect.minX(),
                      result.screen.frame.minY() + result.rect.minY(), result.rect.width(), result.rect.height());
    return SourceAppResolver::resolve(result.windows, sourceGrid, global);
}

std::optional<Point> CaptureRoad::pointerInImage(const OverlayResult &result)
{
    if (!result.pointer)
        return std::nullopt;
    const Point at{result.pointer->location.x - result.screen.frame.minX() - result.rect.minX(),
                   result.pointer->location.y - result.screen.frame.minY() - result.rect.minY()};
    const double px = at.x * result.scale;
    const double py = at.y * result.scale;
    if (!(px >= 0 && py >= 0 && px < result.image.width() && py < result.image.height()))
        return std::nullopt;
    return at;
}

QCoro::Task<std::optional<CaptureRoad::PointerLayer>> CaptureRoad::addPointerLayer(OverlayResult result,
                                                                                 QUuid capture)
{
    QPointer<CaptureRoad> self(this);
    const std::optional<Point> at = pointerInImage(result);
    if (!at)
        co_return std::nullopt;
    const PointerShot &shot = *result.pointer;
    if (shot.image.isNull())
        co_return std::nullopt;
    const double dpr = shot.image.devicePixelRatio() > 0 ? shot.image.devicePixelRatio() : 1;
    const double pointWidth = shot.image.width() / dpr;
    const double pointHeight = shot.image.height() / dpr;
    const QSize pixels(std::max(1, int(std::lround(pointWidth * result.scale))),
                       std::max(1, int(std::lround(pointHeight * result.scale))));
    QImage bitmap = shot.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (bitmap.size() != pixels)
        bitmap = bitmap.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    bitmap.setDevicePixelRatio(1);
    if (bitmap.isNull())
        co_return std::nullopt;
    const auto png = ImageEncoder::encode(bitmap, ImageFormat::png, result.scale, pngQuality);
    if (!png)
        co_return std::nullopt;

    const QString fileName = QStringLiteral("layer-pointer-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
    const QString folder = QFileInfo(m_model.store().imageURL(capture)).path();
    StoreFiles files;
    if (!files.writeAtomically(folder + QLatin1Char('/') + fileName, *png)) {
        qCInfo(lcCapture) << "pointer layer not written in" << folder;
        co_return std::nullopt;
    }

    const Rect rect{Point{(at->x - shot.hotSpot.x) * result.scale, (at->y - shot.hotSpot.y) * result.scale},
                    Size{pointWidth * result.scale, pointHeight * result.scale}};
    const Mark mark = Mark::make(QUuid::createUuid(), MarkKind::Image{rect, fileName, false}, MarkColor::ink,
                                 MarkWeight::medium);
    const Annotations annotations = Annotations::make({mark});
    const TrayEdit edit = co_await m_model.setAnnotations(annotations, capture);
    if (!self || !edit.ok)
        co_return std::nullopt;
    co_return PointerLayer{annotations, fileName, bitmap};
}

void CaptureRoad::failed(const QString &reason, const QString &told)
{
    qCWarning(lcCapture) << "saving the capture failed:" << reason;
    const QString text = QStringLiteral("Saving the capture failed: ") + reason;
    m_model.setLastError(text);
    m_platform.workspace().beep();
    // The overlay is gone by now: without words the capture just vanishes.
    if (m_hooks.tell)
        m_hooks.tell(told.isEmpty() ? text : told);
    m_model.setCapturing(false);
}

QCoro::Task<void> CaptureRoad::fileResult(OverlayResult result)
{
    QPointer<CaptureRoad> self(this);
    // Meta (Super) is the quick-shot key, Ctrl the review key.
    const bool quick = result.modifiers.testFlag(Qt::MetaModifier);
    const bool review = result.modifiers.testFlag(Qt::ControlModifier);

    Clock &clock = m_platform.clock();
    const Instant started = clock.now();
    const std::optional<QString> app = sourceApp(result);

    QFuture<std::optional<Encoded>> encoding = encodeAway(result.image, result.scale);
    const std::optional<Encoded> encodedOrNone = co_await encoding;
    const Encoded &encoded = *encodedOrNone;
    if (!self)
        co_return;
    if (!encoded) {
        failed(encoded.error() == ImageEncoderError::cannotCreateDestination
                   ? QStringLiteral("The image could not be prepared for encoding.")
                   : QStringLiteral("The image could not be encoded."));
        emit resultFiled(QUuid());
        co_return;
    }
    QByteArray png = *encoded;
    const Instant encodedAt = clock.now();

    const CaptureRecord record = CaptureRecord::make(QUuid::createUuid(), result.takenAt, result.mode,
                                                     result.image.width(), result.image.height(),
                                                     result.scale, app, CaptureStatus::new_);
    const CaptureDestination destination = quick ? CaptureDestination::quickShot()
                                                 : CaptureDestination::batch(result.forceNewBatch);
    const IdleGap gap = m_model.settings().idleGap();
    const bool never = gap == IdleGap::never;

    auto filed = co_await m_model.store().add(png, record, destination, double(rawValue(gap)), never);
    if (!self)
        co_return;
    if (!filed) {
        // The log and the model keep the whole path; the toast gives the
        // reason first and only the file's own name, or a long data folder's
        // path pushes the reason out of its lines.
        failed(filed.error().description(), QStringLiteral("Saving the capture failed: ") + filed.error().brief());
        emit resultFiled(QUuid());
        co_return;
    }
    const Instant storedAt = clock.now();
    m_model.publish(*filed);

    // Only the copy uses the picture with the pointer drawn in, so it is
    // rendered (and encoded again) only for a copy.
    QImage image = result.image;
    const bool copying = quick && !review;
    if (result.pointer) {
        const std::optional<PointerLayer> layer = co_await addPointerLayer(result, record.id);
        if (!self)
            co_return;
        if (layer) {
            if (copying) {
                const auto rendered = AnnotationRenderer::render(
                    result.image, layer->annotations, {}, {{layer->fileName, layer->bitmap}}, result.scale);
                if (rendered) {
                    image = *rendered;
                    QFuture<std::optional<Encoded>> encodingAgain = encodeAway(image, result.scale);
                    const std::optional<Encoded> withPointer = co_await encodingAgain;
                    if (!self)
                        co_return;
                    // Failing that, the capture is copied without the pointer's
                    // picture in its file.
                    if ((*withPointer).ok())
                        png = (*withPointer).value();
                }
            }
            if (m_hooks.refreshThumbnails)
                m_hooks.refreshThumbnails({record.id});
        }
    }

    if (m_hooks.captureArrived)
        m_hooks.captureArrived(record.id, quick);
    if (result.lastArea)
        m_model.settings().setLastArea(result.lastArea);

    const bool reviewOpen = m_hooks.isReviewOpen && m_hooks.isReviewOpen();
    // The review need not read back the file just written, nor take the
    // display again for its backdrop.
    const CaptureHandover handover{result.image, result.frozen, result.keyboardBefore};
    if (review) {
        openReview(record.id, handover);
    } else if (copying) {
        if (copy(result, record, png, image) && reviewOpen)
            openReview(record.id, handover);
    } else if (reviewOpen) {
        openReview(record.id, handover);
    }

    m_model.setCapturing(false);
    m_lastTiming = {encodedAt - started, storedAt - encodedAt, clock.now() - started};
    qCDebug(lcCapture) << "capture filed in" << m_lastTiming.total.count() / 1e6 << "ms, encoding"
                    << m_lastTiming.encode.count() / 1e6 << "ms, store" << m_lastTiming.store.count() / 1e6 << "ms";
    emit resultFiled(record.id);
}

void CaptureRoad::openReview(const QUuid &capture, const CaptureHandover &handover)
{
    if (m_hooks.openReview)
        m_hooks.openReview(capture, handover);
}

bool CaptureRoad::copy(const OverlayResult &result, const CaptureRecord &record, const QByteArray &png,
                       const QImage &image)
{
    FileNamer namer;
    namer.pattern = m_model.settings().namePattern();
    namer.style = m_model.settings().nameStyle();
    const QString name = namer.name(record, std::nullopt, 1, 2) + QStringLiteral(".png");
    const QString root = m_clipboardRoot.isEmpty() ? ClipboardFiles::root() : m_clipboardRoot;
    const auto url = copyImageToPasteboard(name, png, image, result.scale, root, m_platform.clock().wallTime());
    if (!url) {
        const QString reason = clipboardFailureText(url.error());
        // Filed, so the tray has it: only the copy is missing.
        failed(reason, QStringLiteral("Not copied: ") + reason);
        return false;
    }

    QPointer<CaptureRoad> self(this);
    const QUuid id = record.id;
    // The message offers review only when there is a review to open.
    std::function<void()> onReview;
    if (m_hooks.openReview) {
        onReview = [self, id] {
            if (self)
                self->openReview(id);
        };
    }
    // Inside the display's free area: off its panels, where a window manager
    // would not let it stand.
    Rect area = result.screen.frame;
    for (const PlatformDisplay &d : m_platform.displays().displays())
        if (d.id == result.screen.id)
            area = d.visibleFrame();
    auto *message = new CopiedMessageController(m_platform, image, *url, area,
                                                result.legendAtTop, std::move(onReview), result.scale);
    m_hud.showCopied(message);
    return true;
}
