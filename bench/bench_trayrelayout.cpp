// Tray placement: a change of what the card holds at the same edge (one more
// capture selected, a batch more shown) places the panel again; the window
// stays where it is and only the card inside it changes. A bottom strip of
// three tiles on a 1440 × 900 display, the selection toggled between runs.
#include "benchtray.h"
#include "tray/panel/traypanel.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

namespace {

struct Tray : bench::VirtualTray
{
    QUuid first;

    Tray()
    {
        PlatformDisplay d;
        d.id = 1;
        d.name = QStringLiteral("VIRTUAL-1");
        d.frame = Rect(0, 0, 1440, 900);
        d.workArea = Rect(0, 0, 1440, 860);
        d.isMain = true;
        platform.virtualDisplays().addDisplay(d);
        model.settings().setTrayEdge(TrayEdge::bottom);

        const QDateTime base(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
        TraySnapshot snapshot;
        Batch older(QUuid::createUuid(), std::nullopt, base, false);
        older.captureIDs.append(QUuid::createUuid());
        older.lastCaptureAt = base;
        Batch current(QUuid::createUuid(), std::nullopt, base.addSecs(600), false);
        for (int c = 0; c < 3; ++c)
            current.captureIDs.append(QUuid::createUuid());
        current.lastCaptureAt = base.addSecs(900);
        first = current.captureIDs.first();
        snapshot.index.batches = {older, current};
        snapshot.index.currentBatchID = current.id;
        model.publish(snapshot);
        tray.show();
    }
};

std::unique_ptr<Tray> g_tray;

// One placement after the layout key changed; reports the window geometry
// requests it made (none expected) and the card widths it toggled between.
void relayout(benchmark::State &state)
{
    Tray &t = *g_tray;
    TrayPanel &panel = t.tray.panel();
    const int requests = panel.frameRequests();
    const QSet<QUuid> one{t.first};
    double narrow = 0;
    double wide = 0;
    bool selected = false;
    for (auto _ : state) {
        state.PauseTiming();
        selected = !selected;
        t.tray.setSelection(selected ? one : QSet<QUuid>{});
        state.ResumeTiming();
        t.tray.relayout();
        (selected ? wide : narrow) = t.tray.cardSize().width;
    }
    state.counters["frameRequests"] = panel.frameRequests() - requests;
    state.counters["cardWidthNone"] = narrow;
    state.counters["cardWidthSelected"] = wide;
}

} // namespace

BENCHMARK(relayout)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_tray = std::make_unique<Tray>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The tray's store ends its work while the application still runs.
    g_tray.reset();
    return 0;
}
