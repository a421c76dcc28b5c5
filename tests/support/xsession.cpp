/*
 * Runs a private X session for tests: an Xvfb server, then on request its monitors, a window
 * manager, a panel or tray host and a compositor. XSession::start takes these steps in that order,
 * and each step waits until the started program shows on the display or the bus that it is ready.
 * Programs are forked by spawnWithEnv, which records their pids in m_children, and the destructor
 * stops them in reverse order. Configuration files and the bus socket live under m_home, which
 * environment() also gives the programs as their home. The private start steps write through their
 * error pointer unchecked, so start hands them a local string.
 */
#include "support/xsession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The limit applies to each wait separately, so a whole start with several programs may take a
// multiple of it.
constexpr int kStartTimeoutMs = 15000;

// Waits up to `ms` for the child to end; true when it did (and was reaped).
bool waitForExit(pid_t pid, int ms)
{
    // WNOHANG makes waitpid return 0 while the child still runs, so the loop can watch the clock.
    // ECHILD means there is no such child left to wait for, which counts as ended. The state is
    // looked at before the time, so a limit of 0 still checks once.
    QElapsedTimer timer;
    timer.start();
    while (true) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        if (timer.elapsed() >= ms)
            return false;
        QThread::usleep(2000);
    }
}

// Asks with SIGTERM first so the program can clean up, and uses SIGKILL only after three seconds.
// One call can therefore block for about six seconds.
void stop(pid_t pid)
{
    // kill() gives 0 and negative numbers a wider meaning: 0 signals the caller's own process
    // group and -1 every process it may signal. A failed spawn's -1 must not get that far.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!waitForExit(pid, 3000)) {
        kill(pid, SIGKILL);
        waitForExit(pid, 3000);
    }
}

// Makes a full round trip to the server and creates the atom if it does not exist yet. A failed
// request gives XCB_ATOM_NONE.
xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// Polls `ready` on a fresh connection every few milliseconds.
template<typename F>
bool pollUntil(const QByteArray &display, F ready)
{
    // One connection serves all the polls of a call. xcb_connect returns an object even when it
    // fails, so the error path has to disconnect it too.
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    // The condition is tested before the clock, so it runs at least once. If the server goes away
    // meanwhile, the replies come back null, and the conditions used here take that as not ready
    // until the time is up.
    while (!(ok = ready(c, root)) && timer.elapsed() < kStartTimeoutMs)
        QThread::usleep(5000);
    xcb_disconnect(c);
    return ok;
}

// openbox announces itself (_NET_SUPPORTING_WM_CHECK) early in its start-up.
// Events that reach it before its event loop runs can wait in its own queue
// until some later event wakes the loop: map requests made then go unanswered,
// and windows mapped afterwards wait behind them. A probe window, framed while
// a property on the root is changed now and then to wake the loop, shows that
// openbox answers map requests; the probe is then destroyed and waited out of
// the client list so that no test sees it.
bool waitForFraming(const QByteArray &display)
{
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screen->root;
    // Both atoms are interned before the probe exists, so the loops below need no further lookups.
    const xcb_atom_t nudge = intern(c, "_TOBRINEL_WM_NUDGE");
    const xcb_atom_t clientList = intern(c, "_NET_CLIENT_LIST");
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // Nothing is flushed here: waiting for the first reply in listed() sends the queued create and
    // map requests as well.
    xcb_map_window(c, probe);

    // Reads up to 4096 window ids from the root's client list. The length comes in bytes and an id
    // takes four, so 12 bytes are three windows; a property not set yet has length 0 and the
    // search finds nothing.
    const auto listed = [&] {
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        bool found = false;
        if (r) {
            const auto *w = static_cast<const xcb_window_t *>(xcb_get_property_value(r));
            const int n = xcb_get_property_value_length(r) / 4;
            found = std::find(w, w + n, probe) != w + n;
        }
        free(r);
        return found;
    };
    // Waits for `done`, changing the nudge property every 100 ms meanwhile.
    const auto nudgeUntil = [&](auto done) {
        QElapsedTimer timer;
        timer.start();
        // Starts far enough back that the first pass nudges at once: 0 - (-1000) is 1000, well
        // over the 100 ms step.
        qint64 lastNudge = -1000;
        std::uint32_t count = 0;
        while (!done()) {
            if (timer.elapsed() >= kStartTimeoutMs)
                return false;
            if (timer.elapsed() - lastNudge >= 100) {
                ++count;
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, nudge, XCB_ATOM_CARDINAL, 32, 1,
                                    &count);
                // The change has no reply to wait for, so it is flushed explicitly to reach the
                // server before the sleep.
                xcb_flush(c);
                lastNudge = timer.elapsed();
            }
            QThread::usleep(5000);
        }
        return true;
    };
    const bool framed = nudgeUntil(listed);
    // The probe is destroyed whether or not it was framed. The second wait has its own full time
    // limit, and nudges too, because openbox must also wake up to take the window off its list.
    xcb_destroy_window(c, probe);
    const bool gone = nudgeUntil([&] { return !listed(); });
    xcb_delete_property(c, root, nudge);
    // A request with a reply, used only as a round trip: once it is answered, the server has
    // handled the property's deletion before it. The reply itself is freed unread.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return framed && gone;
}

} // namespace

