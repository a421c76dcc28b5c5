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
//
// Each figure is taken without a compositing manager and with each one that
// is installed (--compositors=none,xcompmgr,picom,picom-unredir picks them):
// xcompmgr, and picom with its xrender backend and no configuration, as it
// is and with --unredir-if-possible (picom then leaves a window out that asks
// for it with _NET_WM_BYPASS_COMPOSITOR, as the overlay does).
//
// How long the application's event loop was held: _NET_WM_PING sent to one
// of its windows over and over, each as soon as the last was answered
// (Qt answers on the GUI thread); the longest round trip in the 3 s after the
// first overlay after the quiet period (the grabber's memory is made again
// meanwhile) and from the launch warm-up's grab until the warm-up has
// finished.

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

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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
int g_launches = 5;
int g_quietSeconds = 10;

// One launch's figures.
struct Figures
{
    double firstMs = 0, warmMs = 0, afterQuietMs = 0;
    double startMB = 0, afterCaptureMB = 0, afterQuietMB = 0;
    double afterQuietAnonMB = 0, afterQuietFileMB = 0;
    // The event loop's longest gap in the 3 s after the first overlay after
    // the quiet period, and during the launch's warm-up.
    double afterQuietGapMs = 0, warmUpGapMs = 0;
};

// A compositing manager the figures are taken with (none: without one).
struct CompositorKind
{
    const char *name;
    const char *program;
    QStringList arguments;
};

const QList<CompositorKind> &compositorKinds()
{
    static const QList<CompositorKind> kinds{
        {"none", nullptr, {}},
        {"xcompmgr", "xcompmgr", {}},
        {"picom", "picom", {QStringLiteral("--backend"), QStringLiteral("xrender"), QStringLiteral("--config"),
                            QStringLiteral("/dev/null")}},
        {"picom-unredir", "picom",
         {QStringLiteral("--backend"), QStringLiteral("xrender"), QStringLiteral("--config"), QStringLiteral("/dev/null"),
          QStringLiteral("--unredir-if-possible")}},
    };
    return kinds;
}
QStringList g_compositors{QStringLiteral("none"), QStringLiteral("xcompmgr"), QStringLiteral("picom"),
                          QStringLiteral("picom-unredir")};

// TOBRINEL_BENCH_APP names another build of the binary to compare.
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

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    auto *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
}

// Pings a program's window (_NET_WM_PING) on a connection of its own and
// times the answers: how long the program's event loop, and the server on
// the way, left it waiting.
class Pinger
{
public:
    Pinger() : m_c(xcb_connect(nullptr, nullptr)), m_root(xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root)
    {
        // Qt sends its answers to the root, to clients watching its structure.
        const std::uint32_t watch = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &watch);
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
    }
    ~Pinger() { xcb_disconnect(m_c); }
    Pinger(const Pinger &) = delete;
    Pinger &operator=(const Pinger &) = delete;

    // A window of the process `pid` straight below the root (the overlay's
    // panels are, made at launch and never mapped until a capture), or none.
    [[nodiscard]] xcb_window_t windowOf(qint64 pid)
    {
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        auto *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        xcb_window_t found = XCB_NONE;
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i) {
                auto *r = xcb_get_property_reply(
                    m_c, xcb_get_property(m_c, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
                if (r && xcb_get_property_value_length(r) == 4
                    && *static_cast<const std::uint32_t *>(xcb_get_property_value(r)) == std::uint32_t(pid))
                    found = children[i];
                std::free(r);
            }
        }
        std::free(tree);
        return found;
    }

    // Pings `window` again and again for `ms`, or until `until` answers true
    // (then for `afterMs` more); the longest wait for an answer in ms, or
    // -1 when one did not come within 10 s.
    double longestWait(xcb_window_t window, int ms, const std::function<bool()> &until = {}, int afterMs = 0)
    {
        QElapsedTimer whole;
        whole.start();
        qint64 end = ms;
        double longest = 0;
        while (whole.elapsed() < end) {
            if (until && end == ms && until())
                end = whole.elapsed() + afterMs;
            QElapsedTimer one;
            one.start();
            if (!pingOnce(window))
                return -1;
            longest = std::max(longest, double(one.nsecsElapsed()) / 1e6);
        }
        return longest;
    }

private:
    bool pingOnce(xcb_window_t window)
    {
        const std::uint32_t stamp = ++m_stamp;
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = m_protocols;
        message.data.data32[0] = m_ping;
        message.data.data32[1] = stamp;
        message.data.data32[2] = window;
        xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
        xcb_flush(m_c);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
                bool answer = false;
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(event);
                    answer = m->window == m_root && m->type == m_protocols && m->data.data32[0] == m_ping
                             && m->data.data32[1] == stamp;
                }
                std::free(event);
                if (answer)
                    return true;
            }
            if (xcb_connection_has_error(m_c))
                return false;
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, 5);
        }
        return false;
    }
    xcb_atom_t atom(const char *name) { return internAtom(m_c, name); }

    xcb_connection_t *m_c;
    xcb_window_t m_root;
    xcb_atom_t m_protocols = XCB_NONE, m_ping = XCB_NONE;
    std::uint32_t m_stamp = 0;
};

