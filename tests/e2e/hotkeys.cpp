#include "hotkeys/hotkeycenter.h"
#include "platform/keytable.h"
#include "platform/x11/x11hotkeys.h"

#include <gtest/gtest.h>

#include "support/e2echildren.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using testsupport::XSession;

using Mods = KeyCombo::Modifiers;

namespace {

// The X session with the keymap the tests expect: US layout, and no
// console-switching keys (the default keymap gives Ctrl+Alt+F1..F12 to the
// server, which swallows the press; desktops without consoles drop them).
std::unique_ptr<XSession> startSession(bool windowManager, QString *error)
{
    XSession::Options o;
    o.screen = QSize(1024, 768);
    o.windowManager = windowManager;
    o.trayHost = false;
    auto session = XSession::start(o, error);
    if (session && !session->run("setxkbmap", {"-layout", "us", "-option", "", "-option", "srvrkeys:none"})) {
        *error = "setxkbmap failed";
        return nullptr;
    }
    return session;
}

// Lets the event loop run for a while, or until `done` holds.
template<typename F>
bool spinUntil(F done, int ms = 15000)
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
        QString error;
        session = startSession(false, &error);
        ASSERT_TRUE(session) << error.toStdString();
        hotKeys = std::make_unique<X11HotKeys>(session->displayName());
        ASSERT_TRUE(hotKeys->isConnected());
        center = std::make_unique<HotKeyCenter>(*hotKeys, HotKeyCenter::signatureOf("tobr"));
    }

    bool xdotool(const QStringList &args) const { return testsupport::xdotool(*session, args); }

    // Presses a hot key of the test's own (Ctrl+Alt+F8) and waits until it
    // fires: the keys pressed before it have been handled by then, as the
    // server sends their events to the one connection in order.
    [[nodiscard]] bool earlierKeysHandled()
    {
        if (!center->registration(QStringLiteral("marker"))
            && !center->registerHotKey(QStringLiteral("marker"), ctrlAltF8, [this] { ++markers; }).isActive)
            return false;
        const int before = markers;
        return xdotool({"key", "ctrl+alt+F8"}) && spinUntil([&] { return markers > before; });
    }

    std::unique_ptr<XSession> session;
    std::unique_ptr<X11HotKeys> hotKeys;
    std::unique_ptr<HotKeyCenter> center;
    const KeyCombo ctrlAltF5{96, Mods::command | Mods::option};
    const KeyCombo ctrlAltF8{100, Mods::command | Mods::option};
    int markers = 0;
};

} // namespace