// Writes a copy of the system's openbox configuration, without the Alt+button bindings, into the
// given folder and returns its path. A null string means failure, with the reason in `error` if
// the caller passed one. The path is meant for Options::windowManagerConfig, which
// startWindowManager hands to openbox.
QString XSession::openboxConfigWithoutAltButtons(const QString &folder, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    const QString system = QStandardPaths::locate(QStandardPaths::GenericConfigLocation,
                                                  QStringLiteral("openbox/rc.xml"));
    // The fixed path is a fallback for when the standard configuration folders hold no
    // openbox/rc.xml.
    QFile in(system.isEmpty() ? QStringLiteral("/etc/xdg/openbox/rc.xml") : system);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("openbox's rc.xml not read: ") + in.errorString());
    QString config = QString::fromUtf8(in.readAll());
    // Every binding of a button with Alt ("A-Left", "A-S-Up", …), whatever its action.
    static const QRegularExpression altBinding(
        QStringLiteral(R"(<mousebind\s+button="(?:[CSW]-)*A-[^"]*"[^>]*>.*?</mousebind>)"),
        QRegularExpression::DotMatchesEverythingOption);
    // The pattern allows C-, S- and W- in front of A-, so "C-A-Left" goes and plain "Left" stays.
    // Its body matches lazily across lines, ending at the first closing tag, or one match would
    // swallow all the bindings up to the last.
    const qsizetype before = config.size();
    config.remove(altBinding);
    // Removal can only shorten the text, so an equal size means nothing matched. That is an error
    // rather than a configuration that silently still has its Alt bindings.
    if (config.size() == before)
        return fail(QStringLiteral("openbox's rc.xml has no Alt+button binding to take out"));
    const QString path = folder + QStringLiteral("/openbox-rc.xml");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(config.toUtf8()) < 0)
        return fail(QStringLiteral("openbox configuration not written: ") + out.errorString());
    return path;
}

// Runs the steps in order and skips the rest after the first failure. On failure the session is
// destroyed on return, which stops whatever had already started, and the caller gets null with the
// first failing step's reason.
std::unique_ptr<XSession> XSession::start(const Options &options, QString *error)
{
    std::unique_ptr<XSession> s(new XSession);
    QString why;
    bool ok = s->startServer(options, &why);
    // Monitors are set before a window manager or panel starts, so these find the final layout
    // when they come up.
    if (ok && !options.monitors.isEmpty())
        ok = s->setMonitors(options.monitors, &why);
    if (ok && options.windowManager)
        ok = s->startWindowManager(options, &why);
    // fluxbox, icewm and i3 hold a tray of their own.
    const bool ownTray = options.windowManager
                      && (options.windowManagerKind == WindowManagerKind::fluxbox
                          || options.windowManagerKind == WindowManagerKind::icewm
                          || options.windowManagerKind == WindowManagerKind::i3);
    // The panel carries a tray itself, so asking for it makes trayHost redundant. Otherwise a
    // window manager with its own tray is only waited for, as a second host would compete for the
    // same selection.
    if (ok && options.xfcePanel)
        ok = s->startXfcePanel(&why);
    else if (ok && options.trayHost)
        ok = ownTray ? s->waitForTrayHost(&why) : s->startTrayHost(&why);
    // xfwm4 was told to composite on its command line, so here it only needs waiting for; with any
    // other window manager, or none, xcompmgr is started.
    const bool xfwm4 = options.windowManager && options.windowManagerKind == WindowManagerKind::xfwm4;
    if (ok && options.compositor)
        ok = xfwm4 ? s->waitForCompositor(&why) : s->startCompositor(&why);
    if (!ok) {
        if (error)
            *error = why;
        return nullptr;
    }
    return s;
}

// These strings double as the names shown in error messages. The empty string after the switch is
// reached only by a value outside the enumeration.
const char *XSession::name(WindowManagerKind kind)
{
    switch (kind) {
    case WindowManagerKind::openbox:
        return "openbox";
    case WindowManagerKind::xfwm4:
        return "xfwm4";
    case WindowManagerKind::fluxbox:
        return "fluxbox";
    case WindowManagerKind::icewm:
        return "icewm";
    case WindowManagerKind::i3:
        return "i3";
    }
    return "";
}

