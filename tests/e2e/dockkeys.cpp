// The dock keys of the application binary on a real X server: the show-tray
// shortcut arms Ctrl with the arrows for a few seconds, Ctrl+Left docks the
// tray at the left edge, and once the keys are given back Ctrl+Left reaches
// the focused window of another program again.

#include "model/trayindex.h"
#include "support/apptest.h"
#include "support/e2echildren.h"
#include "support/xclient.h"
#include "support/xdotool.h"

#include "../store/storefixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QWidget>

using testsupport::pollFor;
using testsupport::report;

namespace {

const char kDockkeysChild[] = "TOBRINEL_DOCKKEYS_E2E_CHILD";
constexpr xcb_keysym_t kLeftKeysym = 0xff51; // XK_Left

} // namespace

// The child: a window of another program that reports its keys.
TEST(DockKeysOnX11Child, ReportsKeys)
{
    if (qEnvironmentVariableIsEmpty(kDockkeysChild))
        GTEST_SKIP() << "started by DockKeysOnX11 in its own process";
    testsupport::KeysWindow window;
    window.setWindowTitle(QStringLiteral("Keys"));
    window.setGeometry(700, 300, 400, 300);
    window.show();
    QCoreApplication::processEvents();
    report("READY " + QByteArray::number(quint64(window.winId())));
    testsupport::serveUntilInputCloses();
}

class DockKeysOnX11 : public testsupport::AppTest
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty(kDockkeysChild))
            GTEST_SKIP() << "the child runs only its own part";
        AppTest::SetUp();
    }

    // One capture in the current batch of the tray folder.
    void fileOneCapture()
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        AppTest::fileOneCapture(image, 2.0);
    }

    // The x of the tray panel's window; none while it is not mapped.
    [[nodiscard]] std::optional<int> trayX() const
    {
        const std::optional<QRect> frame = trayFrame();
        return frame ? std::optional(frame->x()) : std::nullopt;
    }
    [[nodiscard]] QByteArray settings() const
    {
        return storefixtures::readFile(m_home.file(QStringLiteral("config/tobrinel/settings.json")));
    }
    [[nodiscard]] QString storedEdge() const
    {
        return QJsonDocument::fromJson(settings()).object().value(QStringLiteral("trayEdge")).toString();
    }

    testsupport::ChildProcess m_child;
};

TEST_F(DockKeysOnX11, CtrlLeftDocksTheSummonedTrayAndLaterReachesTheFocusedWindow)
{
    fileOneCapture();
    ASSERT_TRUE(m_child.startTestProgram(testsupport::ChildProcess::childEnvironment(*m_session, kDockkeysChild),
                                         QStringLiteral("DockKeysOnX11Child.*")));
    QByteArray line;
    ASSERT_TRUE(m_child.waitForLine("READY", &line, 20000)) << m_child.output().toStdString();
    const QByteArray keysWindow = line.split(' ').value(1);
    ASSERT_TRUE(testsupport::focusWindow(*m_session, keysWindow));

    startAppAndWaitForIcon(m_app);
    ASSERT_FALSE(HasFatalFailure());
    showTrayByShortcut();
    ASSERT_FALSE(HasFatalFailure());
    std::optional<int> placed;
    ASSERT_TRUE(pollFor(30000, [&] { return (placed = trayX()).has_value(); })) << "the tray has no place";
    ASSERT_GT(*placed, 960) << "docked at the right edge at first";

    // The shortcut grabs the dock keys as it shows the tray.
    testsupport::KeyGrabProbe keys(m_session->displayName());
    ASSERT_TRUE(pollFor(10000, [&] { return keys.heldByAnother(kLeftKeysym, XCB_MOD_MASK_CONTROL); }))
        << "the show-tray shortcut grabbed no Ctrl+Left";
    ASSERT_TRUE(testsupport::pressKeys(*m_session, QStringLiteral("ctrl+Left")));
    EXPECT_TRUE(pollFor(5000, [&] {
        const std::optional<int> x = trayX();
        return x && *x < 960;
    })) << "the tray did not move to the left edge";
    EXPECT_TRUE(pollFor(5000, [&] { return storedEdge() == QStringLiteral("left"); })) << settings().constData();
    const QByteArray left = "KEY " + QByteArray::number(Qt::Key_Left);
    EXPECT_TRUE(m_child.linesSoFar(left).isEmpty()) << "the dock key reached the other window";

    // Away from the card, once the keys are given back (4 s after the press).
    ASSERT_TRUE(testsupport::xdotool(*m_session, {QStringLiteral("mousemove"), QStringLiteral("1500"), QStringLiteral("540")}));
    EXPECT_TRUE(pollFor(15000, [&] { return !keys.heldByAnother(kLeftKeysym, XCB_MOD_MASK_CONTROL); }))
        << "the dock keys were never given back";
    ASSERT_TRUE(testsupport::focusWindow(*m_session, keysWindow));
    ASSERT_TRUE(testsupport::pressKeys(*m_session, QStringLiteral("ctrl+Left")));
    ASSERT_TRUE(m_child.waitForLine(left, &line, 5000)) << m_child.output().toStdString();
    EXPECT_EQ(line, left + " ctrl");
    EXPECT_TRUE(trayX().has_value()) << "the tray stays";
    EXPECT_EQ(storedEdge(), QStringLiteral("left"));

    m_child.closeWriteChannel();
    EXPECT_TRUE(m_child.waitForFinished(10000));
}
