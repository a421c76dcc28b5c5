#pragma once

// A process of an end-to-end test held still by SIGSTOP, as a busy or
// swapped-out program stands for a moment: what the X server sends it waits
// in its socket until it goes on.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/types.h>

namespace testsupport {

// Every thread of `pid` stopped (by SIGSTOP).
inline bool allThreadsStopped(pid_t pid)
{
    const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (tasks.isEmpty())
        return false;
    for (const QString &task : tasks) {
        QFile stat(QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // gone meanwhile
        // "pid (comm) S ...": the state follows the last parenthesis.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const char state = close >= 0 && close + 2 < line.size() ? line.at(close + 2) : '?';
        if (state != 'T' && state != 't')
            return false;
    }
    return true;
}

// Stops a process, and lets it go on at release, at the latest when it goes.
class Held
{
public:
    explicit Held(pid_t pid) : m_pid(pid) { ::kill(pid, SIGSTOP); }
    ~Held() { release(); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    void release()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_pid = 0;
    }

private:
    pid_t m_pid;
};

} // namespace testsupport
