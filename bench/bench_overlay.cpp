// From a global shortcut's key press (xdotool) to the overlay on screen: the
// hot key fires, the run begins, the display freezes, and the overlay window
// is mapped and painted with the frozen image. Needs an X display (bench/run
// starts one of 5120 × 2880). The time includes starting xdotool, a few
// milliseconds before the key is actually pressed.

#include "capture/overlaycontroller.h"
#include "capture/overlaypanel.h"
#include "capture/overlayview.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"
#include "platform/x11/x11hotkeys.h"
#include "platform/x11/x11platform.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QEventLoop>

#include <cstdio>
#include <memory>

namespace {

struct Setup
{
    std::unique_ptr<X11Platform> platform;
    std::unique_ptr<ShareableContentCache> cache;
    std::unique_ptr<ScreenCapturer> capturer;
    std::unique_ptr<OverlayController> controller;
    std::unique_ptr<X11HotKeys> hotKeys;
};
Setup *g = nullptr;

// Handles events until `done` answers true or `ms` pass.
template<typename F>
bool waitFor(F done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Ctrl+Shift+4 (Shift+Command+4 by position).
KeyCombo shortcut()
{
    KeyCombo combo;
    combo.keyCode = 21;
    combo.modifiers = KeyCombo::Modifiers(KeyCombo::Modifiers::shift | KeyCombo::Modifiers::command);
    return combo;
}

void shortcutToOverlay(benchmark::State &state)
{
    OverlayController &controller = *g->controller;
    for (auto _ : state) {
        bool drawn = false;
        QList<QMetaObject::Connection> connections;
        for (OverlayPanel *p : controller.panels())
            connections.append(QObject::connect(p->view(), &OverlayView::painted, [&, p] {
                if (controller.panelsShown() && !p->backdrop().isNull())
                    drawn = true;
            }));
        QElapsedTimer timer;
        QProcess press;
        timer.start();
        press.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+4")});
        const bool ok = waitFor([&] { return drawn; }, 5000);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        for (const auto &c : connections)
            QObject::disconnect(c);
        press.waitForFinished(5000);
        if (!ok) {
            state.SkipWithError("the overlay did not show");
            controller.cancel();
            return;
        }
        state.SetIterationTime(seconds);
        controller.cancel();
        waitFor([] { return false; }, 100); // the windows unmap; the next run starts from idle
    }
}

} // namespace

BENCHMARK(shortcutToOverlay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(30)
    ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_overlay: needs an X display (run it through bench/run)\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    auto opened = X11Platform::open({});
    if (!opened.ok()) {
        std::fprintf(stderr, "bench_overlay: %s\n", qPrintable(opened.error()));
        return 1;
    }
    Setup setup;
    setup.platform = std::move(opened.value());
    setup.cache = std::make_unique<ShareableContentCache>(*setup.platform);
    setup.capturer = std::make_unique<ScreenCapturer>(*setup.platform, *setup.cache);
    setup.controller = std::make_unique<OverlayController>(*setup.platform, *setup.capturer);
    setup.hotKeys = std::make_unique<X11HotKeys>();
    if (setup.hotKeys->registerHotKey(shortcut(), HotKeyId{1, 1}) != HotKeyStatus::ok) {
        std::fprintf(stderr, "bench_overlay: the shortcut could not be registered\n");
        return 1;
    }
    OverlayController &controller = *setup.controller;
    setup.hotKeys->installHandler([&controller](HotKeyId) {
        controller.begin(CaptureMode::area, std::nullopt, std::nullopt, {});
        return true;
    });
    g = &setup;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g = nullptr;
    return 0;
}
