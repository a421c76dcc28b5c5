// What the application binary keeps after its quiet release once it has
// filed captures as a user files them: shortcuts pressed and areas dragged
// through the X server (XTest), every capture going the whole capture road
// (frozen display, overlay, PNG written, tray), the tray shown (the first
// capture shows it). Reports the
// medians over the launches (--launches=N, 5 by default), at each display
// scale asked for (--scales=1,2: QT_SCALE_FACTOR), of the resident memory
// (VmRSS, with its anonymous and shared-memory parts) after the quiet release
// that follows:
// - the launch's warm-up (no capture yet);
// - the first --first=N captures (5), screen and area captures in turn;
// - --more=N more of them (80);
// - with --day=N (0: none), a day of N more captures of every kind in turn:
//   area, screen, window, a quick shot (Super held: copied at once), and an
//   area opened in the review (Ctrl held) where Ctrl+S saves it with its
//   marks and Escape closes it; a quiet release after every 50.
// The screen's size is the X display's (bench/run starts one of 5120 × 2880;
// start another Xvfb for 2560 × 1440). The quiet period is shortened to
// --quiet=N seconds (6 by default) through TOBRINEL_QUIET_SECONDS: what is
// given back at its end does not depend on how long it waited. Runs openbox,
// trayer (and the desktop's other window, which the window captures pick)
// when installed. TOBRINEL_BENCH_APP names another build of the binary to
// compare; TOBRINEL_BENCH_SMAPS a folder that receives the memory map after
// each release (smaps-<pid>-<step>).

#include "benchdesktop.h"
#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPoint>
#include <QRect>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using bench::Desktop;
using bench::pause;
using bench::residentMB;
using bench::statusMB;
using bench::TrayWindow;
using bench::waitFor;
using bench::XInput;

constexpr xcb_keysym_t kAlt = 0xffe9, kEscape = 0xff1b, kReturn = 0xff0d, kSuper = 0xffeb;
constexpr xcb_keysym_t kS = 0x73, kThree = 0x33, kFive = 0x35;

int g_launches = 5;
int g_quietSeconds = 6;
int g_first = 5;
int g_more = 80;
int g_day = 0;
QStringList g_scales{QStringLiteral("1"), QStringLiteral("2")};

const QByteArray kReleased = "kept memory released";
const QByteArray kShown = "overlay shown";

struct Figures
{
    double startMB = 0, firstMB = 0, moreMB = 0, dayMB = 0;
    double firstAnonMB = 0, moreAnonMB = 0, dayAnonMB = 0;
    double firstShmemMB = 0, moreShmemMB = 0, dayShmemMB = 0;
    double peakMB = 0;
};

enum class Kind { area, screen, window, quick, review };

QString appPath()
{
    const QString other = qEnvironmentVariable("TOBRINEL_BENCH_APP");
    return other.isEmpty() ? QStringLiteral(TOBRINEL_APP_PATH) : other;
}

void keepMemoryMap(qint64 pid, const char *step)
{
    const QString folder = qEnvironmentVariable("TOBRINEL_BENCH_SMAPS");
    if (folder.isEmpty())
        return;
    QFile in(QStringLiteral("/proc/%1/smaps").arg(pid));
    QFile out(QStringLiteral("%1/smaps-%2-%3").arg(folder).arg(pid).arg(QLatin1String(step)));
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
        out.write(in.readAll());
}

int countIn(const QByteArray &log, const QByteArray &text)
{
    return int(log.count(text));
}

// Where the reviews save: a folder of the launch's own home. Left to its
// default, the save folder is the Pictures folder of the user's real home
// (from the user database, not HOME).
QString savedFolder(const bench::AppProcess &app)
{
    return QDir(app.dataHome()).filePath(QStringLiteral("../Pictures/Tobrinel"));
}

