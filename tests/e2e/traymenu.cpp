// The tray icon and its menu on a real X server: Xvfb with openbox and trayer
// as tray host. The icon lives in a child process of this program that draws
// on the session's display (the test main draws offscreen); this side looks at
// the server and clicks with XTest as a user would.

#include "app/appmodel.h"
#include "menubar/shortcutcontroller.h"
#include "menubar/statusitemcontroller.h"
#include "platform/x11/procprocesses.h"
#include "platform/x11/x11hotkeys.h"
#include "platform/x11/x11platform.h"
#include "support/tempdir.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <cstdlib>

using testsupport::XSession;

namespace {

constexpr char kChildVariable[] = "TOBRINEL_TRAYMENU_CHILD";

void say(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

QByteArray rectText(const QRect &r)
{
    return QByteArray::number(r.x()) + ' ' + QByteArray::number(r.y()) + ' ' + QByteArray::number(r.width()) + ' '
           + QByteArray::number(r.height());
}

// The child: the application's tray icon over the real X11 platform. It tells
// where the icon is once the tray host has taken it, where "Capture area" is
// once the menu is open, and which capture the menu asked for.
TEST(TrayMenuChild, Run)
{
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "runs only as the child of TrayMenuOnX";
    testsupport::TempDir dir;
    auto opened = X11Platform::open({});
    ASSERT_TRUE(opened.ok());
    std::unique_ptr<X11Platform> platform = std::move(opened).value();
    AppModel model(*platform, SettingsStore::inMemory(), dir.path() + QStringLiteral("/tobrinel"));
    X11HotKeys hotKeys;
    ProcRunningProcesses processes(platform->clock());
    ShortcutController shortcuts(model.settings(), hotKeys, processes);
    shortcuts.refresh();
    QList<ShortcutID> asked;
    StatusItemController::Actions actions;
    actions.capture = [&](ShortcutID id) { asked.append(id); };
    StatusItemController controller(model, shortcuts, actions);

    QSystemTrayIcon *icon = controller.item();
    const bool embedded = QTest::qWaitFor(
        [&] { return QSystemTrayIcon::isSystemTrayAvailable() && icon->isVisible() && icon->geometry().isValid(); },
        10000);
    QTest::qWait(200); // drawn
    say("ICON " + QByteArray::number(int(embedded)) + ' ' + rectText(icon->geometry()));

    QMenu *menu = controller.menu();
    const bool open = QTest::qWaitFor([&] { return controller.isMenuOpen() && menu->isVisible(); }, 15000);
    QTest::qWait(200); // placed and drawn
    const QList<QAction *> entries = menu->actions();
    const auto &items = controller.shownItems();
    QRect area;
    for (int i = 0; i < items.size() && i < entries.size(); ++i) {
        if (items[i].title == QStringLiteral("Capture area") && entries[i]->isEnabled())
            area = QRect(menu->mapToGlobal(menu->actionGeometry(entries[i]).topLeft()),
                         menu->actionGeometry(entries[i]).size());
    }
    const QByteArray first = items.isEmpty() ? QByteArray() : items.first().title.toUtf8();
    say("MENU " + QByteArray::number(int(open)) + ' ' + rectText(area) + ' ' + first);

    const bool chosen = QTest::qWaitFor([&] { return !asked.isEmpty(); }, 15000);
    QByteArray which;
    for (ShortcutID id : asked)
        which += ' ' + QByteArray::number(int(id));
    say(QByteArray(chosen ? "CHOSEN" : "TIMEOUT") + which);
    // The menu closes once an entry is chosen.
    const bool closed = QTest::qWaitFor([&] { return !menu->isVisible() && !controller.isMenuOpen(); }, 5000);
    say("CLOSED " + QByteArray::number(int(closed)));
}

QList<int> numbers(const QByteArray &line)
{
    QList<int> out;
    for (const QByteArray &word : line.split(' ')) {
        bool ok = false;
        const int n = word.toInt(&ok);
        if (ok)
            out.append(n);
    }
    return out;
}

class TrayMenuOnX : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty(kChildVariable))
            GTEST_SKIP() << "the child runs only TrayMenuChild";
        XSession::Options o;
        o.screen = QSize(1024, 768);
        QString error;
        session = XSession::start(o, &error);
        ASSERT_TRUE(session) << error.toStdString();
        c = xcb_connect(session->displayName().constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c));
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

    void startChild()
    {
        child = std::make_unique<QProcess>();
        QProcessEnvironment env = session->environment();
        env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Without a session bus Qt offers the icon to the X tray (XEmbed),
        // the one trayer hosts.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::SeparateChannels);
        child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TrayMenuChild.Run")});
        ASSERT_TRUE(child->waitForStarted());
    }

    bool waitForLine(const QByteArray &prefix, QByteArray *line, int ms = 20000)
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

    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    // A click of the left button at `p` (root coordinates), through XTest.
    void click(QPoint p)
    {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, std::int16_t(p.x()),
                            std::int16_t(p.y()), 0);
        sync();
        QTest::qWait(50);
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
        QTest::qWait(50);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

    struct Found
    {
        xcb_window_t window = XCB_NONE;
        xcb_window_t parent = XCB_NONE;
        QRect rect; // root coordinates
        bool overrideRedirect = false;
    };

    // Every viewable window, depth first, with its place on the root.
    QList<Found> viewableWindows(xcb_window_t under = XCB_NONE)
    {
        QList<Found> out;
        if (under == XCB_NONE)
            under = root;
        auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, under), nullptr);
        if (!tree)
            return out;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t w = children[i];
            auto *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            auto *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
            auto *at = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
            if (a && g && at && a->map_state == XCB_MAP_STATE_VIEWABLE) {
                out.append(Found{w, under, QRect(at->dst_x, at->dst_y, g->width, g->height),
                                 bool(a->override_redirect)});
                out.append(viewableWindows(w));
            }
            std::free(a);
            std::free(g);
            std::free(at);
        }
        std::free(tree);
        return out;
    }

    // The root's pixels in `r`.
    QImage screen(const QRect &r)
    {
        auto *reply = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(r.x()),
                                                           std::int16_t(r.y()), std::uint16_t(r.width()),
                                                           std::uint16_t(r.height()), ~0u),
                                          nullptr);
        QImage image;
        if (reply && xcb_get_image_data_length(reply) >= r.width() * r.height() * 4)
            image = QImage(xcb_get_image_data(reply), r.width(), r.height(), r.width() * 4, QImage::Format_RGB32)
                        .copy();
        std::free(reply);
        return image;
    }

    std::unique_ptr<XSession> session;
    std::unique_ptr<QProcess> child;
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    QByteArray m_output;
};

