// The capture overlay on a real X server: Xvfb split into two monitors, with
// openbox. The overlay runs in a child process of this program that draws on
// the session's display (the test main draws offscreen).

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

#include <xcb/xcb.h>

#include <cstdio>

using testsupport::TestClient;
using testsupport::XSession;

namespace {

constexpr char kChildVariable[] = "TOBRINEL_OVERLAY_CHILD";
const QRect kRedClient(100, 100, 300, 200);

// The child: one area run, reported on stdout, ended by Escape from outside.
TEST(OverlayChild, Run)
{
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "runs only as the child of OverlayOnX";
    auto opened = X11Platform::open({});
    ASSERT_TRUE(opened.ok());
    std::unique_ptr<X11Platform> platform = std::move(opened).value();
    ShareableContentCache cache(*platform);
    ScreenCapturer capturer(*platform, cache);
    OverlayController controller(*platform, capturer);
    bool cancelled = false;
    controller.onCancel = [&] { cancelled = true; };
    controller.begin(CaptureMode::area, std::nullopt, std::nullopt, {});
    const bool drawn = QTest::qWaitFor(
        [&] {
            if (!controller.panelsShown())
                return false;
            for (OverlayPanel *p : controller.panels())
                if (!p->isVisible() || p->backdrop().isNull())
                    return false;
            return true;
        },
        5000);
    QTest::qWait(300); // exposed and painted
    std::printf("SHOWN %d %d\n", int(drawn), int(controller.panels().size()));
    std::fflush(stdout);
    const bool ended = QTest::qWaitFor([&] { return cancelled; }, 15000);
    Q_UNUSED(ended);
    std::printf("%s\n", cancelled ? "CANCELLED" : "TIMEOUT");
    std::fflush(stdout);
}

class OverlayOnX : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty(kChildVariable))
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

    bool waitForLine(const QByteArray &prefix, QByteArray *line, int ms = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            child->waitForReadyRead(100);
            m_output += child->readAllStandardOutput();
            for (const QByteArray &l : m_output.split('\n'))
                if (l.startsWith(prefix)) {
                    *line = l;
                    return true;
                }
        }
        return false;
    }

    QColor pixel(QPoint p)
    {
        auto *r = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(p.x()),
                                                       std::int16_t(p.y()), 1, 1, ~0u),
                                      nullptr);
        QColor color;
        if (r && xcb_get_image_data_length(r) >= 4) {
            const std::uint8_t *d = xcb_get_image_data(r);
            color = QColor(d[2], d[1], d[0]);
        }
        free(r);
        return color;
    }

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

    // Mapped override-redirect windows (ours: nothing else makes any here).
    QList<QRect> overrideRedirectWindows()
    {
        QList<QRect> out;
        auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        if (!tree)
            return out;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            auto *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            auto *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
            if (a && g && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE && g->width > 1)
                out.append(QRect(g->x, g->y, g->width, g->height));
            free(a);
            free(g);
        }
        free(tree);
        return out;
    }

    std::unique_ptr<XSession> session;
    std::unique_ptr<TestClient> client;
    std::unique_ptr<QProcess> child;
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    QByteArray m_output;
};

TEST_F(OverlayOnX, AreaRunCoversEachMonitorAndEscapeGivesActivationBack)
{
    const xcb_window_t red = client->showWindow(kRedClient, 0xFF0000, "editor", "Editor");
    ASSERT_TRUE(session->run(QStringLiteral("xdotool"),
                             {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(red)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == red; }, 3000)) << activeWindow();

    child = std::make_unique<QProcess>();
    QProcessEnvironment env = session->environment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::SeparateChannels);
    child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OverlayChild.Run")});
    ASSERT_TRUE(child->waitForStarted());

    QByteArray line;
    ASSERT_TRUE(waitForLine("SHOWN", &line)) << m_output.constData();
    EXPECT_EQ(line, QByteArray("SHOWN 1 2"));

    // One overlay window over each monitor.
    QList<QRect> overlays = overrideRedirectWindows();
    std::sort(overlays.begin(), overlays.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
    EXPECT_EQ(overlays, (QList<QRect>{QRect(0, 0, 800, 600), QRect(800, 0, 640, 480)}));

    // The root now shows the frozen red window under the dimming
    // (#080A0E at 0.5 over red).
    const QColor dimmed = pixel(QPoint(250, 200));
    EXPECT_NEAR(dimmed.red(), 131, 6);
    EXPECT_LT(dimmed.green(), 20);

    ASSERT_TRUE(session->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitForLine("CANCELLED", &line, 5000)) << m_output.constData() << child->readAllStandardError().constData();
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == red; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return overrideRedirectWindows().isEmpty(); }, 3000));
    child->waitForFinished(5000);
    const QByteArray log = child->readAllStandardError();
    // The keyboard was ours from the first check, or taken again then.
    EXPECT_TRUE(!log.contains("overlay not key after 200 ms")) << log.constData();
}

} // namespace
