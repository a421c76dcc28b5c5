#include "platform/x11/x11platform.h"

#include "platform/desktopentry.h"
#include "platform/loginitem.h"
#include "platform/outgoingdrag.h"
#include "platform/permission.h"
#include "platform/workspace.h"
#include "platform/x11/dragrequests.h"
#include "platform/x11/filemanagerreveal.h"
#include "platform/x11/selectiontimes.h"
#include "platform/x11/systemclock.h"
#include "platform/x11/wakewatcher.h"
#include "platform/x11/x11displays.h"
#include "platform/x11/x11input.h"
#include "platform/x11/x11screengrabber.h"
#include "platform/x11/x11windowcapture.h"
#include "platform/x11/x11windowframes.h"
#include "platform/x11/x11windowlist.h"
#include "platform/x11/xcbconnection.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStorageInfo>

#include <memory>

namespace x11 {

Q_DECLARE_LOGGING_CATEGORY(lcX11)

namespace {

// X11 has no screen-recording gate.
class X11Permission final : public Permission
{
public:
    [[nodiscard]] bool isScreenRecordingGranted() const override { return true; }
    void requestScreenRecording() override {}
};

class X11Workspace final : public Workspace
{
public:
    X11Workspace(XcbConnection &connection, Clock &clock) : m_connection(connection), m_wake(clock)
    {
        connect(&m_wake, &WakeWatcher::woke, this, &Workspace::didWake);
        connect(&m_connection, &XcbConnection::activeWindowChanged, this, &Workspace::activeWindowChanged);
        connect(&m_connection, &XcbConnection::connectionLost, this, &Workspace::displayLost);
        // Asked first when something animates (the tray's first show): a
        // process started then would hold that up by tens of milliseconds,
        // so it runs from the launch on and is read when first asked.
        m_reduceMotionRead = startReduceMotionRead();
    }
    ~X11Workspace() override
    {
        if (m_reduceMotionRead && m_reduceMotionRead->state() != QProcess::NotRunning) {
            m_reduceMotionRead->kill();
            m_reduceMotionRead->waitForFinished(100);
        }
    }

    [[nodiscard]] bool reduceMotion() const override
    {
        if (!m_reduceMotion) {
            if (!m_reduceMotionRead)
                m_reduceMotionRead = startReduceMotionRead();
            m_reduceMotion = finishReduceMotionRead(m_reduceMotionRead.get());
            m_reduceMotionRead.reset();
        }
        return *m_reduceMotion;
    }

    void beep() override
    {
        xcb_bell(m_connection.c(), 0);
        xcb_flush(m_connection.c());
    }

    bool openUrl(const QUrl &url) override
    {
        // The URL handler would open the entry's text in an editor.
        if (url.isLocalFile() && url.toLocalFile().endsWith(QLatin1String(".desktop"))) {
            const auto command = DesktopEntry::command(url.toLocalFile());
            return command && QProcess::startDetached(command->first(), command->mid(1));
        }
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return false;
        return QDesktopServices::openUrl(url);
    }

    void revealInFileManager(const QStringList &paths, std::function<void(bool shown)> done) override
    {
        m_reveal.reveal(paths, std::move(done));
    }

    [[nodiscard]] bool isLoginItemEnabled() const override { return LoginItem::isEnabled(LoginItem::entryPath()); }
    Result<void, QString> registerLoginItem(const QString &executable) override
    {
        return LoginItem::enable(LoginItem::entryPath(), executable);
    }
    Result<void, QString> unregisterLoginItem() override { return LoginItem::disable(LoginItem::entryPath()); }

    [[nodiscard]] std::optional<std::int64_t> freeDiskSpace(const QString &path) const override
    {
        // The volume of the nearest folder that exists.
        QFileInfo info(path);
        while (!info.exists() && info.absolutePath() != info.absoluteFilePath())
            info = QFileInfo(info.absolutePath());
        QStorageInfo storage(info.absoluteFilePath());
        if (!storage.isValid())
            return std::nullopt;
        return storage.bytesAvailable();
    }

