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
#include <QFile>

#include <csignal>
#include <sys/inotify.h>
#include <unistd.h>

using testsupport::pollFor;
using testsupport::WindowTree;
using testsupport::XSession;

namespace {

// How often processes have opened a file so far (inotify), from when it is
// made on.
class FileOpens
{
public:
    explicit FileOpens(const QString &path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~FileOpens()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileOpens(const FileOpens &) = delete;
    FileOpens &operator=(const FileOpens &) = delete;

    [[nodiscard]] bool ok() const { return m_watch >= 0; }
    int count()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                m_count += (event->mask & IN_OPEN) != 0;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return m_count;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
    int m_count = 0;
};

class AppStart : public testsupport::AppTest
{
protected:
    void TearDown() override { killApp(m_app); }
};

TEST_F(AppStart, ShowsATrayIconAndNoWindowMakesItsTrayFolderAndEndsOnSigterm)
{
    ASSERT_FALSE(QFileInfo::exists(trayFolder()));
    startApp(m_app);
    const auto pid = std::uint32_t(m_app.processId());
    WindowTree &tree = *m_tree;
    ASSERT_TRUE(tree.trayOwnerPid().has_value());

    // Sanitizer builds start slowly, more so on a loaded machine.
    EXPECT_TRUE(testsupport::pollForOrShowStacks(pid, 60000, [&] { return iconDocked(m_app); }, "no tray icon docked"))
        << "no tray icon docked in the tray host";
    EXPECT_TRUE(pollFor(10000, [&] { return QFileInfo(trayFolder() + QStringLiteral("/captures")).isDir(); }));
    EXPECT_TRUE(QDir(trayFolder() + QStringLiteral("/captures")).isEmpty());
    // The tray icon lives in the tray host; nothing of ours is a managed
    // window. The application shows any window of its start-up by the time
    // its icon docks: once it has caught up, the window manager would list it.
    ASSERT_TRUE(caughtUp(m_app)) << "the application or the window manager did not answer";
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
    WindowTree &tree = *m_tree;
    const auto first = std::uint32_t(m_app.processId());
    ASSERT_TRUE(testsupport::pollForOrShowStacks(first, 60000, [&] { return iconDocked(m_app); }, "no tray icon docked"));

    // The second copy looks at the first's instance lock every 100 ms while
    // it waits, reading who holds it (QLockFile reads the file). Once it
    // has looked several times it is still waiting, or it would have gone
    // on with its start-up and stopped looking.
    FileOpens looks(trayFolder() + QStringLiteral("/instance.lock"));
    ASSERT_TRUE(looks.ok());
    QProcess second;
    startApp(second);
    ASSERT_TRUE(pollFor(30000, [&] { return looks.count() >= 3; }))
        << "the second copy never looked at the lock";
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
    ASSERT_TRUE(testsupport::pollForOrShowStacks(
        m_app.processId(), 60000, [&] { return iconDocked(m_app); }, "no tray icon docked"));

    QProcess second;
    startApp(second);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

} // namespace
