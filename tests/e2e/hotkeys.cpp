#include "hotkeys/hotkeycenter.h"
#include "platform/keytable.h"
#include "platform/x11/x11hotkeys.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

using Mods = KeyCombo::Modifiers;

namespace {

// A private X server for the test program, on a free display.
class XServer
{
public:
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_process.setProgram("Xvfb");
        m_process.setArguments({"-noreset", "-nolisten", "tcp", "-screen", "0", "1024x768x24",
                                "-displayfd", QString::number(fds[1])});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setChildProcessModifier([fd = fds[1]] { fcntl(fd, F_SETFD, 0); });
        m_process.start();
        ::close(fds[1]);
        QByteArray number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.isEmpty())
            m_name = ":" + number;
    }

    // Runs an X client program against this server; true when it succeeded.
    bool run(const QString &program, const QStringList &args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromLatin1(m_name));
        p.setProcessEnvironment(env);
        p.start(program, args);
        return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    ~XServer()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    [[nodiscard]] const QByteArray &name() const { return m_name; }

    // Runs xdotool against this server; true when it succeeded.
    bool xdotool(const QStringList &args) const { return run("xdotool", args); }

private:
    QProcess m_process;
    QByteArray m_name;
};

// Lets the event loop run for a while, or until `done` holds.
template<typename F>
bool spinUntil(F done, int ms = 2000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done())
            return true;
        QThread::msleep(5);
    }
    return done();
}

void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

class X11HotKeysTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server.name().isEmpty()) << "Xvfb did not start";
        // The default keymap gives Ctrl+Alt+F1..F12 to the server's console
        // switching, which swallows the press; desktops without consoles drop it.
        ASSERT_TRUE(server.run("setxkbmap", {"-layout", "us", "-option", "", "-option", "srvrkeys:none"}));
        hotKeys = std::make_unique<X11HotKeys>(server.name());
        ASSERT_TRUE(hotKeys->isConnected());
        center = std::make_unique<HotKeyCenter>(*hotKeys, HotKeyCenter::signatureOf("tobr"));
    }

    XServer server;
    std::unique_ptr<X11HotKeys> hotKeys;
    std::unique_ptr<HotKeyCenter> center;
    const KeyCombo ctrlAltF5{96, Mods::command | Mods::option};
};

} // namespace

TEST_F(X11HotKeysTest, RegisteredComboFiresOncePerPress)
{
    int fired = 0;
    ASSERT_TRUE(center->registerHotKey("captureArea", ctrlAltF5, [&] { ++fired; }).isActive);
    ASSERT_TRUE(server.xdotool({"key", "ctrl+alt+F5"}));
    EXPECT_TRUE(spinUntil([&] { return fired >= 1; }));
    spinFor(300);
    EXPECT_EQ(fired, 1);

    // Other modifiers, or none, are not this hot key.
    ASSERT_TRUE(server.xdotool({"key", "ctrl+F5"}));
    ASSERT_TRUE(server.xdotool({"key", "F5"}));
    ASSERT_TRUE(server.xdotool({"key", "ctrl+alt+shift+F5"}));
    spinFor(300);
    EXPECT_EQ(fired, 1);
}

TEST_F(X11HotKeysTest, FiresWithNumLockAndCapsLockOn)
{
    int fired = 0;
    ASSERT_TRUE(center->registerHotKey("captureArea", ctrlAltF5, [&] { ++fired; }).isActive);
    ASSERT_NE(hotKeys->masks().numLock, 0) << "the server has no Num Lock modifier";
    ASSERT_TRUE(server.xdotool({"key", "Num_Lock"}));
    ASSERT_TRUE(server.xdotool({"key", "ctrl+alt+F5"}));
    EXPECT_TRUE(spinUntil([&] { return fired == 1; }));
    ASSERT_TRUE(server.xdotool({"key", "Caps_Lock"}));
    ASSERT_TRUE(server.xdotool({"key", "ctrl+alt+F5"}));
    EXPECT_TRUE(spinUntil([&] { return fired == 2; }));
    ASSERT_TRUE(server.xdotool({"key", "Num_Lock"}));
    ASSERT_TRUE(server.xdotool({"key", "ctrl+alt+F5"}));
    EXPECT_TRUE(spinUntil([&] { return fired == 3; }));
    spinFor(300);
    EXPECT_EQ(fired, 3);
}