// Prepares the chosen window manager's settings, starts it, and waits until it frames windows. The
// settings must be on disk before the spawn. Only openbox takes windowManagerConfig; the other
// kinds use what is written here or their own defaults.
bool XSession::startWindowManager(const Options &options, QString *error)
{
    const QString name = QString::fromLatin1(XSession::name(options.windowManagerKind));
    bool ok = false;
    switch (options.windowManagerKind) {
    case WindowManagerKind::openbox: {
        QStringList args{QStringLiteral("--sm-disable")};
        if (!options.windowManagerConfig.isEmpty())
            args << QStringLiteral("--config-file") << options.windowManagerConfig;
        ok = spawn(QStringLiteral("openbox"), args) > 0;
        break;
    }
    case WindowManagerKind::xfwm4: {
        if (!startXfconf(options, error))
            return false;
        // Holds only the additions: spawnWithEnv lays them over environment(), replacing the dead
        // bus address there with the bus that xfconfd is on.
        QProcessEnvironment env;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus);
        // No accessibility bus to look for.
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        ok = spawnWithEnv(QStringLiteral("xfwm4"),
                          {options.compositor ? QStringLiteral("--compositor=on") : QStringLiteral("--compositor=off")},
                          -1, env)
          > 0;
        break;
    }
    case WindowManagerKind::fluxbox:
        // Its settings go to the session's own home; its tool bar holds the tray.
        if (!writeFluxboxConfig(error))
            return false;
        ok = spawn(QStringLiteral("fluxbox"), {}) > 0;
        break;
    case WindowManagerKind::icewm: {
        if (!writeIcewmConfig(error))
            return false;
        QProcessEnvironment env;
        // Points icewm at the folder that writeIcewmConfig has just filled.
        env.insert(QStringLiteral("ICEWM_PRIVCFG"), m_home.filePath(QStringLiteral("icewm")));
        ok = spawnWithEnv(QStringLiteral("icewm"), {}, -1, env) > 0;
        break;
    }
    case WindowManagerKind::i3: {
        QString config;
        if (!writeI3Config(&config, error))
            return false;
        ok = spawn(QStringLiteral("i3"), {QStringLiteral("-c"), config}) > 0;
        break;
    }
    }
    // A positive pid proves only that the program was found and forked. One that fails right
    // afterwards is noticed by the wait below.
    if (!ok) {
        *error = name + QStringLiteral(" did not start (is it installed?)");
        return false;
    }
    if (!waitForWindowManager(error)) {
        // The wait's messages are worded for openbox, so for i3 "openbox did not take the screen"
        // becomes "i3 did not take the screen".
        error->replace(QStringLiteral("openbox"), name);
        return false;
    }
    return true;
}

// Starts a bus and xfconfd on it, once per session; a later call returns at once. Both xfwm4 and
// the panel come through here, whichever is first.
bool XSession::startXfconf(const Options &options, QString *error)
{
    if (m_xfconf)
        return true;
    // The panel's settings have to exist before xfconfd runs. When xfwm4 starts first, it passes
    // the session's full options, so they are written then and startXfcePanel's later call finds
    // the work done.
    if (options.xfcePanel && !writeXfcePanelConfig(error))
        return false;
    m_bus = startBus(QStringLiteral("xfwm4-bus"), error);
    if (m_bus.isEmpty())
        return false;
    const QString *bus = &m_bus;
    QElapsedTimer timer;
    timer.start();
    QString xfconfd;
    // The daemon sits outside PATH and its folder differs between distributions, so the first
    // existing candidate is taken.
    for (const QString &dir : {QStringLiteral("/usr/lib/x86_64-linux-gnu"), QStringLiteral("/usr/lib/aarch64-linux-gnu"),
                               QStringLiteral("/usr/libexec"), QStringLiteral("/usr/lib")})
        if (xfconfd.isEmpty() && QFile::exists(dir + QStringLiteral("/xfce4/xfconf/xfconfd")))
            xfconfd = dir + QStringLiteral("/xfce4/xfconf/xfconfd");
    QProcessEnvironment env;
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), *bus);
    if (xfconfd.isEmpty() || spawnWithEnv(xfconfd, {}, -1, env) <= 0) {
        *error = QStringLiteral("xfconfd did not start (is xfconf installed?)");
        return false;
    }
    // Waits for the name on the bus, because a client started before xfconfd owns it could miss
    // the settings.
    while (!busNameOwned(*bus, QStringLiteral("org.xfce.Xfconf"))) {
        if (timer.elapsed() >= kStartTimeoutMs) {
            *error = QStringLiteral("xfconfd did not take its name on the bus");
            return false;
        }
        QThread::usleep(20000);
    }
    // Set only once the name is owned, so a true value means that xfconfd has been reachable on
    // m_bus.
    m_xfconf = true;
    return true;
}

// Asks the bus itself through dbus-send. A bus that does not listen yet makes the command fail,
// which reads as not owned, so callers can simply ask again.
bool XSession::busNameOwned(const QString &bus, const QString &name) const
{
    QProcess p;
    QProcessEnvironment env = environment();
    // Replaces the deliberately absent address that environment() supplies; without this the query
    // would never reach the bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
             QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
             QStringLiteral("string:") + name});
    return p.waitForFinished(5000) && p.exitCode() == 0 && p.readAllStandardOutput().contains("true");
}

