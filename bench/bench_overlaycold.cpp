// The overlay as a tray utility meets it: the first run after launch, warm
// runs, and the first run after a quiet period in which the process gave back
// what it keeps between captures for speed; and the process's resident memory
// at start, right after a capture and after the quiet period. Needs an X
// display (bench/run starts one of 5120 × 2880).
//
// Each launch is a child process of this program (the first run after launch
// happens once per process); the figures are the medians over the launches.
// A run is timed from sending the shortcut's last key press (XTest, the
// modifiers held before) to the overlay painted with the frozen screen and
// drawn by the server (a round trip after the paint's flush), as the hot key
// starts it in the application: through the capture road, with the warm-up
// the application does at launch.
//
// Options (before the benchmark's own): --launches=N (5), --quiet_seconds=S
// (the overlay's own quiet period, a minute; shorter only to try changes).

#include "benchsupport.h"

#include "app/appmodel.h"
#include "app/settingsstore.h"
#include "capture/overlaycontroller.h"
#include "menubar/copiedmessage.h"
#include "menubar/hudpanel.h"
#include "platform/displays.h"
#include "platform/x11/x11hotkeys.h"
#include "platform/x11/x11platform.h"
#include "shell/captureroad.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using bench::pause;
using bench::waitFor;
using bench::XInput;

constexpr char kChildFlag[] = "--child";
constexpr int kWarmRuns = 5;

struct Options
{
    int launches = 5;
    std::optional<int> quietSeconds; // none: the overlay's own
};
Options g_options;

// One launch's figures.
struct Figures
{
    double firstMs = 0, warmMs = 0, afterQuietMs = 0;
    double startMB = 0, afterCaptureMB = 0, afterQuietMB = 0;
};

// The process's resident memory (shared memory it has touched included).
double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

// Resident memory by kind: anonymous (heap), file (libraries, fonts), shared.
QString residentParts()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    QStringList parts;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:") || line.startsWith("RssFile:") || line.startsWith("RssShmem:"))
            parts << QString::fromLatin1(line.simplified());
    return parts.join(QStringLiteral(", "));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Ctrl+Shift+4 (Shift+Command+4 by position).
KeyCombo shortcut()
{
    KeyCombo combo;
    combo.keyCode = 21;
    combo.modifiers = KeyCombo::Modifiers(KeyCombo::Modifiers::shift | KeyCombo::Modifiers::command);
    return combo;
}

// The child: one launch. Prints "FIGURES" and its six numbers, or says on
// stderr what failed.
int runChild(int argc, char **argv)
{
    if (!bench::useXDisplay("bench_overlaycold"))
        return 1;
    QApplication app(argc, argv);
    auto platform = bench::openX11("bench_overlaycold");
    if (!platform)
        return 1;
    QTemporaryDir dir;
    bench::OverlayStack overlay(std::move(platform));
    X11Platform &x11 = *overlay.platform;
    OverlayController &controller = *overlay.controller;
    if (g_options.quietSeconds)
        controller.setQuietPeriod(std::chrono::seconds(*g_options.quietSeconds));
    AppModel model(x11, SettingsStore::inMemory(), dir.path() + QStringLiteral("/tobrinel"));
    QCoro::waitFor(model.load());
    HUDPanel hud(x11.clock());
    CaptureRoad road(x11, model, controller, hud);
    controller.onConfirm = [&road](const OverlayResult &r) { road.captureConfirmed(r); };
    controller.onCancel = [&road] { road.captureCancelled(); };
    bool filed = false;
    QObject::connect(&road, &CaptureRoad::resultFiled, [&filed] { filed = true; });

    X11HotKeys hotKeys;
    if (hotKeys.registerHotKey(shortcut(), HotKeyId{1, 1}) != HotKeyStatus::ok) {
        std::fprintf(stderr, "bench_overlaycold: the shortcut could not be registered\n");
        return 1;
    }
    hotKeys.installHandler([&road](HotKeyId) {
        road.startCapture(CaptureMode::area);
        return true;
    });
    // As the application does at launch.
    if (const auto main = x11.displays().mainDisplay())
        QCoro::waitFor(controller.warmUp(main->id));
    pause(500);

    XInput input;
    input.moveTo(2560, 1440);
    input.sync();
    // One run up to the overlay drawn; the overlay is left up.
    const auto show = [&]() -> std::optional<double> {
        bench::OverlayDrawn drawn(controller);
        input.key(XInput::control, true);
        input.key(XInput::shift, true);
        input.sync();
        QElapsedTimer timer;
        timer.start();
        input.key(XInput::four, true);
        const bool ok = drawn.wait(10000);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        input.key(XInput::four, false);
        input.key(XInput::shift, false);
        input.key(XInput::control, false);
        input.sync();
        if (!ok)
            return std::nullopt;
        return ms;
    };
    const auto cancelled = [&](std::optional<double> ms) {
        controller.cancel();
        pause(100); // the windows unmap; the next run starts from idle
        return ms;
    };

    Figures f;
    f.startMB = residentMB();
    const auto first = cancelled(show());
    std::vector<double> warm;
    for (int i = 0; i < kWarmRuns; ++i)
        if (const auto ms = cancelled(show()))
            warm.push_back(*ms);
    // A capture of most of the screen, confirmed by the release and filed.
    if (!show()) {
        std::fprintf(stderr, "bench_overlaycold: the overlay did not show\n");
        return 1;
    }
    input.moveTo(40, 40);
    input.sync();
    pause(50);
    input.button(true);
    input.moveTo(2000, 1000);
    input.moveTo(5080, 2840);
    input.sync();
    pause(50);
    input.button(false);
    input.sync();
    if (!waitFor([&] { return filed; }, 10000)) {
        std::fprintf(stderr, "bench_overlaycold: the capture was not filed\n");
        return 1;
    }
    pause(300);
    f.afterCaptureMB = residentMB();

    pause(int(std::chrono::duration_cast<std::chrono::milliseconds>(controller.quietPeriod()).count()) + 1000);
    f.afterQuietMB = residentMB();
    std::fprintf(stderr, "after the quiet period: %s\n", qPrintable(residentParts()));
    const auto afterQuiet = cancelled(show());
    if (!first || !afterQuiet || warm.size() != std::size_t(kWarmRuns)) {
        std::fprintf(stderr, "bench_overlaycold: the overlay did not show\n");
        return 1;
    }
    f.firstMs = *first;
    f.warmMs = median(warm);
    f.afterQuietMs = *afterQuiet;
    std::printf("FIGURES %.2f %.2f %.2f %.1f %.1f %.1f\n", f.firstMs, f.warmMs, f.afterQuietMs, f.startMB,
                f.afterCaptureMB, f.afterQuietMB);
    std::fflush(stdout);
    return 0;
}

