#pragma once

// The stacks of a process that stopped making progress, so that a test that
// timed out waiting for it says where it stood.

#include <QByteArray>
#include <QList>

#include <functional>

namespace testsupport {

// Every thread's stack of the running process `pid`, as gdb prints it
// (attached for a moment, then let go). A line saying why when gdb is missing,
// cannot attach or takes longer than `timeoutMs`.
[[nodiscard]] QByteArray threadStacks(qint64 pid, int timeoutMs = 60000);

// The processes `pid` started that are still there (zombies included).
[[nodiscard]] QList<qint64> childProcesses(qint64 pid);

// pollFor(timeoutMs, done); when `done` never held, writes `what` and the
// stacks of every thread of `pid`, then those of its child processes, to
// standard error before returning false.
bool pollForOrShowStacks(qint64 pid, int timeoutMs, const std::function<bool()> &done, const char *what);

} // namespace testsupport