// Starts a dbus-daemon with its socket and configuration in m_home under the given name and
// returns its address, or an empty string on failure. With the name "xfwm4-bus", the files are
// "xfwm4-bus" and "xfwm4-bus.conf". Two buses in one session need different names.
QString XSession::startBus(const QString &name, QString *error)
{
    // Gives the error assignments below a target when the caller passes none.
    QString ignored;
    if (!error)
        error = &ignored;
    // A bus that starts nothing by itself: every process on it is one this
    // session started and stops.
    const QString socket = m_home.filePath(name);
    const QString configPath = m_home.filePath(name + QStringLiteral(".conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                       "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                                       "<auth>EXTERNAL</auth><policy context=\"default\">"
                                       "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                       "<allow own=\"*\"/></policy></busconfig>\n")
                            .arg(socket)
                            .toUtf8())
               < 0) {
        *error = QStringLiteral("the bus configuration was not written");
        return {};
    }
    // Closing flushes QFile's buffer, so the daemon does not read a file that is still empty or
    // cut short.
    config.close();
    const QString bus = QStringLiteral("unix:path=") + socket;
    // With --nofork the pid kept in m_children is the daemon itself, not a parent that exits and
    // leaves it running unrecorded.
    if (spawn(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + configPath})
        <= 0) {
        *error = QStringLiteral("dbus-daemon did not start (is it installed?)");
        return {};
    }
    // The bus answers once it listens.
    QElapsedTimer timer;
    timer.start();
    // The bus driver owns this name from the start, so a yes shows that the daemon accepts
    // connections and answers.
    while (!busNameOwned(bus, QStringLiteral("org.freedesktop.DBus"))) {
        if (timer.elapsed() >= kStartTimeoutMs) {
            *error = QStringLiteral("the bus did not answer");
            return {};
        }
        QThread::usleep(20000);
    }
    return bus;
}

bool XSession::writeIcewmConfig(QString *error)
{
    // Every key binding of the stock preferences ("# KeySysWorkspace1TakeWin=
    // "Alt+Ctrl+Shift+1"" and the like) made empty, and the Alt+button moves.
    QFile stock(QStringLiteral("/usr/share/icewm/preferences"));
    if (!stock.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("icewm's preferences not read (is icewm installed?)");
        return false;
    }
    QByteArray prefs;
    static const QRegularExpression binding(QStringLiteral(R"(^#\s*((?:Key|Mouse)\w+)=)"));
    // Only commented-out Key and Mouse settings are kept, uncommented and emptied: a line #
    // KeyExample="Alt+F4" turns into KeyExample="". Everything else in the stock file is dropped,
    // which leaves icewm's built-in defaults for it.
    for (const QByteArray &line : stock.readAll().split('\n')) {
        const QRegularExpressionMatch m = binding.match(QString::fromLatin1(line));
        if (m.hasMatch())
            prefs += m.captured(1).toLatin1() + "=\"\"\n";
    }
    prefs += "WorkspaceNames=\" 1 \", \" 2 \", \" 3 \", \" 4 \"\n"
             "TaskBarAtTop=0\nTaskBarShowTray=1\nTaskBarEnableSystemTray=1\n"
             "QuickSwitch=0\nEdgeSwitch=0\nHorizontalEdgeSwitch=0\nVerticalEdgeSwitch=0\n"
             "TaskBarShowClock=0\nTaskBarShowMailboxStatus=0\nTaskBarShowCPUStatus=0\n"
             "TaskBarShowNetStatus=0\nTaskBarShowMEMStatus=0\nTaskBarShowApm=0\n";
    const QString folder = m_home.filePath(QStringLiteral("icewm"));
    // Comparing the written count with the size also works for empty content, where 0 equals 0 and
    // the file is still created. The file is closed when the lambda returns, before icewm is
    // started.
    const auto write = [&](const QString &name, const QByteArray &content) {
        QFile f(folder + QLatin1Char('/') + name);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
    };
    // No program started by a key (keys) nor offered on the task bar (toolbar).
    if (!QDir().mkpath(folder) || !write(QStringLiteral("preferences"), prefs) || !write(QStringLiteral("keys"), {})
        || !write(QStringLiteral("toolbar"), {})) {
        *error = QStringLiteral("icewm's configuration was not written");
        return false;
    }
    return true;
}

