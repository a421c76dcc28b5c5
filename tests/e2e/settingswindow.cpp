// The settings window of the application binary on a real X server: chosen
// from the tray icon's menu with the keyboard, one window however often it is
// chosen, hidden (not ended) by the window manager's close, shown again by
// the next choice.

#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/stacks.h"
#include "support/windowtree.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QProcess>

using testsupport::pollFor;
using testsupport::WindowTree;

namespace {

class SettingsWindowOnX : public testsupport::AppTest
{
protected:
    void TearDown() override { killApp(m_app); }

    // The visible windows titled exactly "Settings".
    [[nodiscard]] QList<QByteArray> settingsWindows() const { return windowsNamed(QStringLiteral("^Settings$")); }

    // Opens the icon's menu with a click and picks the entry above "Quit"
    // with the keys, as a user would. Keys pressed before the menu holds the
    // keyboard are lost; then the menu stays open, and the whole choice is
    // made again.
    void chooseSettings(WindowTree &tree, std::uint32_t pid)
    {
        QRect icon;
        ASSERT_TRUE(testsupport::pollForOrShowStacks(pid, 60000, [&] {
            const QList<xcb_window_t> embedded = tree.embeddedWindowsOf(pid);
            for (const WindowTree::Found &f : tree.viewableWindows())
                if (!embedded.isEmpty() && f.window == embedded.first())
                    icon = f.rect;
            return !icon.isEmpty();
        }, "no tray icon docked")) << "no tray icon docked in the tray host";
        for (int attempt = 0; attempt < 3; ++attempt) {
            tree.click(icon.center());
            if (!pollFor(20000, [&] { return !tree.overrideRedirectWindows().isEmpty(); }))
                continue;
            ASSERT_TRUE(testsupport::pressKeys(*m_session, QStringLiteral("Up")));
            ASSERT_TRUE(testsupport::pressKeys(*m_session, QStringLiteral("Up")));
            ASSERT_TRUE(testsupport::pressKeys(*m_session, QStringLiteral("Return")));
            if (pollFor(5000, [&] { return tree.overrideRedirectWindows().isEmpty(); }))
                return;
            testsupport::pressKeys(*m_session, QStringLiteral("Escape"));
            pollFor(5000, [&] { return tree.overrideRedirectWindows().isEmpty(); });
        }
        FAIL() << "the menu never took the keys";
    }
};

TEST_F(SettingsWindowOnX, TheMenuShowsOneSettingsWindowThatCloseOnlyHides)
{
    startApp(m_app);
    const auto pid = std::uint32_t(m_app.processId());
    WindowTree &tree = *m_tree;

    chooseSettings(tree, pid);
    ASSERT_TRUE(pollFor(30000, [&] { return settingsWindows().size() == 1; })) << "no settings window";
    const QByteArray window = settingsWindows().first();

    chooseSettings(tree, pid);
    ASSERT_TRUE(testsupport::waitForFocus(*m_session, window, 20000));
    EXPECT_EQ(settingsWindows(), QList<QByteArray>{window});

    // The window manager's close hides it; the application goes on.
    ASSERT_TRUE(testsupport::pressKeys(*m_session, QStringLiteral("alt+F4")));
    ASSERT_TRUE(pollFor(10000, [&] { return settingsWindows().isEmpty(); })) << "still shown after Alt+F4";
    EXPECT_EQ(m_app.state(), QProcess::Running);

    chooseSettings(tree, pid);
    ASSERT_TRUE(pollFor(30000, [&] { return settingsWindows().size() == 1; })) << "not shown again";
    EXPECT_EQ(settingsWindows().first(), window);
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

} // namespace
