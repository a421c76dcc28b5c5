#include "support/editordesk.h"

#include "support/xdotool.h"

namespace testsupport {

void EditorDeskTest::SetUp()
{
    if (!qEnvironmentVariableIsEmpty(m_childVariable))
        GTEST_SKIP() << "the child runs only its own part";
    QString error;
    XSession::Options options;
    options.screen = QSize(1024, 768);
    options.trayHost = false;
    session = XSession::start(options, &error);
    ASSERT_TRUE(session) << error.toStdString();
    editor.emplace(session->displayName(), "Editor");
    ASSERT_TRUE(xdotool(*session, {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                                   QStringLiteral("^Editor$")}));
    ASSERT_TRUE(focusWindow(*session, editor->id())) << "focus: " << focusedWindow(*session).constData();
}

QProcessEnvironment EditorDeskTest::childEnvironment() const
{
    QProcessEnvironment env = ChildProcess::childEnvironment(*session, m_childVariable);
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    return env;
}

} // namespace testsupport
