// Saving 30 marked 3024 × 1964 captures from the tray against the sum of the
// same export jobs run alone, with the longest stretch the main thread could
// not handle events meanwhile.
#include "benchtray.h"
#include "tray/controller/traycontroller.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

constexpr int kCaptures = 30;

using bench::await;

struct Tray : bench::MarkedTray
{
    Tray() : MarkedTray(kCaptures) {}
};

std::unique_ptr<Tray> g_tray;

void saveThirtyMarked(benchmark::State &state)
{
    Tray &t = *g_tray;
    int folder = 0;
    for (auto _ : state) {
        // The same jobs, each run alone.
        QElapsedTimer alone;
        alone.start();
        for (const QUuid &id : t.ids)
            benchmark::DoNotOptimize(t.tray.exportJob(id)->run().ok());
        const double sumOfRuns = alone.nsecsElapsed() / 1e6;

        // The save, with a timer on the main thread watching for stalls.
        t.model.settings().setSaveFolderPath(t.dir.filePath(QStringLiteral("saved-%1").arg(++folder)));
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticks;
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        QElapsedTimer whole;
        whole.start();
        sinceTick.start();
        ticks.start();
        const bool saved = await(t.tray.save(t.ids));
        const double save = whole.nsecsElapsed() / 1e6;
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
        ticks.stop();
        if (!saved)
            state.SkipWithError("the save failed");

        state.SetIterationTime(save / 1e3);
        state.counters["sum_of_runs_ms"] = sumOfRuns;
        state.counters["save_ms"] = save;
        state.counters["save_per_runs"] = save / sumOfRuns;
        state.counters["main_thread_longest_block_ms"] = longestGap / 1e6;
    }
}

} // namespace

BENCHMARK(saveThirtyMarked)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char **argv)
{
    return bench::runOffscreen(argc, argv, [] {
        (void)bench::capture();
        g_tray = std::make_unique<Tray>();
    });
}
