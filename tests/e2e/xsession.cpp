// The X session helper itself: it starts a usable server and stops exactly
// what it started.

#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <xcb/xcb.h>

#include <csignal>
#include <cerrno>

using testsupport::XSession;

namespace {

bool canConnect(const QByteArray &display)
{
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

bool isRunning(pid_t pid)
{
    return kill(pid, 0) == 0 || errno != ESRCH;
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

    const pid_t client = session->spawn(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_GT(client, 0);
    EXPECT_FALSE(session->stopProcess(pid_t(bystander.processId())));
    EXPECT_TRUE(session->stopProcess(client));
    EXPECT_FALSE(isRunning(client));

    session.reset();
    for (const pid_t pid : pids)
        EXPECT_FALSE(isRunning(pid)) << pid;
    EXPECT_FALSE(canConnect(display));
    EXPECT_EQ(bystander.state(), QProcess::Running);
    bystander.kill();
    bystander.waitForFinished();
}

TEST(XSession, SplitsTheScreenIntoMonitors)
{
    XSession::Options o;
    o.screen = QSize(3200, 1080);
    o.monitors = {{QStringLiteral("left"), QRect(0, 0, 1920, 1080)},
                  {QStringLiteral("right"), QRect(1920, 0, 1280, 1024)}};
    o.windowManager = false;
    o.trayHost = false;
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

} // namespace
