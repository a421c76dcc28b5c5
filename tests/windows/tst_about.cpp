/*
 * Drives the about window through its controller on a virtual platform, with real Qt widgets and
 * key events. A test sets the virtual workspace's active window first, because show() notes it as
 * previousApp(); closing the window then either hands activation back, which the workspace records
 * in activations(), or leaves that list as it was. The copy button's label depends on the virtual
 * clock, which the tests advance by hand, so its timing is checked to the millisecond without
 * waiting.
 */
#include "windows/aboutcontroller.h"

#include "app/appmodel.h"
#include "platform/virtual/virtualplatform.h"
#include "windows/aboutview.h"
#include "windows/aboutwindow.h"

#include "printers.h"
#include "support/refusingclipboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace std::chrono_literals;

namespace {

// Each test gets its own platform and controller, so recorded activations and pending timers start
// empty. The controller is built on the platform, so it must stay declared after it: members are
// destroyed in reverse order.
class AboutFixture : public testing::Test
{
protected:
    VirtualPlatform platform;
    AboutController about{platform};

    VirtualWorkspace &workspace() { return platform.virtualWorkspace(); }
    // Another program's window, active and still there.
    void activateOther(std::uint32_t number)
    {
        // 4242 stands for a process other than ours; the test for our own window passes
        // applicationPid() in this place.
        workspace().setActiveWindow(ActiveWindow{number, 4242});
        // The list names just this window. A test that calls this for 77 and then 88 must list
        // both again if 77 is still to count as open.
        workspace().setExistingWindows({number});
    }
};

} // namespace

TEST_F(AboutFixture, BuildsTheWindowOnceAndKeepsItWhenClosed)
{
    // Nothing is built until the first show().
    EXPECT_EQ(about.window(), nullptr);
    about.show();
    AboutWindow *window = about.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(AboutView::contentWidth, AboutView::contentHeight));
    EXPECT_TRUE(window->property("tobrinel.capturable").toBool());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    window->close();
    EXPECT_FALSE(window->isVisible());
    about.show();
    // The same pointer as before the close: closing hides the window, so a pointer to it stays
    // usable across a close and a new show.
    EXPECT_EQ(about.window(), window);
    EXPECT_TRUE(window->isVisible());
    window->close();
}

TEST_F(AboutFixture, ShowsTheNameVersionAndPrivacyStatement)
{
    EXPECT_EQ(AboutView::nameText(), *infoPlistString("CFBundleDisplayName"));
    // Put together from the same build facts the view reads, so a new version number needs no
    // change here.
    EXPECT_EQ(AboutView::versionText(), "Version " + *infoPlistString("CFBundleShortVersionString") + " ("
                                            + *infoPlistString("CFBundleVersion") + ")");
    EXPECT_EQ(AboutView::privacyText(), "Everything stays on your computer.\nNo account.");
    // No rights notice among the build facts: the last line stays empty.
    EXPECT_EQ(AboutView::rightsText(), "");
}

TEST_F(AboutFixture, CopiedShowsUntilOneAndAHalfSecondsAfterTheLastPress)
{
    about.show();
    AboutView *view = about.window()->view();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A known other text, so that the comparison after the press cannot pass on something left in
    // the clipboard earlier.
    clipboard->setText("something else");
    QSignalSpy changes(clipboard, &QClipboard::dataChanged);

    EXPECT_EQ(view->copyButton()->text(), "Copy version info");
    view->copyButton()->click();
    EXPECT_EQ(clipboard->text(), versionInfoText());
    EXPECT_TRUE(view->isCopied());
    EXPECT_EQ(view->copyButton()->text(), "Copied");

    // The presses come at 0 s and 1 s. The first alone would end "Copied" at 1.5 s, yet it still
    // shows at 2 s and at 2.499 s and goes at 2.5 s, so the second press has to replace the first
    // one's timer.
    platform.virtualClock().advance(1s);
    view->copyButton()->click();
    EXPECT_EQ(clipboard->text(), versionInfoText());
    platform.virtualClock().advance(1s); // 2 s after the first press
    EXPECT_TRUE(view->isCopied());
    EXPECT_EQ(view->copyButton()->text(), "Copied");
    platform.virtualClock().advance(499ms);
    EXPECT_TRUE(view->isCopied());
    platform.virtualClock().advance(1ms);
    EXPECT_FALSE(view->isCopied());
    EXPECT_EQ(view->copyButton()->text(), "Copy version info");
    EXPECT_EQ(platform.clock().pendingCount(), 0u);
    // The second press writes the clipboard again although the text is the same. A lower bound,
    // since one write may signal more than once.
    EXPECT_GE(changes.count(), 2);
    about.window()->close();
}

