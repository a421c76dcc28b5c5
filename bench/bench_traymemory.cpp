// The tray's thumbnails as a long day leaves them, in the application binary
// itself: a tray of 5120 × 2880 captures (50, or 1,000 in batches of ten)
// shown with the show-tray shortcut, its card scrolled with the wheel from
// end to end and back, shown again after being hidden, and left shown
// through the quiet period. It reports the medians over the launches
// (--launches=N, 5 by default) of:
// - the resident memory after the quiet period (VmRSS, and its anonymous
//   part), the tray shown;
// - the time from the shortcut's last key to the tray's window fully drawn
//   on the server (its pixels as they stay), the first time after launch
//   (every thumbnail made then), again after a hide (median of three), and
//   after a quiet period that found it hidden (as most of the day);
// - the thumbnails made, and how many of them on the GUI thread (the
//   application's own count, from its debug log).
// TOBRINEL_BENCH_APP names another build of the binary to run instead, to
// compare. Needs an X display (bench/run starts one of 5120 × 2880); runs openbox,
// trayer and xcompmgr when installed, as a user's desktop. The quiet period
// is shortened to --quiet=N seconds (10 by default) through
// TOBRINEL_QUIET_SECONDS: what is given back at its end does not depend on
// how long it waited.

#include "benchdesktop.h"
#include "benchsupport.h"
#include "export/imageencoder.h"
#include "model/capturerecord.h"
#include "model/json.h"
#include "model/trayindex.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using bench::Desktop;
using bench::median;
using bench::pause;
using bench::TrayWindow;
using bench::waitFor;
using bench::XInput;

constexpr xcb_keysym_t kAlt = 0xffe9, kEscape = 0xff1b;
constexpr int kWarmShows = 3;
bench::LaunchOptions g_options;

struct Figures
{
    double firstShowMs = 0, shownAgainMs = 0, afterHiddenQuietMs = 0;
    double afterQuietMB = 0, afterQuietAnonMB = 0;
    double made = 0, madeOnGuiThread = 0, keptKB = 0, madeAfterHiddenQuiet = 0;
    int scrollSteps = 0;
};

// One 5K capture's PNG, as the capture road would file it.
const QByteArray &capturePng()
{
    static const QByteArray png =
        *ImageEncoder::encode(bench::capture().convertToFormat(QImage::Format_RGB32), ImageFormat::png, 1, 0.9);
    return png;
}

// `count` captures in batches of ten, the last batch current, in `app`'s
// tray folder before it starts. Their pictures are one file linked into
// each capture's folder: every thumbnail is still read and decoded whole.
bool seedTray(const bench::AppProcess &app, int count)
{
    const QString data = app.dataHome() + QStringLiteral("/tobrinel");
    const QString master = app.dataHome() + QStringLiteral("/capture.png");
    if (!bench::writeFile(master, capturePng()))
        return false;
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    TrayIndex index;
    for (int i = 0; i < count; ++i) {
        if (i % 10 == 0) {
            index.batches.append(Batch(QUuid::createUuid(), std::nullopt, start.addSecs(i * 3), false));
            index.currentBatchID = index.batches.last().id;
        }
        const CaptureRecord r = CaptureRecord::make(QUuid::createUuid(), start.addSecs(i * 3), CaptureMode::area, 5120,
                                                    2880, 1.0, QStringLiteral("Editor"), CaptureStatus::new_);
        Batch &b = index.batches.last();
        b.captureIDs.append(r.id);
        b.lastCaptureAt = r.takenAt;
        const QString folder = data + QStringLiteral("/captures/") + json::uuidText(r.id);
        if (!bench::writeFile(folder + QStringLiteral("/capture.json"), *json::encodeCaptureRecord(r))
            || ::link(QFile::encodeName(master).constData(),
                      QFile::encodeName(folder + QStringLiteral("/original.png")).constData())
                   != 0)
            return false;
    }
    return bench::writeFile(data + QStringLiteral("/tray.json"), *index.encode());
}

// Scrolls the card from where it is to its end (down) or top (up), the
// pointer over it; the steps taken.
int scrollToEnd(const bench::AppProcess &app, TrayWindow &tray, XInput &input, bool down)
{
    const QRect frame = tray.frame();
    input.moveTo(frame.right() - 150, frame.center().y());
    input.sync();
    QElapsedTimer since;
    since.start();
    std::optional<std::size_t> before = tray.pixels();
    for (int step = 1; step < 2000; ++step) {
        input.wheel(down, 3);
        input.sync();
        // Thumbnails come in for a while after a step: drawn when still.
        (void)bench::trayDrawnAfter(app, tray, since, 400);
        const std::optional<std::size_t> after = tray.pixels();
        if (after == before)
            return step;
        before = after;
    }
    return -1;
}