int filesUnder(const QString &folder, const QString &name)
{
    int n = 0;
    QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

class Day
{
public:
    Day(bench::AppProcess &app, Desktop &desktop, XInput &input, int width, int height)
        : m_app(app), m_desktop(desktop), m_input(input), m_width(width), m_height(height)
    {
    }

    [[nodiscard]] int filed() const
    {
        return filesUnder(m_app.dataHome() + QStringLiteral("/tobrinel/captures"), QStringLiteral("original.png"));
    }
    [[nodiscard]] int saved() const
    {
        return filesUnder(savedFolder(m_app), QStringLiteral("*.png"));
    }

    // One capture of `kind`, filed (and for the review, saved and closed);
    // false having said what failed.
    bool capture(Kind kind, int n)
    {
        m_desktop.use();
        const int filedBefore = filed();
        const int savedBefore = kind == Kind::review ? saved() : 0;
        const int shownBefore = countIn(m_app.log(), kShown);
        // Where the pointer stands when the overlay comes: over the other
        // program's window for a window capture, wherever the window manager
        // put it.
        const QRect other = m_desktop.windowFrame();
        if (kind == Kind::window && other.isEmpty())
            return fail("the other program's window has no place on the screen");
        const QPoint inside = other.center();
        if (kind == Kind::window)
            m_input.moveTo(inside.x(), inside.y());
        else
            m_input.moveTo(m_width / 2, m_height / 2);
        const xcb_keysym_t key = kind == Kind::screen ? kThree : kind == Kind::window ? kFive : XInput::four;
        // Pressed again when a loaded machine lost the keys.
        bool shown = false;
        for (int attempt = 0; attempt < 4 && !shown; ++attempt) {
            for (const xcb_keysym_t k : {XInput::control, kAlt, XInput::shift, key})
                m_input.key(k, true);
            for (const xcb_keysym_t k : {key, XInput::shift, kAlt, XInput::control})
                m_input.key(k, false);
            m_input.sync();
            shown = waitFor([&] { return countIn(m_app.log(), kShown) > shownBefore; }, 5000);
        }
        if (!shown)
            return fail("the overlay did not show");
        if (kind == Kind::screen || kind == Kind::window) {
            // The window under the pointer is picked when the pointer moves
            // over the overlay; Return pressed again while it waits for one.
            for (int attempt = 0; attempt < 3 && filed() == filedBefore; ++attempt) {
                if (kind == Kind::window) {
                    m_input.moveTo(inside.x() + 10, inside.y() + 10);
                    m_input.moveTo(inside.x(), inside.y());
                    m_input.sync();
                    pause(100);
                }
                m_input.key(kReturn, true);
                m_input.key(kReturn, false);
                m_input.sync();
                waitFor([&] { return filed() > filedBefore; }, 10000);
            }
        } else {
            // A large area, a little different each time.
            const int inset = 40 + (n % 7) * 30;
            m_input.moveTo(inset, inset);
            m_input.sync();
            pause(50);
            m_input.button(true);
            m_input.moveTo(m_width / 2, m_height / 2);
            m_input.moveTo(m_width - inset * 2, m_height - inset);
            m_input.sync();
            pause(50);
            const xcb_keysym_t held = kind == Kind::quick ? kSuper : kind == Kind::review ? XInput::control : 0;
            if (held)
                m_input.key(held, true);
            m_input.sync();
            m_input.button(false);
            m_input.sync();
            if (held) {
                pause(50);
                m_input.key(held, false);
                m_input.sync();
            }
        }
        if (!waitFor([&] { return filed() > filedBefore; }, 30000))
            return fail("the capture was not filed");
        if (kind == Kind::review) {
            // The review has the keyboard once it shows.
            if (!waitFor([&] { return m_review.mapped(); }, 15000))
                return fail("the review did not open");
            pause(300);
            for (int attempt = 0; attempt < 3 && saved() == savedBefore; ++attempt) {
                m_input.key(XInput::control, true);
                m_input.key(kS, true);
                m_input.key(kS, false);
                m_input.key(XInput::control, false);
                m_input.sync();
                waitFor([&] { return saved() > savedBefore; }, 10000);
            }
            if (saved() == savedBefore)
                return fail("the review did not save");
            m_input.key(kEscape, true);
            m_input.key(kEscape, false);
            m_input.sync();
            if (!waitFor([&] { return !m_review.mapped(); }, 10000))
                return fail("the review did not close");
        }
        pause(150);
        return true;
    }

    // Waits for the quiet release after the last capture: one logged after
    // the last overlay run (a loaded machine may have let the quiet period
    // end between two captures, which is not the release after them).
    bool release(const char *step)
    {
        const bool ok = waitFor([&] {
            const QByteArray log = m_app.log();
            const qsizetype run = log.lastIndexOf(kShown);
            return log.indexOf(kReleased, std::max<qsizetype>(run, 0)) >= 0;
        }, (g_quietSeconds + 60) * 1000);
        if (!ok)
            return fail("no quiet release");
        pause(300);
        keepMemoryMap(m_app.pid(), step);
        return true;
    }

private:
    bool fail(const char *what)
    {
        std::fprintf(stderr, "bench_quietmemory: %s; the application's log ends:\n%s\n", what,
                     m_app.log().right(3000).constData());
        return false;
    }

    bench::AppProcess &m_app;
    Desktop &m_desktop;
    XInput &m_input;
    int m_width, m_height;
    TrayWindow m_review{QByteArrayLiteral("Review")};
};

std::optional<Figures> launch(Desktop &desktop, const QString &scale, int width, int height)
{
    const auto fail = [](const char *what) -> std::optional<Figures> {
        std::fprintf(stderr, "bench_quietmemory: %s\n", what);
        return std::nullopt;
    };
    bench::AppProcess app(appPath());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("TOBRINEL_QUIET_SECONDS"), QString::number(g_quietSeconds));
    extra.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    const QString saveFolder = QDir::cleanPath(savedFolder(app));
    if (!QDir().mkpath(saveFolder)
        || !bench::writeFile(app.configHome() + QStringLiteral("/tobrinel/settings.json"),
                             R"({"saveFolderPath": ")" + saveFolder.toUtf8() + R"("})"))
        return fail("the settings could not be written");
    if (!app.start(extra))
        return fail("the application did not start");
    if (!app.waitForLog("warm-up finished", 60000))
        return fail("the application did not warm up");
    XInput input;
    Day day(app, desktop, input, width, height);
    Figures f;
    double peak = 0;
    const auto notePeak = [&] { peak = std::max(peak, residentMB(app.pid())); };

    if (!day.release("start"))
        return std::nullopt;
    f.startMB = residentMB(app.pid());

    int n = 0;
    for (int i = 0; i < g_first; ++i, ++n) {
        if (!day.capture(i % 2 ? Kind::area : Kind::screen, n))
            return std::nullopt;
        notePeak();
        // The first capture shows the tray, which stays on screen from then
        // on, as for a user who keeps it open.
        if (i == 0 && !waitFor([&] { return TrayWindow().mapped(); }, 20000))
            return fail("the capture did not show the tray");
    }
    if (!day.release("first"))
        return std::nullopt;
    f.firstMB = residentMB(app.pid());
    f.firstAnonMB = statusMB(app.pid(), "RssAnon");
    f.firstShmemMB = statusMB(app.pid(), "RssShmem");

    for (int i = 0; i < g_more; ++i, ++n) {
        if (!day.capture(i % 2 ? Kind::area : Kind::screen, n))
            return std::nullopt;
        notePeak();
    }
    if (g_more > 0 && !day.release("more"))
        return std::nullopt;
    f.moreMB = residentMB(app.pid());
    f.moreAnonMB = statusMB(app.pid(), "RssAnon");
    f.moreShmemMB = statusMB(app.pid(), "RssShmem");

    if (g_day > 0) {
        constexpr Kind kinds[] = {Kind::area, Kind::screen, Kind::window, Kind::quick, Kind::review};
        for (int i = 0; i < g_day; ++i, ++n) {
            if (!day.capture(kinds[i % 5], n))
                return std::nullopt;
            notePeak();
            if ((i + 1) % 50 == 0 && i + 1 < g_day && !day.release("day-part"))
                return std::nullopt;
        }
        if (!day.release("day"))
            return std::nullopt;
        f.dayMB = residentMB(app.pid());
        f.dayAnonMB = statusMB(app.pid(), "RssAnon");
        f.dayShmemMB = statusMB(app.pid(), "RssShmem");
    }
    f.peakMB = peak;
    return f;
}

