// From the mouse release that confirms a full-screen area to "tray.json"
// listing the new capture: the overlay's confirmation (the still cut from the
// frozen display), the PNG encoding, the record, the store's writes and the
// index. Needs an X display (bench/run starts one of 5120 × 2880).
//
// The clock starts when the application receives the release (an event
// filter), so the time xdotool takes to start is not counted. It stops when
// the road has filed the result; the store has written "tray.json" by then,
// which is checked after each run.

#include "benchsupport.h"

#include "app/appmodel.h"
#include "capture/overlaycontroller.h"
#include "capture/overlaypanel.h"
#include "capture/overlayview.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"
#include "menubar/copiedmessage.h"
#include "menubar/hudpanel.h"
#include "platform/x11/x11platform.h"
#include "shell/captureroad.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using bench::pause;
using bench::waitFor;
using bench::xdotool;

struct Setup : bench::RoadStack
{
    Setup(std::unique_ptr<X11Platform> platform, const QString &folder)
        : RoadStack(std::move(platform), folder), trayFolder(folder)
    {
    }
    QString trayFolder;
    std::vector<double> encodeShares;
};
Setup *g = nullptr;

// Notes when the first mouse release reaches the application.
class ReleaseWatch : public QObject
{
public:
    QElapsedTimer timer;
    bool seen = false;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonRelease && !seen) {
            timer.start();
            seen = true;
        }
        return false;
    }
};

void releaseToTrayIndex(benchmark::State &state)
{
    Setup &s = *g;
    for (auto _ : state) {
        s.road->startCapture(CaptureMode::area);
        if (const QString failed = bench::dragAcrossScreen(*s.overlay.controller); !failed.isEmpty()) {
            state.SkipWithError(qPrintable(failed));
            return;
        }

        ReleaseWatch watch;
        qApp->installEventFilter(&watch);
        QUuid filed;
        bool done = false;
        const auto connection = QObject::connect(s.road.get(), &CaptureRoad::resultFiled, [&](QUuid id) {
            filed = id;
            done = true;
        });
        bench::ButtonRelease up;
        const bool ok = up.waitUntil([&] { return done; });
        const double seconds = watch.seen ? double(watch.timer.nsecsElapsed()) / 1e9 : 0;
        qApp->removeEventFilter(&watch);
        QObject::disconnect(connection);
        up.finish();
        if (!ok || filed.isNull() || !watch.seen) {
            state.SkipWithError("the capture was not filed");
            return;
        }
        QFile index(s.trayFolder + QStringLiteral("/tray.json"));
        if (!index.open(QIODevice::ReadOnly)
            || !index.readAll().contains(filed.toString(QUuid::WithoutBraces).toUpper().toLatin1())) {
            state.SkipWithError("tray.json does not list the capture");
            return;
        }
        state.SetIterationTime(seconds);
        const CaptureRoad::Timing &t = s.road->lastTiming();
        s.encodeShares.push_back(double(t.encode.count()) / 1e9 / seconds);
        state.counters["encode_ms"] = double(t.encode.count()) / 1e6;
        state.counters["store_ms"] = double(t.store.count()) / 1e6;

        // Keep the tray small; not timed.
        QCoro::waitFor(s.model->deleteCaptures({filed}));
        pause(100);
    }
}

} // namespace

BENCHMARK(releaseToTrayIndex)->Apply(bench::thirtyTimedRuns);

int main(int argc, char **argv)
{
    if (!bench::useXDisplay("bench_captureroad"))
        return 1;
    QApplication app(argc, argv);
    auto platform = bench::openX11("bench_captureroad");
    if (!platform)
        return 1;
    QTemporaryDir dir;
    Setup setup(std::move(platform), dir.path() + QStringLiteral("/tobrinel"));
    g = &setup;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!setup.encodeShares.empty()) {
        std::vector<double> v = setup.encodeShares;
        std::sort(v.begin(), v.end());
        std::printf("share of the time spent encoding: median %.0f %%, min %.0f %%, max %.0f %%\n",
                    100 * v[v.size() / 2], 100 * v.front(), 100 * v.back());
    }
    g = nullptr;
    return 0;
}
