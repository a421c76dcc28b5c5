#include "shell/entry.h"

#include "platform/hotkeys.h"
#include "platform/memorypages.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "shell/appdelegate.h"
#include "shell/makeplatform.h"
#include "ui/ownwindows.h"
#include "ui/windowplacement.h"
#include "windows/appicon.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

namespace shell {

namespace {

Q_LOGGING_CATEGORY(lcEntry, "tobrinel.shell", QtInfoMsg)

int g_signalFds[2] = {-1, -1};

extern "C" void onTerminateSignal(int)
{
    // Only async-signal-safe work here: the event loop reads the byte.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalFds[0], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP (the terminal it was started from closed,
// unless it was started to ignore that, as nohup does) end the event loop,
// so that everything is taken down in order (the tray icon leaves the tray
// host, the locks are released, a pending discard is deleted).
std::unique_ptr<QSocketNotifier> quitOnTerminateSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(g_signalFds[1], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_signalFds[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Started with nohup, it was asked to outlive its terminal: an ignored
    // hang-up stays ignored.
    struct sigaction hangUp = {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &action, nullptr);
    return notifier;
}

// The application running in this process, while it does.
AppDelegate *g_running = nullptr;

// Qt ends the process at once (exit(1)) when its own connection to the X
// server breaks, from inside the event loop. The X11 backend watches that
// connection as well as ours and tells the display's end before Qt's loop
// gets there, while everything still stands; this is the last resort for
// an end told by no one. It runs after the objects made since it was
// registered are gone (Qt's calendars among them): the store then refuses
// what would not read back rather than write it.
extern "C" void onProcessExit()
{
    if (AppDelegate *running = std::exchange(g_running, nullptr))
        running->endWithoutDisplay();
}

} // namespace

std::optional<QString> sessionWarning(const QString &sessionType)
{
    if (sessionType.trimmed().compare(QLatin1String("wayland"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return QStringLiteral("this is a Wayland session: Tobrinel Zuroz needs X11. Through XWayland it cannot see "
                          "other programs' windows nor take global shortcuts; log in to an X11 session.");
}

int runApplication(int argc, char **argv)
{
    // Pictures of a megabyte or more go back to the system when they are
    // freed, whichever thread frees them: after a day of captures filed on
    // worker threads their heaps otherwise kept hundreds of megabytes.
    MemoryPages::mapBlocksFrom(MemoryPages::kOwnMappingFrom);
    // A write to a connection whose other end has gone (an X server that
    // ended or refused us) fails with EPIPE instead of ending the process
    // there and then: the loss is then seen and handled, a pending discard
    // committed on the way.
    ::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tobrinel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tobrinel Zuroz"));
    // A tray utility: closing its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Every window of ours carries the application's icon where the desktop
    // lists or switches windows, and is never allowed larger than its screen;
    // one with a title bar lies inside the free area, title bar included.
    QApplication::setWindowIcon(applicationWindowIcon());
    limitOwnWindowsToTheirScreens();
    keepOwnFramedWindowsInsideTheirScreens();
    const auto signalNotifier = quitOnTerminateSignals();
    if (const auto warning = sessionWarning(qEnvironmentVariable("XDG_SESSION_TYPE")))
        qCWarning(lcEntry).noquote() << *warning;

    auto services = makePlatform();
    if (!services) {
        qCCritical(lcEntry) << "cannot start:" << services.error();
        return 1;
    }
    int exitCode = 0;
    {
        AppDelegate delegate(AppDelegate::standardSetup(*services->platform, *services->hotKeys,
                                                        *services->processes));
        QObject::connect(&delegate, &AppDelegate::terminateRequested, &app, [&exitCode](int code) {
            exitCode = code;
            QCoreApplication::exit(code);
        });
        static const bool exitHooked = std::atexit(onProcessExit) == 0;
        if (exitHooked)
            g_running = &delegate;
        const auto notRunning = qScopeGuard([] { g_running = nullptr; });
        delegate.applicationDidFinishLaunching();
        const int loopCode = QApplication::exec();
        if (exitCode == 0)
            exitCode = loopCode;
    }
    return exitCode;
}

} // namespace shell
