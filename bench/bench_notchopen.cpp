// The notch tray as the pointer finds it, in the application binary itself:
// from the pointer coming up into the notch zone (XTest, then a round trip)
// to the tray's window being mapped on the server. The tray is docked in the
// notch with one capture; between runs the pointer leaves and the tray folds
// away. Needs an X display (bench/run starts one of 5120 × 2880, without a
// window manager). The figure is the median over the runs (--runs=N, 15 by
// default).

#include "benchdesktop.h"
#include "benchsupport.h"
#include "model/capturerecord.h"
#include "model/json.h"
#include "model/trayindex.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QImage>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using bench::median;
using bench::pause;
using bench::TrayWindow;
using bench::waitFor;
using bench::XInput;

constexpr xcb_keysym_t kAlt = 0xffe9, kT = 0x74;
int g_runs = 15;

// One capture in the current batch of `app`'s tray folder and the tray docked
// in the notch, before it starts.
bool seedNotchTray(const bench::AppProcess &app)
{
    const QString data = app.dataHome() + QStringLiteral("/tobrinel");
    const CaptureRecord r = CaptureRecord::make(QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
                                                CaptureMode::area, 120, 80, 1.0, QStringLiteral("Editor"),
                                                CaptureStatus::new_);
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString folder = data + QStringLiteral("/captures/") + json::uuidText(r.id);
    if (!bench::writeFile(folder + QStringLiteral("/capture.json"), *json::encodeCaptureRecord(r))
        || !image.save(folder + QStringLiteral("/original.png")))
        return false;
    TrayIndex index;
    Batch b(QUuid::createUuid(), std::nullopt, r.takenAt, false);
    b.captureIDs = {r.id};
    b.lastCaptureAt = r.takenAt;
    index.batches.append(b);
    index.currentBatchID = b.id;
    return bench::writeFile(data + QStringLiteral("/tray.json"), *index.encode())
        && bench::writeFile(app.configHome() + QStringLiteral("/tobrinel/settings.json"), R"({"trayEdge": "top"})");
}

void notchOpens(benchmark::State &state)
{
    const auto fail = [&](const char *what) {
        std::fprintf(stderr, "bench_notchopen: %s\n", what);
        state.SkipWithError(what);
    };
    bench::AppProcess app(QStringLiteral(TOBRINEL_APP_PATH));
    if (!seedNotchTray(app) || !app.start())
        return fail("the application did not start");
    TrayWindow tray;
    XInput input;
    const int middle = tray.screenWidth() / 2;
    input.moveTo(middle, 1400);
    input.sync();

    // The show-tray shortcut (tried until the application has grabbed it):
    // the notch tray opens under the pointer, then folds away from it once
    // the pointer moves.
    bool shown = false;
    for (int attempt = 0; attempt < 20 && !shown; ++attempt) {
        for (const xcb_keysym_t k : {XInput::control, kAlt, XInput::shift, kT})
            input.key(k, true);
        for (const xcb_keysym_t k : {kT, XInput::shift, kAlt, XInput::control})
            input.key(k, false);
        input.sync();
        shown = waitFor([&] { return tray.mapped(); }, 1000);
    }
    if (!shown)
        return fail("the show-tray shortcut showed no tray");
    input.moveTo(middle, 1420); // the watcher folds on the pointer's next move
    input.sync();
    if (!waitFor([&] { return !tray.mapped(); }, 5000))
        return fail("the notch tray did not fold away");

    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        for (int run = 0; run < g_runs; ++run) {
            input.moveTo(middle, 400);
            input.sync();
            pause(300); // the watcher has read the pointer below the zone
            input.moveTo(middle, 5);
            input.sync();
            QElapsedTimer timer;
            timer.start();
            if (!waitFor([&] { return tray.mapped(); }, 5000))
                return fail("the pointer in the notch zone opened no tray");
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            input.moveTo(middle, 1400);
            input.sync();
            if (!waitFor([&] { return !tray.mapped(); }, 5000))
                return fail("the tray did not fold away");
        }
    }
    state.counters["median_ms"] = median(times);
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end());
}

} // namespace

BENCHMARK(notchOpens)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            g_runs = std::max(1, std::atoi(argv[i] + 7));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
