// The capture overlay's keyboard and pointer on a real X server, driven by
// XTest (xdotool). The overlay runs in a child process of this program that
// draws on the session's display and reports what it saw on stdout.

#include "capture/overlaycontroller.h"
#include "capture/overlaypanel.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"
#include "platform/x11/x11platform.h"
#include "support/xclient.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <functional>

#include <xcb/xcb.h>

#include <cstdio>

using testsupport::TestClient;
using testsupport::XSession;

namespace {

constexpr char kChildVariable[] = "TOBRINEL_OVERLAY_INPUT_CHILD";

void say(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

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

// Calls `after` once the key event being delivered has been handled.
class KeyWatch : public QObject
{
public:
    explicit KeyWatch(std::function<void()> after) : m_after(std::move(after)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress && watched->isWidgetType())
            QMetaObject::invokeMethod(this, m_after, Qt::QueuedConnection);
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
    const QByteArray scenario = qgetenv(kChildVariable);
    if (scenario.isEmpty())
        GTEST_SKIP() << "runs only as the child of OverlayInputOnX";
    auto opened = X11Platform::open({});
    ASSERT_TRUE(opened.ok());
    std::unique_ptr<X11Platform> platform = std::move(opened).value();
    ShareableContentCache cache(*platform);
    ScreenCapturer capturer(*platform, cache);
    OverlayController controller(*platform, capturer);
    bool ended = false;
    controller.onCancel = [&] {
        ended = true;
        say("CANCELLED");
    };
    controller.onConfirm = [&](const OverlayResult &r) {
        ended = true;
        say("CONFIRM " + QByteArray::number(r.rect.minX()) + ' ' + QByteArray::number(r.rect.minY()) + ' '
            + QByteArray::number(r.rect.width()) + ' ' + QByteArray::number(r.rect.height()));
    };
    QByteArray last;
    const std::function<void()> look = [&] {
        if (!controller.isActive())
            return;
        const QByteArray now = describe(controller.session());
        if (now != last)
            say(now);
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
        const PlatformDisplay main = platform->displays().displays().first();
        options.lastArea = LastArea{main.uuid.value_or(QString()), Rect(100, 100, 400, 100)};
    }
    const int runs = scenario == "confirm" ? 2 : 1;
    for (int run = 1; run <= runs; ++run) {
        ended = false;
        last.clear();
        controller.begin(CaptureMode::area, std::nullopt, std::nullopt, options);
        const bool shown = QTest::qWaitFor(
            [&] {
                if (!controller.panelsShown())
                    return false;
                for (OverlayPanel *p : controller.panels())
                    if (!p->isVisible() || p->backdrop().isNull() || !p->isKey())
                        return false;
                return true;
            },
            5000);
        QTest::qWait(200); // exposed, painted, the keyboard grabbed
        say("SHOWN " + QByteArray::number(run) + ' ' + QByteArray::number(int(shown)));
        if (!QTest::qWaitFor([&] { return ended; }, 30000)) {
            say("TIMEOUT");
            return;
        }
        QTest::qWait(100);
    }
}

class OverlayInputOnX : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty(kChildVariable))
            GTEST_SKIP() << "the child runs only OverlayInputChild";
        XSession::Options o;
        o.screen = QSize(1024, 768);
        o.trayHost = false;
        QString error;
        session = XSession::start(o, &error);
        ASSERT_TRUE(session) << error.toStdString();
        // The US layout, without the server's console-switching keys.
        ASSERT_TRUE(session->run("setxkbmap", {"-layout", "us", "-option", "", "-option", "srvrkeys:none"}));
        client = std::make_unique<TestClient>(session->displayName());
        ASSERT_TRUE(client->ok());
        c = xcb_connect(session->displayName().constData(), nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    void TearDown() override
    {
        if (child && child->state() != QProcess::NotRunning) {
            child->kill();
            child->waitForFinished(3000);
        }
        if (c)
            xcb_disconnect(c);
    }

    void startChild(const QByteArray &scenario)
    {
        child = std::make_unique<QProcess>();
        QProcessEnvironment env = session->environment();
        env.insert(QString::fromLatin1(kChildVariable), QString::fromLatin1(scenario));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::SeparateChannels);
        child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OverlayInputChild.Run")});
        ASSERT_TRUE(child->waitForStarted());
    }

    // Reads the child's output until a line starting with `prefix` that
    // comes after the lines already used, or the time is up.
    bool waitForLine(const QByteArray &prefix, QByteArray *line, int ms = 15000)
    {
        QElapsedTimer t;
        t.start();
        do {
            m_output += child->readAllStandardOutput();
            const QList<QByteArray> lines = m_output.split('\n');
            for (qsizetype i = m_used; i + 1 < lines.size(); ++i) // only whole lines
                if (lines[i].startsWith(prefix)) {
                    *line = lines[i];
                    m_used = i + 1;
                    return true;
                }
            child->waitForReadyRead(50);
        } while (t.elapsed() < ms);
        return false;
    }
    // Every whole line so far that starts with `prefix`.
    QList<QByteArray> linesSoFar(const QByteArray &prefix)
    {
        m_output += child->readAllStandardOutput();
        QList<QByteArray> out;
        const QList<QByteArray> lines = m_output.split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].startsWith(prefix))
                out.append(lines[i]);
        return out;
    }
    QByteArray output() { return m_output + child->readAllStandardError(); }

    bool xdotool(const QStringList &args) { return session->run(QStringLiteral("xdotool"), args); }

    std::uint32_t activeWindow()
    {
        auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
        const xcb_atom_t a = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(atom);
        auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, root, a, XCB_ATOM_WINDOW, 0, 1), nullptr);
        std::uint32_t w = 0;
        if (r && xcb_get_property_value_length(r) >= 4)
            w = *static_cast<const std::uint32_t *>(xcb_get_property_value(r));
        free(r);
        return w;
    }

    std::unique_ptr<XSession> session;
    std::unique_ptr<TestClient> client;
    std::unique_ptr<QProcess> child;
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    QByteArray m_output;
    qsizetype m_used = 0;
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
    QTest::qWait(300);
    EXPECT_TRUE(linesSoFar("CONFIRM").isEmpty()) << output().constData();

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

// Keys held down: the server repeats them, and the overlay tells repeats
// from fresh presses.
TEST_F(OverlayInputOnX, HeldNTogglesOnEveryRepeatHeldPOnce)
{
    ASSERT_TRUE(session->run("xset", {"r", "rate", "200", "30"}));
    startChild("repeat");
    QByteArray line;
    ASSERT_TRUE(waitForLine("SHOWN 1", &line)) << output().constData();
    ASSERT_TRUE(xdotool({"keydown", "n", "sleep", "0.8", "keyup", "n"}));
    ASSERT_TRUE(xdotool({"keydown", "p", "sleep", "0.8", "keyup", "p"}));
    QTest::qWait(200);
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
    // 0.8 s at a 200 ms delay and 30 repeats a second: about 18 repeats.
    EXPECT_GE(batchChanges, 5) << output().constData();
    EXPECT_EQ(pointerChanges, 1) << output().constData();
}

INSTANTIATE_TEST_SUITE_P(Layouts, OverlayRatioKey, testing::Values("us", "fr"),
                         [](const testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

} // namespace
