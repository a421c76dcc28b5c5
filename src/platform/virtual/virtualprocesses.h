#pragma once

#include "platform/processes.h"

#include <QHash>
#include <QSet>

// Processes for tests: started and stopped by hand, reported at once.
class VirtualRunningProcesses final : public RunningProcesses
{
    Q_OBJECT
public:
    using RunningProcesses::RunningProcesses;

    [[nodiscard]] bool isRunning(const QString &name) const override { return m_counts.value(name) > 0; }
    void watch(const QString &name) override { m_watched.insert(name); }

    // One more process of that name.
    void start(const QString &name);
    // One fewer; nothing when none runs.
    void stop(const QString &name);

private:
    QHash<QString, int> m_counts;
    QSet<QString> m_watched;
};
