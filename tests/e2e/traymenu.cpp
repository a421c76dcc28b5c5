// The tray icon and its menu on a real X server: Xvfb with openbox and trayer
// as tray host. The icon lives in a child process of this program that draws
// on the session's display (the test main draws offscreen), or in the
// application binary; this side looks at the server and clicks with XTest as
// a user would.

#include "app/appmodel.h"
#include "menubar/shortcutcontroller.h"
#include "menubar/statusitemcontroller.h"
#include "platform/x11/procprocesses.h"
#include "platform/x11/x11hotkeys.h"
#include "platform/x11/x11platform.h"
#include "support/apptest.h"
#include "support/e2echildren.h"
#include "support/e2eprocess.h"
#include "support/tempdir.h"
#include "support/windowtree.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include <algorithm>

using testsupport::ChildProcess;
using testsupport::pollFor;
using testsupport::report;
using testsupport::WindowTree;
using testsupport::XSession;
using testsupport::rectText;
using Found = WindowTree::Found;

namespace {

constexpr char kTraymenuChild[] = "TOBRINEL_TRAYMENU_CHILD";

// The child: the application's tray icon over the real X11 platform. It tells
// where the icon is once the tray host has taken it, where "Capture area" is
// once the menu is open, and which capture the menu asked for.
TEST(TrayMenuChild, Run)
{
    if (qEnvironmentVariableIsEmpty(kTraymenuChild))
        GTEST_SKIP() << "runs only as the child of TrayMenuOnX";
    testsupport::TempDir dir;
    const std::unique_ptr<X11Platform> platform = testsupport::openX11Platform();
    ASSERT_TRUE(platform);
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
    report("ICON " + QByteArray::number(int(embedded)) + ' ' + rectText(icon->geometry()));

    QMenu *menu = controller.menu();
    // A popup's place is Qt's own (no window manager places it): the entry's
    // place holds once the menu is visible.
    const bool open = QTest::qWaitFor([&] { return controller.isMenuOpen() && menu->isVisible(); }, 15000);
    const QList<QAction *> entries = menu->actions();
    const auto &items = controller.shownItems();
    QRect area;
    for (int i = 0; i < items.size() && i < entries.size(); ++i) {
        if (items[i].title == QStringLiteral("Capture area") && entries[i]->isEnabled())
            area = QRect(menu->mapToGlobal(menu->actionGeometry(entries[i]).topLeft()),
                         menu->actionGeometry(entries[i]).size());
    }
    const QByteArray first = items.isEmpty() ? QByteArray() : items.first().title.toUtf8();
    report("MENU " + QByteArray::number(int(open)) + ' ' + rectText(area) + ' ' + first);

    const bool chosen = QTest::qWaitFor([&] { return !asked.isEmpty(); }, 15000);
    QByteArray which;
    for (ShortcutID id : asked)
        which += ' ' + QByteArray::number(int(id));
    report(QByteArray(chosen ? "CHOSEN" : "TIMEOUT") + which);
    // The menu closes once an entry is chosen.
    const bool closed = QTest::qWaitFor([&] { return !menu->isVisible() && !controller.isMenuOpen(); }, 5000);
    report("CLOSED " + QByteArray::number(int(closed)));
}

class TrayMenuOnX : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty(kTraymenuChild))
            GTEST_SKIP() << "the child runs only TrayMenuChild";
        XSession::Options o;
        o.screen = QSize(1024, 768);
        QString error;
        session = XSession::start(o, &error);
        ASSERT_TRUE(session) << error.toStdString();
        tree = std::make_unique<WindowTree>(session->displayName());
        ASSERT_TRUE(tree->ok());
    }

    void startChild()
    {
        child = std::make_unique<ChildProcess>();
        QProcessEnvironment env = ChildProcess::childEnvironment(*session, kTraymenuChild);
        // Without a session bus Qt offers the icon to the X tray (XEmbed),
        // the one trayer hosts.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        ASSERT_TRUE(child->startTestProgram(env, QStringLiteral("TrayMenuChild.Run")));
    }

    std::unique_ptr<XSession> session;
    std::unique_ptr<WindowTree> tree;
    std::unique_ptr<ChildProcess> child;
};

