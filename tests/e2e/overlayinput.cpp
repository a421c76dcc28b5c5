// The capture overlay's keyboard and pointer on a real X server, driven by
// XTest (xdotool). The overlay runs in a child process of this program that
// draws on the session's display and reports what it saw on stdout.

#include "capture/overlaycontroller.h"
#include "platform/x11/x11platform.h"
#include "support/e2echildren.h"
#include "support/e2eprocess.h"
#include "support/windowtree.h"
#include "support/x11overlay.h"
#include "support/xclient.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>

using testsupport::ChildProcess;
using testsupport::panelsDrawn;
using testsupport::report;
using testsupport::TestClient;
using testsupport::WindowTree;
using testsupport::X11Overlay;
using testsupport::XSession;

namespace {

constexpr char kOverlayinputChild[] = "TOBRINEL_OVERLAY_INPUT_CHILD";

QByteArray describe(const OverlaySession &s)
{
    QByteArray out = "STATE";
    if (s.selection)
        out += QByteArray(" sel=") + QByteArray::number(s.selection->minX()) + ',' + QByteArray::number(s.selection->minY())
               + ',' + QByteArray::number(s.selection->width()) + ',' + QByteArray::number(s.selection->height());
    out += " adjusting=" + QByteArray::number(int(s.isAdjustingArea()));
    out += " ratio=" + (s.ratio ? QByteArray::number(s.ratio->index) + (s.ratio->turned ? "t" : "") : "none");
    out += " newBatch=" + QByteArray::number(int(s.forceNewBatch));
    out += " pointer=" + QByteArray::number(int(s.includePointer));
    return out;
}

// Calls `after` around each key event delivered to a widget, and reports
// each key press as "KEY <X key code> <server time>" (a widget that passes
// the event on to its parent reports it again, with the same time).
class KeyWatch : public QObject
{
public:
    explicit KeyWatch(std::function<void()> after) : m_after(std::move(after)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // Before each key event (the state the last one left) and after it:
        // several events handled in one go would hide changes from a look
        // made only afterwards.
        if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && watched->isWidgetType()) {
            m_after();
            if (e->type() == QEvent::KeyPress) {
                const auto *k = static_cast<const QKeyEvent *>(e);
                report("KEY " + QByteArray::number(k->nativeScanCode()) + ' ' + QByteArray::number(k->timestamp()));
            }
            QMetaObject::invokeMethod(this, m_after, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> m_after;
};

// The child: `runs` area runs one after another. Each is reported as
// "SHOWN n" once every panel shows its frozen display, "STATE …" on every
// change of the session, then "CONFIRM x y w h" or "CANCELLED".
TEST(OverlayInputChild, Run)
{
    const QByteArray scenario = qgetenv(kOverlayinputChild);
    if (scenario.isEmpty())
        GTEST_SKIP() << "runs only as the child of OverlayInputOnX";
    QString error;
    const auto overlay = X11Overlay::open(&error);
    ASSERT_TRUE(overlay) << error.toStdString();
    X11Platform &platform = *overlay->platform;
    OverlayController &controller = *overlay->controller;
    bool ended = false;
    controller.onCancel = [&] {
        ended = true;
        report("CANCELLED");
    };
    controller.onConfirm = [&](const OverlayResult &r) {
        ended = true;
        report("CONFIRM " + QByteArray::number(r.rect.minX()) + ' ' + QByteArray::number(r.rect.minY()) + ' '
            + QByteArray::number(r.rect.width()) + ' ' + QByteArray::number(r.rect.height()));
    };
    QByteArray last;
    const std::function<void()> look = [&] {
        if (!controller.isActive())
            return;
        const QByteArray now = describe(controller.session());
        if (now != last)
            report(now);
        last = now;
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, look);
    watch.start(2);
    // Also right after every key event, so that no change is missed between
    // two looks (a held key repeats 30 times a second).
    KeyWatch keys(look);
    QCoreApplication::instance()->installEventFilter(&keys);

    OverlayOptions options;
    if (scenario == "ratio") {
        const PlatformDisplay main = platform.displays().displays().first();
        options.lastArea = LastArea{main.uuid.value_or(QString()), Rect(100, 100, 400, 100)};
    }
    const int runs = scenario == "confirm" ? 2 : 1;
    for (int run = 1; run <= runs; ++run) {
        ended = false;
        last.clear();
        controller.begin(CaptureMode::area, std::nullopt, std::nullopt, options);
        // The keyboard is grabbed before the panel can become active.
        const bool shown = QTest::qWaitFor([&] { return panelsDrawn(controller, true); }, 15000);
        report("SHOWN " + QByteArray::number(run) + ' ' + QByteArray::number(int(shown)));
        if (!QTest::qWaitFor([&] { return ended; }, 30000)) {
            report("TIMEOUT");
            return;
        }
        // The next run begins once this one has taken its panels away and the
        // window manager has given the focus back to the window that had it:
        // a give-back still on its way would take the focus from the next run.
        if (!QTest::qWaitFor(
                [&] {
                    return !controller.isActive() && !controller.panelsShown()
                        && QGuiApplication::applicationState() != Qt::ApplicationActive;
                },
                15000)) {
            report("FOCUS KEPT");
            return;
        }
    }
}

class OverlayInputOnX : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty(kOverlayinputChild))
            GTEST_SKIP() << "the child runs only OverlayInputChild";
        QString error;
        session = testsupport::startSmallSession(&error);
        ASSERT_TRUE(session) << error.toStdString();
        // The US layout, without the server's console-switching keys.
        ASSERT_TRUE(session->run("setxkbmap", {"-layout", "us", "-option", "", "-option", "srvrkeys:none"}));
        client = std::make_unique<TestClient>(session->displayName());
        ASSERT_TRUE(client->ok());
        tree = std::make_unique<WindowTree>(session->displayName());
        ASSERT_TRUE(tree->ok());
    }

