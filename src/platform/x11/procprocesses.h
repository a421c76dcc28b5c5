#pragma once

#include "platform/clock.h"
#include "platform/processes.h"

#include <QSet>

#include <chrono>

// Running processes read from /proc. Linux tells no one of process starts
// without privileges, so watched names are looked for on a slow poll.
class ProcRunningProcesses final : public RunningProcesses
{
    Q_OBJECT
public:
    explicit ProcRunningProcesses(Clock &clock, Duration interval = std::chrono::seconds(2),
                                  QString procRoot = QStringLiteral("/proc"), QObject *parent = nullptr);
    ~ProcRunningProcesses() override;

    [[nodiscard]] bool isRunning(const QString &name) const override;
    void watch(const QString &name) override;

    // The names of every running process.
    [[nodiscard]] QSet<QString> runningNames() const;

private:
    void poll();
    void schedule();

    Clock &m_clock;
    const Duration m_interval;
    const QString m_procRoot;
    QSet<QString> m_watched;
    QSet<QString> m_running; // the watched names seen at the last poll
    Delay m_next;
};