    [[nodiscard]] std::optional<ActiveWindow> activeWindow() const override
    {
        const std::optional<std::uint32_t> number =
            cardinal(m_connection.root(), m_connection.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        if (!number || *number == XCB_NONE)
            return std::nullopt;
        ActiveWindow w;
        w.number = *number;
        w.pid = cardinal(*number, m_connection.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL).value_or(0);
        return w;
    }

    bool activateWindow(const ActiveWindow &window) override
    {
        xcb_connection_t *c = m_connection.c();
        const xcb_window_t number = window.number;
        // Gone windows are not activated: the request would fail or, with a
        // reused id, reach another window.
        auto attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, number), nullptr);
        if (!attributes)
            return false;
        const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (!viewable)
            return false;
        // The id reused by another program's window once the noted one was
        // destroyed: its process tells them apart, where both are known (a
        // window of a program on another computer, through ssh -X, is noted
        // without one and may name its own computer's).
        const std::int64_t pid = cardinal(number, m_connection.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL).value_or(0);
        if (!sameProcess(window.pid, pid)) {
            qCDebug(lcX11, "window %x belongs to process %lld now, not %lld: not activated", number,
                    static_cast<long long>(pid), static_cast<long long>(window.pid));
            return false;
        }
        // As a pager would (source 2), so that the window manager does not
        // refuse it as focus stealing.
        m_connection.askWindowManager(number, m_connection.atom("_NET_ACTIVE_WINDOW"),
                                      {2, XCB_CURRENT_TIME, 0, 0, 0});
        // Without a window manager nobody answers the message: focus directly.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, number, XCB_CURRENT_TIME);
        xcb_flush(c);
        return true;
    }

    [[nodiscard]] std::optional<QColor> trayIconColor() const override
    {
        // The tray host owns the selection _NET_SYSTEM_TRAY_S<screen>; on
        // its window it may say which colours icons are to use: twelve
        // CARDINALs, red, green and blue of 0 to 65535 for the foreground,
        // then error, warning and success.
        xcb_connection_t *c = m_connection.c();
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(m_connection.screenNumber());
        auto owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_connection.atom(name.constData())),
                                                   nullptr);
        if (!owner)
            return std::nullopt;
        const xcb_window_t host = owner->owner;
        free(owner);
        if (host == XCB_NONE)
            return std::nullopt;
        auto reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, host, m_connection.atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 0, 12),
            nullptr);
        if (!reply)
            return std::nullopt;
        std::optional<QColor> color;
        if (reply->format == 32 && xcb_get_property_value_length(reply) >= 12) {
            const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
            const auto channel = [](std::uint32_t x) { return int(std::min<std::uint32_t>(x, 65535) * 255 / 65535); };
            color = QColor(channel(v[0]), channel(v[1]), channel(v[2]));
        }
        free(reply);
        return color;
    }

private:
    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        xcb_connection_t *c = m_connection.c();
        auto reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr);
        if (!reply)
            return std::nullopt;
        std::optional<std::uint32_t> value;
        if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
        free(reply);
        return value;
    }

    // GNOME's "enable-animations" (and desktops that share its schema); off
    // where it cannot be read. Read once: the process is not worth repeating.
    // None when there is no gsettings.
    static std::unique_ptr<QProcess> startReduceMotionRead()
    {
        const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        if (gsettings.isEmpty())
            return nullptr;
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                             QStringLiteral("enable-animations")});
        return p;
    }
    static bool finishReduceMotionRead(QProcess *p)
    {
        if (!p)
            return false;
        // Started at launch, it has usually finished by now, and
        // waitForFinished() answers false for a process already finished.
        if (p->state() != QProcess::NotRunning && !p->waitForFinished(1000)) {
            p->kill();
            p->waitForFinished(100);
            return false;
        }
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
            return false;
        return p->readAllStandardOutput().trimmed() == "false";
    }

    XcbConnection &m_connection;
    mutable std::optional<bool> m_reduceMotion;
    mutable std::unique_ptr<QProcess> m_reduceMotionRead; // running from the launch until first asked
    WakeWatcher m_wake;
    FileManagerReveal m_reveal;
};

} // namespace

} // namespace x11

Result<std::unique_ptr<X11Platform>, QString> X11Platform::open(const Options &options)
{
    QString error;
    auto connection = x11::XcbConnection::open(options.displayName, &error);
    if (!connection)
        return Failure(error);
    return std::unique_ptr<X11Platform>(new X11Platform(std::move(connection), options));
}

namespace {

// Qt's screen of the monitor: by its name, else by its top-left corner, which
// Qt keeps where the monitor lies in device pixels whatever its scale.
const QScreen *qtScreenOf(const QRect &pixels, const QString &name)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *s : screens)
        if (!name.isEmpty() && s->name() == name)
            return s;
    for (const QScreen *s : screens)
        if (s->geometry().topLeft() == pixels.topLeft())
            return s;
    return nullptr;
}

bool qtDrawsOnX()
{
    return qGuiApp && QGuiApplication::platformName() == u"xcb";
}

} // namespace

