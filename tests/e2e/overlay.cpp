// The capture overlay on a real X server: Xvfb split into two monitors, with
// openbox. The overlay runs in a child process of this program that draws on
// the session's display (the test main draws offscreen).

#include "capture/overlaycontroller.h"
#include "capture/overlaypanel.h"
#include "capture/overlayview.h"
#include "platform/x11/x11platform.h"
#include "platform/x11/x11screengrabber.h"
#include "support/e2eprocess.h"
#include "support/windowtree.h"
#include "support/x11overlay.h"
#include "support/xclient.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QImage>
#include <QWidget>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

using testsupport::ChildProcess;
using testsupport::panelsDrawn;
using testsupport::pressKeys;
using testsupport::report;
using testsupport::TestClient;
using testsupport::WindowTree;
using testsupport::X11Overlay;
using testsupport::xdotool;
using testsupport::XSession;

namespace {

constexpr char kOverlayChild[] = "TOBRINEL_OVERLAY_CHILD";
const QRect kRedClient(100, 100, 300, 200);
// A window of ours left on screen without the focus, as the tray is after a
// capture.
const QRect kLeftOnScreen(500, 300, 200, 150);
constexpr QRgb kLeftColour = 0x2080c0;

// The child's side: the overlay on the session's display; it reports on
// stdout, and Escape from outside ends its runs.
class OverlayChild : public testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(kOverlayChild))
            GTEST_SKIP() << "runs only as the child of OverlayOnX";
        QString error;
        overlay = X11Overlay::open(&error);
        ASSERT_TRUE(overlay) << error.toStdString();
    }

    std::unique_ptr<X11Overlay> overlay;
};

// Every panel has painted while the run shows, with its frozen display.
class PanelsPainted
{
public:
    explicit PanelsPainted(OverlayController &controller) : m_controller(controller)
    {
        for (OverlayPanel *p : controller.panels())
            m_connections.append(QObject::connect(p->view(), &OverlayView::painted, [this, p] {
                if (m_controller.panelsShown() && !p->backdrop().isNull() && !m_painted.contains(p))
                    m_painted.append(p);
            }));
    }
    ~PanelsPainted()
    {
        for (const auto &c : m_connections)
            QObject::disconnect(c);
    }
    [[nodiscard]] bool done() const { return m_painted.size() == m_controller.panels().size(); }

private:
    OverlayController &m_controller;
    QList<QMetaObject::Connection> m_connections;
    QList<OverlayPanel *> m_painted;
};

// One area run.
TEST_F(OverlayChild, Run)
{
    OverlayController &controller = *overlay->controller;
    bool cancelled = false;
    controller.onCancel = [&] { cancelled = true; };
    PanelsPainted painted(controller);
    controller.begin(CaptureMode::area, std::nullopt, std::nullopt, {});
    const bool drawn = QTest::qWaitFor([&] { return panelsDrawn(controller) && painted.done(); }, 15000);
    report("SHOWN " + QByteArray::number(int(drawn)) + ' ' + QByteArray::number(controller.panels().size()));
    const bool ended = QTest::qWaitFor([&] { return cancelled; }, 15000);
    Q_UNUSED(ended);
    report(cancelled ? "CANCELLED" : "TIMEOUT");
}

// Two area runs, with the memory kept between runs given back between them.
TEST_F(OverlayChild, TwoRunsAroundAQuietPeriod)
{
    OverlayController &controller = *overlay->controller;
    controller.setQuietPeriod(std::chrono::milliseconds(300));
    int cancels = 0;
    controller.onCancel = [&] { ++cancels; };
    const auto released = [&] {
        if (overlay->platform->x11ScreenGrabber().segmentCount() != 0)
            return false;
        for (OverlayPanel *p : controller.panels())
            if (!p->backingStore() || p->backingStore()->size() != QSize(1, 1))
                return false;
        return true;
    };
    for (int run = 1; run <= 2; ++run) {
        PanelsPainted painted(controller);
        controller.begin(CaptureMode::area, std::nullopt, std::nullopt, {});
        const bool drawn = QTest::qWaitFor([&] { return panelsDrawn(controller) && painted.done(); }, 15000);
        report("SHOWN " + QByteArray::number(run) + ' ' + QByteArray::number(int(drawn)));
        if (!QTest::qWaitFor([&] { return cancels == run; }, 15000)) {
            report("TIMEOUT");
            return;
        }
        if (run == 1)
            report(QTest::qWaitFor(released, 15000) ? "RELEASED" : "KEPT");
    }
    report("CANCELLED");
}

