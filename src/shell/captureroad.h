#pragma once

#include "capture/overlayresult.h"
#include "model/annotations.h"
#include "model/capturerecord.h"
#include "model/settingsenums.h"
#include "platform/clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace QCoro {
template<typename T>
class Task;
}

class AppModel;
class HUDPanel;
class OverlayController;
class Platform;

// The application's share of the road of a capture: starting the overlay,
// hearing that it was cancelled, and turning a confirmed result into a filed
// capture (then copying it or opening it in review, by the keys held). The
// application delegate owns one and hands the overlay's hooks to it.
// Main thread only.
class CaptureRoad : public QObject
{
    Q_OBJECT
public:
    // What the road asks of windows it does not own. Every hook may be left
    // empty: it then does nothing (or answers false).
    struct Hooks
    {
        std::function<void()> showWelcome;
        // The hand-over is empty unless the capture was filed just now.
        std::function<void(QUuid, const CaptureHandover &)> openReview;
        // The review window exists, is visible and is not closing.
        std::function<bool()> isReviewOpen;
        std::function<void(QUuid, bool quiet)> captureArrived;
        std::function<void(QList<QUuid>)> refreshThumbnails;
        // A capture not filed, or filed and not copied: the words the user
        // is told, beside the beep.
        std::function<void(const QString &)> tell;
    };

    CaptureRoad(Platform &platform, AppModel &model, OverlayController &overlay, HUDPanel &hud,
                Hooks hooks = {}, QObject *parent = nullptr);
    ~CaptureRoad() override;

    [[nodiscard]] Hooks &hooks() { return m_hooks; }

    // Refreshes the permission; when it is on, starts the overlay in `mode`
    // (the overlay ignores this while a run is active). Otherwise shows the
    // welcome window.
    void startCapture(CaptureMode mode);
    // The status item's `capture` action and the shortcuts: the three capture
    // slots start a capture; any other only refreshes the permission.
    void startCapture(ShortcutID id);
    // The overlay's cancel hook.
    void captureCancelled();
    // The overlay's confirm hook: files the result in a task of its own and
    // returns at once. Results are not queued against each other. Each
    // filing counts as a write under way of the model until it ends (the PNG
    // is encoded before the store gets it, so an ended event loop would drop
    // it).
    void captureConfirmed(const OverlayResult &result);

    // "<batch>: last capture <when>. Press N for a new batch." when the
    // current batch was started and named by the user and has been idle
    // longer than the idle gap; none otherwise.
    [[nodiscard]] std::optional<QString> idleBatchHint() const;
    // "2 hours ago", "in 3 days": the largest calendar unit between the two.
    [[nodiscard]] static QString relativeTimeText(const QDateTime &date, const QDateTime &now);

    // Where copies are written; the user's clipboard folder unless set (tests).
    void setClipboardRoot(QString root) { m_clipboardRoot = std::move(root); }

    // The filing of one result; what captureConfirmed starts. Tests await it.
    QCoro::Task<void> fileResult(OverlayResult result);

    // The source application of a result: the picked window's, else the one
    // whose windows cover most of the selection (none when unclear).
    [[nodiscard]] static std::optional<QString> sourceApp(const OverlayResult &result);

    // Where the pointer lies in the captured image, in image pixels, when it
    // lies inside it.
    [[nodiscard]] static std::optional<Point> pointerInImage(const OverlayResult &result);

    struct PointerLayer
    {
        Annotations annotations;
        QString fileName;
        QImage bitmap;
    };
    // Writes the pointer's picture beside the capture's image and stores one
    // image mark for it; none when the pointer lies outside the image or any
    // step fails.
    QCoro::Task<std::optional<PointerLayer>> addPointerLayer(OverlayResult result, QUuid capture);

    // How long the last filed result spent in its steps, on the continuous
    // clock: encoding the PNG, filing it in the store, and the whole task.
    struct Timing
    {
        Duration encode{};
        Duration store{};
        Duration total{};
    };
    [[nodiscard]] const Timing &lastTiming() const { return m_lastTiming; }

signals:
    // One result's filing ended: the new capture's identifier, a null one
    // when nothing was filed. For tests and benchmarks.
    void resultFiled(QUuid capture);

private:
    [[nodiscard]] bool permissionOn();
    void begin(CaptureMode mode);
    void openReview(const QUuid &capture, const CaptureHandover &handover = {});
    // `told`: what the user reads; by default that saving the capture failed.
    void failed(const QString &reason, const QString &told = {});
    [[nodiscard]] bool copy(const OverlayResult &result, const CaptureRecord &record, const QByteArray &png,
                            const QImage &image);

    Platform &m_platform;
    AppModel &m_model;
    OverlayController &m_overlay;
    HUDPanel &m_hud;
    Hooks m_hooks;
    QString m_clipboardRoot;
    Timing m_lastTiming;
};
