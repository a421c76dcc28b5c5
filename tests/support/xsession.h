#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// A private X session for one end-to-end test program: Xvfb on a free display,
// optionally split into monitors, with openbox (or xfwm4, fluxbox, icewm or
// i3) as window manager and trayer (or the manager's own tray, or
// xfce4-panel) as tray host. It stops exactly the processes it started, and they die with the
// test program if it crashes.
class XSession
{
public:
    struct Monitor
    {
        QString name;
        QRect rect;
    };
    // The window managers a session can run, with the tray host each comes
    // with: openbox with trayer; xfwm4 as XFCE runs it (its settings from
    // xfconfd on a D-Bus session of the session's own, four workspaces) with
    // trayer; fluxbox with the system tray of its own tool bar; icewm with the
    // tray of its own task bar (at the bottom); i3 with i3bar's tray (at the
    // bottom). icewm and i3 run with a configuration of the session's own that
    // binds no key and no Alt+button, so that every key a test presses reaches
    // the programs; icewm keeps its four workspaces, i3 makes them as it goes.
    enum class WindowManagerKind { openbox, xfwm4, fluxbox, icewm, i3 };
    struct Options
    {
        QSize screen{1920, 1080};
        // Empty: the screen is one monitor.
        QList<Monitor> monitors;
        bool windowManager = true;
        WindowManagerKind windowManagerKind = WindowManagerKind::openbox;
        bool trayHost = true;
        // A compositing manager: translucent windows blend with what lies
        // below them. xcompmgr, or xfwm4's own under xfwm4.
        bool compositor = false;
        // openbox's configuration file (--config-file); empty: its own.
        QString windowManagerConfig;
        // xfce4-panel as the tray host in place of trayer (or the window
        // manager's own tray): a panel of 27 px along the top with the tray
        // and one of 48 px along the bottom, each holding its room (a strut)
        // and a pixel more for its edge: the work area is the screen less
        // 28 px above and 49 below.
        bool xfcePanel = false;

        // A bare display: no window manager, no tray host.
        [[nodiscard]] static Options bare()
        {
            Options o;
            o.windowManager = false;
            o.trayHost = false;
            return o;
        }
    };

    // Writes the desktop's openbox configuration into `folder` without its
    // Alt+button bindings (Alt+drag moves windows by default, so programs
    // never see such a drag) and answers the file's path; empty, with the
    // reason in `error`, when it cannot.
    [[nodiscard]] static QString openboxConfigWithoutAltButtons(const QString &folder, QString *error = nullptr);

    // Null, with the reason in `error`, when something did not start.
    [[nodiscard]] static std::unique_ptr<XSession> start(const Options &options, QString *error);
    // The window manager's name, as a test's name may carry it.
    [[nodiscard]] static const char *name(WindowManagerKind kind);
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // ":N"
    [[nodiscard]] QByteArray displayName() const { return m_display; }
    // The test program's environment with DISPLAY pointing here.
    [[nodiscard]] QProcessEnvironment environment() const;

    // Runs a client on this display and waits for it. True when it exits with 0.
    // `output` gets what it wrote to its standard output, followed by its
    // standard error only when it failed: a client that succeeds may still
    // report X errors there (xdotool does when a window goes while it looks
    // at it), which are not part of its answer.
    bool run(const QString &program, const QStringList &args, QByteArray *output = nullptr,
             int timeoutMs = 10000) const;
    // Starts a long-running client on this display; it is stopped with the
    // session (or earlier with stopProcess). Returns its pid, or -1.
    pid_t spawn(const QString &program, const QStringList &args);
    // The same with `extra` added to (or overriding) its environment.
    pid_t spawn(const QString &program, const QStringList &args, const QProcessEnvironment &extra);
    // Starts a D-Bus session bus of its own, named `name` among the
    // session's files, that starts nothing by itself; answers its address,
    // or empty (the reason in `error`).
    [[nodiscard]] QString startBus(const QString &name, QString *error = nullptr);
    // Whether `name` has an owner on the bus at `bus`.
    [[nodiscard]] bool busNameOwned(const QString &bus, const QString &name) const;
    // Stops one process this session started; false for any other pid.
    bool stopProcess(pid_t pid);
    // Every process it started and has not stopped, the X server first.
    [[nodiscard]] const std::vector<pid_t> &processes() const { return m_children; }

    // Starts trayer as the tray host and waits until it holds the tray
    // selection (done by start() unless the options leave it out).
    bool startTrayHost(QString *error = nullptr);

    // The panels' room: the top one's and the bottom one's height with
    // Options::xfcePanel.
    static constexpr int kXfcePanelTop = 27;
    static constexpr int kXfcePanelBottom = 48;

    // Sets the monitors (xrandr --setmonitor); the first one takes over the
    // screen's own output so that it replaces the whole-screen monitor.
    bool setMonitors(const QList<Monitor> &monitors, QString *error = nullptr);

private:
    XSession() = default;
    bool startServer(const Options &options, QString *error);
    bool startWindowManager(const Options &options, QString *error);
    // A D-Bus session bus of this session's own and xfconfd on it, for
    // xfwm4 and xfce4-panel (once); m_bus gets its address.
    bool startXfconf(const Options &options, QString *error);
    bool waitForWindowManager(QString *error);
    bool waitForTrayHost(QString *error);
    // Writes icewm's configuration (a folder for ICEWM_PRIVCFG) or i3's
    // (a file for -c, its path in `path`) into the session's home.
    bool writeIcewmConfig(QString *error);
    bool writeFluxboxConfig(QString *error);
    bool writeI3Config(QString *path, QString *error);
    // xfce4-panel's settings for xfconfd, written before it starts.
    bool writeXfcePanelConfig(QString *error);
    bool startXfcePanel(QString *error);
    // The _NET_WORKAREA has the panels' room taken out.
    bool waitForWorkArea(int top, int bottom, QString *error);
    bool m_xfconf = false;
    QString m_bus;
    bool startCompositor(QString *error);
    bool waitForCompositor(QString *error);
    pid_t spawnWithEnv(const QString &program, const QStringList &args, int displayFd,
                       const QProcessEnvironment &extra = {});

    QByteArray m_display;
    QTemporaryDir m_home;
    std::vector<pid_t> m_children; // in start order; stopped in reverse
};

} // namespace testsupport