void afterQuietRelease(benchmark::State &state, const QString &scale)
{
    Desktop desktop;
    TrayWindow screen;
    const int width = screen.screenWidth(), height = screen.screenHeight();
    std::fprintf(stderr,
                 "screen %d × %d, scale %s, window manager: %s, tray host: %s, quiet period %d s, "
                 "%d + %d captures, a day of %d\n",
                 width, height, qPrintable(scale), desktop.windowManagerRuns() ? "openbox" : "none",
                 desktop.trayHostRuns() ? "trayer" : "none", g_quietSeconds, g_first, g_more, g_day);
    for (auto _ : state) {
        const auto all = bench::launchEach<Figures>(
            g_launches, [&] { return launch(desktop, scale, width, height); },
            [](int i, const Figures &f) {
                std::fprintf(stderr,
                             "launch %d: after the release %.1f MB at start, %.1f MB after the first captures "
                             "(%.1f anonymous, %.1f shared), %.1f MB after more (%.1f anonymous, %.1f shared), "
                             "%.1f MB after the day (%.1f anonymous, %.1f shared); peak %.1f MB\n",
                             i, f.startMB, f.firstMB, f.firstAnonMB, f.firstShmemMB, f.moreMB, f.moreAnonMB,
                             f.moreShmemMB, f.dayMB, f.dayAnonMB, f.dayShmemMB, f.peakMB);
            });
        if (!all) {
            state.SkipWithError("a launch failed");
            return;
        }
        using bench::medianOf;
        state.counters["startMB"] = medianOf(*all, &Figures::startMB);
        state.counters["firstMB"] = medianOf(*all, &Figures::firstMB);
        state.counters["moreMB"] = medianOf(*all, &Figures::moreMB);
        state.counters["moreGrowthMB"] = medianOf(*all, &Figures::moreMB) - medianOf(*all, &Figures::firstMB);
        state.counters["firstAnonMB"] = medianOf(*all, &Figures::firstAnonMB);
        state.counters["moreAnonMB"] = medianOf(*all, &Figures::moreAnonMB);
        state.counters["moreShmemMB"] = medianOf(*all, &Figures::moreShmemMB);
        if (g_day > 0) {
            state.counters["dayMB"] = medianOf(*all, &Figures::dayMB);
            state.counters["dayAnonMB"] = medianOf(*all, &Figures::dayAnonMB);
        }
        state.counters["peakMB"] = medianOf(*all, &Figures::peakMB);
        state.SetIterationTime(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const auto number = [&](const char *name, int &into, int least) {
            const std::size_t len = std::strlen(name);
            if (std::strncmp(argv[i], name, len) != 0)
                return false;
            into = std::max(least, std::atoi(argv[i] + len));
            return true;
        };
        if (number("--launches=", g_launches, 1) || number("--quiet=", g_quietSeconds, 1)
            || number("--first=", g_first, 1) || number("--more=", g_more, 0) || number("--day=", g_day, 0))
            continue;
        if (std::strncmp(argv[i], "--scales=", 9) == 0)
            g_scales = QString::fromLocal8Bit(argv[i] + 9).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else
            argv[out++] = argv[i];
    }
    argc = out;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_quietmemory: needs an X display (run it through bench/run)\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    for (const QString &scale : g_scales) {
        benchmark::RegisterBenchmark(("afterQuietRelease/scale" + scale.toStdString()).c_str(),
                                     [scale](benchmark::State &state) { afterQuietRelease(state, scale); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
