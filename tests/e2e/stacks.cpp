// The stacks an end-to-end test prints when the application stops making
// progress: every thread of the process, and the children it waits for.

#include "support/e2eprocess.h"
#include "support/stacks.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <csignal>

using testsupport::childProcesses;
using testsupport::pollFor;
using testsupport::threadStacks;

namespace {

TEST(ThreadStacks, ShowWhereAProcessAndTheChildItWaitsForStand)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty())
        GTEST_SKIP() << "gdb is not installed (scripts/install-deps)";
    // A shell waiting for its sleeping child: two processes stalled where
    // their stacks must say.
    QProcess shell;
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 120 & wait")});
    ASSERT_TRUE(shell.waitForStarted());
    const qint64 pid = shell.processId();
    QList<qint64> children;
    ASSERT_TRUE(pollFor(10000, [&] {
        children = childProcesses(pid);
        return children.size() == 1;
    }));
    const qint64 child = children.first();

    const QByteArray parentStacks = threadStacks(pid);
    // The shell's own frames have no symbols; its thread is named.
    EXPECT_TRUE(parentStacks.contains("\"sh\"") && parentStacks.contains("#0 ")) << parentStacks.constData();
    const QByteArray childStacks = threadStacks(child);
    EXPECT_TRUE(childStacks.contains("nanosleep")) << childStacks.constData();
    // Let go: both run on as before and end as asked.
    EXPECT_EQ(shell.state(), QProcess::Running);
    EXPECT_EQ(::kill(pid_t(child), SIGTERM), 0);
    EXPECT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.exitStatus(), QProcess::NormalExit);
}

} // namespace