TEST_F(X11HotKeysTest, RegisteredComboFiresOncePerPress)
{
    int fired = 0;
    ASSERT_TRUE(center->registerHotKey("captureArea", ctrlAltF5, [&] { ++fired; }).isActive);
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+F5"}));
    EXPECT_TRUE(spinUntil([&] { return fired >= 1; }));
    ASSERT_TRUE(earlierKeysHandled());
    EXPECT_EQ(fired, 1);

    // Other modifiers, or none, are not this hot key.
    ASSERT_TRUE(xdotool({"key", "ctrl+F5"}));
    ASSERT_TRUE(xdotool({"key", "F5"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+shift+F5"}));
    ASSERT_TRUE(earlierKeysHandled());
    EXPECT_EQ(fired, 1);
}

TEST_F(X11HotKeysTest, FiresWithNumLockAndCapsLockOn)
{
    int fired = 0;
    ASSERT_TRUE(center->registerHotKey("captureArea", ctrlAltF5, [&] { ++fired; }).isActive);
    ASSERT_NE(hotKeys->masks().numLock, 0) << "the server has no Num Lock modifier";
    ASSERT_TRUE(xdotool({"key", "Num_Lock"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+F5"}));
    EXPECT_TRUE(spinUntil([&] { return fired == 1; }));
    ASSERT_TRUE(xdotool({"key", "Caps_Lock"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+F5"}));
    EXPECT_TRUE(spinUntil([&] { return fired == 2; }));
    ASSERT_TRUE(xdotool({"key", "Num_Lock"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+F5"}));
    EXPECT_TRUE(spinUntil([&] { return fired == 3; }));
    ASSERT_TRUE(earlierKeysHandled());
    EXPECT_EQ(fired, 3);
}

TEST_F(X11HotKeysTest, HoldingTheComboFiresOnce)
{
    int fired = 0;
    ASSERT_TRUE(center->registerHotKey("captureArea", ctrlAltF5, [&] { ++fired; }).isActive);
    ASSERT_TRUE(xdotool({"keydown", "ctrl+alt+F5"}));
    // Held for longer than the server's auto-repeat delay (660 ms by
    // default): the time a user holds the keys, not a wait for a result.
    spinFor(1200);
    ASSERT_TRUE(xdotool({"keyup", "ctrl+alt+F5"}));
    ASSERT_TRUE(earlierKeysHandled());
    EXPECT_EQ(fired, 1);
}

TEST_F(X11HotKeysTest, ComboGrabbedByAnotherClientIsReportedFailed)
{
    const KeyCombo ctrlAltF6{97, Mods::command | Mods::option};
    // Another client takes Ctrl+Alt+F6 first.
    xcb_connection_t *other = xcb_connect(session->displayName().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const auto cookie = xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                             std::uint8_t(KeyTable::xKeysFromVirtual(97).first()), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    ASSERT_EQ(xcb_request_check(other, cookie), nullptr);

    int fired = 0;
    EXPECT_EQ(center->registerHotKey("captureScreen", ctrlAltF6, [&] { ++fired; }),
              HotKeyCenter::Registration::failed(HotKeyStatus::takenByAnotherClient));
    EXPECT_FALSE(center->registration("captureScreen"));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+F6"}));
    ASSERT_TRUE(earlierKeysHandled());
    EXPECT_EQ(fired, 0);

    // Once the other client lets go, the same combination registers.
    xcb_disconnect(other);
    EXPECT_TRUE(spinUntil([&] {
        return center->registerHotKey("captureScreen", ctrlAltF6, [&] { ++fired; }).isActive;
    }));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+F6"}));
    EXPECT_TRUE(spinUntil([&] { return fired == 1; }));
}

TEST_F(X11HotKeysTest, UnregisteredComboNoLongerFires)
{
    int fired = 0;
    ASSERT_TRUE(center->registerHotKey("captureArea", ctrlAltF5, [&] { ++fired; }).isActive);
    center->unregisterAll();
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+F5"}));
    ASSERT_TRUE(earlierKeysHandled());
    EXPECT_EQ(fired, 0);
    // Another client can take it now.
    X11HotKeys second(session->displayName());
    HotKeyCenter secondCenter(second, HotKeyCenter::signatureOf("tobr"));
    EXPECT_TRUE(secondCenter.registerHotKey("captureArea", ctrlAltF5, {}).isActive);
}

TEST_F(X11HotKeysTest, KeyIsFoundByPositionWhateverTheLayout)
{
    // With a French layout the "4" key types an apostrophe; the hot key
    // Ctrl+Alt+Shift+4 still sits on that key.
    // Registered at once: the key is found by its position, which the new
    // layout does not move, whether or not its mapping notice came yet.
    ASSERT_TRUE(session->run("setxkbmap", {"-layout", "fr", "-option", "srvrkeys:none"}));
    int fired = 0;
    ASSERT_TRUE(center->registerHotKey("captureArea", KeyCombo{21, Mods(14)}, [&] { ++fired; }).isActive);
    // X key 13 is the "4" key's position.
    ASSERT_TRUE(xdotool({"keydown", "ctrl+alt+shift", "key", "13", "keyup", "ctrl+alt+shift"}));
    EXPECT_TRUE(spinUntil([&] { return fired == 1; }));
}

TEST(X11ServerShortcuts, ConsoleSwitchingKeysAreTheServers)
{
    QString error;
    auto session = startSession(false, &error);
    ASSERT_TRUE(session) << error.toStdString();
    X11HotKeys plain(session->displayName());
    EXPECT_TRUE(plain.serverShortcuts().isEmpty());

    ASSERT_TRUE(session->run("setxkbmap", {"-layout", "us", "-option", ""}));
    X11HotKeys withConsoles(session->displayName());
    const QList<SystemShortcut> list = withConsoles.serverShortcuts();
    EXPECT_TRUE(list.contains(SystemShortcut{KeyCombo{96, Mods::command | Mods::option},
                                             "Switch to virtual terminal 5"}));
    EXPECT_EQ(list.size(), 12);
    // They count among the desktop's shortcuts for the clash checks.
    EXPECT_TRUE(withConsoles.desktopShortcuts().contains(list.first()));
}

TEST(X11WindowManagerKeys, ComboTheWindowManagerHoldsIsRefused)
{
    // The keymap stays as the server starts it: a keymap change makes openbox
    // give up its grabs and take them again, and a grab of ours in between
    // would win.
    QString error;
    const auto session = testsupport::startSmallSession(&error);
    ASSERT_TRUE(session) << error.toStdString();
    X11HotKeys hotKeys(session->displayName());
    HotKeyCenter center(hotKeys, HotKeyCenter::signatureOf("tobr"));
    // openbox's default bindings close a window with Alt+F4. It grabs its keys
    // a moment after it has taken the screen; a grab that succeeds before that
    // is let go at once so that openbox still gets it.
    HotKeyCenter::Registration r;
    EXPECT_TRUE(spinUntil([&] {
        r = center.registerHotKey("captureWindow", KeyCombo{118, Mods::option}, {});
        center.unregisterHotKey("captureWindow");
        return !r.isActive;
    }, 5000));
    EXPECT_EQ(r, HotKeyCenter::Registration::failed(HotKeyStatus::takenByAnotherClient));
    EXPECT_TRUE(center.registerHotKey("captureArea", KeyCombo{21, Mods(14)}, {}).isActive);
}
