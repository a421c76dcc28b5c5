// How much the application binary, idle with its icon in the tray, wakes while
// another program's windows come and go: the other program maps and unmaps a
// tool tip's window (override-redirect) --cycles=N times (2000), waiting for
// the server after each, then moves an ordinary window of its own N times.
// A tray utility sleeps while the user works in other programs. Reports the
// medians over --launches=N (3) of the application's main thread's context
// switches (voluntary and involuntary, /proc/<pid>/status) and the CPU time
// of the whole process (user and system, /proc/<pid>/stat) over that work,
// and the same over as long a time with nothing happening, under openbox
// (trayer's dock at the bottom), i3 (its bar, a dock: the free area comes
// from the docks' struts) and with no window manager (trayer). Each runs on
// an Xvfb of its own (2560 × 1440) that the benchmark starts; a window
// manager that is not installed is skipped. TOBRINEL_BENCH_APP names another
// build of the binary to compare.

#include "benchdesktop.h"
#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using bench::pause;
using bench::waitFor;

int g_cycles = 2000;
int g_launches = 3;

enum class Manager { openbox, i3, none };

const char *managerName(Manager m)
{
    switch (m) {
    case Manager::openbox:
        return "openbox";
    case Manager::i3:
        return "i3";
    case Manager::none:
        return "none";
    }
    return "";
}

QString appPath()
{
    const QString other = qEnvironmentVariable("TOBRINEL_BENCH_APP");
    return other.isEmpty() ? QStringLiteral(TOBRINEL_APP_PATH) : other;
}

// What the process has spent so far.
struct Spent
{
    double switches = 0; // the main thread's, voluntary and involuntary
    double cpuMs = 0; // every thread's, user and system
};

std::optional<Spent> spentBy(qint64 pid)
{
    Spent s;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            s.switches += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // The fields after the command's name, which may hold spaces: state is
    // the first, utime the 12th, stime the 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    s.cpuMs = (fields[11].toDouble() + fields[12].toDouble()) * tick;
    return s;
}

// An X server of the benchmark's own, with the window manager and tray host
// of the case.
class Session
{
public:
    ~Session()
    {
        if (m_c)
            xcb_disconnect(m_c);
        for (QProcess *p : {&m_trayHost, &m_windowManager, &m_server}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(3000);
        }
    }

    // False, having said why, when something did not start.
    bool start(Manager manager)
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("2560x1440x24")});
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
        if (!m_server.waitForStarted(5000)
            || !waitFor([&] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; }, 10000)
            || !m_server.canReadLine())
            return fail("Xvfb did not start");
        m_display = ':' + m_server.readLine().trimmed();
        m_c = xcb_connect(m_display.constData(), nullptr);
        if (xcb_connection_has_error(m_c))
            return fail("no connection to Xvfb");
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;

        if (manager == Manager::openbox && !spawn(m_windowManager, "openbox", {QStringLiteral("--sm-disable")}))
            return fail("openbox did not start");
        if (manager == Manager::i3) {
            const QString config = m_home.filePath(QStringLiteral("i3-config"));
            QFile f(config);
            const QByteArray text = "# i3 config file (v4)\nfont pango:monospace 8\nfocus_follows_mouse no\n"
                                    "bar {\n    position bottom\n    tray_output screen\n}\n";
            if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
                return fail("i3's configuration was not written");
            f.close();
            if (!spawn(m_windowManager, "i3", {QStringLiteral("-c"), config}))
                return fail("i3 did not start");
        }
        if (manager != Manager::none && !waitFor([&] { return windowManagerRuns(); }, 15000))
            return fail("the window manager did not take the screen");
        if (manager != Manager::i3 && !spawn(m_trayHost, "trayer", {QStringLiteral("--edge"), QStringLiteral("bottom")}))
            return fail("trayer did not start");
        if (!waitFor([&] { return trayHeld(); }, 15000))
            return fail("no tray host took the tray");
        return true;
    }

    [[nodiscard]] const QByteArray &display() const { return m_display; }
    [[nodiscard]] xcb_connection_t *c() const { return m_c; }
    [[nodiscard]] xcb_screen_t *screen() const { return m_screen; }

    static bool installed(Manager manager)
    {
        return manager == Manager::none
            || !QStandardPaths::findExecutable(QString::fromLatin1(managerName(manager))).isEmpty();
    }

    xcb_atom_t atom(const char *name)
    {
        auto *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        std::free(r);
        return a;
    }