bool XSession::writeFluxboxConfig(QString *error)
{
    // Debian's style sets a picture on the root through fbsetbg, which finds
    // no program to set it with here and says so in an xmessage window,
    // seconds after fluxbox started on a busy machine: fluxbox focuses it as
    // a new window and it takes the keyboard from whatever a test gave it
    // to. The same style with a plain colour behind, and fluxbox's own
    // defaults for the rest.
    const QString stock = QStringLiteral("/usr/share/fluxbox/styles/Squared_for_Debian");
    // Both stock files are required, since the session's copies are made by editing them line by
    // line.
    QFile theme(stock + QStringLiteral("/theme.cfg"));
    QFile init(QStringLiteral("/etc/X11/fluxbox/init"));
    if (!theme.open(QIODevice::ReadOnly) || !init.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("fluxbox's style or init not read (is fluxbox installed?)");
        return false;
    }
    // fluxbox looks for .fluxbox in HOME, and environment() sets HOME to m_home, so it reads these
    // files and not the user's.
    const QString folder = m_home.filePath(QStringLiteral(".fluxbox"));
    const QString style = folder + QStringLiteral("/style");
    QByteArray themeText;
    for (const QByteArray &line : theme.readAll().split('\n')) {
        // The picture's line is left out and the background line becomes two, a flat background
        // and its colour. Other lines are copied unchanged.
        if (line.startsWith("background.pixmap:"))
            continue;
        themeText += line.startsWith("background:") ? QByteArray("background: flat\nbackground.color: #808080") : line;
        themeText += '\n';
    }
    // Only the style's path changes, to the edited copy; the other settings of the stock file
    // stay.
    QByteArray initText;
    for (const QByteArray &line : init.readAll().split('\n'))
        initText += (line.startsWith("session.styleFile:") ? "session.styleFile: " + style.toUtf8() : line) + '\n';
    const auto write = [](const QString &path, const QByteArray &content) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
    };
    // Creating the style folder also creates .fluxbox above it, so init can be written there. The
    // images are linked rather than copied. QFile::link refuses an existing name, so this can
    // succeed only once per session home.
    if (!QDir().mkpath(style) || !write(style + QStringLiteral("/theme.cfg"), themeText)
        || !QFile::link(stock + QStringLiteral("/pixmaps"), style + QStringLiteral("/pixmaps"))
        || !write(folder + QStringLiteral("/init"), initText)) {
        *error = QStringLiteral("fluxbox's configuration was not written");
        return false;
    }
    return true;
}

// Writes i3's whole configuration and hands its path back through `path`, which startWindowManager
// passes with -c. The path is set before the file is written, so it means something only when the
// result is true.
bool XSession::writeI3Config(QString *path, QString *error)
{
    // No binding at all; the bar at the bottom holds the tray, on Xvfb's
    // one output (which is not the primary one that i3bar takes by default).
    *path = m_home.filePath(QStringLiteral("i3-config"));
    QFile f(*path);
    const QByteArray config = "# i3 config file (v4)\n"
                              "font pango:monospace 8\n"
                              "focus_follows_mouse no\n"
                              "bar {\n    position bottom\n    tray_output screen\n"
                              "}\n";
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(config) != config.size()) {
        *error = QStringLiteral("i3's configuration was not written");
        return false;
    }
    return true;
}

bool XSession::writeXfcePanelConfig(QString *error)
{
    // As xfconfd reads it from the session's XDG_CONFIG_HOME: two panels the
    // whole width, each holding its room, the top one with the tray.
    const QString folder = m_home.filePath(QStringLiteral("config/xfce4/xfconf/xfce-perchannel-xml"));
    const QByteArray xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<channel name=\"xfce4-panel\" version=\"1.0\">\n"
        "  <property name=\"configver\" type=\"int\" value=\"2\"/>\n"
        "  <property name=\"panels\" type=\"array\">\n"
        "    <value type=\"int\" value=\"1\"/>\n    <value type=\"int\" value=\"2\"/>\n"
        "    <property name=\"panel-1\" type=\"empty\">\n"
        "      <property name=\"position\" type=\"string\" value=\"p=6;x=0;y=0\"/>\n"
        "      <property name=\"length\" type=\"uint\" value=\"100\"/>\n"
        "      <property name=\"position-locked\" type=\"bool\" value=\"true\"/>\n"
        "      <property name=\"size\" type=\"uint\" value=\"%1\"/>\n"
        "      <property name=\"plugin-ids\" type=\"array\">\n"
        "        <value type=\"int\" value=\"1\"/>\n        <value type=\"int\" value=\"2\"/>\n"
        "      </property>\n"
        "    </property>\n"
        "    <property name=\"panel-2\" type=\"empty\">\n"
        "      <property name=\"position\" type=\"string\" value=\"p=8;x=0;y=0\"/>\n"
        "      <property name=\"length\" type=\"uint\" value=\"100\"/>\n"
        "      <property name=\"position-locked\" type=\"bool\" value=\"true\"/>\n"
        "      <property name=\"size\" type=\"uint\" value=\"%2\"/>\n"
        "      <property name=\"plugin-ids\" type=\"array\">\n"
        "        <value type=\"int\" value=\"3\"/>\n"
        "      </property>\n"
        "    </property>\n"
        "  </property>\n"
        "  <property name=\"plugins\" type=\"empty\">\n"
        "    <property name=\"plugin-1\" type=\"string\" value=\"separator\">\n"
        "      <property name=\"expand\" type=\"bool\" value=\"true\"/>\n"
        "    </property>\n"
        "    <property name=\"plugin-2\" type=\"string\" value=\"systray\"/>\n"
        "    <property name=\"plugin-3\" type=\"string\" value=\"separator\"/>\n"
        "  </property>\n"
        "</channel>\n")
                               .arg(kXfcePanelTop)
                               .arg(kXfcePanelBottom)
                               .toUtf8();
    // The two sizes put in above are the constants startXfcePanel later waits for in the work
    // area. In the top panel the expanding separator comes before the tray and pushes it to the
    // far end.
    QFile f(folder + QStringLiteral("/xfce4-panel.xml"));
    if (!QDir().mkpath(folder) || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(xml) != xml.size()) {
        *error = QStringLiteral("xfce4-panel's settings were not written");
        return false;
    }
    return true;
}

