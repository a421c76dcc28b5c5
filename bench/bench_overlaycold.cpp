// The overlay as a tray utility meets it, in the application binary itself:
// the first overlay after launch, warm ones, and the first after the quiet
// period in which the application gave back what it keeps between captures
// for speed; and the process's resident memory at start (its launch warm-up
// done), right after a capture and after the quiet period. Needs an X display
// (bench/run starts one of 5120 × 2880).
//
// Each launch starts the binary afresh, with a home of its own. An overlay is
// timed from sending the last key of its shortcut (Ctrl+Alt+Shift+4, XTest,
// the modifiers held before) to the pixel at the centre of the screen
// changing on the server: the overlay mapped, painted with the frozen screen
// and dimmed. The figures are the medians over the launches (--launches=N,
// 5 by default).
//
// The desktop is a user's: openbox and trayer when they are installed, and a
// window of another program that is in use (focused) whenever a shortcut is
// pressed; the tray stays shown after the capture. The quiet period is
// shortened to --quiet=N seconds (10 by default; 60 is the application's own
// minute) through TOBRINEL_QUIET_SECONDS: what the application gives back at
// its end does not depend on how long it waited.

#include "benchdesktop.h"
#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using bench::Desktop;
using bench::median;
using bench::pause;
using bench::residentMB;
using bench::statusMB;
using bench::waitFor;
using bench::XInput;

constexpr int kWarmRuns = 5;
constexpr xcb_keysym_t kAlt = 0xffe9, kEscape = 0xff1b;
bench::LaunchOptions g_options;

// One launch's figures.
struct Figures
{
    double firstMs = 0, warmMs = 0, afterQuietMs = 0;
    double startMB = 0, afterCaptureMB = 0, afterQuietMB = 0;
    double afterQuietAnonMB = 0, afterQuietFileMB = 0;
};

// With TOBRINEL_BENCH_SMAPS set to a folder, the process's memory map after
// the quiet period goes there (smaps-<pid>), to see what is still resident.
void keepMemoryMap(qint64 pid)
{
    const QString folder = qEnvironmentVariable("TOBRINEL_BENCH_SMAPS");
    if (folder.isEmpty())
        return;
    QFile in(QStringLiteral("/proc/%1/smaps").arg(pid));
    QFile out(QStringLiteral("%1/smaps-%2").arg(folder).arg(pid));
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
        out.write(in.readAll());
}

// The screen as the server shows it, one pixel at a time; the root gets a
// grey background, so that the dimming shows.
class Screen
{
public:
    Screen() : m_c(xcb_connect(nullptr, nullptr)), m_s(xcb_setup_roots_iterator(xcb_get_setup(m_c)).data)
    {
        const std::uint32_t grey = 0x808080;
        xcb_change_window_attributes(m_c, m_s->root, XCB_CW_BACK_PIXEL, &grey);
        xcb_clear_area(m_c, 0, m_s->root, 0, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~Screen() { xcb_disconnect(m_c); }
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    [[nodiscard]] std::uint32_t centre() const
    {
        auto *r = xcb_get_image_reply(m_c,
                                      xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_s->root,
                                                    std::int16_t(m_s->width_in_pixels / 2),
                                                    std::int16_t(m_s->height_in_pixels / 2), 1, 1, ~0u),
                                      nullptr);
        std::uint32_t v = 0;
        if (r && xcb_get_image_data_length(r) >= 4)
            std::memcpy(&v, xcb_get_image_data(r), 4);
        std::free(r);
        return v & 0xFFFFFF;
    }
    [[nodiscard]] int width() const { return m_s->width_in_pixels; }
    [[nodiscard]] int height() const { return m_s->height_in_pixels; }

private:
    xcb_connection_t *m_c;
    xcb_screen_t *m_s;
};

// One launch: its figures, or none having said on stderr what failed.
std::optional<Figures> launch(Screen &screen, Desktop &desktop)
{
    const auto fail = [](const char *what) -> std::optional<Figures> {
        std::fprintf(stderr, "bench_overlaycold: %s\n", what);
        return std::nullopt;
    };
    bench::AppProcess app(QStringLiteral(TOBRINEL_APP_PATH));
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("TOBRINEL_QUIET_SECONDS"), QString::number(g_options.quietSeconds));
    if (!app.start(extra) || !app.waitForLog("warm-up finished", 20000))
        return fail("the application did not start");
    desktop.use();

