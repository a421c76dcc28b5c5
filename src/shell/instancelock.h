#pragma once

#include <QString>

#include <memory>
#include <optional>

class QLockFile;

// Keeps a second copy of the application away from the files of a running
// one: the running instance holds a lock file for its whole life. A lock left
// behind by a process that has ended is taken over.
class InstanceLock
{
public:
    explicit InstanceLock(QString path);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Takes the lock when no running process holds it; true while held.
    // Never waits.
    bool tryTake();
    [[nodiscard]] bool isHeld() const { return m_lock != nullptr; }
    // Lets go (also done by the destructor).
    void release();
    [[nodiscard]] const QString &path() const { return m_path; }
    // The process that holds the lock now, when it is another one.
    [[nodiscard]] std::optional<qint64> holder() const;

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