TEST_F(X11HotKeysTest, HoldingTheComboFiresOnce)
{
    int fired = 0;
    ASSERT_TRUE(center->registerHotKey("captureArea", ctrlAltF5, [&] { ++fired; }).isActive);
    ASSERT_TRUE(server.xdotool({"keydown", "ctrl+alt+F5"}));
    // Longer than the server's auto-repeat delay (660 ms by default).
    spinFor(1200);
    ASSERT_TRUE(server.xdotool({"keyup", "ctrl+alt+F5"}));
    spinFor(300);
    EXPECT_EQ(fired, 1);
}

TEST_F(X11HotKeysTest, ComboGrabbedByAnotherClientIsReportedFailed)
{
    const KeyCombo ctrlAltF6{97, Mods::command | Mods::option};
    // Another client takes Ctrl+Alt+F6 first.
    xcb_connection_t *other = xcb_connect(server.name().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const auto cookie = xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                             std::uint8_t(KeyTable::xKeysFromVirtual(97).first()), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    ASSERT_EQ(xcb_request_check(other, cookie), nullptr);

    int fired = 0;
    EXPECT_EQ(center->registerHotKey("captureScreen", ctrlAltF6, [&] { ++fired; }),
              HotKeyCenter::Registration::failed(HotKeyStatus::takenByAnotherClient));
    EXPECT_FALSE(center->registration("captureScreen"));
    ASSERT_TRUE(server.xdotool({"key", "ctrl+alt+F6"}));
    spinFor(300);
    EXPECT_EQ(fired, 0);

    // Once the other client lets go, the same combination registers.
    xcb_disconnect(other);
    EXPECT_TRUE(spinUntil([&] {
        return center->registerHotKey("captureScreen", ctrlAltF6, [&] { ++fired; }).isActive;
    }));
    ASSERT_TRUE(server.xdotool({"key", "ctrl+alt+F6"}));
    EXPECT_TRUE(spinUntil([&] { return fired == 1; }));
}

TEST_F(X11HotKeysTest, UnregisteredComboNoLongerFires)
{
    int fired = 0;
    ASSERT_TRUE(center->registerHotKey("captureArea", ctrlAltF5, [&] { ++fired; }).isActive);
    center->unregisterAll();
    ASSERT_TRUE(server.xdotool({"key", "ctrl+alt+F5"}));
    spinFor(300);
    EXPECT_EQ(fired, 0);
    // Another client can take it now.
    X11HotKeys second(server.name());
    HotKeyCenter secondCenter(second, HotKeyCenter::signatureOf("tobr"));
    EXPECT_TRUE(secondCenter.registerHotKey("captureArea", ctrlAltF5, {}).isActive);
}

TEST_F(X11HotKeysTest, KeyIsFoundByPositionWhateverTheLayout)
{
    // With a French layout the "4" key types an apostrophe; the hot key
    // Alt+Shift+Ctrl+4 still sits on that key.
    ASSERT_TRUE(server.run("setxkbmap", {"-layout", "fr", "-option", "srvrkeys:none"}));
    spinFor(200);
    int fired = 0;
    ASSERT_TRUE(center->registerHotKey("captureArea", KeyCombo{21, Mods(14)}, [&] { ++fired; }).isActive);
    // X key 13 is the "4" key's position.
    ASSERT_TRUE(server.xdotool({"keydown", "ctrl+alt+shift", "key", "13", "keyup", "ctrl+alt+shift"}));
    EXPECT_TRUE(spinUntil([&] { return fired == 1; }));
}

TEST(X11ServerShortcuts, ConsoleSwitchingKeysAreTheServers)
{
    XServer server;
    ASSERT_FALSE(server.name().isEmpty());
    ASSERT_TRUE(server.run("setxkbmap", {"-layout", "us", "-option", "", "-option", "srvrkeys:none"}));
    X11HotKeys plain(server.name());
    EXPECT_TRUE(plain.serverShortcuts().isEmpty());

    ASSERT_TRUE(server.run("setxkbmap", {"-layout", "us", "-option", ""}));
    X11HotKeys withConsoles(server.name());
    const QList<SystemShortcut> list = withConsoles.serverShortcuts();
    EXPECT_TRUE(list.contains(SystemShortcut{KeyCombo{96, Mods::command | Mods::option},
                                             "Switch to virtual terminal 5"}));
    EXPECT_EQ(list.size(), 12);
}
