// The compact trays: one relayout and paint of the mini bar (down the right
// edge), the notch tray (open) and the bottom strip, with 10,000 captures in
// the current batch against 50. Each builds only the thumbnails its scroller
// shows, so the large batch should cost at most 1.5× the small one. The
// paired runs measure both sizes in turn and report their ratio, which a
// shared machine keeps far steadier than two separate runs.
#include "benchtray.h"
#include "tray/views/trayview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <memory>

namespace {

enum class Shape { mini, notch, strip };

struct Compact : bench::VirtualTray
{
    std::unique_ptr<TrayView> view;
    QImage canvas;
    std::shared_ptr<std::atomic<int>> jobs = std::make_shared<std::atomic<int>>(0);

    Compact(Shape shape, int captures)
    {
        const QDateTime base(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
        TraySnapshot snapshot;
        Batch current(QUuid::createUuid(), QStringLiteral("Trip"), base, true);
        for (int c = 0; c < captures; ++c) {
            const QUuid id = QUuid::createUuid();
            current.captureIDs.append(id);
            snapshot.captures.insert(id, CaptureRecord::make(id, base.addSecs(c), CaptureMode::area, 3024, 1964, 2,
                                                             QStringLiteral("Editor"), CaptureStatus::new_));
        }
        current.lastCaptureAt = base.addSecs(captures);
        // Two older batches and a quick shot, as a tray in use holds.
        for (int b = 0; b < 2; ++b) {
            Batch older(QUuid::createUuid(), std::nullopt, base.addSecs(-7200 * (b + 1)), false);
            const QUuid id = QUuid::createUuid();
            older.captureIDs.append(id);
            older.lastCaptureAt = older.startedAt;
            snapshot.captures.insert(id, CaptureRecord::make(id, older.startedAt, CaptureMode::area, 3024, 1964, 2,
                                                             QStringLiteral("Editor"), CaptureStatus::new_));
            snapshot.index.batches.append(older);
        }
        snapshot.index.batches.append(current);
        snapshot.index.currentBatchID = current.id;
        model.publish(snapshot);
        auto counter = jobs;
        tray.thumbnailMaker = [counter](const ThumbnailInputs &) {
            ++*counter;
            return std::optional<QImage>();
        };
        QSize panel;
        switch (shape) {
        case Shape::mini:
            model.settings().setTrayEdge(TrayEdge::right);
            model.settings().setTrayMinimised(true);
            tray.setCardSize(Size{48, 800});
            panel = QSize(148, 900);
            break;
        case Shape::notch:
            model.settings().setTrayEdge(TrayEdge::top);
            tray.setNotchOpen(true);
            tray.setNotchShown(true);
            tray.setCardSize(Size{720, 92});
            panel = QSize(820, 192);
            break;
        case Shape::strip:
            model.settings().setTrayEdge(TrayEdge::bottom);
            tray.setCardSize(Size{1400, 140});
            panel = QSize(1500, 240);
            break;
        }
        canvas = QImage(panel, QImage::Format_ARGB32_Premultiplied);
        view = std::make_unique<TrayView>(tray);
        view->resize(panel);
        view->layoutNow();
    }

    // A pass after a change the view reads, and its paint.
    void relayoutAndPaint()
    {
        view->scheduleLayout();
        view->layoutNow();
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        view->render(&p);
    }
    // The elements the last pass built.
    [[nodiscard]] int elements() const
    {
        int n = 0;
        forEachElement(view->root(), [&](const TrayElement &) { ++n; });
        return n;
    }
};

std::unique_ptr<Compact> g_trays[3][2];

Compact &trayOf(Shape shape, int captures)
{
    return *g_trays[int(shape)][captures == 50 ? 0 : 1];
}

void relayoutAndPaint(benchmark::State &state, Shape shape)
{
    Compact &c = trayOf(shape, int(state.range(0)));
    for (auto _ : state)
        c.relayoutAndPaint();
    state.counters["elements"] = c.elements();
    state.counters["jobs"] = double(c.jobs->load());
}

// Both sizes in turn, CPU time per pass, and their ratio.
void paired(benchmark::State &state, Shape shape)
{
    constexpr int passesPerTurn = 10;
    double ms[2] = {};
    for (auto _ : state) {
        for (int t = 0; t < 2; ++t) {
            Compact &c = *g_trays[int(shape)][t];
            const double start = bench::threadCpuMs();
            for (int i = 0; i < passesPerTurn; ++i)
                c.relayoutAndPaint();
            ms[t] += bench::threadCpuMs() - start;
        }
    }
    const double passes = double(state.iterations()) * passesPerTurn;
    state.counters["us_50"] = ms[0] / passes * 1e3;
    state.counters["us_10000"] = ms[1] / passes * 1e3;
    state.counters["ratio"] = ms[1] / ms[0];
}

void miniBar(benchmark::State &state) { relayoutAndPaint(state, Shape::mini); }
void notchTray(benchmark::State &state) { relayoutAndPaint(state, Shape::notch); }
void strip(benchmark::State &state) { relayoutAndPaint(state, Shape::strip); }
void pairedMiniBar(benchmark::State &state) { paired(state, Shape::mini); }
void pairedNotchTray(benchmark::State &state) { paired(state, Shape::notch); }
void pairedStrip(benchmark::State &state) { paired(state, Shape::strip); }

} // namespace

BENCHMARK(pairedMiniBar)->Unit(benchmark::kMillisecond);
BENCHMARK(pairedNotchTray)->Unit(benchmark::kMillisecond);
BENCHMARK(pairedStrip)->Unit(benchmark::kMillisecond);
BENCHMARK(miniBar)->ArgName("captures")->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(notchTray)->ArgName("captures")->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(strip)->ArgName("captures")->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (Shape shape : {Shape::mini, Shape::notch, Shape::strip}) {
        g_trays[int(shape)][0] = std::make_unique<Compact>(shape, 50);
        g_trays[int(shape)][1] = std::make_unique<Compact>(shape, 10000);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (auto &row : g_trays) {
        for (auto &t : row)
            t.reset();
    }
    return 0;
}
