// Freezing a whole 5K display: the X11 backend (MIT-SHM into a reused
// segment, and plain GetImage) against QScreen::grabWindow. Needs an X display
// of that size (bench/run starts one).

#include "benchsupport.h"

#include "platform/x11/x11platform.h"
#include "platform/x11/x11screengrabber.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <memory>

namespace {

std::unique_ptr<X11Platform> g_platform;

// Spans every screen of the virtual desktop; with a single screen it is that screen's own
// rectangle.
QRect rootRect()
{
    return QGuiApplication::primaryScreen()->virtualGeometry();
}

// Grabs the whole root on every iteration; false when a grab failed.
bool grabRootRepeatedly(benchmark::State &state, x11::X11ScreenGrabber &grabber)
{
    const QRect r = rootRect();
    for (auto _ : state) {
        GrabResult image = grabber.grabPixels(r);
        if (!image.ok()) {
            state.SkipWithError(image.error().detail.toUtf8().constData());
            // A failed grab ends the run at once, and false tells the caller to skip its remaining
            // steps.
            return false;
        }
        benchmark::DoNotOptimize(image->constBits());
    }
    return true;
}

void backendShm(benchmark::State &state)
{
    auto &grabber = g_platform->x11ScreenGrabber();
    grabber.setUseShm(true);
    // Asks whether the request took effect, so that another path is never timed under this name.
    if (!grabber.usesShm()) {
        state.SkipWithError("the X server has no MIT-SHM");
        return;
    }
    if (!grabRootRepeatedly(state, grabber))
        return;
    const QRect r = rootRect();
    // Converted to double before multiplying, so the product cannot overflow an int: 5120 × 2880
    // gives 14,745,600.
    state.counters["px"] = double(r.width()) * r.height();
}

void backendGetImage(benchmark::State &state)
{
    auto &grabber = g_platform->x11ScreenGrabber();
    grabber.setUseShm(false);
    if (!grabRootRepeatedly(state, grabber))
        return;
    // The grabber is shared through the platform and keeps its mode between benchmarks; backendShm
    // sets the mode itself.
    grabber.setUseShm(true);
}

void qtGrabWindow(benchmark::State &state)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    for (auto _ : state) {
        // Window 0 stands for the whole screen, here the primary one, so the area equals
        // rootRect() only with a single screen.
        const QPixmap pixmap = screen->grabWindow(0);
        if (pixmap.isNull()) {
            state.SkipWithError("grabWindow gave nothing");
            return;
        }
        benchmark::DoNotOptimize(pixmap.cacheKey());
    }
}

} // namespace

// Wall time, because the X server does part of the work in its own process, which this process's
// CPU time leaves out.
BENCHMARK(backendShm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(backendGetImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(qtGrabWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (!bench::useXDisplay("bench_freeze"))
        return 1;
    QGuiApplication app(argc, argv);
    g_platform = bench::openX11("bench_freeze");
    if (!g_platform)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Released while the QGuiApplication still exists, not at static destruction.
    g_platform.reset();
    return 0;
}
