// The about window on a real X server with a window manager: its close keys
// as X delivers them (Caps Lock is part of the key state there, not a Qt
// modifier), and the focus going back to the program that had it.
//
// The window runs in a child process of this test program that uses the xcb
// platform on the session's display (this process draws offscreen).

#include "platform/x11/x11platform.h"
#include "support/e2echildren.h"
#include "support/e2eprocess.h"
#include "support/editordesk.h"
#include "support/xdotool.h"
#include "windows/aboutcontroller.h"
#include "windows/aboutwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

using testsupport::focusedWindow;
using testsupport::report;
using testsupport::waitForFocus;

namespace {

const char kAboutwindowChild[] = "TOBRINEL_ABOUT_E2E_CHILD";

// Reports "KEY <Qt key>" for a key press as it reaches the application,
// before anything handles it.
class KeysSeen : public QObject
{
protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress)
            report("KEY " + QByteArray::number(static_cast<QKeyEvent *>(e)->key()));
        return false;
    }
};

} // namespace

// The child: shows the about window and reports it, then reports its closing,
// until its standard input closes.
TEST(AboutOnX11Child, ShowsAndReports)
{
    if (qEnvironmentVariableIsEmpty(kAboutwindowChild))
        GTEST_SKIP() << "started by AboutOnX11 in its own process";
    const std::unique_ptr<X11Platform> platform = testsupport::openX11Platform();
    ASSERT_TRUE(platform);

    AboutController about(*platform);
    KeysSeen keys;
    qApp->installEventFilter(&keys);
    about.show();
    QObject::connect(about.window(), &AboutWindow::closing, [] { report("CLOSED"); });
    QCoreApplication::processEvents();
    report("SHOWN " + QByteArray::number(quint64(about.window()->winId())) + ' '
        + QByteArray::number(about.previousApp() ? about.previousApp()->number : 0));
    testsupport::serveUntilInputCloses();
}

class AboutOnX11 : public testsupport::EditorDeskTest
{
protected:
    AboutOnX11() : EditorDeskTest(kAboutwindowChild) {}
};

TEST_F(AboutOnX11, OnlyExactlyCtrlWClosesItAndTheFocusGoesBack)
{
    const QList<QByteArray> shown = startChildUntilShown(QStringLiteral("AboutOnX11Child.*"), 2);
    ASSERT_EQ(shown.size(), 2);
    const QByteArray about = shown[0];
    EXPECT_EQ(shown[1], editor->id()); // remembered: it was active before
    QByteArray line;
    ASSERT_TRUE(waitForFocus(*session, about, 10000)) << "focus: " << focusedWindow(*session).constData();

    // Other combinations, and Ctrl+W with Caps Lock on, leave it open.
    for (const char *keys : {"ctrl+alt+w", "ctrl+shift+w", "w"})
        ASSERT_TRUE(session->run("xdotool", {"key", keys}));
    ASSERT_TRUE(session->run("xdotool", {"key", "Caps_Lock"}));
    ASSERT_TRUE(session->run("xdotool", {"key", "ctrl+w"}));
    ASSERT_TRUE(session->run("xdotool", {"key", "Caps_Lock"}));
    // F9 closes nothing. Keys of one connection arrive in order: once it has
    // reached the window, so have the keys before it, and the window closes
    // as it handles a key.
    ASSERT_TRUE(session->run("xdotool", {"key", "F9"}));
    ASSERT_TRUE(child.waitForLine("KEY " + QByteArray::number(Qt::Key_F9), &line, 10000))
        << child.output().toStdString();
    EXPECT_TRUE(child.linesSoFar("CLOSED").isEmpty()) << child.output().toStdString();
    EXPECT_EQ(focusedWindow(*session), about);

    ASSERT_TRUE(session->run("xdotool", {"key", "ctrl+w"}));
    ASSERT_TRUE(child.waitForLine("CLOSED", &line, 5000)) << child.output().toStdString();
    EXPECT_EQ(line, "CLOSED");
    EXPECT_TRUE(waitForFocus(*session, editor->id(), 5000)) << "focus: " << focusedWindow(*session).constData();
    EXPECT_TRUE(testsupport::visibleWindowsNamed(*session, "^Tobrinel Zuroz$").isEmpty());

    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitCode(), 0) << child.output().toStdString();
}
