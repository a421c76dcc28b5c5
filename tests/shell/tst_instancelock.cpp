/*
 * Checks who may hold an InstanceLock, using real files in a temporary directory. Two objects
 * compete for one path inside this process, then a hand-written file plays a lock whose holder has
 * ended. A lock's age must not free it; its holder's end must.
 */
#include "shell/instancelock.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

TEST(InstanceLock, OneHolderAtATime)
{
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("tobrinel/instance.lock"));
    InstanceLock first(path);
    InstanceLock second(path);
    ASSERT_TRUE(first.tryTake());
    EXPECT_TRUE(first.tryTake()); // held stays held
    EXPECT_FALSE(second.tryTake());
    EXPECT_EQ(second.holder(), QCoreApplication::applicationPid());
    first.release();
    EXPECT_TRUE(second.tryTake());
    EXPECT_FALSE(first.tryTake());
}

TEST(InstanceLock, AnOldLockOfARunningHolderIsNotTakenOver)
{
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("instance.lock"));
    InstanceLock first(path);
    ASSERT_TRUE(first.tryTake());
    // An instance that has run for an hour.
    utimbuf times{time(nullptr) - 3600, time(nullptr) - 3600};
    // Sets access and modification times an hour back, so a takeover decided by file age would
    // fail the test.
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
    InstanceLock second(path);
    EXPECT_FALSE(second.tryTake());
}

TEST(InstanceLock, ALockLeftByAnEndedProcessIsTakenOver)
{
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("instance.lock"));
    // A process that has ended (and been reaped).
    const pid_t deadPid = fork();
    ASSERT_GE(deadPid, 0);
    // _exit skips the exit handlers and stdio buffers the child inherited from the test program.
    if (deadPid == 0)
        _exit(0);
    // Until reaped, the child is a zombie whose pid still exists and could pass for a running
    // holder.
    ASSERT_EQ(waitpid(deadPid, nullptr, 0), deadPid);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(deadPid) + '\n' + QCoreApplication::applicationName().toUtf8()
            + '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    f.close();
    InstanceLock lock(path);
    EXPECT_TRUE(lock.tryTake());
}
