#include "shell/instancelock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

InstanceLock::InstanceLock(QString path) : m_path(std::move(path)) {}

InstanceLock::~InstanceLock()
{
    release();
}

bool InstanceLock::tryTake()
{
    if (m_lock)
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    auto lock = std::make_unique<QLockFile>(m_path);
    // Only a holder that has ended makes the lock stale, never its age (QLockFile
    // judges by age alone a lock it cannot check, e.g. one made on another host).
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);
    return true;
}

void InstanceLock::release()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

std::optional<qint64> InstanceLock::holder() const
{
    if (m_lock)
        return std::nullopt;
    QLockFile probe(m_path);
    qint64 pid = 0;
    QString host;
    QString app;
    if (!probe.getLockInfo(&pid, &host, &app))
        return std::nullopt;
    return pid;
}