// Brings up xfconfd if xfwm4 has not done so already, then the panel on the same bus. It returns
// only when the tray is there and the panels' room is out of the work area, so a test does not
// measure a screen that is still changing.
bool XSession::startXfcePanel(QString *error)
{
    // Only xfcePanel matters to startXfconf, so a fresh Options with that one flag is enough.
    Options options;
    options.xfcePanel = true;
    if (!startXfconf(options, error))
        return false;
    QProcessEnvironment env;
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus);
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    if (spawnWithEnv(QStringLiteral("xfce4-panel"), {QStringLiteral("--disable-wm-check")}, -1, env) <= 0) {
        *error = QStringLiteral("xfce4-panel did not start (is it installed?)");
        return false;
    }
    // The tray selection belongs to the panel, but _NET_WORKAREA is published by the window
    // manager, so the second wait depends on one that keeps it up to date.
    return waitForTrayHost(error) && waitForWorkArea(kXfcePanelTop, kXfcePanelBottom, error);
}

bool XSession::waitForWorkArea(int top, int bottom, QString *error)
{
    // The first four values are x, y, width and height of the first desktop's work area, 16 bytes
    // in all. On a root 1080 high, y 31 and height 1018 leave 31 at the top and 1080 - 31 - 1018 =
    // 31 at the bottom, enough for two panels of 30.
    const bool ok = pollUntil(m_display, [&](xcb_connection_t *c, xcb_window_t root) {
        const xcb_atom_t workArea = intern(c, "_NET_WORKAREA");
        xcb_get_property_reply_t *r
            = xcb_get_property_reply(c, xcb_get_property(c, 0, root, workArea, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        bool done = false;
        if (r && xcb_get_property_value_length(r) >= 16) {
            const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(r));
            // The root's height is asked for in each poll. `v` points into `r`, so `r` must not be
            // freed before the comparison is done.
            xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr);
            // Each panel takes a pixel more than its size for its edge.
            done = g && int(v[1]) >= top && int(g->height) - int(v[1]) - int(v[3]) >= bottom;
            free(g);
        }
        free(r);
        return done;
    });
    if (!ok)
        *error = QStringLiteral("the panels' room was not taken out of the work area");
    return ok;
}

bool XSession::startTrayHost(QString *error)
{
    // Stays empty when trayer could not be spawned, because the wait is then skipped; that is how
    // the two failures are told apart below.
    QString why;
    const bool ok = spawn(QStringLiteral("trayer"),
                          {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                           QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                           QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                           QStringLiteral("true"), QStringLiteral("--expand"), QStringLiteral("true")})
            > 0
        && waitForTrayHost(&why);
    if (!ok && error)
        *error = why.isEmpty() ? QStringLiteral("trayer did not start") : why;
    return ok;
}

// Stops the newest program first, so clients end while the server and bus they use still run; Xvfb
// was started first and goes last. Members are destroyed after this body, so m_home is still there
// while the programs shut down.
XSession::~XSession()
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        stop(*it);
}

// Starts Xvfb and learns its display number through a pipe. It must run before every other step:
// m_display stays empty until it succeeds, and the rest of the session needs it.
bool XSession::startServer(const Options &options, QString *error)
{
    int fds[2];
    // Close-on-exec keeps both ends out of started programs; only the copy that spawnWithEnv makes
    // as descriptor 3 survives into Xvfb.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = QStringLiteral("pipe failed");
        return false;
    }
    // A screen of 1920 by 1080 gives "1920x1080x24", the last number being the colour depth.
    const QString screen = QStringLiteral("%1x%2x24").arg(options.screen.width()).arg(options.screen.height());
    // -displayfd: the server picks a free display and writes its number once
    // it accepts connections.
    const pid_t pid = spawnWithEnv(QStringLiteral("Xvfb"),
                                   {QStringLiteral("-displayfd"), QStringLiteral("3"),
                                    QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                                    QStringLiteral("tcp"), QStringLiteral("-screen"),
                                    QStringLiteral("0"), screen},
                                   fds[1]);
    // With the parent's writing end closed, an Xvfb that dies leaves no writer. The read below
    // then returns 0 and ends the loop at once instead of waiting out the time limit.
    close(fds[1]);
    if (pid <= 0) {
        close(fds[0]);
        *error = QStringLiteral("cannot start Xvfb");
        return false;
    }
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    // The number may arrive in pieces, so digits are collected until the newline marks it
    // complete. Otherwise "1" could be taken for display 10. Each poll lasts at most 100 ms, which
    // keeps the time limit in force.
    while (!number.endsWith('\n') && timer.elapsed() < kStartTimeoutMs) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            number.append(buf, int(n));
        }
    }
    close(fds[0]);
    if (!number.endsWith('\n')) {
        *error = QStringLiteral("Xvfb did not report a display");
        return false;
    }
    // A report of "99" and a newline becomes ":99". From here on environment() and spawnWithEnv
    // work for this display.
    m_display = ":" + number.trimmed();
    return true;
}

