#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Programs running on this computer, known by process name (on Linux the
// kernel's name for the process, at most 15 bytes). Only watched names are
// reported as they appear and end. Main thread only.
class RunningProcesses : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a process of that name runs now.
    [[nodiscard]] virtual bool isRunning(const QString &name) const = 0;
    // Reports launched/terminated for this name from now on.
    virtual void watch(const QString &name) = 0;

signals:
    // The first process of a watched name appeared.
    void launched(const QString &name);
    // The last process of a watched name ended.
    void terminated(const QString &name);
};
