/*
 * Finds running programs by reading the comm file of each numbered directory under the process
 * root, and turns the difference between two such scans into launched and terminated signals. The
 * first watched name starts the polling, and each poll arranges the next one.
 */
#include "platform/x11/procprocesses.h"

#include <QDir>
#include <QFile>

ProcRunningProcesses::ProcRunningProcesses(Clock &clock, Duration interval, QString procRoot, QObject *parent)
    : RunningProcesses(parent), m_clock(clock), m_interval(interval), m_procRoot(std::move(procRoot))
{
}

ProcRunningProcesses::~ProcRunningProcesses()
{
    // The scheduled callback holds `this`, so it must not outlive the object.
    m_next.cancel();
}

QSet<QString> ProcRunningProcesses::runningNames() const
{
    QSet<QString> names;
    const QDir proc(m_procRoot);
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        entry.toUInt(&isPid);
        if (!isPid)
            continue;
        QFile comm(proc.filePath(entry) + QStringLiteral("/comm"));
        // A process may end between the listing and the read.
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        // The file ends in a newline, which trimming removes. Linux keeps at most 15 bytes of a
        // name there, so longer names appear cut.
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        if (!name.isEmpty())
            names.insert(name);
    }
    return names;
}

bool ProcRunningProcesses::isRunning(const QString &name) const
{
    return runningNames().contains(name);
}

void ProcRunningProcesses::watch(const QString &name)
{
    if (m_watched.contains(name))
        return;
    m_watched.insert(name);
    // A program already running is recorded silently; otherwise the next poll would report it as
    // launched.
    if (isRunning(name))
        m_running.insert(name);
    if (!m_next.isPending())
        schedule();
}

void ProcRunningProcesses::schedule()
{
    m_next = m_clock.schedule(m_interval, [this] { poll(); });
}

void ProcRunningProcesses::poll()
{
    const QSet<QString> all = runningNames();
    QSet<QString> now;
    for (const QString &name : std::as_const(m_watched)) {
        if (all.contains(name))
            now.insert(name);
    }
    // State and timer are renewed before any signal, so a slot that calls watch() finds a poll
    // pending and starts no second chain. From {a, b} to {b, c}, c is launched and a terminated.
    const QSet<QString> before = std::exchange(m_running, now);
    schedule();
    for (const QString &name : now - before)
        emit launched(name);
    for (const QString &name : before - now)
        emit terminated(name);
}