TEST_F(TrayMenuOnX, IconAppearsInTheTrayAndItsMenuReachesCaptureArea)
{
    startChild();

    // The icon: embedded in the tray host (a window of the child inside the
    // tray host's panel), and drawn. The host lays its icons out after it
    // takes them: where the icon ends up is read from the server.
    QByteArray line;
    ASSERT_TRUE(child->waitForLine("ICON", &line, 20000)) << child->output().constData();
    const QList<int> iconNumbers = testsupport::numbersIn(line);
    ASSERT_EQ(iconNumbers.size(), 5) << line.constData();
    ASSERT_EQ(iconNumbers[0], 1) << "the tray host never took the icon: " << line.constData();
    ASSERT_FALSE(QRect(iconNumbers[1], iconNumbers[2], iconNumbers[3], iconNumbers[4]).isEmpty()) << line.constData();
    const auto pid = std::uint32_t(child->processId());
    QRect iconRect;
    const auto inTray = [&] {
        const QList<xcb_window_t> embedded = tree->embeddedWindowsOf(pid);
        for (const Found &f : tree->viewableWindows())
            if (!embedded.isEmpty() && f.window == embedded.first() && f.parent != tree->root())
                iconRect = f.rect;
        return !iconRect.isEmpty();
    };
    ASSERT_TRUE(pollFor(10000, inTray)) << "no window of the child embedded in the tray host";
    // Drawn once the icon's window has painted its glyph.
    const auto drawn = [&] {
        inTray();
        const QImage shown = tree->screen(iconRect);
        return !shown.isNull() && shown.pixel(0, 0) != shown.pixel(iconRect.width() / 2, iconRect.height() / 2);
    };
    EXPECT_TRUE(pollFor(10000, drawn)) << "the icon shows no glyph";

    // A left click on the icon opens the menu.
    tree->click(iconRect.center());
    ASSERT_TRUE(child->waitForLine("MENU", &line, 20000)) << child->output().constData();
    EXPECT_TRUE(line.endsWith(" Capture area")) << "the permission is on and no batch exists: " << line.constData();
    const QList<int> menuNumbers = testsupport::numbersIn(line);
    ASSERT_GE(menuNumbers.size(), 5) << line.constData();
    ASSERT_EQ(menuNumbers[0], 1) << "the menu did not open";
    const QRect entry(menuNumbers[1], menuNumbers[2], menuNumbers[3], menuNumbers[4]);
    ASSERT_FALSE(entry.isEmpty()) << "no enabled \"Capture area\" entry";
    const auto menuShown = [&] {
        const QList<Found> open = tree->viewableWindows();
        return std::any_of(open.begin(), open.end(), [&](const Found &f) {
            return f.overrideRedirect && f.parent == tree->root() && f.rect.contains(entry);
        });
    };
    ASSERT_TRUE(pollFor(10000, menuShown)) << "no menu window on the server under the entry";

    // Choosing "Capture area" reaches the capture action with that shortcut's id.
    tree->click(entry.center());
    ASSERT_TRUE(child->waitForLine("CHOSEN", &line, 20000)) << child->output().constData();
    EXPECT_EQ(line, "CHOSEN " + QByteArray::number(int(ShortcutID::captureArea)));
    ASSERT_TRUE(child->waitForLine("CLOSED", &line, 20000)) << child->output().constData();
    EXPECT_EQ(line, "CLOSED 1");
    EXPECT_TRUE(child->waitForFinished(10000));
    EXPECT_EQ(child->exitCode(), 0) << child->errors().constData();
}

// The keys the menu shows beside its entries, pressed while it is open,
// take those entries in the application binary.
class TrayMenuKeysOnX : public testsupport::AppTest
{
protected:
    // The menu shows: a window the application put over the others, smaller
    // than the screen (the capture overlay covers it all).
    [[nodiscard]] bool menuShown() const
    {
        const QList<QRect> windows = m_tree->programsOverrideRedirectWindows();
        return std::any_of(windows.begin(), windows.end(),
                           [](const QRect &r) { return r.width() < 1920 || r.height() < 1080; });
    }

    // Opens the icon's menu with a click and presses `key` once it shows;
    // the menu closes as the key takes its entry. A key pressed before the
    // menu holds the keyboard is lost: the menu then stays open, and it is
    // closed and opened again.
    void pressInMenu(const QString &key)
    {
        const QRect icon = trayIconOnScreen(m_app);
        ASSERT_FALSE(icon.isEmpty()) << "no tray icon on the screen";
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_tree->click(icon.center());
            if (!pollFor(20000, [&] { return menuShown(); }))
                continue;
            ASSERT_TRUE(keys(key));
            if (pollFor(10000, [&] { return !menuShown(); }))
                return;
            keys(QStringLiteral("Escape"));
            pollFor(5000, [&] { return !menuShown(); });
        }
        FAIL() << "the open menu took " << key.toStdString() << " for no entry";
    }
};

TEST_F(TrayMenuKeysOnX, CtrlCommaOpensSettingsTheCaptureShortcutCapturesAndCtrlQQuits)
{
    startAppAndWaitForIcon(m_app);

    ASSERT_NO_FATAL_FAILURE(pressInMenu(QStringLiteral("ctrl+comma")));
    EXPECT_TRUE(pollFor(30000, [&] { return windowsNamed(QStringLiteral("^Settings$")).size() == 1; }))
        << "Ctrl+, opened no settings window";

    // The global shortcut does not fire while the menu holds the keyboard:
    // the menu takes it.
    ASSERT_NO_FATAL_FAILURE(pressInMenu(QStringLiteral("ctrl+alt+shift+4")));
    ASSERT_TRUE(pollFor(30000, [&] { return overlayHasKeyboard(); })) << "Ctrl+Alt+Shift+4 opened no overlay";
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(pollFor(20000, [&] { return !fullScreenOverride(); })) << "the overlay stayed up";

    ASSERT_NO_FATAL_FAILURE(pressInMenu(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(m_app.waitForFinished(30000)) << "Ctrl+Q did not end the application";
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app.exitCode(), 0);
}

} // namespace