// One area run with a window of ours left on screen; its buffer goes with
// the others after the quiet period, and the child then keeps serving its
// windows until the parent closes its input.
TEST_F(OverlayChild, AWindowLeftOnScreenThroughAQuietPeriod)
{
    OverlayController &controller = *overlay->controller;
    controller.setQuietPeriod(std::chrono::milliseconds(300));
    QWidget left(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    left.setAttribute(Qt::WA_ShowWithoutActivating);
    left.setStyleSheet(QStringLiteral("background: #2080c0"));
    left.setGeometry(kLeftOnScreen);
    left.show();
    report("LEFT " + QByteArray::number(int(QTest::qWaitForWindowExposed(&left, 15000))));
    QWidget hidden(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    hidden.setAttribute(Qt::WA_ShowWithoutActivating);
    hidden.setGeometry(kLeftOnScreen.translated(0, 200));
    hidden.show();
    if (!QTest::qWaitForWindowExposed(&hidden, 15000))
        report("HIDDEN NOT SHOWN");
    hidden.hide();
    bool cancelled = false;
    controller.onCancel = [&] { cancelled = true; };
    PanelsPainted painted(controller);
    controller.begin(CaptureMode::area, std::nullopt, std::nullopt, {});
    const bool drawn = QTest::qWaitFor([&] { return panelsDrawn(controller) && painted.done(); }, 15000);
    report("SHOWN " + QByteArray::number(int(drawn)));
    if (!QTest::qWaitFor([&] { return cancelled; }, 15000)) {
        report("TIMEOUT");
        return;
    }
    // A window shown once and hidden again tells when the quiet release
    // has run: its buffer goes, the one of the window on screen stays.
    const bool released = QTest::qWaitFor(
        [&] { return hidden.backingStore() && hidden.backingStore()->size() == QSize(1, 1); }, 15000);
    const bool kept = left.backingStore() && left.backingStore()->size() == kLeftOnScreen.size();
    report(!released ? "QUIET NOT RELEASED" : kept ? "QUIET KEPT" : "QUIET LEFT RELEASED");
    testsupport::serveUntilInputCloses();
}

class OverlayOnX : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty(kOverlayChild))
            GTEST_SKIP() << "the child runs only OverlayChild";
        XSession::Options o;
        o.screen = QSize(1440, 600);
        o.monitors = {{QStringLiteral("left"), QRect(0, 0, 800, 600)},
                      {QStringLiteral("right"), QRect(800, 0, 640, 480)}};
        o.trayHost = false;
        QString error;
        session = XSession::start(o, &error);
        ASSERT_TRUE(session) << error.toStdString();
        client = std::make_unique<TestClient>(session->displayName());
        ASSERT_TRUE(client->ok());
        tree = std::make_unique<WindowTree>(session->displayName());
        ASSERT_TRUE(tree->ok());
    }

    // A red window of another program, the active one (it has the focus
    // back after a run), then the child running `childTest`.
    void startWithRedActive(const QString &childTest)
    {
        red = client->showWindow(kRedClient, 0xFF0000, "editor", "Editor");
        ASSERT_TRUE(
            xdotool(*session, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(red)}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tree->activeWindow() == red; }, 10000)) << tree->activeWindow();
        child = std::make_unique<ChildProcess>();
        ASSERT_TRUE(child->startTestProgram(ChildProcess::childEnvironment(*session, kOverlayChild), childTest));
    }

    std::unique_ptr<XSession> session;
    std::unique_ptr<TestClient> client;
    std::unique_ptr<WindowTree> tree;
    std::unique_ptr<ChildProcess> child;
    xcb_window_t red = XCB_NONE;
};

