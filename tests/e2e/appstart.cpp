// The application binary on a real X server with a window manager and a tray
// host: it shows its tray icon and no window of its own, creates its tray
// folder, and ends cleanly on SIGTERM.

#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/stacks.h"
#include "support/windowtree.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>

using testsupport::pollFor;
using testsupport::WindowTree;
using testsupport::XSession;

namespace {

class AppStart : public testsupport::AppTest
{
protected:
    void TearDown() override
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
    }
};

TEST_F(AppStart, ShowsATrayIconAndNoWindowMakesItsTrayFolderAndEndsOnSigterm)
{
    ASSERT_FALSE(QFileInfo::exists(trayFolder()));
    startApp(m_app);
    const auto pid = std::uint32_t(m_app.processId());
    WindowTree tree(m_session->displayName());
    ASSERT_TRUE(tree.trayOwnerPid().has_value());

    // Sanitizer builds start slowly, more so on a loaded machine.
    EXPECT_TRUE(testsupport::pollForOrShowStacks(
        pid, 60000, [&] { return !tree.embeddedWindowsOf(pid).isEmpty(); }, "no tray icon docked"))
        << "no tray icon docked in the tray host";
    EXPECT_TRUE(pollFor(10000, [&] { return QFileInfo(trayFolder() + QStringLiteral("/captures")).isDir(); }));
    EXPECT_TRUE(QDir(trayFolder() + QStringLiteral("/captures")).isEmpty());
    // The tray icon lives in the tray host; nothing of ours is a managed window.
    QThread::msleep(500);
    EXPECT_TRUE(tree.managedWindowsOf(pid).isEmpty());
    EXPECT_EQ(m_app.state(), QProcess::Running);

    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(m_app.waitForFinished(15000));
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app.exitCode(), 0);
    EXPECT_TRUE(tree.embeddedWindowsOf(pid).isEmpty());
}

TEST_F(AppStart, ASecondCopyWaitsForTheFirstToEnd)
{
    startApp(m_app);
    WindowTree tree(m_session->displayName());
    const auto first = std::uint32_t(m_app.processId());
    ASSERT_TRUE(testsupport::pollForOrShowStacks(
        first, 60000, [&] { return !tree.embeddedWindowsOf(first).isEmpty(); }, "no tray icon docked"));

    QProcess second;
    startApp(second);
    QThread::msleep(1000);
    EXPECT_EQ(second.state(), QProcess::Running);
    EXPECT_TRUE(tree.embeddedWindowsOf(std::uint32_t(second.processId())).isEmpty());

    ::kill(pid_t(first), SIGTERM);
    ASSERT_TRUE(m_app.waitForFinished(15000));
    // The second goes on once the first has let go of the tray.
    EXPECT_TRUE(testsupport::pollForOrShowStacks(
        second.processId(), 60000,
        [&] { return !tree.embeddedWindowsOf(std::uint32_t(second.processId())).isEmpty(); },
        "the second copy docked no tray icon"));
    ::kill(pid_t(second.processId()), SIGTERM);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
}

TEST_F(AppStart, ASecondCopyLeavesWhenTheFirstKeepsRunning)
{
    startApp(m_app);
    WindowTree tree(m_session->displayName());
    ASSERT_TRUE(testsupport::pollForOrShowStacks(
        m_app.processId(), 60000,
        [&] { return !tree.embeddedWindowsOf(std::uint32_t(m_app.processId())).isEmpty(); }, "no tray icon docked"));

    QProcess second;
    startApp(second);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

} // namespace
