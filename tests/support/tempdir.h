#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// Where a test's folders go: inside the run's folder, which the outermost test
// program makes and removes (main.cpp), so that a test program killed by the
// test that started it leaves nothing behind. Outside such a run, in /tmp.
[[nodiscard]] inline QString testFolderTemplate(const QString &name)
{
    const QString run = qEnvironmentVariable("TOBRINEL_TEST_RUN");
    return run.isEmpty() ? QStringLiteral("/tmp/tobrinel-") + name + QStringLiteral("-XXXXXX")
                         : run + u'/' + name + QStringLiteral("-XXXXXX");
}

// A fresh folder for one test, removed when the test ends.
class TempDir
{
public:
    TempDir() : m_dir(testFolderTemplate(QStringLiteral("test"))) {}
    [[nodiscard]] QString path() const { return m_dir.path(); }
    [[nodiscard]] QString file(const QString &name) const { return m_dir.filePath(name); }
    [[nodiscard]] bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
};

} // namespace testsupport
