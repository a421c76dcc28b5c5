// The tray's docking aids on an X display: the dock targets asked to show on
// every drag step with nothing changed (10,000 calls, no repaint), one
// reading of the notch watcher (the pointer query and the zone test), and a
// batch's drag picture rendered at scale 2 (at a drag's start and at each
// folder-mode flip).
#include "app/appmodel.h"
#include "benchsupport.h"
#include "platform/displays.h"
#include "platform/virtual/virtualhotkeys.h"
#include "platform/x11/x11platform.h"
#include "store/traysnapshot.h"
#include "tray/controller/notchwatcher.h"
#include "tray/controller/traycontroller.h"
#include "tray/panel/docktargets.h"
#include "tray/views/dragstack.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Filled in main once the application object exists and emptied before it goes. The benchmarks
// dereference it unchecked, as main returns early when it is null.
std::unique_ptr<X11Platform> g_platform;

void targetsUnchanged(benchmark::State &state)
{
    const PlatformDisplay display = g_platform->displays().displays().first();
    DockTargetsPanel panel;
    panel.showOn(display, DockTarget::left);
    // Handles what the first show posted before the count is read, so that work is not taken for a
    // repaint caused by the loop.
    QCoreApplication::processEvents();
    const int redisplays = panel.targets().redisplays();
    for (auto _ : state) {
        for (int i = 0; i < 10'000; ++i)
            panel.showOn(display, DockTarget::left);
    }
    if (panel.targets().redisplays() != redisplays)
        state.SkipWithError("an unchanged call repainted");
    // Counts single calls: 3 iterations give 30,000 items. The time reported stays that of a whole
    // iteration, so 500 µs would mean 50 ns a call.
    state.SetItemsProcessed(state.iterations() * 10'000);
}

void watcherReading(benchmark::State &state)
{
    QTemporaryDir dir(QStringLiteral("/tmp/tobrinel-bench-XXXXXX"));
    VirtualHotKeys hotKeys;
    // Settings held in memory and a store inside the temporary folder, which is declared first and
    // so removed only after the model is gone.
    AppModel model(*g_platform, SettingsStore::inMemory(), dir.path() + QStringLiteral("/tobrinel"));
    TrayController tray(model, hotKeys);
    TraySnapshot snapshot;
    Batch batch(QUuid::createUuid(), std::nullopt, QDateTime::currentDateTimeUtc(), true);
    snapshot.index.batches.append(batch);
    snapshot.index.currentBatchID = batch.id;
    model.publish(snapshot);
    model.settings().setTrayEdge(TrayEdge::top);
    tray.show();
    NotchWatcher watcher(tray, *g_platform);
    int opened = 0;
    watcher.openNotch = [&opened](const PlatformDisplay &) { ++opened; };
    watcher.update();
    // Nothing here moves the pointer between iterations, so each one repeats the reading at the
    // same place.
    for (auto _ : state)
        watcher.pointerMoved();
    benchmark::DoNotOptimize(opened);
}

void dragStackRender(benchmark::State &state)
{
    DragStack stack;
    // Scaled before the loop, so the figure holds the rendering alone.
    stack.thumbnails = {bench::capture().scaled(268, 176), bench::picture().scaled(268, 176)};
    stack.count = 12;
    stack.label = QStringLiteral("Trip to the coast");
    stack.folderMode = true;
    for (auto _ : state) {
        const QImage image = stack.render(2);
        benchmark::DoNotOptimize(image.constBits());
        // Alternates the two modes, so the mean covers both about equally. The dereference needs
        // the value set before the loop.
        stack.folderMode = !*stack.folderMode;
    }
}

} // namespace

BENCHMARK(targetsUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(watcherReading)->Unit(benchmark::kMicrosecond);
BENCHMARK(dragStackRender)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!bench::useXDisplay("bench_dockingaids"))
        return 1;
    QApplication app(argc, argv);
    g_platform = bench::openX11("bench_dockingaids");
    if (!g_platform)
        return 1;
    (void)bench::capture();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Must come before main returns: as a global it would otherwise be destroyed after the
    // QApplication.
    g_platform.reset();
    return 0;
}
