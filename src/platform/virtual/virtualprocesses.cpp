/*
 * Counts running processes per name and signals for a watched name only when its count leaves or
 * returns to zero.
 */
#include "platform/virtual/virtualprocesses.h"

void VirtualRunningProcesses::start(const QString &name)
{
    if (++m_counts[name] == 1 && m_watched.contains(name))
        emit launched(name);
}

void VirtualRunningProcesses::stop(const QString &name)
{
    auto it = m_counts.find(name);
    if (it == m_counts.end() || *it == 0)
        return;
    if (--*it == 0 && m_watched.contains(name))
        emit terminated(name);
}
