// The hover preview's Space key on a real X server: while a preview shows,
// a real Space press opens the previewed capture in review, hides the preview
// and gives the key back; without a preview Space reaches the focused window
// of another program.
//
// The tray lives in a child process of this program on the X11 backend with
// real global hot keys; another child is a window that reports its keys.

#include "app/appmodel.h"
#include "platform/x11/x11hotkeys.h"
#include "platform/x11/x11platform.h"
#include "support/e2echildren.h"
#include "support/xdotool.h"
#include "support/xsession.h"
#include "tray/controller/traycontroller.h"
#include "tray/panel/traypanel.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>


using testsupport::report;

namespace {

const char kTraypreviewspaceChild[] = "TOBRINEL_TRAYPREVIEWSPACE_E2E_CHILD";

} // namespace

// Another program's window that reports its keys.
TEST(TrayPreviewSpaceOnX11Child, Keys)
{
    if (qgetenv(kTraypreviewspaceChild) != "keys")
        GTEST_SKIP() << "started by TrayPreviewSpaceOnX11 in its own process";
    testsupport::KeysWindow window;
    window.setWindowTitle(QStringLiteral("Keys"));
    window.setGeometry(100, 200, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 15000));
    report("READY " + QByteArray::number(quint64(window.winId())));
    testsupport::serveUntilInputCloses();
}

// The tray with one capture, shown at the right edge. Each line "hover" on
// its input hovers the capture's thumbnail; it reports the preview showing
// and hiding and what review is asked to open.
TEST(TrayPreviewSpaceOnX11Child, Tray)
{
    if (qgetenv(kTraypreviewspaceChild) != "tray")
        GTEST_SKIP() << "started by TrayPreviewSpaceOnX11 in its own process";
    const std::unique_ptr<X11Platform> platform = testsupport::openX11Platform();
    ASSERT_TRUE(platform);
    X11HotKeys hotKeys;
    ASSERT_TRUE(hotKeys.isConnected());
    testsupport::LoadedModel loaded(*platform);
    AppModel &model = loaded.model();
    const QUuid id = testsupport::fileCapture(model, Qt::darkCyan, CaptureDestination::batch(false));
    ASSERT_FALSE(id.isNull());

    TrayController tray(model, hotKeys);
    tray.openReview = [&](const QUuid &c) { report(c == id ? "REVIEW capture" : "REVIEW other"); };
    QObject::connect(&tray, &TrayController::previewIDChanged, [&] {
        if (!tray.previewID())
            report("PREVIEW hidden");
    });
    // Queued: a preview is told once its showing is over, the Space key grabbed.
    QObject::connect(
        &tray, &TrayController::previewIDChanged, &tray,
        [&] {
            if (tray.previewID() && tray.previewKeys().registeredIds().contains(TrayController::previewSpaceKeyID))
                report("PREVIEW shown");
        },
        Qt::QueuedConnection);
    tray.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray.panel(), 15000));
    report("READY");

    testsupport::serveUntilInputCloses([&](const QByteArray &command) {
        // A thumbnail near the card's top, in the tray's space.
        const Rect card = tray.panel().cardInWindow();
        if (command == "hover")
            tray.hoverChanged(id, QRectF(card.minX() + 20, card.minY() + 200, 60, 40));
        return true;
    });
}

class TrayPreviewSpaceOnX11 : public testsupport::SmallSessionTest
{
protected:
    TrayPreviewSpaceOnX11() : SmallSessionTest(kTraypreviewspaceChild) {}

    void SetUp() override
    {
        SmallSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The US layout, where the space bar is the key the tray grabs.
        ASSERT_TRUE(session->run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")}));
    }

    void start(testsupport::ChildProcess &child, const QByteArray &role, QByteArray *ready)
    {
        startChild(child, role, QStringLiteral("TrayPreviewSpaceOnX11Child.*"), ready);
    }

    testsupport::ChildProcess keys;
    testsupport::ChildProcess tray;
};

TEST_F(TrayPreviewSpaceOnX11, SpaceOpensThePreviewedCaptureAndOtherwiseReachesTheFocusedWindow)
{
    QByteArray line;
    start(keys, "keys", &line);
    const QByteArray keysWindow = line.split(' ').value(1);
    start(tray, "tray", &line);
    ASSERT_TRUE(testsupport::focusWindow(*session, keysWindow));
    const QByteArray space = "KEY " + QByteArray::number(Qt::Key_Space);

    // No preview: the key is the focused window's.
    ASSERT_TRUE(testsupport::pressKeys(*session, QStringLiteral("space")));
    ASSERT_TRUE(keys.waitForLine(space, &line)) << keys.output().toStdString();

    tray.write("hover\n");
    ASSERT_TRUE(tray.waitForLine("PREVIEW shown", &line)) << tray.output().toStdString();
    ASSERT_TRUE(testsupport::pressKeys(*session, QStringLiteral("space")));
    ASSERT_TRUE(tray.waitForLine("PREVIEW hidden", &line)) << tray.output().toStdString();
    ASSERT_TRUE(tray.waitForLine("REVIEW capture", &line)) << tray.output().toStdString();

    // The grab is gone: the next Space reaches the window again, and the
    // one the tray took never did.
    ASSERT_TRUE(testsupport::pressKeys(*session, QStringLiteral("space")));
    ASSERT_TRUE(keys.waitForLine(space, &line)) << keys.output().toStdString();
    EXPECT_EQ(keys.linesSoFar(space).size(), 2);
    EXPECT_EQ(tray.linesSoFar("REVIEW").size(), 1);

    tray.closeWriteChannel();
    keys.closeWriteChannel();
    EXPECT_TRUE(tray.waitForFinished(10000));
}
