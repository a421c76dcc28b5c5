// The tray's first show after a relaunch, in the application binary itself:
// a tray of 5120 × 2880 captures (50, or 1,000 in batches of ten) filed
// through the store as the capture road files them, at scale 1 and 2
// (QT_SCALE_FACTOR). The application is launched, its tray shown with the
// show-tray shortcut (every thumbnail it shows made then, and kept in the
// desktop's thumbnail cache), quit as a logout quits it, launched again, and
// its tray shown with the shortcut once more. It reports the medians over
// the launches (--launches=N, 5 by default) of the time from the shortcut's
// last key to the tray's window fully drawn on the server (its pixels as
// they stay, every thumbnail in view drawn), on the first show after the
// first launch (nothing kept yet) and after the relaunch, and how many
// thumbnails the relaunch made and how many of them it took from the
// desktop's cache (the application's own count, from its debug log).
// TOBRINEL_BENCH_APP names another build of the binary to run instead, to
// compare. Needs an X display (bench/run starts one of 5120 × 2880); runs
// openbox, trayer and xcompmgr when installed, as a user's desktop.

#include "benchdesktop.h"
#include "benchsupport.h"
#include "export/imageencoder.h"
#include "model/capturerecord.h"
#include "store/trayfolder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <cstdio>
#include <optional>

namespace {

using bench::Desktop;
using bench::TrayWindow;
using bench::waitFor;
using bench::XInput;

bench::LaunchOptions g_options;

struct Figures
{
    double firstLaunchMs = 0, relaunchMs = 0;
    double madeAfterRelaunch = 0, takenAfterRelaunch = 0;
};

// One 5K capture's PNG at `scale`, as the capture road encodes it.
QByteArray capturePng(double scale)
{
    return *ImageEncoder::encode(bench::capture().convertToFormat(QImage::Format_RGB32), ImageFormat::png, scale, 0.9);
}

// `count` captures filed into `app`'s tray folder through the store, a new
// batch every ten, before it starts.
bool fileCaptures(const bench::AppProcess &app, int count, double scale)
{
    const QByteArray png = capturePng(scale);
    TrayFolder folder(app.dataHome() + QStringLiteral("/tobrinel"));
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600 - 3 * count);
    if (!folder.load(QDateTime::currentDateTimeUtc(), 1800, false))
        return false;
    for (int i = 0; i < count; ++i) {
        const CaptureRecord r = CaptureRecord::make(QUuid::createUuid(), start.addSecs(i * 3), CaptureMode::area, 5120,
                                                    2880, scale, QStringLiteral("Editor"), CaptureStatus::new_);
        if (!folder.add(png, r, CaptureDestination::batch(i > 0 && i % 10 == 0), 1800, false))
            return false;
    }
    return true;
}

// Starts the application, shows its tray with the shortcut and waits until
// it is fully drawn: the time that took.
std::optional<double> launchAndShow(bench::AppProcess &app, const QProcessEnvironment &env, Desktop &desktop)
{
    if (!app.start(env) || !app.waitForLog("warm-up finished", 60000))
        return std::nullopt;
    desktop.use();
    TrayWindow tray;
    XInput input;
    input.moveTo(tray.screenWidth() / 2, tray.screenHeight() / 2);
    input.sync();
    // Tried until the application has grabbed the shortcut.
    std::optional<QElapsedTimer> shownBy;
    for (int attempt = 0; attempt < 20 && !shownBy; ++attempt) {
        const QElapsedTimer sent = bench::pressShowTray(input);
        if (waitFor([&] { return tray.mapped(); }, 1000))
            shownBy = sent;
    }
    if (!shownBy)
        return std::nullopt;
    return bench::trayDrawnAfter(app, tray, *shownBy, 1000);
}

std::optional<Figures> launch(int captures, double scale, Desktop &desktop)
{
    const auto fail = [](const char *what) -> std::optional<Figures> {
        std::fprintf(stderr, "bench_trayrelaunch: %s\n", what);
        return std::nullopt;
    };
    bench::AppProcess app(qEnvironmentVariable("TOBRINEL_BENCH_APP", QStringLiteral(TOBRINEL_APP_PATH)));
    if (!fileCaptures(app, captures, scale))
        return fail("the captures could not be filed");
    QProcessEnvironment env;
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tobrinel.tray.debug=true"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));

    Figures f;
    const std::optional<double> first = launchAndShow(app, env, desktop);
    if (!first)
        return fail("the first launch's tray was not drawn");
    f.firstLaunchMs = *first;
    if (!app.stop())
        return fail("the application did not quit");

    const std::optional<double> again = launchAndShow(app, env, desktop);
    if (!again)
        return fail("the relaunch's tray was not drawn");
    f.relaunchMs = *again;
    static const QRegularExpression made(
        QStringLiteral("thumbnails made: (\\d+) \\(\\d+ on the GUI thread\\); (\\d+) taken from the desktop's cache"));
    for (auto it = made.globalMatch(QString::fromUtf8(app.log())); it.hasNext();) {
        const auto m = it.next();
        f.madeAfterRelaunch = m.captured(1).toDouble();
        f.takenAfterRelaunch = m.captured(2).toDouble();
    }
    (void)app.stop();
    return f;
}

void firstShowAfterRelaunch(benchmark::State &state)
{
    const int captures = int(state.range(0));
    const double scale = double(state.range(1));
    Desktop desktop(/*compositor=*/true);
    std::fprintf(stderr, "%d captures at scale %g; window manager: %s, tray host: %s, compositor: %s\n", captures, scale,
                 desktop.windowManagerRuns() ? "openbox" : "none", desktop.trayHostRuns() ? "trayer" : "none",
                 desktop.compositorRuns() ? "xcompmgr" : "none");
    for (auto _ : state) {
        const auto all = bench::launchEach<Figures>(
            g_options.launches, [&] { return launch(captures, scale, desktop); },
            [](int n, const Figures &f) {
                std::fprintf(stderr,
                             "launch %d: first show drawn in %.1f ms; after the relaunch in %.1f ms (%.0f thumbnails, "
                             "%.0f of them from the desktop's cache)\n",
                             n, f.firstLaunchMs, f.relaunchMs, f.madeAfterRelaunch, f.takenAfterRelaunch);
            });
        if (!all) {
            state.SkipWithError("a launch failed");
            return;
        }
        const auto med = [&](double Figures::*field) { return bench::medianOf(*all, field); };
        state.SetIterationTime(med(&Figures::relaunchMs) / 1e3);
        state.counters["firstLaunchMs"] = med(&Figures::firstLaunchMs);
        state.counters["relaunchMs"] = med(&Figures::relaunchMs);
        state.counters["madeAfterRelaunch"] = med(&Figures::madeAfterRelaunch);
        state.counters["takenAfterRelaunch"] = med(&Figures::takenAfterRelaunch);
    }
}

} // namespace

BENCHMARK(firstShowAfterRelaunch)
    ->ArgNames({"captures", "scale"})
    ->Args({50, 1})
    ->Args({50, 2})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char **argv)
{
    g_options = bench::takeLaunchOptions(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_trayrelaunch: needs an X display (run it through bench/run)\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
