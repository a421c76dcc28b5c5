// The tray card: one layout and paint, and one scroll step, over a tray of
// 10,000 captures in 500 batches (half of them open) against one of 50
// captures in 5 batches. The list builds rows only where it shows, so the
// large tray should cost at most 1.5× the small one; thumbnails are asked
// only for the cells built (counted by the jobs started). The layout pass
// alone is timed too: painting, the same for both trays, hides how the
// list's own work grows with the tray.
#include "benchtray.h"
#include "tray/views/trayview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <memory>

namespace {

struct Card : bench::VirtualTray
{
    std::unique_ptr<TrayView> view;
    QImage canvas{388, 1156, QImage::Format_ARGB32_Premultiplied};
    std::shared_ptr<std::atomic<int>> jobs = std::make_shared<std::atomic<int>>(0);
    qreal step = 48;

    explicit Card(int batches)
    {
        const QDateTime base(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
        TraySnapshot snapshot;
        QSet<QUuid> flipped;
        for (int b = 0; b < batches; ++b) {
            Batch batch(QUuid::createUuid(), std::nullopt, base.addSecs(b * 600), false);
            for (int c = 0; c < 20 && (batches > 5 || c < 10); ++c) {
                const QUuid id = QUuid::createUuid();
                batch.captureIDs.append(id);
                snapshot.captures.insert(id, CaptureRecord::make(id, base.addSecs(b * 600 + c), CaptureMode::area,
                                                                 3024, 1964, 2, QStringLiteral("Editor"),
                                                                 CaptureStatus::new_));
            }
            batch.lastCaptureAt = base.addSecs(b * 600 + 30);
            snapshot.index.batches.append(batch);
            if (b % 2 == 1)
                flipped.insert(batch.id); // open (the others are folded by default)
        }
        snapshot.index.currentBatchID = snapshot.index.batches.last().id;
        model.publish(snapshot);
        tray.setFlipped(flipped);
        auto counter = jobs;
        tray.thumbnailMaker = [counter](const ThumbnailInputs &) {
            ++*counter;
            return std::optional<QImage>();
        };
        model.settings().setTrayEdge(TrayEdge::right);
        tray.setCardSize(Size{288, 1056});
        view = std::make_unique<TrayView>(tray);
        view->resize(388, 1156);
        view->layoutNow();
    }

    // `fresh`: as after any change the view reads (the list laid out anew).
    void layoutAndPaint(bool fresh = true)
    {
        if (fresh)
            view->scheduleLayout();
        view->layoutNow();
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        view->render(&p);
    }
    void scrollStep()
    {
        const qreal at = view->scrollOffset(TrayView::listKey);
        if (at + step > 100000 || at + step < 0)
            step = -step;
        view->setScrollOffset(TrayView::listKey, at + step);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        view->render(&p);
    }
};

std::unique_ptr<Card> g_cards[2];

Card &cardOf(const benchmark::State &state)
{
    return *g_cards[state.range(0) == 50 ? 0 : 1];
}

void layoutAndPaint(benchmark::State &state)
{
    Card &c = cardOf(state);
    for (auto _ : state)
        c.layoutAndPaint();
    state.counters["rows"] = c.view->builtRows();
    state.counters["jobs"] = double(c.jobs->load());
}

// A pass after a change the view reads, without painting.
void freshLayout(benchmark::State &state)
{
    Card &c = cardOf(state);
    for (auto _ : state) {
        c.view->scheduleLayout();
        c.view->layoutNow();
    }
    state.counters["rows"] = c.view->builtRows();
}

// A pass with nothing changed: the list's layout is reused.
void repaintAlone(benchmark::State &state)
{
    Card &c = cardOf(state);
    for (auto _ : state)
        c.layoutAndPaint(false);
}

void scrollStep(benchmark::State &state)
{
    Card &c = cardOf(state);
    for (auto _ : state)
        c.scrollStep();
    state.counters["rows"] = c.view->builtRows();
}

} // namespace

BENCHMARK(layoutAndPaint)->ArgName("captures")->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(freshLayout)->ArgName("captures")->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(repaintAlone)->ArgName("captures")->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(scrollStep)->ArgName("captures")->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_cards[0] = std::make_unique<Card>(5);
    g_cards[1] = std::make_unique<Card>(500);
    if (qEnvironmentVariableIsSet("TRAYCARD_PNG")) {
        g_cards[0]->layoutAndPaint();
        g_cards[0]->canvas.save(qEnvironmentVariable("TRAYCARD_PNG"));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (auto &c : g_cards)
        c.reset();
    return 0;
}
