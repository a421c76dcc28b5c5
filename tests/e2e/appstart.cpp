// The application binary on a real X server with a window manager and a tray
// host: it shows its tray icon and no window of its own, creates its tray
// folder, and ends cleanly on SIGTERM.

#include "support/tempdir.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <xcb/xcb.h>

#include <csignal>
#include <functional>
#include <optional>

using testsupport::TempDir;
using testsupport::XSession;

namespace {

bool pollFor(int timeoutMs, const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (done())
            return true;
        QThread::msleep(50);
    }
    return done();
}

// A look at the X server's windows, by the process that made them.
class WindowTree
{
public:
    explicit WindowTree(const QByteArray &display) : m_c(xcb_connect(display.constData(), nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~WindowTree() { xcb_disconnect(m_c); }

    xcb_atom_t atom(const char *name)
    {
        auto *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }

    QList<std::uint32_t> cardinals(xcb_window_t w, const char *property, xcb_atom_t type)
    {
        QList<std::uint32_t> values;
        auto *r = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, atom(property), type, 0, 1024), nullptr);
        if (r && r->format == 32) {
            const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
                values << v[i];
        }
        free(r);
        return values;
    }

    std::optional<std::uint32_t> pidOf(xcb_window_t w)
    {
        const auto v = cardinals(w, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        return v.isEmpty() ? std::nullopt : std::optional(v.first());
    }

    xcb_window_t parentOf(xcb_window_t w)
    {
        auto *r = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr);
        const xcb_window_t parent = r ? r->parent : xcb_window_t(XCB_WINDOW_NONE);
        free(r);
        return parent;
    }

    QList<xcb_window_t> all(xcb_window_t from)
    {
        QList<xcb_window_t> out;
        auto *r = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, from), nullptr);
        if (!r)
            return out;
        const xcb_window_t *children = xcb_query_tree_children(r);
        const int n = xcb_query_tree_children_length(r);
        QList<xcb_window_t> kids(children, children + n);
        free(r);
        for (xcb_window_t k : kids) {
            out << k;
            out << all(k);
        }
        return out;
    }

    bool isViewable(xcb_window_t w)
    {
        auto *r = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
        const bool viewable = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        free(r);
        return viewable;
    }

    // The viewable windows of `pid` that sit inside a window the window
    // manager lists for another program (the tray host's panel).
    QList<xcb_window_t> embeddedWindowsOf(std::uint32_t pid)
    {
        QList<xcb_window_t> out;
        const QList<std::uint32_t> clients = cardinals(m_root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
        for (xcb_window_t w : all(m_root)) {
            if (pidOf(w) != pid || !isViewable(w))
                continue;
            for (xcb_window_t p = parentOf(w); p != XCB_WINDOW_NONE && p != m_root; p = parentOf(p)) {
                if (clients.contains(p) && pidOf(p) != pid) {
                    out << w;
                    break;
                }
            }
        }
        return out;
    }

    // The windows the window manager lists (its taskbar's entries) made by `pid`.
    QList<xcb_window_t> managedWindowsOf(std::uint32_t pid)
    {
        QList<xcb_window_t> out;
        for (std::uint32_t w : cardinals(m_root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
            if (pidOf(w) == pid)
                out << w;
        }
        return out;
    }

    std::optional<std::uint32_t> trayOwnerPid()
    {
        auto *r = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom("_NET_SYSTEM_TRAY_S0")), nullptr);
        const xcb_window_t owner = r ? r->owner : xcb_window_t(XCB_WINDOW_NONE);
        free(r);
        return owner == XCB_WINDOW_NONE ? std::nullopt : pidOf(owner);
    }

private:
    xcb_connection_t *m_c;
    xcb_window_t m_root;
};

class AppStart : public testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        m_session = XSession::start({}, &error);
        if (!m_session)
            GTEST_SKIP() << "no X session: " << error.toStdString();
        ASSERT_TRUE(m_home.isValid());
    }

    void TearDown() override
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
    }

    QString trayFolder() const { return m_home.file(QStringLiteral("data/tobrinel")); }

    void startApp(QProcess &app)
    {
        QProcessEnvironment env = m_session->environment();
        // The test program itself draws offscreen; the application must not.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.file(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.file(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.file(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        // The X platform's D-Bus library keeps allocations for the life of
        // the process; a sanitizer build would report them at exit.
        QFile supp(m_home.file(QStringLiteral("lsan.supp")));
        if (supp.open(QIODevice::WriteOnly))
            supp.write("leak:libdbus-1\nleak:libfontconfig\n");
        supp.close();
        env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + supp.fileName());
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(TOBRINEL_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted(10000));
    }

    std::unique_ptr<XSession> m_session;
    TempDir m_home;
    QProcess m_app;
};

TEST_F(AppStart, ShowsATrayIconAndNoWindowMakesItsTrayFolderAndEndsOnSigterm)
{
    ASSERT_FALSE(QFileInfo::exists(trayFolder()));
    startApp(m_app);
    const auto pid = std::uint32_t(m_app.processId());
    WindowTree tree(m_session->displayName());
    ASSERT_TRUE(tree.trayOwnerPid().has_value());

    // Sanitizer builds start slowly, more so on a loaded machine.
    EXPECT_TRUE(pollFor(60000, [&] { return !tree.embeddedWindowsOf(pid).isEmpty(); }))
        << "no tray icon docked in the tray host";
    EXPECT_TRUE(pollFor(10000, [&] { return QFileInfo(trayFolder() + QStringLiteral("/captures")).isDir(); }));
    EXPECT_TRUE(QDir(trayFolder() + QStringLiteral("/captures")).isEmpty());
    // The tray icon lives in the tray host; nothing of ours is a managed window.
    QThread::msleep(500);
    EXPECT_TRUE(tree.managedWindowsOf(pid).isEmpty());
    EXPECT_EQ(m_app.state(), QProcess::Running);

    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(m_app.waitForFinished(15000));
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app.exitCode(), 0);
    EXPECT_TRUE(tree.embeddedWindowsOf(pid).isEmpty());
}

TEST_F(AppStart, ASecondCopyWaitsForTheFirstToEnd)
{
    startApp(m_app);
    WindowTree tree(m_session->displayName());
    const auto first = std::uint32_t(m_app.processId());
    ASSERT_TRUE(pollFor(60000, [&] { return !tree.embeddedWindowsOf(first).isEmpty(); }));

    QProcess second;
    startApp(second);
    QThread::msleep(1000);
    EXPECT_EQ(second.state(), QProcess::Running);
    EXPECT_TRUE(tree.embeddedWindowsOf(std::uint32_t(second.processId())).isEmpty());

    ::kill(pid_t(first), SIGTERM);
    ASSERT_TRUE(m_app.waitForFinished(15000));
    // The second goes on once the first has let go of the tray.
    EXPECT_TRUE(pollFor(60000, [&] { return !tree.embeddedWindowsOf(std::uint32_t(second.processId())).isEmpty(); }));
    ::kill(pid_t(second.processId()), SIGTERM);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
}

TEST_F(AppStart, ASecondCopyLeavesWhenTheFirstKeepsRunning)
{
    startApp(m_app);
    WindowTree tree(m_session->displayName());
    ASSERT_TRUE(pollFor(60000, [&] { return !tree.embeddedWindowsOf(std::uint32_t(m_app.processId())).isEmpty(); }));

    QProcess second;
    startApp(second);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

} // namespace
