#pragma once

// A capture filed and open in review, for the review's benchmarks.

#include "benchsupport.h"

#include "app/appmodel.h"
#include "export/imageencoder.h"
#include "platform/displays.h"
#include "platform/virtual/virtualplatform.h"
#include "review/editor/reviewcontroller.h"
#include "review/editor/traylink.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace bench {

// The tray as far as the review needs it here: nothing to show or hold.
class QuietTray : public TrayLink
{
public:
    std::optional<TrayScreen> trayScreen() const override { return std::nullopt; }
    TrayEdge reviewHoldEdge() const override { return TrayEdge::right; }
    bool layoutEdgeIsHorizontal() const override { return false; }
    double cardExtent() const override { return 288; }
    std::optional<QString> fileName(const QUuid &) const override { return std::nullopt; }
    void watchCard(QObject *, std::function<void()>) override {}
    void setReviewHolds(bool) override {}
    void show() override {}
    void bringToFront() override {}
    bool holdsKeyboard() const override { return false; }
    void reveal(const QUuid &) override {}
    void refreshThumbnails(const QList<QUuid> &, const QUuid &, const QImage &) override {}
    QCoro::Task<bool> copy(QList<QUuid>) override { co_return true; }
    QCoro::Task<bool> save(QList<QUuid>) override { co_return true; }
    void discard(const QList<QUuid> &, const std::optional<QUuid> &) override {}
    void undo() override {}
    QSet<QUuid> pendingDiscard() const override { return {}; }
    void setPanelRefusesKey(bool) override {}
};

// The quiet tray, standing on the main display: the review keeps the tray's
// room free on its right.
class ScreenTray : public QuietTray
{
public:
    explicit ScreenTray(Displays &displays) : m_displays(displays) {}
    std::optional<TrayScreen> trayScreen() const override
    {
        const auto main = m_displays.mainDisplay();
        return main ? std::optional(TrayScreen{*main, main->visibleFrame()}) : std::nullopt;
    }

private:
    Displays &m_displays;
};

// QCoro::waitFor wants a default-constructible result; the store's are not.
template<typename T>
T wait(QCoro::Task<T> task)
{
    auto wrap = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<T>> { co_return co_await std::move(t); };
    return std::move(*QCoro::waitFor(wrap(std::move(task))));
}

// capture() at scale 2 with these marks (and picture() as "p.png" for
// picture marks) filed in the model's tray; its id.
inline QUuid fileForReview(AppModel &model, const Annotations &marks)
{
    const QUuid id = QUuid::createUuid();
    const QImage &image = capture();
    const CaptureRecord record = CaptureRecord::make(id, QDateTime::currentDateTimeUtc(), CaptureMode::screen,
                                                     image.width(), image.height(), 2, std::nullopt,
                                                     CaptureStatus::new_);
    auto added = wait(model.store().add(*ImageEncoder::encode(image, ImageFormat::png, 2, 0.9), record,
                                        CaptureDestination::batch(false), 1800, false));
    model.publish(*added);
    picture().save(QFileInfo(model.store().imageURL(id)).path() + QStringLiteral("/p.png"));
    wait(model.setAnnotations(marks, id));
    return id;
}

// capture() at scale 2 with these marks, filed and open in review.
struct OpenReview
{
    QTemporaryDir dir;
    VirtualPlatform platform;
    QuietTray tray;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ReviewController> review;
    QUuid id;

    explicit OpenReview(const Annotations &marks)
    {
        model = std::make_unique<AppModel>(platform, SettingsStore::inMemory(), dir.filePath(QStringLiteral("tray")));
        QCoro::waitFor(model->load());
        id = fileForReview(*model, marks);
        review = std::make_unique<ReviewController>(*model, tray);
        review->load(id);
    }

    // Waits for the store writes the review handed over.
    void settle()
    {
        while (review->pendingStoreWrites() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
};

} // namespace bench
