// From a global shortcut's key press to the overlay on screen: the hot key
// fires, the run begins, the display freezes, and the overlay window is mapped
// and painted with the frozen image, and the X server has drawn it (a round
// trip after the paint's flush). Needs an X display (bench/run starts one of
// 5120 × 2880).
//
// shortcutToOverlay presses the keys with xdotool (without its default 12 ms
// pause between keys): its time includes starting xdotool, 10 to 40 ms on a
// loaded machine. keyPressToOverlay holds the modifiers with XTest first and
// times from sending the last key's press: the latency a user feels.

#include "benchsupport.h"

#include "capture/overlaycontroller.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"
#include "platform/displays.h"
#include "platform/x11/x11hotkeys.h"
#include "platform/x11/x11platform.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct Setup
{
    explicit Setup(std::unique_ptr<X11Platform> platform) : overlay(std::move(platform)) {}

    bench::OverlayStack overlay;
    std::unique_ptr<X11HotKeys> hotKeys;
    // The running iteration's clock, and when the hot key reached us on it.
    const QElapsedTimer *timer = nullptr;
    qint64 hotKeyNs = -1;
};
Setup *g = nullptr;

// Ctrl+Shift+4 (Shift+Command+4 by position).
KeyCombo shortcut()
{
    KeyCombo combo;
    combo.keyCode = 21;
    combo.modifiers = KeyCombo::Modifiers(KeyCombo::Modifiers::shift | KeyCombo::Modifiers::command);
    return combo;
}

// Times one run per iteration: `press` starts it, returns once the keys are
// sent (or a process sending them is started), and `finish` cleans up after.
void measure(benchmark::State &state, const std::function<void(QElapsedTimer &)> &press,
             const std::function<void()> &finish)
{
    OverlayController &controller = *g->overlay.controller;
    for (auto _ : state) {
        bench::OverlayDrawn drawn(controller);
        QElapsedTimer timer;
        g->timer = &timer;
        g->hotKeyNs = -1;
        press(timer);
        const bool ok = drawn.wait(5000);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        g->timer = nullptr;
        // How much of it passed before the hot key arrived.
        state.counters["hotKeyMs"] = double(g->hotKeyNs) / 1e6;
        finish();
        if (!ok) {
            state.SkipWithError("the overlay did not show");
            controller.cancel();
            return;
        }
        state.SetIterationTime(seconds);
        controller.cancel();
        bench::pause(100); // the windows unmap; the next run starts from idle
    }
}

void shortcutToOverlay(benchmark::State &state)
{
    QProcess xdotool;
    measure(
        state,
        [&](QElapsedTimer &timer) {
            timer.start();
            xdotool.start(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"),
                           QStringLiteral("ctrl+shift+4")});
        },
        [&] { xdotool.waitForFinished(5000); });
}

void keyPressToOverlay(benchmark::State &state)
{
    bench::XInput keyboard;
    measure(
        state,
        [&](QElapsedTimer &timer) {
            keyboard.key(bench::XInput::control, true);
            keyboard.key(bench::XInput::shift, true);
            keyboard.sync();
            timer.start();
            keyboard.key(bench::XInput::four, true);
        },
        [&] {
            keyboard.key(bench::XInput::four, false);
            keyboard.key(bench::XInput::shift, false);
            keyboard.key(bench::XInput::control, false);
            keyboard.sync();
        });
}

} // namespace

BENCHMARK(shortcutToOverlay)->Apply(bench::thirtyTimedRuns);
BENCHMARK(keyPressToOverlay)->Apply(bench::thirtyTimedRuns);

int main(int argc, char **argv)
{
    if (!bench::useXDisplay("bench_overlay"))
        return 1;
    QApplication app(argc, argv);
    auto platform = bench::openX11("bench_overlay");
    if (!platform)
        return 1;
    Setup setup(std::move(platform));
    setup.hotKeys = std::make_unique<X11HotKeys>();
    if (setup.hotKeys->registerHotKey(shortcut(), HotKeyId{1, 1}) != HotKeyStatus::ok) {
        std::fprintf(stderr, "bench_overlay: the shortcut could not be registered\n");
        return 1;
    }
    OverlayController &controller = *setup.overlay.controller;
    setup.hotKeys->installHandler([&controller](HotKeyId) {
        if (g && g->timer)
            g->hotKeyNs = g->timer->nsecsElapsed();
        controller.begin(CaptureMode::area, std::nullopt, std::nullopt, {});
        return true;
    });
    // As the application does at launch.
    if (const auto main = setup.overlay.platform->displays().mainDisplay())
        QCoro::waitFor(controller.warmUp(main->id));
    g = &setup;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g = nullptr;
    return 0;
}