// Waits in two stages, first for the window manager's announcement on the root and then for a
// probe window to be framed. Passing only the first would let a test map a window that goes
// unanswered.
bool XSession::waitForWindowManager(QString *error)
{
    const bool ok = pollUntil(m_display, [](xcb_connection_t *c, xcb_window_t root) {
        const xcb_atom_t check = intern(c, "_NET_SUPPORTING_WM_CHECK");
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        // One window id is four bytes; an unset property has length 0.
        const bool set = r && xcb_get_property_value_length(r) == 4;
        free(r);
        return set;
    });
    if (!ok) {
        *error = QStringLiteral("openbox did not take the screen");
        return false;
    }
    if (!waitForFraming(m_display)) {
        *error = QStringLiteral("openbox took the screen but framed no window");
        return false;
    }
    return true;
}

// Starts xcompmgr and waits until the selection has an owner. If the spawn fails, there is no
// wait, and the message is the same for both cases.
bool XSession::startCompositor(QString *error)
{
    // A compositing manager owns the _NET_WM_CM_S0 selection (EWMH).
    const bool ok = spawn(QStringLiteral("xcompmgr"), {}) > 0
                 && pollUntil(m_display, [](xcb_connection_t *c, xcb_window_t) {
                        const xcb_atom_t cm = intern(c, "_NET_WM_CM_S0");
                        xcb_get_selection_owner_reply_t *r
                            = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, cm), nullptr);
                        // Any owner will do; the check does not ask which program holds the
                        // selection.
                        const bool owned = r && r->owner != XCB_WINDOW_NONE;
                        free(r);
                        return owned;
                    });
    if (!ok)
        *error = QStringLiteral("xcompmgr did not take the compositing selection");
    return ok;
}

// Makes the same check as startCompositor without starting anything, for a window manager that
// composites itself.
bool XSession::waitForCompositor(QString *error)
{
    const bool ok = pollUntil(m_display, [](xcb_connection_t *c, xcb_window_t) {
        const xcb_atom_t cm = intern(c, "_NET_WM_CM_S0");
        xcb_get_selection_owner_reply_t *r = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, cm), nullptr);
        const bool owned = r && r->owner != XCB_WINDOW_NONE;
        free(r);
        return owned;
    });
    if (!ok)
        *error = QStringLiteral("no compositing manager took the compositing selection");
    return ok;
}

// A tray host announces itself by owning the tray selection of screen 0. The check serves trayer,
// the xfce panel and the window managers' own trays alike, so it does not tell which one answered.
bool XSession::waitForTrayHost(QString *error)
{
    const bool ok = pollUntil(m_display, [](xcb_connection_t *c, xcb_window_t) {
        const xcb_atom_t tray = intern(c, "_NET_SYSTEM_TRAY_S0");
        xcb_get_selection_owner_reply_t *r
            = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, tray), nullptr);
        const bool owned = r && r->owner != XCB_WINDOW_NONE;
        free(r);
        return owned;
    });
    if (!ok)
        *error = QStringLiteral("no tray host took the tray selection");
    return ok;
}

// Built anew on each call from the test program's own environment, with the session's values on
// top. Every program run or spawned after the server is up starts from it.
QProcessEnvironment XSession::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    // Without this, a toolkit could prefer the desktop's Wayland compositor and open its windows
    // there instead of on the session's display.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Home and the XDG folders all move into m_home, so programs neither read the user's settings
    // nor leave files among them.
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    // The session has no bus of its own, and its programs must not reach the
    // desktop's. An address that is named but absent fails at once; with none,
    // libdbus forks the program to start a bus for the display (the
    // accessibility bridge asks for one inside QGuiApplication::exec), and the
    // sanitizers' allocator locks make that child wait forever now and then.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + m_home.filePath(QStringLiteral("no-session-bus")));
    return env;
}

// Runs a program to its end and returns true only for a normal exit with status 0. After a
// failure, `output` holds the standard output followed by the error text, so callers can report
// it; after a timeout or a failed start it is left untouched.
bool XSession::run(const QString &program, const QStringList &args, QByteArray *output,
                   int timeoutMs) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        // The short wait lets the killed process be collected before its QProcess is destroyed.
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    const bool ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output) {
        *output = p.readAllStandardOutput();
        if (!ok)
            *output += p.readAllStandardError();
    }
    return ok;
}

pid_t XSession::spawn(const QString &program, const QStringList &args)
{
    return spawnWithEnv(program, args, -1);
}

// Values in `extra` win over the session's own, which is how a program can be given a real bus
// address.
pid_t XSession::spawn(const QString &program, const QStringList &args, const QProcessEnvironment &extra)
{
    return spawnWithEnv(program, args, -1, extra);
}

