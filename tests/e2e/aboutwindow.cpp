// The about window on a real X server with a window manager: its close keys
// as X delivers them (Caps Lock is part of the key state there, not a Qt
// modifier), and the focus going back to the program that had it.
//
// The window runs in a child process of this test program that uses the xcb
// platform on the session's display (this process draws offscreen).

#include "platform/x11/x11platform.h"
#include "support/xsession.h"
#include "windows/aboutcontroller.h"
#include "windows/aboutwindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdio>
#include <unistd.h>

using testsupport::XSession;

namespace {

const char kChildFlag[] = "TOBRINEL_ABOUT_E2E_CHILD";

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A window of another program.
class OtherWindow
{
public:
    OtherWindow(const QByteArray &display, const QByteArray &title)
    {
        m_c = xcb_connect(display.constData(), nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const std::uint32_t values[] = {0x336699};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 100, 100, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(title.size()), title.constData());
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
    }
    ~OtherWindow() { xcb_disconnect(m_c); }
    [[nodiscard]] QByteArray id() const { return QByteArray::number(m_window); }

private:
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = 0;
};

// The child's first line starting with `prefix` (its test framework talks too).
QByteArray readLine(QProcess &p, const QByteArray &prefix, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (line.startsWith(prefix))
                return line;
        }
        if (p.state() == QProcess::NotRunning)
            break;
        p.waitForReadyRead(100);
    }
    return {};
}

QByteArray focusedWindow(const XSession &session)
{
    QByteArray focus;
    session.run("xdotool", {"getwindowfocus"}, &focus);
    return focus.trimmed();
}

// Waits until `id` holds the focus; false after `timeoutMs`.
bool waitForFocus(const XSession &session, const QByteArray &id, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (focusedWindow(session) == id)
            return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace

// The child: shows the about window and reports it, then reports its closing,
// until its standard input closes.
TEST(AboutOnX11Child, ShowsAndReports)
{
    if (qEnvironmentVariableIsEmpty(kChildFlag))
        GTEST_SKIP() << "started by AboutOnX11 in its own process";
    auto platform = X11Platform::open({});
    ASSERT_TRUE(platform.ok()) << platform.error().toStdString();

    AboutController about(**platform);
    about.show();
    QObject::connect(about.window(), &AboutWindow::closing, [] { say("CLOSED"); });
    QCoreApplication::processEvents();
    say("SHOWN " + QByteArray::number(quint64(about.window()->winId())) + ' '
        + QByteArray::number(about.previousApp() ? about.previousApp()->number : 0));

    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            loop.quit();
    });
    loop.exec();
}

TEST(AboutOnX11, OnlyExactlyCtrlWClosesItAndTheFocusGoesBack)
{
    if (!qEnvironmentVariableIsEmpty(kChildFlag))
        GTEST_SKIP();
    QString error;
    XSession::Options options;
    options.screen = QSize(1024, 768);
    options.trayHost = false;
    auto session = XSession::start(options, &error);
    ASSERT_TRUE(session) << error.toStdString();

    OtherWindow editor(session->displayName(), "Editor");
    ASSERT_TRUE(session->run("xdotool", {"search", "--sync", "--name", "^Editor$"}));
    // The window manager may still be settling the new window under load.
    QElapsedTimer waited;
    waited.start();
    while (focusedWindow(*session) != editor.id() && waited.elapsed() < 10000) {
        session->run("xdotool", {"windowactivate", "--sync", QString::fromLatin1(editor.id())});
        session->run("xdotool", {"windowfocus", "--sync", QString::fromLatin1(editor.id())});
    }
    ASSERT_EQ(focusedWindow(*session), editor.id());

    QProcess child;
    QProcessEnvironment env = session->environment();
    env.insert(kChildFlag, "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    // The xcb platform's D-Bus setup keeps allocations for the life of the
    // process that LeakSanitizer reports at exit; the unit tests own leaks.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=AboutOnX11Child.*"});
    ASSERT_TRUE(child.waitForStarted());
    const QList<QByteArray> shown = readLine(child, "SHOWN", 20000).split(' ');
    ASSERT_EQ(shown.size(), 3) << child.readAllStandardError().toStdString();
    const QByteArray about = shown[1];
    EXPECT_EQ(shown[2], editor.id()); // remembered: it was active before
    ASSERT_TRUE(waitForFocus(*session, about, 10000)) << "focus: " << focusedWindow(*session).constData();

    // Other combinations, and Ctrl+W with Caps Lock on, leave it open.
    for (const char *keys : {"ctrl+alt+w", "ctrl+shift+w", "w"})
        ASSERT_TRUE(session->run("xdotool", {"key", keys}));
    ASSERT_TRUE(session->run("xdotool", {"key", "Caps_Lock"}));
    ASSERT_TRUE(session->run("xdotool", {"key", "ctrl+w"}));
    ASSERT_TRUE(session->run("xdotool", {"key", "Caps_Lock"}));
    EXPECT_EQ(readLine(child, "CLOSED", 1500), QByteArray());
    EXPECT_EQ(focusedWindow(*session), about);

    ASSERT_TRUE(session->run("xdotool", {"key", "ctrl+w"}));
    EXPECT_EQ(readLine(child, "CLOSED", 5000), "CLOSED");
    EXPECT_TRUE(waitForFocus(*session, editor.id(), 5000)) << "focus: " << focusedWindow(*session).constData();
    QByteArray visible;
    session->run("xdotool", {"search", "--onlyvisible", "--name", "^Tobrinel Zuroz$"}, &visible);
    EXPECT_EQ(visible.trimmed(), QByteArray());

    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString()
                                   << child.readAllStandardError().toStdString();
}
