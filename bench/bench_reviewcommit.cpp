#include "benchsupport.h"

#include "app/appmodel.h"
#include "export/annotationrenderer.h"
#include "export/imageencoder.h"
#include "platform/virtual/virtualplatform.h"
#include "review/editor/reviewcontroller.h"
#include "review/editor/traylink.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <QFileInfo>

#include <memory>
#include <optional>

namespace {

// The tray as far as the review needs it here: nothing to show or hold.
class QuietTray : public TrayLink
{
public:
    std::optional<TrayScreen> trayScreen() const override { return std::nullopt; }
    TrayEdge reviewHoldEdge() const override { return TrayEdge::right; }
    bool layoutEdgeIsHorizontal() const override { return false; }
    double cardExtent() const override { return 288; }
    std::optional<QString> fileName(const QUuid &) const override { return std::nullopt; }
    void setReviewHolds(bool) override {}
    void show() override {}
    void bringToFront() override {}
    void reveal(const QUuid &) override {}
    void refreshThumbnails(const QList<QUuid> &) override {}
    QCoro::Task<bool> copy(QList<QUuid>) override { co_return true; }
    QCoro::Task<bool> save(QList<QUuid>) override { co_return true; }
    void discard(const QList<QUuid> &, const std::optional<QUuid> &) override {}
    void undo() override {}
    QSet<QUuid> pendingDiscard() const override { return {}; }
    void setPanelRefusesKey(bool) override {}
};

// QCoro::waitFor wants a default-constructible result; the store's are not.
template<typename T>
T wait(QCoro::Task<T> task)
{
    auto wrap = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<T>> { co_return co_await std::move(t); };
    return std::move(*QCoro::waitFor(wrap(std::move(task))));
}

// A 5K capture with forty marks, filed and open in review.
struct OpenCapture
{
    QTemporaryDir dir;
    VirtualPlatform platform;
    QuietTray tray;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ReviewController> review;
    QUuid id = QUuid::createUuid();

    OpenCapture()
    {
        model = std::make_unique<AppModel>(platform, SettingsStore::inMemory(), dir.filePath(QStringLiteral("tray")));
        QCoro::waitFor(model->load());
        const QImage &image = bench::capture();
        const CaptureRecord record = CaptureRecord::make(id, QDateTime::currentDateTimeUtc(), CaptureMode::screen,
                                                         image.width(), image.height(), 2, std::nullopt,
                                                         CaptureStatus::new_);
        auto added = wait(model->store().add(*ImageEncoder::encode(image, ImageFormat::png, 2, 0.9),
                                                       record, CaptureDestination::batch(false), 1800, false));
        model->publish(*added);
        bench::picture().save(QFileInfo(model->store().imageURL(id)).path() + QStringLiteral("/p.png"));
        wait(model->setAnnotations(bench::fortyMarks(), id));
        review = std::make_unique<ReviewController>(*model, tray);
        review->load(id);
    }

    void settle()
    {
        while (review->pendingStoreWrites() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
};

OpenCapture &open()
{
    static OpenCapture capture;
    return capture;
}

// One edit that moves a mark, from the commit to both images replaced; the
// store's encoding and writing go on on its worker.
void commitMovingAMark(benchmark::State &state)
{
    OpenCapture &c = open();
    double dx = 1;
    for (auto _ : state) {
        Annotations next = c.review->annotations();
        next.marks[7] = next.marks[7].offsetBy(dx, 0);
        dx = -dx;
        c.review->commit(next);
        benchmark::DoNotOptimize(c.review->rendered().cacheKey());
        state.PauseTiming();
        c.settle();
        state.ResumeTiming();
    }
}

// The same two images made by the renderer alone.
void renderAndCanvasAlone(benchmark::State &state)
{
    OpenCapture &c = open();
    const ReviewRules::BatchAnnotations batch = c.review->batchAnnotations();
    const StepNumbers steps = StepNumbering::numbers(batch.ids, batch.annotations);
    Annotations working = c.review->annotations();
    working.crop.reset();
    for (auto _ : state) {
        const auto rendered = AnnotationRenderer::render(c.review->original(), working, steps,
                                                         c.review->layerImages(), 2);
        const auto base = AnnotationRenderer::canvasImage(c.review->original(), c.review->annotations(),
                                                          c.review->layerImages());
        benchmark::DoNotOptimize(rendered.ok() && base.ok());
    }
}

} // namespace

BENCHMARK(commitMovingAMark)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);
BENCHMARK(renderAndCanvasAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

int main(int argc, char **argv)
{
    return bench::runOffscreen(argc, argv, [] { (void)open(); });
}