qsizetype countIn(const QByteArray &log, const char *text)
{
    return log.count(text);
}

std::optional<Figures> launch(int captures, Desktop &desktop)
{
    const auto fail = [](const char *what) -> std::optional<Figures> {
        std::fprintf(stderr, "bench_traymemory: %s\n", what);
        return std::nullopt;
    };
    // TOBRINEL_BENCH_APP runs another build of the binary, to compare.
    bench::AppProcess app(qEnvironmentVariable("TOBRINEL_BENCH_APP", QStringLiteral(TOBRINEL_APP_PATH)));
    if (!seedTray(app, captures))
        return fail("the tray folder could not be written");
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("TOBRINEL_QUIET_SECONDS"), QString::number(g_options.quietSeconds));
    extra.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tobrinel.tray.debug=true"));
    if (!app.start(extra) || !app.waitForLog("warm-up finished", 60000))
        return fail("the application did not start");
    desktop.use();
    TrayWindow tray;
    XInput input;
    input.moveTo(tray.screenWidth() / 2, tray.screenHeight() / 2);
    input.sync();

    Figures f;
    // The first show after launch: every thumbnail it shows is made now.
    // Tried until the application has grabbed the shortcut.
    std::optional<QElapsedTimer> shownBy;
    for (int attempt = 0; attempt < 20 && !shownBy; ++attempt) {
        const QElapsedTimer sent = bench::pressShowTray(input);
        if (waitFor([&] { return tray.mapped(); }, 1000))
            shownBy = sent;
    }
    if (!shownBy)
        return fail("the show-tray shortcut showed no tray");
    const std::optional<double> first = bench::trayDrawnAfter(app, tray, *shownBy, 1000);
    if (!first)
        return fail("the tray did not settle");
    f.firstShowMs = *first;

    // End to end and back.
    const int down = scrollToEnd(app, tray, input, true);
    const int up = scrollToEnd(app, tray, input, false);
    if (down < 0 || up < 0)
        return fail("the card did not reach its end");
    f.scrollSteps = down + up;

    // Hidden and shown again: what it shows is cached. The pointer rests
    // off the card, as when the shortcut is pressed while working elsewhere.
    // Pressed again when a loaded machine lost the keys.
    const auto hideTray = [&] {
        desktop.use();
        bool hidden = false;
        for (int attempt = 0; attempt < 3 && !hidden; ++attempt) {
            if (tray.mapped())
                (void)bench::pressShowTray(input);
            hidden = waitFor([&] { return !tray.mapped(); }, 5000);
        }
        return hidden;
    };
    std::vector<double> again;
    for (int i = 0; i < kWarmShows; ++i) {
        input.moveTo(tray.screenWidth() / 4, tray.screenHeight() / 2);
        input.sync();
        if (!hideTray())
            return fail("the shortcut did not hide the tray");
        pause(300);
        const QElapsedTimer sent = bench::pressShowTray(input);
        if (!waitFor([&] { return tray.mapped(); }, 5000))
            return fail("the shortcut did not show the tray again");
        const std::optional<double> drawn = bench::trayDrawnAfter(app, tray, sent, 1000);
        if (!drawn)
            return fail("the tray did not settle");
        again.push_back(*drawn);
    }
    f.shownAgainMs = median(again);

    // An overlay cancelled starts the quiet period anew; the tray stays.
    const auto cancelAnOverlay = [&] {
        const qsizetype overlays = countIn(app.log(), "overlay shown");
        desktop.use();
        for (const xcb_keysym_t k : {XInput::control, kAlt, XInput::shift, xcb_keysym_t(0x34)})
            input.key(k, true);
        for (const xcb_keysym_t k : {xcb_keysym_t(0x34), XInput::shift, kAlt, XInput::control})
            input.key(k, false);
        input.sync();
        if (!waitFor([&] { return countIn(app.log(), "overlay shown") > overlays; }, 10000))
            return false;
        pause(200);
        input.key(kEscape, true);
        input.key(kEscape, false);
        input.sync();
        return true;
    };
    const qsizetype releases = countIn(app.log(), "kept memory released");
    if (!cancelAnOverlay())
        return fail("the overlay did not show");
    if (!waitFor([&] { return countIn(app.log(), "kept memory released") > releases; },
                 (g_options.quietSeconds + 60) * 1000))
        return fail("the application kept its memory");
    pause(300);
    if (!tray.mapped())
        return fail("the tray was not shown at the quiet release");
    f.afterQuietMB = bench::residentMB(app.pid());
    f.afterQuietAnonMB = bench::statusMB(app.pid(), "RssAnon");

    // The application's own count of what it made, and what it kept.
    static const QRegularExpression made(QStringLiteral("thumbnails made: (\\d+) \\((\\d+) on the GUI thread\\)"));
    static const QRegularExpression kept(QStringLiteral("thumbnails given back: \\d+ kept \\((\\d+) KB\\)"));
    for (auto it = made.globalMatch(QString::fromUtf8(app.log())); it.hasNext();) {
        const auto m = it.next();
        f.made = m.captured(1).toDouble();
        f.madeOnGuiThread = m.captured(2).toDouble();
    }
    for (auto it = kept.globalMatch(QString::fromUtf8(app.log())); it.hasNext();)
        f.keptKB = it.next().captured(1).toDouble();

    // Hidden through another quiet period, then shown: what it drew last
    // was kept, and it is drawn at once.
    if (!hideTray())
        return fail("the shortcut did not hide the tray");
    if (!cancelAnOverlay())
        return fail("the overlay did not show");
    if (!waitFor([&] { return countIn(app.log(), "kept memory released") > releases + 1; },
                 (g_options.quietSeconds + 60) * 1000))
        return fail("the application kept its memory");
    pause(300);
    const QElapsedTimer sent = bench::pressShowTray(input);
    if (!waitFor([&] { return tray.mapped(); }, 5000))
        return fail("the shortcut did not show the tray after the quiet period");
    const std::optional<double> drawn = bench::trayDrawnAfter(app, tray, sent, 1000);
    if (!drawn)
        return fail("the tray did not settle");
    f.afterHiddenQuietMs = *drawn;
    for (auto it = made.globalMatch(QString::fromUtf8(app.log())); it.hasNext();)
        f.madeAfterHiddenQuiet = it.next().captured(1).toDouble() - f.made;
    return f;
}

