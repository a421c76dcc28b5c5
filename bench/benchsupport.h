#pragma once

// What several benchmarks share: the pictures and marks they render, and the
// scaffolding of the ones that run on an X display (bench/run starts one).

#include "model/annotations.h"
#include "model/mark.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

class AppModel;
class CaptureRoad;
class HUDPanel;
class OverlayController;
class ScreenCapturer;
class ShareableContentCache;
class X11Platform;

namespace bench {

// A 5K capture: flat panels and a photo-like corner. Made on first use, so a
// benchmark's main calls it once before the timings.
const QImage &capture();

// A 300 × 200 orange picture, for image marks.
const QImage &picture();

// The i-th mark, of the given kind, in a cell of an 8 × 5 grid over capture().
Mark markAt(int i, MarkKind::Case kind);

// 40 marks over capture(). only: a single kind for all 40, or -1 for every
// kind but hide marks in turn.
Annotations fortyMarks(int only = -1);

// The marks of fortyMarks() that lie inside a 3024 × 1964 capture (its top
// left corner).
Annotations marksInside3024();

// CPU time of the calling thread in milliseconds. On a shared, loaded
// machine it moves far less than wall time between runs: it counts the work,
// not the waiting.
double threadCpuMs();

// Runs the task to its end in a local event loop and gives its result.
template<typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto wrap = [&out](QCoro::Task<T> t) -> QCoro::Task<void> { out = co_await std::move(t); };
    QCoro::waitFor(wrap(std::move(task)));
    return *out;
}

// Keeps `drop` to be run by dropKept(), last kept first.
void keepUntilDropped(std::function<void()> drop);
// Destroys what kept() made. Every main calls it before its application
// object goes: a widget left for the C++ runtime to destroy at exit would
// outlive the application and crash there.
void dropKept();

// A fixture a benchmark keeps between its runs, made on its first use.
template<typename T, typename... Args>
T &kept(Args &&...args)
{
    auto *made = new T(std::forward<Args>(args)...);
    keepUntilDropped([made] { delete made; });
    return *made;
}

// Runs the benchmarks named on the command line under an offscreen Qt
// application; `prepare` runs first, to make fixtures outside the timings.
int runOffscreen(int argc, char **argv, const std::function<void()> &prepare = {});

// True when there is an X display to run on, and Qt is then set to use it;
// otherwise says so on stderr, naming the program.
bool useXDisplay(const char *program);

// The X11 backend on the display at the primary screen's scale, as the
// application opens it, or null having said why on stderr.
std::unique_ptr<X11Platform> openX11(const char *program);

// The capture overlay on the X11 backend, as the application builds it.
struct OverlayStack
{
    explicit OverlayStack(std::unique_ptr<X11Platform> platform);
    ~OverlayStack();
    OverlayStack(const OverlayStack &) = delete;
    OverlayStack &operator=(const OverlayStack &) = delete;

    std::unique_ptr<X11Platform> platform;
    std::unique_ptr<ShareableContentCache> cache;
    std::unique_ptr<ScreenCapturer> capturer;
    std::unique_ptr<OverlayController> controller;
};

// The overlay, a model over `trayFolder` (loaded), the HUD and the capture
// road, wired as the application wires them: a confirmed overlay is filed.
struct RoadStack
{
    RoadStack(std::unique_ptr<X11Platform> platform, const QString &trayFolder);
    ~RoadStack();
    RoadStack(const RoadStack &) = delete;
    RoadStack &operator=(const RoadStack &) = delete;

    OverlayStack overlay;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<HUDPanel> hud;
    std::unique_ptr<CaptureRoad> road;
};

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

// Handles events for `ms`.
void pause(int ms);

// Presses keys and moves and clicks the pointer through XTest, on an X
// connection of its own.
class XInput
{
public:
    XInput();
    ~XInput();
    XInput(const XInput &) = delete;
    XInput &operator=(const XInput &) = delete;

    static constexpr xcb_keysym_t control = 0xffe3, shift = 0xffe1, four = 0x34;

    void key(xcb_keysym_t sym, bool down);
    void moveTo(int x, int y);
    void button(bool down);
    // Turns the wheel under the pointer by `notches`, down or up.
    void wheel(bool down, int notches = 1);
    // A round trip: the server has had every event sent before.
    void sync();

private:
    xcb_connection_t *m_c;
    xcb_key_symbols_t *m_symbols;
};

// A round trip on Qt's own connection: what Qt has flushed, the server has
// drawn.
void syncQt();

// Notes when every overlay panel has painted with its frozen image while the
// run shows its panels. Made before the run starts.
class OverlayDrawn
{
public:
    explicit OverlayDrawn(OverlayController &controller);
    ~OverlayDrawn();
    OverlayDrawn(const OverlayDrawn &) = delete;
    OverlayDrawn &operator=(const OverlayDrawn &) = delete;

    [[nodiscard]] bool isDrawn() const;
    // Waits until drawn, then until the server has drawn it too; false when
    // that took longer than `ms`.
    bool wait(int ms);

private:
    OverlayController &m_controller;
    QList<QMetaObject::Connection> m_connections;
    QList<const void *> m_painted;
};

// Runs xdotool with the arguments, handling events meanwhile; true when it
// finished within 5 s and succeeded.
bool xdotool(const QStringList &args);

// Waits for the overlay (already asked to show) to show with its frozen
// image, then presses the button at the screen's top-left corner and drags
// to its bottom-right one (5120 × 2880), leaving the button down. Empty when
// done, else what failed.
QString dragAcrossScreen(OverlayController &controller);

// A release of the left button through xdotool, run alongside so that this
// program handles its events meanwhile (the release reaches it as it would
// from a hand). Started when made.
class ButtonRelease
{
public:
    ButtonRelease();
    // Waits for xdotool to end.
    ~ButtonRelease();
    ButtonRelease(const ButtonRelease &) = delete;
    ButtonRelease &operator=(const ButtonRelease &) = delete;

    // Handles events until `done` answers true; false when 10 s passed first.
    template<typename F>
    bool waitUntil(F done)
    {
        return waitFor(done, 10000);
    }
    // Handles events until xdotool has ended (5 s at most).
    void finish();

private:
    QProcess m_xdotool;
};

// The application binary at `path` in a home of its own (HOME and the XDG
// folders below a fresh folder), its output kept as its log. Ended when it
// goes.
class AppProcess
{
public:
    explicit AppProcess(QString path);
    ~AppProcess();
    AppProcess(const AppProcess &) = delete;
    AppProcess &operator=(const AppProcess &) = delete;

    // Its XDG data and config folders, to fill before it starts.
    [[nodiscard]] QString dataHome() const;
    [[nodiscard]] QString configHome() const;
    // False when it did not start within 5 s. `extra` adds to its environment.
    // May be called again after stop(): the same home, a fresh log.
    bool start(const QProcessEnvironment &extra = {});
    // Asks it to quit (SIGTERM, as a logout does) and waits until it has;
    // false when it had to be killed.
    bool stop();
    // Handles events until its log holds `text`; false when `ms` passed first.
    bool waitForLog(const char *text, int ms);
    [[nodiscard]] const QByteArray &log() const { return m_log; }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }

private:
    QString m_path;
    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_log;
};

// For a benchmark that times one run per iteration by hand: 30 runs of one
// iteration each, with their minimum and maximum besides the mean. Given to
// BENCHMARK(…)->Apply.
void thirtyTimedRuns(benchmark::internal::Benchmark *b);

} // namespace bench