// Ends one program before the session does. Only pids this session spawned are accepted; for
// others it returns false and sends no signal.
bool XSession::stopProcess(pid_t pid)
{
    const auto it = std::find(m_children.begin(), m_children.end(), pid);
    if (it == m_children.end())
        return false;
    stop(pid);
    // Once reaped, the number may be given to an unrelated process, so it must leave the list
    // before the destructor signals what remains there.
    m_children.erase(it);
    return true;
}

bool XSession::setMonitors(const QList<Monitor> &monitors, QString *error)
{
    // The monitors set before go first: the server refuses to give an output
    // to a second monitor.
    QByteArray listing;
    if (!run(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")}, &listing)) {
        if (error)
            *error = QStringLiteral("xrandr --listmonitors failed");
        return false;
    }
    for (const QByteArray &line : listing.split('\n')) {
        // " 0: +*left 1920/508x1080/286+0+0  screen"
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2 || !words[0].endsWith(':'))
            continue;
        QByteArray name = words[1];
        // The marks come before the name in the listing, so "+*left" has to become "left" before
        // xrandr can find it.
        while (name.startsWith('+') || name.startsWith('*'))
            name.remove(0, 1);
        // The result is not checked. A monitor that stays and still holds the output shows up as a
        // failure of --setmonitor below.
        run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QString::fromLocal8Bit(name)});
    }
    for (int i = 0; i < monitors.size(); ++i) {
        // An inch is 25.4 mm, so millimetres are pixels * 25.4 / 96, written in whole numbers as *
        // 254 / 960. A 1920x1080 monitor at 0,0 gives 508 and, rounded down from 285.75, 285:
        // "1920/508x1080/285+0+0".
        const Monitor &m = monitors[i];
        // Physical size at 96 dpi: xrandr needs one.
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                     .arg(m.rect.width())
                                     .arg(m.rect.width() * 254 / 960)
                                     .arg(m.rect.height())
                                     .arg(m.rect.height() * 254 / 960)
                                     .arg(m.rect.x())
                                     .arg(m.rect.y());
        // Xvfb has one output, named "screen", and an output can belong to only one monitor. The
        // first monitor gets it and the others are defined without any.
        const QString output = i == 0 ? QStringLiteral("screen") : QStringLiteral("none");
        QByteArray out;
        if (!run(QStringLiteral("xrandr"),
                 {QStringLiteral("--setmonitor"), m.name, geometry, output}, &out)) {
            if (error)
                *error = QStringLiteral("xrandr --setmonitor %1 failed: %2")
                             .arg(m.name, QString::fromLocal8Bit(out));
            return false;
        }
    }
    return true;
}

// Forks and executes a program, records its pid and returns it without waiting, or -1 if the
// program is not found or fork fails. A positive result does not prove that execve worked, so
// callers check for the program's effect. `displayFd`, when not negative, becomes the child's
// descriptor 3.
pid_t XSession::spawnWithEnv(const QString &program, const QStringList &args, int displayFd,
                             const QProcessEnvironment &extra)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return -1;
    // Everything the child needs is made before fork: between fork and exec
    // only async-signal-safe calls are allowed.
    std::vector<QByteArray> argStore{QFile::encodeName(path)};
    for (const QString &a : args)
        argStore.push_back(a.toLocal8Bit());
    // These pointers borrow argStore's buffers, so argStore must stay alive and unchanged until
    // after the fork. The same holds for envp and envStore.
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    // Before the server runs there is no display to name, so Xvfb inherits the test program's
    // environment as it is; `extra` is not used in that case.
    if (!m_display.isEmpty()) {
        QProcessEnvironment env = environment();
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        for (const QString &key : env.keys())
            envStore.push_back((key + QLatin1Char('=') + env.value(key)).toLocal8Bit());
    } else {
        for (char **e = environ; *e; ++e)
            envStore.emplace_back(*e);
    }
    std::vector<char *> envp;
    for (QByteArray &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Taken before the fork so the child can compare it with its parent afterwards.
    const pid_t parent = getpid();
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        // Ends with the test program, even when that crashes; SIGTERM lets
        // Xvfb remove its lock file and socket.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, the signal would never come; a changed
        // parent pid reveals that and the child ends itself. The kernel ties the signal to the
        // thread that forked, so that thread should live as long as the session.
        if (getppid() != parent)
            _exit(127);
        // The copies made by dup2 stay open across execve, while devNull itself closes there. The
        // programs' output therefore never mixes with the test's.
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }

        // Done after the three copies above, because devNull may itself be descriptor 3 and would
        // be replaced here.
        if (displayFd >= 0)
            dup2(displayFd, 3); // dup2 clears close-on-exec on the copy
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and buffered output copied
        // from the test program, which a plain exit would run a second time in the child.
        _exit(127);
    }
    if (devNull >= 0)
        close(devNull);
    // Appending keeps the list in starting order, which the destructor relies on when it stops
    // programs from the back.
    if (pid > 0)
        m_children.push_back(pid);
    return pid;
}

} // namespace testsupport
