// Tray lists: the shown batches, the selection in display order and the
// visible captures are computed afresh on every call, also while drawing.
// A tray of 10,000 captures in 1,000 batches with 1,000 selected, and one of
// twice that to show the time grows with the tray and no faster. The paired
// runs measure both sizes in turn and report their ratio, which the shared
// machines we measure on keep far steadier than two separate runs.

#include "benchtray.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <memory>

namespace {

struct Tray : bench::VirtualTray
{

    explicit Tray(int batches)
    {
        const QDateTime base(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
        TraySnapshot snapshot;
        QSet<QUuid> selection;
        for (int b = 0; b < batches; ++b) {
            Batch batch(QUuid::createUuid(), std::nullopt, base.addSecs(b * 600), false);
            for (int c = 0; c < 10; ++c) {
                const QUuid id = QUuid::createUuid();
                batch.captureIDs.append(id);
                if (c == 0)
                    selection.insert(id);
            }
            // Activity out of index order, so the sort has work to do.
            batch.lastCaptureAt = base.addSecs((b * 7919) % batches * 60);
            snapshot.index.batches.append(batch);
        }
        snapshot.index.currentBatchID = snapshot.index.batches.last().id;
        model.publish(snapshot);
        tray.setSelection(selection);
        // Every fifth batch open, so the visible list is a real subset.
        QSet<QUuid> flipped;
        for (int b = 0; b < batches; b += 5)
            flipped.insert(snapshot.index.batches[b].id);
        tray.setFlipped(flipped);
    }
};

std::unique_ptr<Tray> g_trays[2];

Tray &trayOf(const benchmark::State &state)
{
    return *g_trays[state.range(0) == 1000 ? 0 : 1];
}

void shownBatches(benchmark::State &state)
{
    Tray &t = trayOf(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(t.tray.shownBatches());
}

void selectedInOrder(benchmark::State &state)
{
    Tray &t = trayOf(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(t.tray.selectedInOrder());
}

void visibleCaptures(benchmark::State &state)
{
    Tray &t = trayOf(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(t.tray.visibleCaptures());
}

// Both trays in turn, a few milliseconds each, so that both sizes meet the
// same state of the machine: on a shared machine one size's time drifts by a
// third within a minute, more than the growth this measures. Reports each
// size's CPU time per call and their ratio.
template <typename List>
void paired(benchmark::State &state, List list)
{
    constexpr int callsPerTurn = 20;
    double ms[2] = {};
    for (auto _ : state) {
        for (int t = 0; t < 2; ++t) {
            const double start = bench::threadCpuMs();
            for (int i = 0; i < callsPerTurn; ++i)
                benchmark::DoNotOptimize(list(g_trays[t]->tray));
            ms[t] += bench::threadCpuMs() - start;
        }
    }
    const double calls = double(state.iterations()) * callsPerTurn;
    state.counters["us_1000"] = ms[0] / calls * 1e3;
    state.counters["us_2000"] = ms[1] / calls * 1e3;
    state.counters["ratio"] = ms[1] / ms[0];
}

void pairedShownBatches(benchmark::State &state)
{
    paired(state, [](const TrayController &t) { return t.shownBatches(); });
}

void pairedSelectedInOrder(benchmark::State &state)
{
    paired(state, [](const TrayController &t) { return t.selectedInOrder(); });
}

void pairedVisibleCaptures(benchmark::State &state)
{
    paired(state, [](const TrayController &t) { return t.visibleCaptures(); });
}

} // namespace

BENCHMARK(pairedShownBatches)->Unit(benchmark::kMillisecond);
BENCHMARK(pairedSelectedInOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(pairedVisibleCaptures)->Unit(benchmark::kMillisecond);
BENCHMARK(shownBatches)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(selectedInOrder)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(visibleCaptures)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    g_trays[0] = std::make_unique<Tray>(1000);
    g_trays[1] = std::make_unique<Tray>(2000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The trays' stores end their work while the application still runs.
    for (auto &t : g_trays)
        t.reset();
    return 0;
}