TEST_F(TrayMenuOnX, IconAppearsInTheTrayAndItsMenuReachesCaptureArea)
{
    startChild();

    // The icon: embedded in the tray host (a window of the same place whose
    // parent is not the root), and drawn.
    QByteArray line;
    ASSERT_TRUE(waitForLine("ICON", &line)) << m_output.constData();
    const QList<int> iconNumbers = numbers(line);
    ASSERT_EQ(iconNumbers.size(), 5) << line.constData();
    ASSERT_EQ(iconNumbers[0], 1) << "the tray host never took the icon: " << line.constData();
    const QRect iconRect(iconNumbers[1], iconNumbers[2], iconNumbers[3], iconNumbers[4]);
    ASSERT_FALSE(iconRect.isEmpty());
    const QList<Found> before = viewableWindows();
    const bool inTray = std::any_of(before.begin(), before.end(), [&](const Found &f) {
        return f.rect == iconRect && f.parent != root;
    });
    EXPECT_TRUE(inTray) << "no embedded window at the icon's place";
    const QImage drawn = screen(iconRect);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_NE(drawn.pixel(0, 0), drawn.pixel(iconRect.width() / 2, iconRect.height() / 2))
        << "the icon shows no glyph";

    // A left click on the icon opens the menu.
    click(iconRect.center());
    ASSERT_TRUE(waitForLine("MENU", &line)) << m_output.constData();
    EXPECT_TRUE(line.endsWith(" Capture area")) << "the permission is on and no batch exists: " << line.constData();
    const QList<int> menuNumbers = numbers(line);
    ASSERT_GE(menuNumbers.size(), 5) << line.constData();
    ASSERT_EQ(menuNumbers[0], 1) << "the menu did not open";
    const QRect entry(menuNumbers[1], menuNumbers[2], menuNumbers[3], menuNumbers[4]);
    ASSERT_FALSE(entry.isEmpty()) << "no enabled \"Capture area\" entry";
    const QList<Found> open = viewableWindows();
    const bool menuShown = std::any_of(open.begin(), open.end(), [&](const Found &f) {
        return f.overrideRedirect && f.parent == root && f.rect.contains(entry);
    });
    EXPECT_TRUE(menuShown) << "no menu window on the server under the entry";

    // Choosing "Capture area" reaches the capture action with that shortcut's id.
    click(entry.center());
    ASSERT_TRUE(waitForLine("CHOSEN", &line)) << m_output.constData();
    EXPECT_EQ(line, "CHOSEN " + QByteArray::number(int(ShortcutID::captureArea)));
    ASSERT_TRUE(waitForLine("CLOSED", &line)) << m_output.constData();
    EXPECT_EQ(line, "CLOSED 1");
    EXPECT_TRUE(child->waitForFinished(10000));
    EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardError().constData();
}

} // namespace