private:
    bool fail(const char *what) const
    {
        std::fprintf(stderr, "bench_otherwindows: %s\n", what);
        return false;
    }

    bool spawn(QProcess &p, const char *program, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
        env.insert(QStringLiteral("HOME"), m_home.path());
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(QString::fromLatin1(program), arguments);
        return p.waitForStarted(5000);
    }

    bool windowManagerRuns()
    {
        auto *r = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, m_screen->root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        const bool found = r && xcb_get_property_value_length(r) == 4;
        std::free(r);
        return found;
    }

    bool trayHeld()
    {
        auto *r = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom("_NET_SYSTEM_TRAY_S0")),
                                                nullptr);
        const bool held = r && r->owner != XCB_NONE;
        std::free(r);
        return held;
    }

    QTemporaryDir m_home;
    QProcess m_server, m_windowManager, m_trayHost;
    QByteArray m_display;
    xcb_connection_t *m_c = nullptr;
    xcb_screen_t *m_screen = nullptr;
};

// The other program: a tool tip's window and an ordinary window, on a
// connection of its own.
class OtherProgram
{
public:
    explicit OtherProgram(Session &session) : m_session(session), m_c(session.c())
    {
        xcb_screen_t *s = session.screen();
        m_tip = xcb_generate_id(m_c);
        const std::uint32_t tipValues[] = {0xFFFFE0, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_tip, s->root, 600, 500, 220, 28, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          tipValues);
        m_window = xcb_generate_id(m_c);
        const std::uint32_t values[] = {0x3366CC};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, s->root, 200, 200, 800, 500, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL, values);
        const char wmClass[] = "editor\0Editor\0";
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof wmClass - 1, wmClass);
        // A dialog, which i3 floats, so that it moves there too.
        const xcb_atom_t dialog = session.atom("_NET_WM_WINDOW_TYPE_DIALOG");
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, session.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                            32, 1, &dialog);
        xcb_map_window(m_c, m_window);
        sync();
    }
    ~OtherProgram()
    {
        xcb_destroy_window(m_c, m_tip);
        xcb_destroy_window(m_c, m_window);
        sync();
    }
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;

    [[nodiscard]] bool shown()
    {
        auto *a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_window), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    }

    // The tool tip shown and hidden `cycles` times, then the window moved
    // as many times, the server having done each before the next.
    void work(int cycles)
    {
        for (int i = 0; i < cycles; ++i) {
            xcb_map_window(m_c, m_tip);
            sync();
            xcb_unmap_window(m_c, m_tip);
            sync();
        }
        for (int i = 0; i < cycles; ++i) {
            const std::uint32_t xy[] = {std::uint32_t(200 + i % 50), std::uint32_t(200 + i % 30)};
            xcb_configure_window(m_c, m_window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
            sync();
        }
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    Session &m_session;
    xcb_connection_t *m_c;
    xcb_window_t m_tip = XCB_NONE;
    xcb_window_t m_window = XCB_NONE;
};

struct Figures
{
    double workSwitches = 0, workCpuMs = 0;
    double idleSwitches = 0, idleCpuMs = 0;
    double workMs = 0;
};

// What the process spends from now until it has stood still (the same
// figures twice 300 ms apart) after `during` ran.
template<typename F>
std::optional<Spent> spentOver(qint64 pid, F during)
{
    const std::optional<Spent> before = spentBy(pid);
    during();
    std::optional<Spent> last = spentBy(pid);
    for (int i = 0; i < 30 && last; ++i) {
        pause(300);
        const std::optional<Spent> now = spentBy(pid);
        if (!now)
            return std::nullopt;
        const bool still = now->switches == last->switches && now->cpuMs == last->cpuMs;
        last = now;
        if (still)
            break;
    }
    if (!before || !last)
        return std::nullopt;
    return Spent{last->switches - before->switches, last->cpuMs - before->cpuMs};
}

std::optional<Figures> launch(Manager manager)
{
    const auto fail = [](const char *what) -> std::optional<Figures> {
        std::fprintf(stderr, "bench_otherwindows: %s\n", what);
        return std::nullopt;
    };
    Session session;
    if (!session.start(manager))
        return std::nullopt;
    OtherProgram other(session);
    if (!waitFor([&] { return other.shown(); }, 30000))
        return fail("the other program's window did not show");

    bench::AppProcess app(appPath());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(session.display()));
    extra.insert(QStringLiteral("TOBRINEL_QUIET_SECONDS"), QStringLiteral("1"));
    if (!app.start(extra))
        return fail("the application did not start");
    if (!app.waitForLog("warm-up finished", 60000))
        return fail("the application did not warm up");
    // Idle: the quiet release after the warm-up is behind it.
    if (!app.waitForLog("kept memory released", 60000))
        return fail("the application did not go quiet");
    pause(1000);

    Figures f;
    QElapsedTimer timer;
    const std::optional<Spent> work = spentOver(app.pid(), [&] {
        timer.start();
        other.work(g_cycles);
        f.workMs = double(timer.elapsed());
    });
    const std::optional<Spent> idle = spentOver(app.pid(), [&] { pause(int(f.workMs)); });
    if (!work || !idle)
        return fail("the application's figures could not be read");
    f.workSwitches = work->switches;
    f.workCpuMs = work->cpuMs;
    f.idleSwitches = idle->switches;
    f.idleCpuMs = idle->cpuMs;
    app.stop();
    return f;
}

