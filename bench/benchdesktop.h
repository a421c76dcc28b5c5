#pragma once

// What the benchmarks of the application binary share beside
// benchsupport.h: the desktop it runs on, its tray window as the X server
// shows it, and reading its memory.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace bench {

class AppProcess;
class XInput;

// The median of the figures (0 for none).
[[nodiscard]] double median(std::vector<double> v);

// One line of a process's /proc status in MB (VmRSS: resident memory, shared
// memory it has touched included; RssAnon, RssFile, RssShmem: its parts);
// -1 when it cannot be read.
[[nodiscard]] double statusMB(qint64 pid, const QByteArray &key);
[[nodiscard]] inline double residentMB(qint64 pid) { return statusMB(pid, "VmRSS"); }

// What a benchmark that launches the application binary is told on its
// command line: --launches=N (5) and --quiet=SECONDS (10; the quiet period,
// through TOBRINEL_QUIET_SECONDS: what is given back at its end does not
// depend on how long it waited).
struct LaunchOptions
{
    int launches = 5;
    int quietSeconds = 10;
};
// Takes those options out of argv; the rest is the benchmark library's.
LaunchOptions takeLaunchOptions(int &argc, char **argv);

// Launches `count` times, printing each launch's figures (`print`, with its
// number from 1); none as soon as one failed.
template<typename Figures>
std::optional<std::vector<Figures>> launchEach(int count, const std::function<std::optional<Figures>()> &launch,
                                               const std::function<void(int, const Figures &)> &print)
{
    std::vector<Figures> all;
    for (int i = 0; i < count; ++i) {
        const std::optional<Figures> f = launch();
        if (!f)
            return std::nullopt;
        print(i + 1, *f);
        all.push_back(*f);
    }
    return all;
}

// The median of one figure over the launches.
template<typename Figures>
[[nodiscard]] double medianOf(const std::vector<Figures> &all, double Figures::*field)
{
    std::vector<double> v;
    for (const Figures &f : all)
        v.push_back(f.*field);
    return median(v);
}

// A user's desktop on the display: openbox and trayer when they are
// installed (and xcompmgr when asked), and a window of another program that
// can be put in use (focused); what is not installed is left out.
class Desktop
{
public:
    explicit Desktop(bool compositor = false);
    ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    // The other program's window takes the focus, as after a click on it.
    void use();
    // Where that window shows on the screen (its own area, inside the window
    // manager's frame); empty when the server cannot say.
    [[nodiscard]] QRect windowFrame();
    [[nodiscard]] bool windowManagerRuns() const { return m_windowManager.state() != QProcess::NotRunning; }
    [[nodiscard]] bool trayHostRuns() const { return m_trayHost.state() != QProcess::NotRunning; }
    [[nodiscard]] bool compositorRuns() const { return m_compositor.state() != QProcess::NotRunning; }
    // Starts `program` with `arguments` as the compositing manager (after
    // stopping one that runs) and waits until it has taken the screen's
    // compositing selection and drawn once; false when it is not installed
    // or did not. A null program: none, and true.
    bool useCompositor(const char *program, const QStringList &arguments = {});
    void stopCompositor();

private:
    static void start(QProcess &p, const char *program, const QStringList &args);
    xcb_atom_t atom(const char *name);
    bool hasWindowManager();

    xcb_connection_t *m_c;
    xcb_screen_t *m_s;
    xcb_window_t m_window = XCB_NONE;
    QProcess m_windowManager, m_trayHost, m_compositor;
};

// Writes the file, making its folder; false when that failed.
bool writeFile(const QString &path, const QByteArray &bytes);

// The tray panel's window ("Tray") on the server, found once it exists
// (at the root, or inside the window manager's frame), on an X connection
// of its own; or another window of ours by its title ("Review").
class TrayWindow
{
public:
    explicit TrayWindow(QByteArray title = QByteArrayLiteral("Tray"));
    ~TrayWindow();
    TrayWindow(const TrayWindow &) = delete;
    TrayWindow &operator=(const TrayWindow &) = delete;

    [[nodiscard]] bool mapped();
    // Where it is on the screen; empty while there is none.
    [[nodiscard]] QRect frame();
    // A digest of its pixels as the server holds them now; none while it
    // is not viewable.
    [[nodiscard]] std::optional<std::size_t> pixels();
    [[nodiscard]] int screenWidth() const { return m_s->width_in_pixels; }
    [[nodiscard]] int screenHeight() const { return m_s->height_in_pixels; }

private:
    xcb_window_t find(xcb_window_t parent, int depth);

    QByteArray m_title;
    xcb_connection_t *m_c;
    xcb_screen_t *m_s;
    xcb_window_t m_window = XCB_NONE;
};

// The show-tray shortcut, Ctrl+Alt+Shift+T, through the X server; the time
// its last key went.
QElapsedTimer pressShowTray(XInput &input);

// No thumbnail is being made: every start of the jobs (from none running)
// has its end in the application's debug log.
[[nodiscard]] bool thumbnailsIdle(const AppProcess &app);

// Waits until no thumbnail is being made and the tray's pixels have stood
// still for `stillMs`; the time (on `since`) at which they first showed as
// they stayed, or none when they did not settle within 5 minutes. A
// thumbnail that takes longer than `stillMs` to come is waited for all the
// same.
[[nodiscard]] std::optional<double> trayDrawnAfter(const AppProcess &app, TrayWindow &tray,
                                                   const QElapsedTimer &since, int stillMs);

} // namespace bench
