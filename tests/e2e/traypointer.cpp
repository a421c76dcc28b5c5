// The tray panel's pointer input on a real X server (Xvfb with openbox): a
// click through XTest selects a capture while another program's window has
// the keyboard, dragging the handle docks the tray at another edge, and the
// pointer on the card holds the dock keys (Ctrl with the arrows) while off it
// gives them back. The tray lives in a child process of this program on the
// X11 backend with real global hot keys; its spots are reported at known
// places in the card, as its views would.

#include "app/appmodel.h"
#include "store/traysnapshot.h"
#include "model/traygeometry.h"
#include "platform/x11/x11hotkeys.h"
#include "platform/x11/x11platform.h"
#include "support/coro.h"
#include "support/e2echildren.h"
#include "support/tempdir.h"
#include "support/windowtree.h"
#include "support/xclient.h"
#include "support/xdotool.h"
#include "support/xsession.h"
#include "tray/controller/traycontroller.h"
#include "tray/panel/trayhostingview.h"
#include "tray/panel/traypanel.h"
#include "tray/views/trayscene.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

using testsupport::ChildProcess;
using testsupport::pointText;
using testsupport::pollFor;
using testsupport::report;
using testsupport::WindowTree;
using testsupport::XSession;

namespace {

constexpr char kTraypointerChild[] = "TOBRINEL_TRAYPOINTER_CHILD";
constexpr xcb_keysym_t kLeftKeysym = 0xff51; // XK_Left
const QUuid kOwner = QUuid::createUuid();

} // namespace

// The child: one capture in the tray, shown at the right edge with no
// countdown of the dock keys. The capture's cell is a 100 × 60 spot 70 points
// below the card's top, the handle an 80 × 28 spot at the card's top. It
// tells where they are on the screen, with a point of the card on neither and
// the middle of the left edge's dock zone, then reports the selection, the
// docked edge and the live dock keys as they change.
TEST(TrayPointerOnXChild, Run)
{
    if (qEnvironmentVariableIsEmpty(kTraypointerChild))
        GTEST_SKIP() << "runs only as the child of TrayPointerOnX";
    const std::unique_ptr<X11Platform> platform = testsupport::openX11Platform();
    ASSERT_TRUE(platform);
    testsupport::LoadedModel loaded(*platform);
    AppModel &model = loaded.model();
    const QUuid capture = testsupport::fileCapture(model, Qt::blue, CaptureDestination::batch(false));
    ASSERT_FALSE(capture.isNull());

    // Kept above other windows: the window manager stacks a window that
    // appears without taking the focus below the focused one.
    model.settings().setTrayKeepOnTop(true);
    X11HotKeys hotKeys;
    TrayController tray(model, hotKeys);
    tray.show();
    TrayPanel &panel = tray.panel();
    const bool exposed = QTest::qWaitForWindowExposed(&panel, 15000);
    // Only the spots reported here: the panel's own views are taken out.
    delete panel.hosting().content();
    panel.hosting().setContent(nullptr);
    const Rect card = panel.cardInWindow();
    const Rect cell(card.minX() + 20, card.minY() + 70, 100, 60);
    const Rect handle(card.minX() + 20, card.minY() + 10, 80, 28);
    tray.reportSpot(TraySpot::capture(capture), kOwner, cell);
    tray.reportSpot(TraySpot::handle(), kOwner, handle);

    const QPointF origin = panel.geometry().topLeft();
    const auto onScreen = [&](Point p) { return QPointF(p.x, p.y) + origin; };
    const std::optional<PlatformDisplay> screen = tray.trayScreen();
    ASSERT_TRUE(screen);
    const DockTarget::Zones zones = DockTarget::zones(screen->visibleFrame(), 12, screen->frame.minY());
    report("PANEL " + QByteArray::number(int(exposed)) + ' ' + pointText(onScreen(cell.center())) + ' '
           + pointText(onScreen(handle.center())) + ' '
           + pointText(onScreen(Point{card.midX(), card.maxY() - 40})) + ' '
           + pointText(QPointF(zones[DockTarget::left].midX(), zones[DockTarget::left].midY())));

    QObject::connect(&tray, &TrayController::selectionChanged, [&] {
        report("SELECTED " + QByteArray::number(tray.selection().size()) + ' '
               + QByteArray::number(int(tray.selection().contains(capture))));
    });
    QObject::connect(&model.settings(), &AppSettings::trayEdgeChanged,
                     [&] { report("EDGE " + QByteArray::number(int(model.settings().trayEdge()))); });
    // The centre tells nobody when its keys change: read on a timer.
    qsizetype keys = tray.dockKeys().registeredIds().size();
    report("KEYS " + QByteArray::number(keys));
    QTimer keyWatch;
    QObject::connect(&keyWatch, &QTimer::timeout, [&] {
        const qsizetype now = tray.dockKeys().registeredIds().size();
        if (now != keys)
            report("KEYS " + QByteArray::number(now));
        keys = now;
    });
    keyWatch.start(20);
    testsupport::serveUntilInputCloses();
}

