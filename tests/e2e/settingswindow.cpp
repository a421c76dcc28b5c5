// The settings window of the application binary on a real X server: chosen
// from the tray icon's menu with the keyboard, one window however often it is
// chosen, hidden (not ended) by the window manager's close, shown again by
// the next choice.

#include "shell/settingswindow.h"
#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/stacks.h"
#include "support/windowtree.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QHash>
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
};

TEST_F(SettingsWindowOnX, TheMenuShowsOneSettingsWindowThatCloseOnlyHides)
{
    startApp(m_app);

    chooseFromTrayIconMenu(m_app, 2);
    QList<QByteArray> shown;
    ASSERT_TRUE(pollFor(30000, [&] {
        shown = settingsWindows();
        return shown.size() == 1;
    })) << "no settings window";
    const QByteArray window = shown.first();

    chooseFromTrayIconMenu(m_app, 2);
    ASSERT_TRUE(testsupport::waitForFocus(*m_session, window, 20000));
    EXPECT_EQ(settingsWindows(), QList<QByteArray>{window});

    // The window manager's close hides it; the application goes on.
    ASSERT_TRUE(testsupport::pressKeys(*m_session, QStringLiteral("alt+F4")));
    ASSERT_TRUE(pollFor(10000, [&] { return settingsWindows().isEmpty(); })) << "still shown after Alt+F4";
    EXPECT_EQ(m_app.state(), QProcess::Running);

    chooseFromTrayIconMenu(m_app, 2);
    ASSERT_TRUE(pollFor(30000, [&] {
        shown = settingsWindows();
        return shown.size() == 1;
    })) << "not shown again";
    EXPECT_EQ(shown.first(), window);
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

// A screen 1440 pixels high, where the Capture page is taller than the
// window's first place leaves room for.
class SettingsOnATallScreen : public SettingsWindowOnX
{
protected:
    [[nodiscard]] testsupport::XSession::Options sessionOptions() const override
    {
        testsupport::XSession::Options options;
        options.screen = QSize(2560, 1440);
        // Panels at the top and the bottom that hold their room, as XFCE's:
        // the window fits the free area between them.
        options.xfcePanel = true;
        return options;
    }

    // The window's client area on the root, as the server has it (xdotool's
    // own report counts the frame's offset twice).
    [[nodiscard]] std::optional<QRect> clientRect(const QByteArray &window) const
    {
        for (const WindowTree::Found &f : m_tree->viewableWindows())
            if (f.window == xcb_window_t(window.toULong()))
                return f.rect;
        return std::nullopt;
    }

    // The window manager's frame around the client: the root's child that
    // holds it.
    [[nodiscard]] std::optional<QRect> frameRect(const QByteArray &window) const
    {
        QHash<xcb_window_t, WindowTree::Found> byWindow;
        for (const WindowTree::Found &f : m_tree->viewableWindows())
            byWindow.insert(f.window, f);
        auto it = byWindow.constFind(xcb_window_t(window.toULong()));
        if (it == byWindow.cend())
            return std::nullopt;
        while (byWindow.contains(it->parent))
            it = byWindow.constFind(it->parent);
        return it->rect;
    }

    // The desktop's free area (_NET_WORKAREA), else the whole screen.
    [[nodiscard]] QRect workArea() const
    {
        QByteArray out;
        if (m_session->run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}, &out)) {
            const QList<QByteArray> parts = out.mid(out.indexOf('=') + 1).split(',');
            if (parts.size() >= 4)
                return QRect(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt(),
                             parts[3].trimmed().toInt());
        }
        return QRect(QPoint(0, 0), sessionOptions().screen);
    }

    // Where the tab of that title stands in the window's client area: the
    // strip is centred over the 640-point page, as the window lays it out.
    [[nodiscard]] static QPoint tabCentre(int index)
    {
        const SettingsTabStrip strip({{QStringLiteral("General"), BoardGlyph::gear},
                                      {QStringLiteral("Capture"), BoardGlyph::gear},
                                      {QStringLiteral("Review"), BoardGlyph::gear}});
        const QSize size = strip.sizeHint();
        const QPointF centre = strip.tabRects().at(index).center();
        return QPoint((640 - size.width()) / 2 + int(centre.x()),
                      (SettingsWindow::stripHeight - size.height()) / 2 + int(centre.y()));
    }
};

TEST_F(SettingsOnATallScreen, TheWindowStaysInsideTheScreenOnEveryPage)
{
    startAppAndWaitForIcon(m_app);
    WindowTree &tree = *m_tree;
    chooseFromTrayIconMenu(m_app, 2);
    QList<QByteArray> shown;
    ASSERT_TRUE(pollFor(30000, [&] {
        shown = settingsWindows();
        return shown.size() == 1;
    })) << "no settings window";
    const QByteArray window = shown.first();
    const QRect area = workArea();
    ASSERT_TRUE(caughtUp(m_app));

    std::optional<QRect> client = clientRect(window);
    ASSERT_TRUE(client);
    int height = client->height();
    // Capture (the tallest), Review, back to General, Capture again.
    for (const int index : {1, 2, 0, 1}) {
        tree.click(client->topLeft() + tabCentre(index));
        ASSERT_TRUE(caughtUp(m_app));
        client = clientRect(window);
        ASSERT_TRUE(client);
        EXPECT_NE(client->height(), height) << "page " << index << " not shown";
        height = client->height();
        const std::optional<QRect> frame = frameRect(window);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(area.contains(*frame)) << "page " << index << ": frame " << frame->x() << "," << frame->y()
                                            << " " << frame->width() << "x" << frame->height() << " outside "
                                            << area.x() << "," << area.y() << " " << area.width() << "x"
                                            << area.height();
        EXPECT_TRUE(frame->contains(*client)) << "frame " << frame->x() << "," << frame->y() << " " << frame->width()
                                              << "x" << frame->height() << " client " << client->x() << ","
                                              << client->y() << " " << client->width() << "x" << client->height();
    }
}

} // namespace