std::optional<Figures> launch(const char *self)
{
    QStringList args{QString::fromLatin1(kChildFlag)};
    if (g_options.quietSeconds)
        args << QStringLiteral("--quiet_seconds=%1").arg(*g_options.quietSeconds);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(self), args);
    const int quiet = g_options.quietSeconds.value_or(60);
    if (!child.waitForFinished((quiet + 120) * 1000) || child.exitCode() != 0)
        return std::nullopt;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("FIGURES "))
            continue;
        const QList<QByteArray> n = line.mid(8).split(' ');
        if (n.size() != 6)
            return std::nullopt;
        return Figures{n[0].toDouble(), n[1].toDouble(), n[2].toDouble(),
                       n[3].toDouble(), n[4].toDouble(), n[5].toDouble()};
    }
    return std::nullopt;
}

const char *g_self = nullptr;

void firstAndWarmOverlay(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<Figures> all;
        for (int i = 0; i < g_options.launches; ++i) {
            const auto f = launch(g_self);
            if (!f) {
                state.SkipWithError("a launch failed");
                return;
            }
            std::fprintf(stderr, "launch %d: first %.1f ms, warm %.1f ms, after the quiet period %.1f ms; "
                                 "%.1f MB at start, %.1f MB after a capture, %.1f MB after the quiet period\n",
                         i + 1, f->firstMs, f->warmMs, f->afterQuietMs, f->startMB, f->afterCaptureMB,
                         f->afterQuietMB);
            all.push_back(*f);
        }
        const auto med = [&](double Figures::*field) {
            std::vector<double> v;
            for (const Figures &f : all)
                v.push_back(f.*field);
            return median(v);
        };
        const double warm = med(&Figures::warmMs);
        state.SetIterationTime(warm / 1e3);
        state.counters["firstMs"] = med(&Figures::firstMs);
        state.counters["warmMs"] = warm;
        state.counters["afterQuietMs"] = med(&Figures::afterQuietMs);
        state.counters["firstPerWarm"] = med(&Figures::firstMs) / warm;
        state.counters["afterQuietPerWarm"] = med(&Figures::afterQuietMs) / warm;
        state.counters["startMB"] = med(&Figures::startMB);
        state.counters["afterCaptureMB"] = med(&Figures::afterCaptureMB);
        state.counters["afterQuietMB"] = med(&Figures::afterQuietMB);
    }
}

// Takes this benchmark's own options out of argv.
void readOptions(int &argc, char **argv, bool *child)
{
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, kChildFlag) == 0)
            *child = true;
        else if (std::strncmp(a, "--launches=", 11) == 0)
            g_options.launches = std::max(1, std::atoi(a + 11));
        else if (std::strncmp(a, "--quiet_seconds=", 16) == 0)
            g_options.quietSeconds = std::max(1, std::atoi(a + 16));
        else
            argv[out++] = argv[i];
    }
    argc = out;
}

} // namespace

BENCHMARK(firstAndWarmOverlay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    bool child = false;
    readOptions(argc, argv, &child);
    if (child)
        return runChild(argc, argv);
    if (!bench::useXDisplay("bench_overlaycold"))
        return 1;
    QCoreApplication app(argc, argv);
    g_self = argv[0];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
