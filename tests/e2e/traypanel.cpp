// The tray's panel on a real X server (Xvfb with openbox and trayer): where
// the window manager leaves it, which clicks reach it and which pass through
// to the window below, and whether captures show it. The tray lives in a child
// process of this program on the X11 backend; this side looks at the server
// and clicks with XTest as a user would.

#include "app/appmodel.h"
#include "capture/overlaycontroller.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"
#include "platform/virtual/virtualhotkeys.h"
#include "platform/x11/x11platform.h"
#include "support/coro.h"
#include "support/e2echildren.h"
#include "support/tempdir.h"
#include "support/windowtree.h"
#include "support/xclient.h"
#include "support/xsession.h"
#include "tray/controller/trayplacement.h"
#include "tray/controller/traycontroller.h"
#include "tray/panel/traypanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>


using testsupport::ChildProcess;
using testsupport::rectText;
using testsupport::report;
using testsupport::WindowTree;
using testsupport::XSession;

namespace {

constexpr char kTraypanelChild[] = "TOBRINEL_TRAYPANEL_CHILD";
constexpr std::uint32_t kTraypanelRed = 0xFF0000;
// The red window under the card and the room left of it.
const QRect kRedClient(480, 100, 540, 500);

QRect whole(const Rect &r)
{
    return QRectF(r.minX(), r.minY(), r.width(), r.height()).toRect();
}

// Our windows that may show in a capture, as the overlay keeps them.
QSet<std::uint32_t> capturableWindows()
{
    QSet<std::uint32_t> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->property(capturableProperty).toBool() && w->internalWinId())
            out.insert(std::uint32_t(w->internalWinId()));
    return out;
}

} // namespace

// The child: one capture in the tray, the tray shown at the right edge. It
// tells where the panel and its card are; as its variable says, what a capture
// of the card's middle shows with the tray left out of captures and let in
// ("captures"), or when the panel gains and loses the keyboard ("clicks").
TEST(TrayPanelOnXChild, Run)
{
    const QByteArray mode = qgetenv(kTraypanelChild);
    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as the child of TrayPanelOnX";
    const std::unique_ptr<X11Platform> platform = testsupport::openX11Platform();
    ASSERT_TRUE(platform);
    testsupport::LoadedModel loaded(*platform);
    AppModel &model = loaded.model();
    ASSERT_FALSE(testsupport::fileCapture(model, Qt::blue, CaptureDestination::batch(false)).isNull());

    // Kept above other windows: the window manager stacks a window that
    // appears without taking the focus below the focused one.
    model.settings().setTrayKeepOnTop(true);
    VirtualHotKeys hotKeys;
    TrayController tray(model, hotKeys);
    tray.show();
    TrayPanel &panel = tray.panel();
    const bool exposed = QTest::qWaitForWindowExposed(&panel, 15000);
    const std::optional<PlatformDisplay> screen = tray.trayScreen();
    ASSERT_TRUE(screen);
    const Rect card = panel.cardInWindow();
    const QRect cardOnScreen = whole(Rect(card.minX() + panel.geometry().x(), card.minY() + panel.geometry().y(),
                                          card.width(), card.height()));
    report("PANEL " + QByteArray::number(int(exposed)) + ' ' + QByteArray::number(panel.winId()) + ' '
           + rectText(whole(*panel.placedFrame())) + ' ' + rectText(cardOnScreen) + ' '
           + rectText(whole(screen->visibleFrame())));

    if (mode == "captures") {
        // Once the parent says "go" (or 30 s pass).
        ASSERT_TRUE(testsupport::serveUntilInputCloses([](const QByteArray &) { return false; }, 30000));
        ShareableContentCache content(*platform);
        ScreenCapturer capturer(*platform, content);
        const QPoint middle = cardOnScreen.center();
        for (const bool shown : {false, true}) {
            model.settings().setShowInCaptures(shown);
            tray.applyCaptureVisibility();
            const auto image = testsupport::waitFor(capturer.captureDisplay(
                screen->id, capturableWindows(), Rect(middle.x() - 5, middle.y() - 5, 10, 10), 1));
            const QColor c = image.ok() ? image->pixelColor(5, 5) : QColor(1, 2, 3);
            report(QByteArray(shown ? "SHOWN " : "LEFTOUT ") + QByteArray::number(c.red()) + ' '
                   + QByteArray::number(c.green()) + ' ' + QByteArray::number(c.blue()));
        }
    } else {
        const bool active = QTest::qWaitFor([&] { return tray.isActive(); }, 30000);
        report("ACTIVE " + QByteArray::number(int(active)));
        const bool inactive = QTest::qWaitFor([&] { return !tray.isActive(); }, 30000);
        report("INACTIVE " + QByteArray::number(int(inactive)));
    }
    testsupport::serveUntilInputCloses();
}