    XInput input;
    input.moveTo(screen.width() / 2 + 200, screen.height() / 2 + 200);
    input.sync();
    const std::uint32_t idle = screen.centre();
    // Shows the overlay; the time until its dimming is on the screen.
    const auto show = [&]() -> std::optional<double> {
        desktop.use();
        for (const xcb_keysym_t k : {XInput::control, kAlt, XInput::shift})
            input.key(k, true);
        input.sync();
        QElapsedTimer timer;
        timer.start();
        input.key(XInput::four, true);
        input.sync();
        const bool shown = waitFor([&] { return screen.centre() != idle; }, 10000);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        for (const xcb_keysym_t k : {XInput::four, XInput::shift, kAlt, XInput::control})
            input.key(k, false);
        input.sync();
        return shown ? std::optional(ms) : std::nullopt;
    };
    const auto cancelled = [&](std::optional<double> ms) {
        input.key(kEscape, true);
        input.key(kEscape, false);
        input.sync();
        waitFor([&] { return screen.centre() == idle; }, 5000);
        pause(200); // the run has ended; the next starts from idle
        return ms;
    };

    Figures f;
    f.startMB = residentMB(app.pid());
    const auto first = cancelled(show());
    std::vector<double> warm;
    for (int i = 0; i < kWarmRuns; ++i)
        if (const auto ms = cancelled(show()))
            warm.push_back(*ms);
    // A capture of most of the screen, confirmed by the release and filed.
    if (!show())
        return fail("the overlay did not show");
    input.moveTo(40, 40);
    input.sync();
    pause(100);
    input.button(true);
    input.moveTo(screen.width() / 2, screen.height() / 2);
    input.moveTo(screen.width() - 40, screen.height() - 40);
    input.sync();
    pause(100);
    input.button(false);
    input.sync();
    const auto hasCapture = [&] {
        return !QDir(app.dataHome() + QStringLiteral("/tobrinel/captures"))
                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                    .isEmpty();
    };
    if (!waitFor([&] { return hasCapture() && screen.centre() == idle; }, 10000))
        return fail("the capture was not filed");
    pause(1000);
    f.afterCaptureMB = residentMB(app.pid());

    desktop.use();
    if (!app.waitForLog("kept memory released", (g_options.quietSeconds + 60) * 1000))
        return fail("the application kept its memory");
    pause(200);
    f.afterQuietMB = residentMB(app.pid());
    f.afterQuietAnonMB = statusMB(app.pid(), "RssAnon");
    f.afterQuietFileMB = statusMB(app.pid(), "RssFile");
    keepMemoryMap(app.pid());
    const auto afterQuiet = cancelled(show());
    if (!first || !afterQuiet || warm.size() != std::size_t(kWarmRuns))
        return fail("the overlay did not show");
    f.firstMs = *first;
    f.warmMs = median(warm);
    f.afterQuietMs = *afterQuiet;
    return f;
}

void firstWarmAndAfterQuiet(benchmark::State &state)
{
    Screen screen;
    Desktop desktop;
    std::fprintf(stderr, "window manager: %s, tray host: %s, quiet period %d s\n",
                 desktop.windowManagerRuns() ? "openbox" : "none", desktop.trayHostRuns() ? "trayer" : "none",
                 g_options.quietSeconds);
    for (auto _ : state) {
        const auto all = bench::launchEach<Figures>(
            g_options.launches, [&] { return launch(screen, desktop); },
            [](int n, const Figures &f) {
                std::fprintf(stderr,
                             "launch %d: first %.1f ms, warm %.1f ms, after the quiet period %.1f ms; "
                             "%.1f MB at start, %.1f MB after a capture, %.1f MB after the quiet period "
                             "(%.1f anonymous, %.1f file)\n",
                             n, f.firstMs, f.warmMs, f.afterQuietMs, f.startMB, f.afterCaptureMB, f.afterQuietMB,
                             f.afterQuietAnonMB, f.afterQuietFileMB);
            });
        if (!all) {
            state.SkipWithError("a launch failed");
            return;
        }
        const auto med = [&](double Figures::*field) { return bench::medianOf(*all, field); };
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
        state.counters["afterQuietAnonMB"] = med(&Figures::afterQuietAnonMB);
    }
}

} // namespace

BENCHMARK(firstWarmAndAfterQuiet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    g_options = bench::takeLaunchOptions(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_overlaycold: needs an X display (run it through bench/run)\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