TEST_F(OverlayOnX, AreaRunCoversEachMonitorAndEscapeGivesActivationBack)
{
    startWithRedActive(QStringLiteral("OverlayChild.Run"));
    if (HasFatalFailure())
        return;

    QByteArray line;
    ASSERT_TRUE(child->waitForLine("SHOWN", &line)) << child->output().constData();
    EXPECT_EQ(line, QByteArray("SHOWN 1 2"));

    // One overlay window over each monitor.
    const QList<QRect> expected{QRect(0, 0, 800, 600), QRect(800, 0, 640, 480)};
    QList<QRect> overlays;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            overlays = tree->overrideRedirectWindows();
            std::sort(overlays.begin(), overlays.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
            return overlays == expected;
        },
        10000)) << overlays.size() << " override-redirect windows";

    // The root now shows the frozen red window under the dimming
    // (#080A0E at 0.5 over red).
    QColor dimmed;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            dimmed = tree->screen(QRect(250, 200, 1, 1)).pixelColor(0, 0);
            return std::abs(dimmed.red() - 131) <= 6 && dimmed.green() < 20;
        },
        10000)) << dimmed.name().toStdString();

    ASSERT_TRUE(pressKeys(*session, QStringLiteral("Escape")));
    ASSERT_TRUE(child->waitForLine("CANCELLED", &line, 15000)) << child->output().constData();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree->activeWindow() == red; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree->overrideRedirectWindows().isEmpty(); }, 10000));
    child->waitForFinished(5000);
    const QByteArray log = child->errors();
    // The keyboard was ours from the first check, or taken again then.
    EXPECT_TRUE(!log.contains("overlay not key after 200 ms")) << log.constData();
}

TEST_F(OverlayOnX, RunAfterTheKeptMemoryWentShowsTheFrozenScreenAgain)
{
    startWithRedActive(QStringLiteral("OverlayChild.TwoRunsAroundAQuietPeriod"));
    if (HasFatalFailure())
        return;
    // The frozen red window under the dimming (#080A0E at 0.5 over red).
    const auto dimmedRed = [&] {
        const QColor c = tree->screen(QRect(250, 200, 1, 1)).pixelColor(0, 0);
        return std::abs(c.red() - 131) <= 6 && c.green() < 20;
    };
    QByteArray line;
    for (const QByteArray &run : {QByteArray("1"), QByteArray("2")}) {
        ASSERT_TRUE(child->waitForLine("SHOWN", &line)) << child->output().constData();
        EXPECT_EQ(line, "SHOWN " + run + " 1");
        EXPECT_TRUE(QTest::qWaitFor(dimmedRed, 10000)) << "run " << run.constData();
        ASSERT_TRUE(pressKeys(*session, QStringLiteral("Escape")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return tree->overrideRedirectWindows().isEmpty(); }, 10000));
        if (run == "1") {
            ASSERT_TRUE(child->waitForLine("RELEASED", &line, 20000)) << child->output().constData();
            // The window shows again, as it is, while no overlay runs.
            EXPECT_TRUE(QTest::qWaitFor([&] { return tree->screen(QRect(250, 200, 1, 1)).pixelColor(0, 0) == Qt::red; },
                                        10000));
        }
    }
    ASSERT_TRUE(child->waitForLine("CANCELLED", &line, 15000)) << child->output().constData();
    child->waitForFinished(5000);
}

// The server keeps the picture of a window whose buffer went; uncovered, the
// window is drawn again in full, not left showing what covered it.
TEST_F(OverlayOnX, AWindowLeftOnScreenKeepsItsBufferAndShowsAgainWhenUncovered)
{
    startWithRedActive(QStringLiteral("OverlayChild.AWindowLeftOnScreenThroughAQuietPeriod"));
    if (HasFatalFailure())
        return;
    QByteArray line;
    ASSERT_TRUE(child->waitForLine("LEFT", &line)) << child->output().constData();
    ASSERT_EQ(line, "LEFT 1");
    const auto shows = [&](QRgb colour) {
        const QImage shown = tree->screen(kLeftOnScreen);
        for (const QPoint p : {QPoint(100, 75), QPoint(1, 1), QPoint(198, 148)})
            if ((shown.pixel(p) & 0xFFFFFF) != colour)
                return false;
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(kLeftColour); }, 10000));
    ASSERT_TRUE(child->waitForLine("SHOWN", &line)) << child->output().constData();
    EXPECT_EQ(line, "SHOWN 1");
    ASSERT_TRUE(pressKeys(*session, QStringLiteral("Escape")));
    ASSERT_TRUE(child->waitForLine("QUIET", &line, 20000)) << child->output().constData();
    EXPECT_EQ(line, "QUIET KEPT");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(kLeftColour); }, 10000)) << "gone after the quiet release";

    const xcb_window_t cover = client->showWindowUnmanaged(kLeftOnScreen.adjusted(-10, -10, 10, 10), 0x00FF00);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(0x00FF00); }, 10000)) << "never covered";
    client->destroyWindow(cover);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(kLeftColour); }, 10000)) << "not drawn again when uncovered";
    child->closeWriteChannel();
    child->waitForFinished(5000);
}

} // namespace
