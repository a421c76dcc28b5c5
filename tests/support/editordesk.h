#pragma once

#include "support/e2eprocess.h"
#include "support/xclient.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include <memory>
#include <optional>

namespace testsupport {

// Tests of what our windows do with the focus: a 1024 × 768 X session with
// a window manager and no tray host, where a window of another program
// titled "Editor" holds the focus. Our window runs in a child: this test
// program started again with `childVariable` set, which skips these tests.
class EditorDeskTest : public testing::Test
{
protected:
    explicit EditorDeskTest(const char *childVariable) : m_childVariable(childVariable) {}

    void SetUp() override;

    // The child's environment: on the session's display, and without the
    // leak checks, since the xcb platform's D-Bus setup keeps allocations
    // for the life of the process that LeakSanitizer reports at exit. Our
    // own code's leaks are the unit tests' business.
    [[nodiscard]] QProcessEnvironment childEnvironment() const;
    // Starts the child running the tests `filter` names and waits for its
    // line "SHOWN"; the `count` words after "SHOWN", or none (with a
    // failure of the test) when no such line came within 20 s.
    [[nodiscard]] QList<QByteArray> startChildUntilShown(const QString &filter, int count);

    std::unique_ptr<XSession> session;
    std::optional<OtherWindow> editor;
    ChildProcess child;

private:
    const char *m_childVariable;
};

} // namespace testsupport
