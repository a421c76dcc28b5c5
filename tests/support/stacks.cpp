/*
 * Reports where another process stands when a wait on it has failed. The wait is polled first, and
 * gdb comes in when the condition has not held in time: it is run on the process itself, then on
 * each child listed under /proc. Trouble with gdb comes back as text in place of the stacks, so
 * the report is written either way and the caller still gets false.
 */
#include "support/stacks.h"

#include "support/e2eprocess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace testsupport {

QByteArray threadStacks(qint64 pid, int timeoutMs)
{
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty())
        return QByteArrayLiteral("(no stacks: gdb is not installed)\n");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Batch mode detaches on its own once the commands have run; the
    // process goes on as before.
    // Symbols come from the files at hand; nothing is fetched.
    process.start(gdb, {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"), QStringLiteral("-nx"),
                        QStringLiteral("-iex"), QStringLiteral("set debuginfod enabled off"), QStringLiteral("-ex"),
                        QStringLiteral("set pagination off"), QStringLiteral("-ex"), QStringLiteral("info threads"),
                        QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
    if (!process.waitForStarted(10000))
        return QByteArrayLiteral("(no stacks: gdb did not start)\n");
    if (!process.waitForFinished(timeoutMs)) {
        // What gdb printed before the limit is kept. The second wait lets the killed gdb end
        // before its QProcess is destroyed.
        process.kill();
        process.waitForFinished(5000);
        return process.readAll() + QByteArrayLiteral("\n(gdb did not finish in time)\n");
    }
    return process.readAll();
}

QList<qint64> childProcesses(qint64 pid)
{
    QList<qint64> children;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    // The kernel lists children under the thread that started them, so the file of each thread is
    // read; a thread that ended meanwhile is passed over.
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + u'/' + task + QStringLiteral("/children"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &word : file.readAll().split(' ')) {
            bool ok = false;
            const qint64 child = word.trimmed().toLongLong(&ok);
            // The file ends in a space: "12 34 " splits into "12", "34" and an empty piece, which
            // fails to convert and is dropped here.
            if (ok && !children.contains(child))
                children.append(child);
        }
    }
    return children;
}

bool pollForOrShowStacks(qint64 pid, int timeoutMs, const std::function<bool()> &done, const char *what)
{
    if (pollFor(timeoutMs, done))
        return true;
    // This call and the one for each child have their own default limit of 60 s, so a failing wait
    // can last far longer than timeoutMs.
    const QByteArray stacks = threadStacks(pid);
    std::fprintf(stderr, "\n==== %s after %d ms: the stacks of every thread of process %lld ====\n%s\n==== end of "
                         "stacks ====\n",
                 what, timeoutMs, static_cast<long long>(pid), stacks.constData());
    // A child it forked and still waits for (one that has not yet run its
    // program) shows what the parent waits on.
    for (const qint64 child : childProcesses(pid)) {
        std::fprintf(stderr, "==== its child process %lld ====\n%s\n==== end of stacks ====\n",
                     static_cast<long long>(child), threadStacks(child).constData());
    }
    std::fflush(stderr);
    return false;
}

} // namespace testsupport
