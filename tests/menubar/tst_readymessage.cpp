/*
 * Checks the message that tells the user screen recording is on: its text, its chips, its window
 * flags and its place on the screen. The first tests look at a ReadyMessage alone. The last one
 * goes through HUDPanel, which replaces and hides the message, on a virtual clock so that no real
 * time passes.
 */
#include "menubar/readymessage.h"

#include "menubar/copiedmessage.h"
#include "menubar/hudpanel.h"
#include "platform/virtual/virtualclock.h"
#include "ui/keychips.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

using namespace std::chrono_literals;

TEST(ReadyMessage, ShowsTheAreaShortcutsChips)
{
    const QStringList symbols{"⌥", "⇧", "⌘", "4"};
    ReadyMessage message(symbols);
    EXPECT_EQ(message.shortcut(), symbols);
    EXPECT_EQ(ReadyMessage::text(), "Screen Recording is on. Try");
    ReadyMessage none({});
    EXPECT_LT(none.sizeHint().width(), message.sizeHint().width());
    EXPECT_GE(message.sizeHint().height(), 40); // the chips and 10 pt above and below
}

TEST(ReadyMessage, NeverTakesFocusOrThePointer)
{
    ReadyMessage message({"F6"});
    EXPECT_TRUE(message.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(message.windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(message.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(message.focusPolicy(), Qt::NoFocus);
}

TEST(ReadyMessage, StandsAtTheBottomCentre)
{
    const QRect r = ReadyMessage::placement(QSize(300, 40), QRect(0, 0, 1000, 800));
    // A width of 300 centred in 1000 spans x 350 to 649, and QRect rounds the middle, 499.5, down
    // to 499.
    EXPECT_EQ(r.center().x(), 499);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: row 703 leaves 96
    // rows free below the message.
    EXPECT_EQ(r.bottom(), 800 - 96 - 1);
}

TEST(ReadyMessage, ShowingTwiceLeavesOnePanelHiddenAFullDelayAfterTheSecond)
{
    VirtualClock clock;
    HUDPanel hud(clock);
    hud.showReady({"F6"}, 3s);
    QPointer<QWidget> first = hud.panel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    clock.advance(2s);
    hud.showReady({"F6"}, 3s);
    QPointer<QWidget> second = hud.panel();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    // QPointer turns null once its widget is deleted, so the first panel may be either deleted or
    // just hidden.
    EXPECT_TRUE(!first || !first->isVisible());
    clock.advance(2s); // past the first message's time
    EXPECT_EQ(hud.panel(), second);
    EXPECT_TRUE(second->isVisible());
    // The second message was shown at 2 s for 3 s, so it is due at 5 s, which this step reaches.
    clock.advance(1s);
    EXPECT_EQ(hud.panel(), nullptr);
    EXPECT_TRUE(!second || !second->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}