TEST_F(AboutFixture, AViewGoneBeforeItsResetLeavesNothingBehind)
{
    {
        // A view without a window, destroyed at the end of this block; the pending count falling
        // from 1 to 0 shows that its destruction cancels the reset.
        AboutView view(platform.clock());
        view.copyVersionInfo();
        EXPECT_EQ(platform.clock().pendingCount(), 1u);
    }
    EXPECT_EQ(platform.clock().pendingCount(), 0u);
    platform.virtualClock().advance(2s); // nothing left to run on a deleted view
}

struct KeyCase
{
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    // The raw modifier state, handed to the key event beside Qt's modifiers. CtrlW and
    // CtrlWWithCapsLock differ in this field alone (0x4 against 0x6), so Qt's modifiers would not
    // tell them apart.
    quint32 nativeModifiers;
    bool closes;
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of KeyCase;
// without it a failure prints the struct's raw bytes.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class AboutKeys : public AboutFixture, public testing::WithParamInterface<KeyCase>
{
};

TEST_P(AboutKeys, OnlyEscAndExactlyCtrlWClose)
{
    const KeyCase c = GetParam();
    about.show();
    AboutWindow *window = about.window();
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, 0, 0, c.nativeModifiers);
    // Delivered synchronously, so the window's visibility can be checked on the next line.
    QApplication::sendEvent(window, &press);
    EXPECT_EQ(!window->isVisible(), c.closes);
    // For the cases whose key leaves the window open.
    window->close();
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    All, AboutKeys,
    testing::Values(KeyCase{"CtrlW", Qt::Key_W, Qt::ControlModifier, 0x4, true},
                    KeyCase{"Esc", Qt::Key_Escape, Qt::NoModifier, 0, true},
                    KeyCase{"CtrlAltW", Qt::Key_W, Qt::ControlModifier | Qt::AltModifier, 0xC, false},
                    KeyCase{"CtrlShiftW", Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, 0x5, false},
                    KeyCase{"CtrlSuperW", Qt::Key_W, Qt::ControlModifier | Qt::MetaModifier, 0x44, false},
                    // X11's Lock bit in the key event's state: Caps Lock is on.
                    KeyCase{"CtrlWWithCapsLock", Qt::Key_W, Qt::ControlModifier, 0x6, false},
                    KeyCase{"PlainW", Qt::Key_W, Qt::NoModifier, 0, false},
                    KeyCase{"CtrlQ", Qt::Key_Q, Qt::ControlModifier, 0x4, false}),
    [](const testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

TEST_F(AboutFixture, GivesActivationBackToTheWindowActiveBeforeIt)
{
    activateOther(77);
    about.show();
    ASSERT_TRUE(about.previousApp());
    EXPECT_EQ(about.previousApp()->number, 77u);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(about.window(), &esc);
    EXPECT_EQ(workspace().activations(), QList<std::uint32_t>{77});
    // Forgotten once used, so that a later close cannot activate 77 a second time.
    EXPECT_FALSE(about.previousApp());
    // Shown again while nothing is active: nothing more is activated on close.
    workspace().setActiveWindow(std::nullopt);
    about.show();
    about.window()->close();
    EXPECT_EQ(workspace().activations().size(), 1);
}

TEST_F(AboutFixture, ShowingWhileVisibleKeepsTheRememberedWindow)
{
    activateOther(77);
    about.show();
    activateOther(88);
    about.show();
    ASSERT_TRUE(about.previousApp());
    EXPECT_EQ(about.previousApp()->number, 77u);
    // Both windows exist at the close, so activating 77 is a matter of what was remembered and not
    // of 88 being gone.
    workspace().setExistingWindows({77, 88});
    about.window()->close();
    EXPECT_EQ(workspace().activations(), QList<std::uint32_t>{77});
}

TEST_F(AboutFixture, OurOwnOrNoActiveWindowIsNotRemembered)
{
    // Open and active, so its process id is the reason it is not remembered.
    workspace().setActiveWindow(ActiveWindow{55, QCoreApplication::applicationPid()});
    workspace().setExistingWindows({55});
    about.show();
    EXPECT_FALSE(about.previousApp());
    about.window()->close();
    workspace().setActiveWindow(std::nullopt);
    about.show();
    EXPECT_FALSE(about.previousApp());
    about.window()->close();
    EXPECT_TRUE(workspace().activations().isEmpty());
}

TEST_F(AboutFixture, AWindowGoneMeanwhileIsNotActivated)
{
    activateOther(77);
    about.show();
    // Emptied after show() has noted 77, so whether the window still exists has to be looked up at
    // the close.
    workspace().setExistingWindows({});
    about.window()->close();
    EXPECT_TRUE(workspace().activations().isEmpty());
    EXPECT_FALSE(about.previousApp());
}

// Closed once the window it noted has closed and the server gave its id to
// another program's window: that window is left alone.
TEST_F(AboutFixture, AWindowWhoseIdWentToAnotherProgramIsNotActivated)
{
    for (const bool reused : {false, true}) {
        SCOPED_TRACE(reused ? "the id went to another program" : "the window is still there");
        workspace().setExistingWindows({});
        workspace().openWindow(ActiveWindow{77, 4242});
        workspace().setActiveWindow(ActiveWindow{77, 4242});
        // Both rounds share one workspace whose activations add up: the first leaves one entry, so
        // the second starts at 1 and must compare only what comes after it.
        const qsizetype before = workspace().activations().size();
        about.show();
        if (reused) {
            workspace().closeWindow(77);
            // The number is 77 again and only the process differs, so a check that some window 77
            // exists would not be enough.
            workspace().openWindow(ActiveWindow{77, 5151});
        }
        QTest::keyClick(about.window()->windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(about.window()->isVisible());
        EXPECT_EQ(workspace().activations().mid(before), reused ? QList<std::uint32_t>{} : QList<std::uint32_t>{77});
    }
}

TEST_F(AboutFixture, AClipboardThatStaysAnotherProgramsSaysNotCopiedAndWhy)
{
    about.show();
    AboutView *view = about.window()->view();
    QGuiApplication::clipboard()->setText("something else");
    {
        testsupport::RefusingClipboard refusing(2);
        QTest::mouseClick(view->copyButton(), Qt::LeftButton);
        // One press makes two attempts before it gives up. The refusal ends with this block, which
        // lets the later press succeed.
        EXPECT_EQ(refusing.attempts(), 2);
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "something else");
    EXPECT_FALSE(view->isCopied());
    EXPECT_TRUE(view->isNotCopied());
    EXPECT_EQ(view->copyButton()->text(), "Not copied");
    EXPECT_EQ(view->copyButton()->toolTip(), "The clipboard could not be taken from the program that holds it.");
    // The failure label lasts as long as "Copied" does, and its tooltip goes with it.
    platform.virtualClock().advance(AboutView::copiedFor);
    EXPECT_EQ(view->copyButton()->text(), "Copy version info");
    EXPECT_TRUE(view->copyButton()->toolTip().isEmpty());

    // A later press that gets through says so.
    QTest::mouseClick(view->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), versionInfoText());
    EXPECT_EQ(view->copyButton()->text(), "Copied");
    about.window()->close();
}