// One launch: its figures, or none having said on stderr what failed.
std::optional<Figures> launch(Screen &screen, Desktop &desktop)
{
    const auto fail = [](const char *what) -> std::optional<Figures> {
        std::fprintf(stderr, "bench_overlaycold: %s\n", what);
        return std::nullopt;
    };
    const QString other = qEnvironmentVariable("TOBRINEL_BENCH_APP");
    bench::AppProcess app(other.isEmpty() ? QStringLiteral(TOBRINEL_APP_PATH) : other);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("TOBRINEL_QUIET_SECONDS"), QString::number(g_quietSeconds));
    if (!app.start(extra))
        return fail("the application did not start");
    if (!app.waitForLog("capture warmed up", 20000))
        return fail("the application did not warm up");
    Pinger pinger;
    const xcb_window_t own = pinger.windowOf(app.pid());
    if (own == XCB_NONE)
        return fail("the application has no window to ping");
    Figures f;
    // From its warm-up's grab until the warm-up has finished, and a moment.
    f.warmUpGapMs = pinger.longestWait(own, 30000, [&] { return app.waitForLog("warm-up finished", 0); }, 200);
    if (!app.waitForLog("warm-up finished", 0))
        return fail("the warm-up did not finish");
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
    if (!app.waitForLog("kept memory released", (g_quietSeconds + 60) * 1000))
        return fail("the application kept its memory");
    pause(200);
    f.afterQuietMB = residentMB(app.pid());
    f.afterQuietAnonMB = statusMB(app.pid(), "RssAnon");
    f.afterQuietFileMB = statusMB(app.pid(), "RssFile");
    keepMemoryMap(app.pid());
    const auto afterQuiet = cancelled(show());
    // The run has ended (the dimming is gone); the grabber's memory is made
    // again in this time.
    f.afterQuietGapMs = pinger.longestWait(own, 3000);
    if (!first || !afterQuiet || warm.size() != std::size_t(kWarmRuns))
        return fail("the overlay did not show");
    f.firstMs = *first;
    f.warmMs = median(warm);
    f.afterQuietMs = *afterQuiet;
    return f;
}

void firstWarmAndAfterQuiet(benchmark::State &state, const CompositorKind &kind)
{
    Screen screen;
    Desktop desktop;
    if (!desktop.useCompositor(kind.program, kind.arguments)) {
        state.SkipWithError("the compositing manager did not start");
        return;
    }
    std::fprintf(stderr, "window manager: %s, tray host: %s, compositing manager: %s, quiet period %d s\n",
                 desktop.windowManagerRuns() ? "openbox" : "none", desktop.trayHostRuns() ? "trayer" : "none",
                 kind.name, g_quietSeconds);
    for (auto _ : state) {
        std::vector<Figures> all;
        for (int i = 0; i < g_launches; ++i) {
            const auto f = launch(screen, desktop);
            if (!f) {
                state.SkipWithError("a launch failed");
                return;
            }
            std::fprintf(stderr,
                         "launch %d: first %.1f ms, warm %.1f ms, after the quiet period %.1f ms; "
                         "%.1f MB at start, %.1f MB after a capture, %.1f MB after the quiet period "
                         "(%.1f anonymous, %.1f file); event loop held at most %.1f ms during the warm-up, "
                         "%.1f ms in the 3 s after the first run after the quiet period\n",
                         i + 1, f->firstMs, f->warmMs, f->afterQuietMs, f->startMB, f->afterCaptureMB,
                         f->afterQuietMB, f->afterQuietAnonMB, f->afterQuietFileMB, f->warmUpGapMs,
                         f->afterQuietGapMs);
            all.push_back(*f);
        }
        const auto med = [&](double Figures::*field) {
            std::vector<double> v;
            for (const Figures &f : all)
                v.push_back(f.*field);
            return median(v);
        };
        const auto most = [&](double Figures::*field) {
            double m = 0;
            for (const Figures &f : all)
                m = std::max(m, f.*field);
            return m;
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
        state.counters["afterQuietAnonMB"] = med(&Figures::afterQuietAnonMB);
        // The worst launch: a hold is felt once.
        state.counters["warmUpGapMaxMs"] = most(&Figures::warmUpGapMs);
        state.counters["afterQuietGapMaxMs"] = most(&Figures::afterQuietGapMs);
    }
    desktop.stopCompositor();
}

} // namespace


int main(int argc, char **argv)
{
    // --launches=N and --quiet=N are ours; the rest is the benchmark library's.
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--launches=", 11) == 0)
            g_launches = std::max(1, std::atoi(argv[i] + 11));
        else if (std::strncmp(argv[i], "--quiet=", 8) == 0)
            g_quietSeconds = std::clamp(std::atoi(argv[i] + 8), 1, 3600);
        else if (std::strncmp(argv[i], "--compositors=", 14) == 0)
            g_compositors = QString::fromLocal8Bit(argv[i] + 14).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else
            argv[out++] = argv[i];
    }
    argc = out;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_overlaycold: needs an X display (run it through bench/run)\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    for (const CompositorKind &kind : compositorKinds()) {
        if (!g_compositors.contains(QLatin1String(kind.name)))
            continue;
        if (kind.program && QStandardPaths::findExecutable(QString::fromLatin1(kind.program)).isEmpty()) {
            std::fprintf(stderr, "bench_overlaycold: %s is not installed; left out\n", kind.program);
            continue;
        }
        benchmark::RegisterBenchmark((std::string("firstWarmAndAfterQuiet/") + kind.name).c_str(),
                                     [&kind](benchmark::State &state) { firstWarmAndAfterQuiet(state, kind); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