namespace {

// A 1024 × 768 session with openbox (no tray host, no compositor), a window
// of another program holding the keyboard, and the tray in a child.
class TrayPointerOnX : public testsupport::SmallSessionTest
{
protected:
    TrayPointerOnX() : SmallSessionTest(kTraypointerChild) {}

    void SetUp() override
    {
        SmallSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        tree = std::make_unique<WindowTree>(session->displayName());
        ASSERT_TRUE(tree->ok());
        client = std::make_unique<testsupport::TestClient>(session->displayName());
        other = client->showWindow(QRect(60, 100, 300, 300), 0x00AA00, "green", "Green", false);
        ASSERT_TRUE(testsupport::focusWindow(*session, QByteArray::number(other)));
        // The pointer away from where the card will be.
        ASSERT_TRUE(moveTo(QPoint(200, 650)));

        ASSERT_TRUE(child.startTestProgram(testsupport::childWithoutLeakChecks(*session, kTraypointerChild, "1"),
                                           QStringLiteral("TrayPointerOnXChild.Run")));
        const QList<int> p = child.numbers("PANEL", 9, 30000);
        ASSERT_EQ(p[0], 1) << "the panel was never exposed";
        cell = QPoint(p[1], p[2]);
        handle = QPoint(p[3], p[4]);
        cardPoint = QPoint(p[5], p[6]);
        leftZone = QPoint(p[7], p[8]);
        ASSERT_EQ(child.numbers("KEYS", 1), QList<int>{0}) << "dock keys held before the pointer came";
    }
    void TearDown() override
    {
        if (child.state() != QProcess::NotRunning) {
            child.closeWriteChannel();
            child.waitForFinished(10000);
        }
    }

    bool moveTo(QPoint p)
    {
        return testsupport::xdotool(*session, {QStringLiteral("mousemove"), QString::number(p.x()),
                                               QString::number(p.y())});
    }

    std::unique_ptr<WindowTree> tree;
    std::unique_ptr<testsupport::TestClient> client;
    ChildProcess child;
    xcb_window_t other = XCB_NONE;
    QPoint cell, handle, cardPoint, leftZone;
};

} // namespace

TEST_F(TrayPointerOnX, ThePointerOnTheCardHoldsTheDockKeysAndOffItGivesThemBack)
{
    testsupport::KeyGrabProbe keys(session->displayName());
    ASSERT_TRUE(moveTo(cardPoint));
    EXPECT_EQ(child.numbers("KEYS", 1), QList<int>{4});
    // The child has grabbed them, so asking now cannot take them from it.
    EXPECT_TRUE(keys.heldByAnother(kLeftKeysym, XCB_MOD_MASK_CONTROL)) << "Ctrl+Left is not grabbed";

    ASSERT_TRUE(moveTo(QPoint(200, 650)));
    EXPECT_EQ(child.numbers("KEYS", 1), QList<int>{0});
    EXPECT_FALSE(keys.heldByAnother(kLeftKeysym, XCB_MOD_MASK_CONTROL)) << "Ctrl+Left is still grabbed";
}

TEST_F(TrayPointerOnX, ARealClickOnACaptureSelectsItWhileAnotherWindowHasTheKeyboard)
{
    ASSERT_EQ(testsupport::focusedWindow(*session), QByteArray::number(other));
    tree->click(cell);
    EXPECT_EQ(child.numbers("SELECTED", 2), (QList<int>{1, 1}));
}

TEST_F(TrayPointerOnX, DraggingTheHandleToTheLeftEdgeDocksTheTrayThere)
{
    ASSERT_TRUE(testsupport::dragTo(*session, handle, leftZone));
    ASSERT_TRUE(testsupport::mouseUp(*session));
    EXPECT_EQ(child.numbers("EDGE", 1), QList<int>{int(TrayEdge::left)});
}