    void startChild(const QByteArray &scenario)
    {
        child = std::make_unique<ChildProcess>();
        ASSERT_TRUE(child->startTestProgram(ChildProcess::childEnvironment(*session, kOverlayinputChild, scenario),
                                            QStringLiteral("OverlayInputChild.Run")));
    }

    bool waitForLine(const QByteArray &prefix, QByteArray *line, int ms = 15000)
    {
        return child->waitForLine(prefix, line, ms);
    }
    QList<QByteArray> linesSoFar(const QByteArray &prefix) { return child->linesSoFar(prefix); }
    QByteArray output() { return child->output(); }
    bool xdotool(const QStringList &args) { return testsupport::xdotool(*session, args); }
    std::uint32_t activeWindow() { return tree->activeWindow(); }

    std::unique_ptr<XSession> session;
    std::unique_ptr<TestClient> client;
    std::unique_ptr<WindowTree> tree;
    std::unique_ptr<ChildProcess> child;
};

TEST_F(OverlayInputOnX, ReturnWithoutAreaDoesNothingDragConfirmsEscapeCancels)
{
    const xcb_window_t red = client->showWindow(QRect(500, 300, 300, 200), 0xFF0000, "editor", "Editor");
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(red)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == red; }, 3000)) << activeWindow();
    ASSERT_TRUE(xdotool({"mousemove", "50", "50"}));
    startChild("confirm");

    QByteArray line;
    ASSERT_TRUE(waitForLine("SHOWN 1", &line)) << output().constData();
    EXPECT_EQ(line, "SHOWN 1 1");
    ASSERT_TRUE(xdotool({"key", "Return"}));
    // The overlay had Return (X key 36). Had it confirmed, its CONFIRM would
    // be the first one found after this line, not the drag's below.
    ASSERT_TRUE(waitForLine("KEY 36 ", &line)) << output().constData();

    ASSERT_TRUE(xdotool({"mousemove", "100", "100", "mousedown", "1", "mousemove", "200", "180", "mousemove", "300",
                         "250", "mouseup", "1"}));
    ASSERT_TRUE(waitForLine("CONFIRM", &line)) << output().constData();
    EXPECT_EQ(line, "CONFIRM 100 100 200 150");
    EXPECT_EQ(linesSoFar("CONFIRM").size(), 1);

    ASSERT_TRUE(waitForLine("SHOWN 2", &line)) << output().constData();
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitForLine("CANCELLED", &line, 5000)) << output().constData();
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == red; }, 3000)) << activeWindow();
    child->waitForFinished(5000);
    EXPECT_EQ(linesSoFar("CONFIRM").size(), 1);
}

// The "2" key is X key 11 on every layout; with the French layout it types
// "é". Either way it is the key of the second ratio.
class OverlayRatioKey : public OverlayInputOnX, public testing::WithParamInterface<const char *>
{};

TEST_P(OverlayRatioKey, TheTwoKeyPicksTheSecondRatio)
{
    ASSERT_TRUE(session->run("setxkbmap", {"-layout", GetParam(), "-option", "", "-option", "srvrkeys:none"}));
    QByteArray keymap;
    ASSERT_TRUE(session->run("xmodmap", {"-pke"}, &keymap));
    const bool french = QByteArray(GetParam()) == "fr";
    EXPECT_EQ(keymap.contains("keycode  11 = eacute"), french);
    EXPECT_EQ(keymap.contains("keycode  11 = 2"), !french);
    startChild("ratio");
    QByteArray line;
    ASSERT_TRUE(waitForLine("SHOWN 1", &line)) << output().constData();
    ASSERT_TRUE(xdotool({"key", "27"})); // R by position: the last area, to adjust
    ASSERT_TRUE(waitForLine("STATE sel=100,100,400,100 adjusting=1 ratio=none", &line)) << output().constData();
    ASSERT_TRUE(xdotool({"key", "11"}));
    ASSERT_TRUE(waitForLine("STATE", &line)) << output().constData();
    EXPECT_TRUE(line.contains(" ratio=1 ")) << line.constData();
    // The area now has the second ratio's shape, 4:3.
    const QList<QByteArray> rect = line.split(' ').at(1).mid(4).split(',');
    ASSERT_EQ(rect.size(), 4) << line.constData();
    EXPECT_NEAR(rect[2].toDouble() / rect[3].toDouble(), 4.0 / 3.0, 0.01) << line.constData();
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitForLine("CANCELLED", &line, 5000)) << output().constData();
}