void whileOtherWindowsComeAndGo(benchmark::State &state, Manager manager)
{
    if (!Session::installed(manager)) {
        state.SkipWithError((std::string(managerName(manager)) + " is not installed").c_str());
        return;
    }
    std::fprintf(stderr, "window manager: %s, %d tool tips and %d moves, %d launches, application %s\n",
                 managerName(manager), g_cycles, g_cycles, g_launches, qPrintable(appPath()));
    for (auto _ : state) {
        const auto all = bench::launchEach<Figures>(
            g_launches, [&] { return launch(manager); },
            [](int i, const Figures &f) {
                std::fprintf(stderr,
                             "launch %d: over the other program's work (%.0f ms) %.0f context switches, %.0f ms of "
                             "CPU; idle as long %.0f context switches, %.0f ms of CPU\n",
                             i, f.workMs, f.workSwitches, f.workCpuMs, f.idleSwitches, f.idleCpuMs);
            });
        if (!all) {
            state.SkipWithError("a launch failed");
            return;
        }
        using bench::medianOf;
        state.counters["workSwitches"] = medianOf(*all, &Figures::workSwitches);
        state.counters["workCpuMs"] = medianOf(*all, &Figures::workCpuMs);
        state.counters["idleSwitches"] = medianOf(*all, &Figures::idleSwitches);
        state.counters["idleCpuMs"] = medianOf(*all, &Figures::idleCpuMs);
        state.counters["workMs"] = medianOf(*all, &Figures::workMs);
        state.SetIterationTime(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--cycles=", 9) == 0)
            g_cycles = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--launches=", 11) == 0)
            g_launches = std::max(1, std::atoi(argv[i] + 11));
        else
            argv[out++] = argv[i];
    }
    argc = out;
    QCoreApplication app(argc, argv);
    for (const Manager m : {Manager::openbox, Manager::i3, Manager::none}) {
        benchmark::RegisterBenchmark((std::string("whileOtherWindowsComeAndGo/") + managerName(m)).c_str(),
                                     [m](benchmark::State &state) { whileOtherWindowsComeAndGo(state, m); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
