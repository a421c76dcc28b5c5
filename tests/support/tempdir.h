#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A fresh folder for one test, removed when the test ends.
class TempDir
{
public:
    TempDir() : m_dir(QStringLiteral("/tmp/tobrinel-test-XXXXXX")) {}
    [[nodiscard]] QString path() const { return m_dir.path(); }
    [[nodiscard]] QString file(const QString &name) const { return m_dir.filePath(name); }
    [[nodiscard]] bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
};

} // namespace testsupport