namespace {

// A 1024 × 768 session with openbox and trayer, a red window of another
// program under the place of the tray's card, and the tray in a child.
class TrayPanelOnX : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty(kTraypanelChild))
            GTEST_SKIP() << "the child runs only TrayPanelOnXChild";
    }

    void start(bool compositor, const QByteArray &mode)
    {
        XSession::Options o;
        o.screen = QSize(1024, 768);
        o.compositor = compositor;
        QString error;
        session = XSession::start(o, &error);
        ASSERT_TRUE(session) << error.toStdString();
        tree = std::make_unique<WindowTree>(session->displayName());
        ASSERT_TRUE(tree->ok());
        client = std::make_unique<testsupport::TestClient>(session->displayName());
        red = client->showWindow(kRedClient, kTraypanelRed, "red", "Red", false);

        const QProcessEnvironment env = testsupport::childWithoutLeakChecks(*session, kTraypanelChild, mode);
        ASSERT_TRUE(child.startTestProgram(env, QStringLiteral("TrayPanelOnXChild.Run")));

        const QList<int> p = child.numbers("PANEL", 14);
        ASSERT_EQ(p[0], 1) << "the panel was never exposed";
        panelWindow = xcb_window_t(p[1]);
        placed = QRect(p[2], p[3], p[4], p[5]);
        card = QRect(p[6], p[7], p[8], p[9]);
        visible = QRect(p[10], p[11], p[12], p[13]);
    }

    std::unique_ptr<XSession> session;
    std::unique_ptr<WindowTree> tree;
    std::unique_ptr<testsupport::TestClient> client;
    ChildProcess child;
    xcb_window_t red = XCB_NONE;
    xcb_window_t panelWindow = XCB_NONE;
    QRect placed, card, visible;
};

} // namespace

TEST_F(TrayPanelOnX, StaysWhereItWasPlacedOnEveryDesktopAndTakesClicksOnlyNearTheCard)
{
    // With a compositor the room around the card is see-through; without
    // one the window is cut to the card, and X takes no click outside a
    // window's shape.
    start(true, "clicks");
    if (HasFatalFailure())
        return;

    // The work area the window manager publishes is the frame the placement
    // worked in, and the frame computed from it is where the window is: the
    // card with its shadow room, cut at the screen's top and right edges
    // (nothing past them would show), where the window manager leaves it.
    const QList<std::uint32_t> workArea = tree->cardinals(tree->root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
    ASSERT_GE(workArea.size(), 4);
    EXPECT_EQ(visible, QRect(int(workArea[0]), int(workArea[1]), int(workArea[2]), int(workArea[3])));
    const Rect area(visible.x(), visible.y(), visible.width(), visible.height());
    const Rect expectedCard = TrayPlacement::cardFrame(TrayLayout{TrayEdge::right, false, std::nullopt}, area,
                                                       Size{288, area.height() - 24});
    EXPECT_EQ(card, whole(expectedCard));
    const QRect expectedPanel =
        whole(TrayPlacement::panelFrame(Rect(0, 0, 1024, 768), TrayPlacement::withShadow(expectedCard)));
    EXPECT_EQ(placed, expectedPanel);
    QRect onServer;
    EXPECT_TRUE(testsupport::pollFor(10000, [&] {
        for (const WindowTree::Found &f : tree->viewableWindows())
            if (f.window == panelWindow)
                onServer = f.rect;
        return onServer == expectedPanel;
    })) << "the panel is at " << rectText(onServer).constData() << ", not " << rectText(expectedPanel).constData();
    EXPECT_EQ(onServer.top(), 0);
    EXPECT_EQ(onServer.right(), 1023);
    EXPECT_EQ(onServer.left(), card.left() - 50);
    // On every desktop, as the window manager reads it.
    EXPECT_EQ(tree->cardinals(panelWindow, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), QList<std::uint32_t>{0xFFFFFFFFu});

    // 9 points left of the card a click passes through to the red window;
    // 7 points left the panel takes it and the keyboard.
    const int y = card.center().y();
    tree->click(QPoint(card.left() - 9, y));
    EXPECT_TRUE(testsupport::pollFor(10000, [&] { return tree->inputFocus() == red; }))
        << "the focus is on " << tree->inputFocus() << ", not the red window " << red;
    ASSERT_FALSE(tree->takesPointerAt(panelWindow, QPoint(card.left() - 9, y)));
    tree->click(QPoint(card.left() - 7, y));
    EXPECT_EQ(child.numbers("ACTIVE", 1), QList<int>{1});
    EXPECT_EQ(tree->inputFocus(), panelWindow);
    // That press was on the card's resize band, where the whole window takes
    // the pointer until the release: the room passes clicks again once the
    // tray has read the release.
    EXPECT_TRUE(testsupport::pollFor(10000, [&] { return !tree->takesPointerAt(panelWindow, QPoint(card.left() - 9, y)); }))
        << "the room still takes clicks after the press on the resize band ended";
    tree->click(QPoint(card.left() - 9, y));
    EXPECT_EQ(child.numbers("INACTIVE", 1), QList<int>{1});
    EXPECT_TRUE(testsupport::pollFor(10000, [&] { return tree->inputFocus() == red; }))
        << "the focus is on " << tree->inputFocus() << ", not the red window " << red;
    child.closeWriteChannel();
}

TEST_F(TrayPanelOnX, CapturesShowTheCardOnlyWithShowInCaptures)
{
    start(false, "captures");
    if (HasFatalFailure())
        return;
    child.write("go\n");
    // Left out of captures, the red window below shows where the card is;
    // let in, the card as the screen shows it.
    const QList<int> leftOut = child.numbers("LEFTOUT", 3);
    EXPECT_EQ(leftOut, (QList<int>{255, 0, 0}));
    const QList<int> shown = child.numbers("SHOWN", 3);
    const QImage screen = tree->screen(QRect(card.center(), QSize(1, 1)));
    ASSERT_FALSE(screen.isNull());
    const QColor onScreen = screen.pixelColor(0, 0);
    EXPECT_NE(shown, (QList<int>{255, 0, 0}));
    EXPECT_NEAR(shown[0], onScreen.red(), 2);
    EXPECT_NEAR(shown[1], onScreen.green(), 2);
    EXPECT_NEAR(shown[2], onScreen.blue(), 2);
    child.closeWriteChannel();
}