X11Platform::X11Platform(std::unique_ptr<x11::XcbConnection> connection, const Options &options)
    : m_connection(std::move(connection))
{
    const bool followQt = !options.scaleOf && qtDrawsOnX();
    x11::X11Displays::ScaleOf scaleOf = options.scaleOf;
    if (!scaleOf) {
        scaleOf = [followQt, fallback = options.scale > 0 ? options.scale : 1](const QRect &pixels,
                                                                              const QString &name) {
            const QScreen *screen = followQt ? qtScreenOf(pixels, name) : nullptr;
            return screen ? screen->devicePixelRatio() : fallback;
        };
    }
    auto displays = std::make_unique<x11::X11Displays>(*m_connection, std::move(scaleOf));
    if (followQt) {
        // Qt hears of a new monitor on a connection of its own, maybe after
        // ours: its screen's scale is read again once Qt has it.
        x11::X11Displays *d = displays.get();
        const auto follow = [d](QScreen *screen) {
            QObject::connect(screen, &QScreen::geometryChanged, d, &x11::X11Displays::refresh);
        };
        for (QScreen *screen : QGuiApplication::screens())
            follow(screen);
        QObject::connect(qGuiApp, &QGuiApplication::screenAdded, d, [d, follow](QScreen *screen) {
            follow(screen);
            d->refresh();
        });
        QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, d, &x11::X11Displays::refresh);
    }
    m_screenGrabber = std::make_unique<x11::X11ScreenGrabber>(*m_connection, *displays);
    m_windowList = std::make_unique<x11::X11WindowList>(*m_connection, *displays);
    m_input = std::make_unique<x11::X11InputState>(*m_connection, *displays);
    m_displays = std::move(displays);
    m_clock = std::make_unique<SystemClock>();
    m_permission = std::make_unique<x11::X11Permission>();
    m_workspace = std::make_unique<x11::X11Workspace>(*m_connection, *m_clock);
    m_windowCapture = std::make_unique<x11::X11WindowCapture>(*m_connection, *m_windowList, *m_clock,
                                                              static_cast<x11::X11Displays &>(*m_displays));
    m_windowFrames = std::make_unique<x11::X11WindowFrames>(*m_displays);
    // Qt's own connection, where it claims the clipboard: guarded when Qt
    // draws on the X server.
    if (qGuiApp && QGuiApplication::platformName() == u"xcb") {
        auto probe = std::make_shared<x11::ServerTimeProbe>(m_connection->displayName());
        const auto *qt = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        std::shared_ptr<x11::DragRequests> drags;
        if (qt && qt->connection())
            drags = std::make_shared<x11::DragRequests>(qt->connection());
        // Qt ends the process (exit(1)) as soon as its loop finds its own
        // connection broken; the display's end must be told before that.
        if (qt && qt->connection())
            m_connection->watchAlso(qt->connection());
        x11::SelectionTimeGuard::DragAnswer answer;
        if (drags)
            answer = [drags](const xcb_selection_request_event_t &request) { return drags->answer(request); };
        m_selectionTimes = std::make_unique<x11::SelectionTimeGuard>([probe] { return probe->now(); },
                                                                     m_connection->atom("XdndSelection"),
                                                                     std::move(answer));
        qGuiApp->installNativeEventFilter(m_selectionTimes.get());
        if (qt && qt->connection()) {
            // Installed last, so it hears the requests that the guard
            // answers by itself too.
            m_dragTargets = std::make_unique<x11::DragTargetWatch>(qt->connection());
            qGuiApp->installNativeEventFilter(m_dragTargets.get());
            x11::DragTargetWatch *targets = m_dragTargets.get();
            OutgoingDrag::setTargetProbe([targets](QPoint global) { return targets->takesDropsAt(global); });
        }
    }
}

X11Platform::~X11Platform()
{
    if (m_dragTargets && qGuiApp) {
        OutgoingDrag::setTargetProbe({});
        qGuiApp->removeNativeEventFilter(m_dragTargets.get());
    }
    if (m_selectionTimes && qGuiApp)
        qGuiApp->removeNativeEventFilter(m_selectionTimes.get());
    // The services use the connection: they go first.
    m_windowFrames.reset();
    m_windowCapture.reset();
    m_workspace.reset();
    m_permission.reset();
    m_input.reset();
    m_windowList.reset();
    m_screenGrabber.reset();
    m_displays.reset();
}

x11::X11ScreenGrabber &X11Platform::x11ScreenGrabber() const
{
    return static_cast<x11::X11ScreenGrabber &>(screenGrabber());
}