void dayInTheTray(benchmark::State &state)
{
    const int captures = int(state.range(0));
    Desktop desktop(/*compositor=*/true);
    std::fprintf(stderr, "%d captures; window manager: %s, tray host: %s, compositor: %s, quiet period %d s\n",
                 captures, desktop.windowManagerRuns() ? "openbox" : "none",
                 desktop.trayHostRuns() ? "trayer" : "none", desktop.compositorRuns() ? "xcompmgr" : "none",
                 g_options.quietSeconds);
    for (auto _ : state) {
        const auto all = bench::launchEach<Figures>(
            g_options.launches, [&] { return launch(captures, desktop); },
            [](int n, const Figures &f) {
                std::fprintf(stderr,
                             "launch %d: first show drawn in %.1f ms, again in %.1f ms, after a quiet period "
                             "hidden in %.1f ms (%.0f thumbnails made for it); %.1f MB after the quiet "
                             "period (%.1f anonymous, %.0f KB of thumbnails kept); %.0f thumbnails made, %.0f on "
                             "the GUI thread; %d scroll steps\n",
                             n, f.firstShowMs, f.shownAgainMs, f.afterHiddenQuietMs, f.madeAfterHiddenQuiet, f.afterQuietMB, f.afterQuietAnonMB, f.keptKB, f.made,
                             f.madeOnGuiThread, f.scrollSteps);
            });
        if (!all) {
            state.SkipWithError("a launch failed");
            return;
        }
        const auto med = [&](double Figures::*field) { return bench::medianOf(*all, field); };
        state.SetIterationTime(med(&Figures::shownAgainMs) / 1e3);
        state.counters["firstShowMs"] = med(&Figures::firstShowMs);
        state.counters["shownAgainMs"] = med(&Figures::shownAgainMs);
        state.counters["afterHiddenQuietMs"] = med(&Figures::afterHiddenQuietMs);
        state.counters["madeAfterHiddenQuiet"] = med(&Figures::madeAfterHiddenQuiet);
        state.counters["afterQuietMB"] = med(&Figures::afterQuietMB);
        state.counters["afterQuietAnonMB"] = med(&Figures::afterQuietAnonMB);
        state.counters["keptKB"] = med(&Figures::keptKB);
        state.counters["made"] = med(&Figures::made);
        double onGui = 0;
        for (const Figures &f : *all)
            onGui += f.madeOnGuiThread;
        state.counters["madeOnGuiThread"] = onGui;
    }
}

} // namespace

BENCHMARK(dayInTheTray)
    ->ArgName("captures")
    ->Arg(50)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char **argv)
{
    g_options = bench::takeLaunchOptions(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_traymemory: needs an X display (run it through bench/run)\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    (void)capturePng(); // made before any timing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
