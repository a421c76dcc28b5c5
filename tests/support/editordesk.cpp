/*
 * Sets up a session in which a window titled "Editor" has the focus before the test body runs,
 * then starts the child and hands back the words of its "SHOWN" line.
 */
#include "support/editordesk.h"

#include "support/e2echildren.h"
#include "support/xdotool.h"

namespace testsupport {

void EditorDeskTest::SetUp()
{
    if (!qEnvironmentVariableIsEmpty(m_childVariable))
        GTEST_SKIP() << "the child runs only its own part";
    QString error;
    session = startSmallSession(&error);
    ASSERT_TRUE(session) << error.toStdString();
    editor.emplace(session->displayName(), "Editor");
    // Waits until the window can be found by its exact title, because focus cannot be given to one
    // not yet there.
    ASSERT_TRUE(xdotool(*session, {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                                   QStringLiteral("^Editor$")}));
    ASSERT_TRUE(focusWindow(*session, editor->id())) << "focus: " << focusedWindow(*session).constData();
}

QProcessEnvironment EditorDeskTest::childEnvironment() const
{
    return childWithoutLeakChecks(*session, m_childVariable, "1");
}

QList<QByteArray> EditorDeskTest::startChildUntilShown(const QString &filter, int count)
{
    if (!child.startTestProgram(childEnvironment(), filter)) {
        ADD_FAILURE() << "the child did not start";
        return {};
    }
    QByteArray line;
    if (!child.waitForLine("SHOWN", &line, 20000)) {
        ADD_FAILURE() << "no SHOWN line: " << child.output().toStdString();
        return {};
    }
    // Drops "SHOWN" itself: "SHOWN 12 34" leaves two words.
    const QList<QByteArray> words = line.split(' ').mid(1);
    EXPECT_EQ(words.size(), count) << line.constData();
    // A wrong count gives an empty list, so callers must check for that before indexing.
    return words.size() == count ? words : QList<QByteArray>{};
}

} // namespace testsupport
