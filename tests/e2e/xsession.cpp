// The X session helper itself: it starts a usable server, stops exactly
// what it started, and gives its programs a session bus address that cannot
// make them fork.

#include "support/e2echildren.h"
#include "support/e2eprocess.h"
#include "support/windowtree.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QFile>
#include <QProcess>

#include <atomic>
#include <pthread.h>

#include <xcb/xcb.h>

using testsupport::WindowTree;
using testsupport::XSession;

namespace {

bool canConnect(const QByteArray &display)
{
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

// A process's start time in clock ticks since boot (field 22 of
// /proc/PID/stat); empty once no process has that pid. With the pid it names
// one process, even after the pid is given to another.
QByteArray startTime(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command name (field 2) is in parentheses and may hold spaces.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields.at(19) : QByteArray();
}

// The process that had `start` as its start time is still there (a zombie
// counts: it is not yet reaped).
bool isRunning(pid_t pid, const QByteArray &start)
{
    return !start.isEmpty() && startTime(pid) == start;
}

TEST(XSession, StopsExactlyTheProcessesItStarted)
{
    // A process of the same kind that the session did not start.
    QProcess bystander;
    bystander.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(bystander.waitForStarted());

    QString error;
    auto session = XSession::start({}, &error);
    ASSERT_TRUE(session) << error.toStdString();
    const QByteArray display = session->displayName();
    EXPECT_TRUE(canConnect(display));
    const std::vector<pid_t> pids = session->processes();
    ASSERT_EQ(pids.size(), 3u) << "Xvfb, openbox, trayer";
    std::vector<QByteArray> starts;
    for (const pid_t pid : pids) {
        starts.push_back(startTime(pid));
        ASSERT_FALSE(starts.back().isEmpty()) << pid;
    }

    const pid_t client = session->spawn(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_GT(client, 0);
    const QByteArray clientStart = startTime(client);
    ASSERT_FALSE(clientStart.isEmpty());
    EXPECT_FALSE(session->stopProcess(pid_t(bystander.processId())));
    EXPECT_TRUE(session->stopProcess(client));
    EXPECT_FALSE(isRunning(client, clientStart));

    session.reset();
    for (std::size_t i = 0; i < pids.size(); ++i)
        EXPECT_FALSE(isRunning(pids[i], starts[i])) << pids[i];
    // The display is not asked: another test's server may take the freed
    // number at once. The server's process having gone is what counts.
    EXPECT_EQ(bystander.state(), QProcess::Running);
    bystander.kill();
    bystander.waitForFinished();
}

TEST(XSession, SplitsTheScreenIntoMonitors)
{
    XSession::Options o = XSession::Options::bare();
    o.screen = QSize(3200, 1080);
    o.monitors = {{QStringLiteral("left"), QRect(0, 0, 1920, 1080)},
                  {QStringLiteral("right"), QRect(1920, 0, 1280, 1024)}};
    QString error;
    auto session = XSession::start(o, &error);
    ASSERT_TRUE(session) << error.toStdString();
    QByteArray listing;
    ASSERT_TRUE(session->run(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")}, &listing));
    EXPECT_TRUE(listing.contains("Monitors: 2")) << listing.constData();
    EXPECT_TRUE(listing.contains("left 1920/")) << listing.constData();
    EXPECT_TRUE(listing.contains("right 1280/")) << listing.constData();
    EXPECT_EQ(session->processes().size(), 1u);
}

// The window manager's round trip orders after what reached it before:
// windows mapped just before it, without waiting, are all managed once it
// returns.
TEST(XSession, TheWindowManagersRoundTripComesAfterEarlierMaps)
{
    QString error;
    const auto session = testsupport::startSmallSession(&error);
    ASSERT_TRUE(session) << error.toStdString();
    WindowTree tree(session->displayName());
    ASSERT_TRUE(tree.ok());

    xcb_connection_t *c = xcb_connect(session->displayName().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    QList<std::uint32_t> mapped;
    for (int i = 0; i < 12; ++i) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, std::int16_t(20 * i), 20, 100, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, w);
        mapped << w;
    }
    // The maps have reached the server (a round trip), not yet surely the
    // window manager.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    ASSERT_TRUE(tree.windowManagerRoundTrip());
    const QList<std::uint32_t> managed = tree.cardinals(tree.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    for (const std::uint32_t w : mapped)
        EXPECT_TRUE(managed.contains(w)) << "window " << w << " is not managed yet";
    xcb_disconnect(c);
}

constexpr char kBusChild[] = "TOBRINEL_XSESSION_BUS_CHILD";

std::atomic<int> g_forks{0};

// Without a bus address, libdbus forks this many-threaded process to start a
// bus for the display (autolaunch); its child frees memory before it runs
// the launcher, and under the sanitizers it can wait forever on an allocator
// lock some other thread held at the fork, with the parent waiting for it.
// The session's programs must never take that road.
TEST(XSession, ProgramsOnItAskingForTheSessionBusForkNothing)
{
    QString error;
    auto session = XSession::start(XSession::Options::bare(), &error);
    ASSERT_TRUE(session) << error.toStdString();
    EXPECT_FALSE(session->environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).isEmpty());

    testsupport::ChildProcess child;
    ASSERT_TRUE(child.startTestProgram(testsupport::ChildProcess::childEnvironment(*session, kBusChild),
                                       QStringLiteral("XSessionBusChild.*")));
    QByteArray line;
    ASSERT_TRUE(child.waitForLine("BUS ", &line, 60000)) << child.output().constData();
    EXPECT_EQ(line.toStdString(), "BUS connected 0 forks 0") << child.output().constData();
}

// The child's side: asks for the session bus as the application's
// accessibility bridge does, counting the forks made meanwhile.
TEST(XSessionBusChild, AsksForTheSessionBus)
{
    if (qEnvironmentVariableIsEmpty(kBusChild))
        GTEST_SKIP() << "run by XSession.ProgramsOnItAskingForTheSessionBusForkNothing";
    pthread_atfork(nullptr, [] { ++g_forks; }, nullptr);
    const bool connected = QDBusConnection::sessionBus().isConnected();
    testsupport::report(QByteArray("BUS connected ") + (connected ? "1" : "0") + " forks "
                        + QByteArray::number(g_forks.load()));
}

} // namespace
