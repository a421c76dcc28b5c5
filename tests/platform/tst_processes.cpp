/*
 * Checks that watched process names are reported once when their first instance appears and once
 * when the last one ends. For the scanning class, a test changes a folder laid out like /proc,
 * advances a virtual clock to bring on the next scan and counts the signals with spies. The
 * virtual class is driven by start and stop calls alone, without a clock.
 */
#include "platform/virtual/virtualclock.h"
#include "platform/virtual/virtualprocesses.h"
#include "platform/x11/procprocesses.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

// A stand-in for /proc: one folder per process id with its "comm" file.
class FakeProc
{
public:
    // The name ends in a newline, as in the kernel's own comm files, so the reader has to strip
    // it. A failed ASSERT leaves only this function, not the calling test.
    void start(int pid, const QByteArray &name)
    {
        QDir(m_dir.path()).mkpath(QString::number(pid));
        QFile f(m_dir.file(QString::number(pid) + "/comm"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name + "\n");
    }
    void stop(int pid) { QDir(m_dir.file(QString::number(pid))).removeRecursively(); }
    [[nodiscard]] QString path() const { return m_dir.path(); }

private:
    testsupport::TempDir m_dir;
};

} // namespace

TEST(ProcRunningProcesses, ReportsWatchedNamesAppearingAndEnding)
{
    FakeProc proc;
    proc.start(1, "systemd");
    QDir(proc.path()).mkpath("self"); // not a process id
    QDir(proc.path()).mkpath("77");   // a process that ended before its name was read
    VirtualClock clock;
    ProcRunningProcesses processes(clock, 2s, proc.path());
    QSignalSpy launched(&processes, &RunningProcesses::launched);
    QSignalSpy terminated(&processes, &RunningProcesses::terminated);
    // Watching begins while no instance exists, so the later start counts as a launch.
    processes.watch("tobrinel");
    EXPECT_FALSE(processes.isRunning("tobrinel"));
    // Asking works for names that are not watched, too.
    EXPECT_TRUE(processes.isRunning("systemd"));

    proc.start(200, "tobrinel");
    // The question is answered from the folder at once, while the signal waits for the 2 s scan:
    // none after 1 s, one after 2 s.
    EXPECT_TRUE(processes.isRunning("tobrinel"));
    proc.start(300, "unrelated");
    clock.advance(1s);
    EXPECT_EQ(launched.count(), 0);
    clock.advance(1s);
    // Stops here if nothing was recorded, as at(0) needs an entry.
    ASSERT_EQ(launched.count(), 1);
    EXPECT_EQ(launched.at(0).at(0).toString(), "tobrinel");

    // A second instance, then the first ending: still running.
    proc.start(201, "tobrinel");
    // Both changes fall between two scans, each of which finds one instance, so neither signal may
    // fire.
    proc.stop(200);
    clock.advance(2s);
    EXPECT_EQ(launched.count(), 1);
    EXPECT_EQ(terminated.count(), 0);

    proc.stop(201);
    // Ends an unwatched process in the same interval; the count of one below shows that it is not
    // reported.
    proc.stop(300);
    clock.advance(2s);
    ASSERT_EQ(terminated.count(), 1);
    EXPECT_EQ(terminated.at(0).at(0).toString(), "tobrinel");
    EXPECT_EQ(launched.count(), 1);
}

TEST(ProcRunningProcesses, AlreadyRunningAtWatchIsNoLaunch)
{
    FakeProc proc;
    proc.start(5, "tobrinel");
    VirtualClock clock;
    ProcRunningProcesses processes(clock, 2s, proc.path());
    QSignalSpy launched(&processes, &RunningProcesses::launched);
    processes.watch("tobrinel");
    // Two whole intervals, so a launch wrongly reported by a later scan would show as well.
    clock.advance(4s);
    EXPECT_EQ(launched.count(), 0);
    EXPECT_TRUE(processes.isRunning("tobrinel"));
}

TEST(ProcRunningProcesses, ReadsTheRealProcessList)
{
    VirtualClock clock;
    // Without a path the real /proc is read. The names are fetched directly, so the clock need not
    // advance.
    ProcRunningProcesses processes(clock);
    const QSet<QString> names = processes.runningNames();
    QFile self("/proc/self/comm");
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    EXPECT_TRUE(names.contains(QString::fromUtf8(self.readAll()).trimmed()));
}

TEST(VirtualRunningProcesses, CountsInstances)
{
    VirtualRunningProcesses processes;
    QSignalSpy launched(&processes, &RunningProcesses::launched);
    QSignalSpy terminated(&processes, &RunningProcesses::terminated);
    processes.start("other");
    processes.watch("tobrinel");
    // Instances go 1, 2, 1, 0: only the first start and the stop that reaches 0 signal. The third
    // stop finds none left and must not signal again.
    processes.start("tobrinel");
    processes.start("tobrinel");
    processes.stop("tobrinel");
    EXPECT_TRUE(processes.isRunning("tobrinel"));
    processes.stop("tobrinel");
    processes.stop("tobrinel");
    EXPECT_FALSE(processes.isRunning("tobrinel"));
    EXPECT_EQ(launched.count(), 1);
    EXPECT_EQ(terminated.count(), 1);
}