// Alt, the adjust key, read from the X server's own modifier state: pressed
// while drawing it turns the drawing into a resize of the corner under the
// pointer, and the release keeps the area for adjusting; Return takes it.
TEST_F(OverlayInputOnX, AltWhileDrawingKeepsTheAreaForAdjusting)
{
    ASSERT_TRUE(xdotool({"mousemove", "50", "50"}));
    startChild("adjust");
    QByteArray line;
    ASSERT_TRUE(waitForLine("SHOWN 1", &line)) << output().constData();
    ASSERT_TRUE(xdotool({"mousemove", "100", "100", "mousedown", "1", "mousemove", "200", "180", "mousemove", "300",
                         "250", "sleep", "0.2", "keydown", "alt", "sleep", "0.2", "mousemove", "350", "300", "sleep",
                         "0.2", "mouseup", "1", "keyup", "alt"}));
    ASSERT_TRUE(waitForLine("STATE sel=100,100,250,200 adjusting=1", &line)) << output().constData();
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(waitForLine("KEY 36 ", &line)) << "the overlay did not have Return: " << output().constData();
    ASSERT_TRUE(waitForLine("CONFIRM", &line)) << output().constData();
    EXPECT_EQ(line, "CONFIRM 100 100 250 200");
    // Return made the capture, not the release before it: the one CONFIRM
    // comes after the overlay had Return.
    const QList<QByteArray> lines = linesSoFar("");
    EXPECT_LT(lines.indexOf(linesSoFar("KEY 36 ").value(0)), lines.indexOf(line)) << output().constData();
    EXPECT_EQ(linesSoFar("CONFIRM").size(), 1) << output().constData();
}

// Keys held down: the server repeats them, and the overlay tells repeats
// from fresh presses. Each key is held until the overlay has had its press
// and a few repeats, however slowly a busy server repeats it.
TEST_F(OverlayInputOnX, HeldNTogglesOnEveryRepeatHeldPOnce)
{
    constexpr int nKey = 57; // X key codes of the US layout
    constexpr int pKey = 33;
    constexpr int presses = 6; // the press and five repeats
    ASSERT_TRUE(session->run("xset", {"r", "rate", "200", "30"}));
    startChild("repeat");
    QByteArray line;
    ASSERT_TRUE(waitForLine("SHOWN 1", &line)) << output().constData();
    ASSERT_EQ(line, "SHOWN 1 1") << output().constData();
    // The presses of a key the overlay had: one per server time.
    const auto pressesOf = [&](int key) {
        QSet<QByteArray> times;
        for (const QByteArray &l : linesSoFar("KEY " + QByteArray::number(key) + ' '))
            times.insert(l.split(' ').value(2));
        return int(times.size());
    };
    const auto hold = [&](const char *name, int key) {
        if (!xdotool({"keydown", name}))
            return false;
        QElapsedTimer held;
        held.start();
        while (pressesOf(key) < presses && held.elapsed() < 15000)
            child->waitForReadyRead(50);
        const bool repeated = pressesOf(key) >= presses;
        return xdotool({"keyup", name}) && repeated;
    };
    ASSERT_TRUE(hold("n", nKey)) << output().constData();
    ASSERT_TRUE(hold("p", pKey)) << output().constData();
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitForLine("CANCELLED", &line, 5000)) << output().constData();
    int batchChanges = 0;
    int pointerChanges = 0;
    QByteArray previous;
    for (const QByteArray &l : linesSoFar("STATE")) {
        if (!previous.isEmpty()) {
            batchChanges += l.contains("newBatch=1") != previous.contains("newBatch=1");
            pointerChanges += l.contains("pointer=1") != previous.contains("pointer=1");
        }
        previous = l;
    }
    // Every press of N and every repeat toggles; P toggles once.
    EXPECT_EQ(batchChanges, pressesOf(nKey)) << output().constData();
    EXPECT_GE(batchChanges, presses) << output().constData();
    EXPECT_EQ(pointerChanges, 1) << output().constData();
}

INSTANTIATE_TEST_SUITE_P(Layouts, OverlayRatioKey, testing::Values("us", "fr"),
                         [](const testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

} // namespace
