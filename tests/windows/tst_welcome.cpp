/*
 * Checks the window that asks for the screen recording permission: its texts, steps, buttons, size
 * and layout. Two flags, permission granted and permission turned off again, select a WelcomeFace,
 * and a WelcomeView shows that face and changes it when its PermissionMonitor sees the permission
 * change. The tests switch the permission on a virtual platform, refresh the monitor and then read
 * the view. The monitor has to be made while the permission is off: a grant seen later asks for a
 * relaunch, whereas a monitor made with the permission on starts in the state "on".
 */
#include "windows/welcomewindow.h"

#include "platform/virtual/virtualplatform.h"
#include "ui/buttons.h"
#include "printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>

using namespace std::chrono_literals;
using Step = WelcomeFace::Step;

namespace {

// A welcome view over a permission monitor on the virtual platform, with
// actions that count their calls.
class WelcomeFixture : public testing::Test
{
protected:
    // The refresh has the monitor read the new value at once, so a view can be checked right after
    // this returns, with no waiting.
    void setGranted(bool granted)
    {
        platform.virtualPermission().setGranted(granted);
        monitor->refresh();
    }

    // The order in the braces is the order of the fields: open settings, later, relaunch. The
    // lambdas hold the fixture's address, so they are valid only as long as the test object.
    WelcomeActions countingActions()
    {
        return {[this] { ++openSettings; }, [this] { ++later; }, [this] { ++relaunch; }};
    }

    // The event goes straight to the target, so the widget needs neither to be shown nor to have
    // the focus. Enter carries the keypad modifier, as it does on a real keypad, and must still
    // count as unmodified.
    void pressReturn(QWidget *target, Qt::Key key = Qt::Key_Return)
    {
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }

    // Declared before the monitor because members are made in this order and the monitor's
    // initializer uses the platform. Destruction runs the other way, so the monitor goes first.
    VirtualPlatform platform;
    // Made with the permission off: at launch it was not granted.
    std::unique_ptr<PermissionMonitor> monitor = [this] {
        platform.virtualPermission().setGranted(false);
        return std::make_unique<PermissionMonitor>(platform.permission(), platform.clock());
    }();
    int openSettings = 0;
    int later = 0;
    int relaunch = 0;
};

// The two flags are the input of WelcomeFace::make; the texts and steps after them are the face
// expected for it.
struct FaceCase
{
    const char *name;
    bool granted;
    // Whether the permission had been on before and was turned off. It changes the title and
    // subtitle only while the permission is off.
    bool offAgain;
    const char *title;
    const char *subtitle;
    std::array<Step, 3> steps;
    const char *status;
    const char *first;
    const char *second;
};

// GoogleTest finds this by the argument's type and prints the case's name in place of the struct's
// raw bytes.
void PrintTo(const FaceCase &c, std::ostream *os)
{
    *os << c.name;
}

class WelcomeFaces : public testing::TestWithParam<FaceCase>
{
};

} // namespace

TEST_P(WelcomeFaces, ShowTheirTextsAndSteps)
{
    const FaceCase c = GetParam();
    const WelcomeFace face = WelcomeFace::make(c.granted, c.offAgain);
    EXPECT_EQ(face.title, c.title);
    EXPECT_EQ(face.subtitle, c.subtitle);
    EXPECT_EQ(face.steps, c.steps);
    EXPECT_EQ(face.status, c.status);
    EXPECT_EQ(face.firstButton, c.first);
    EXPECT_EQ(face.secondButton, c.second);
}

// Four cases cover both flags in full. The two granted ones expect the same face: once the
// permission is on, an earlier revocation makes no difference.
INSTANTIATE_TEST_SUITE_P(
    All, WelcomeFaces,
    testing::Values(
        FaceCase{"FirstLaunch", false, false, "Tobrinel needs to see your screen",
                 "Screen Recording lets Tobrinel capture what you select. Nothing leaves your computer.",
                 {Step::current, Step::plain, Step::plain}, "Waiting for permission", "Later", "Open Settings"},
        FaceCase{"Revoked", false, true, "Screen Recording is off",
                 "The desktop turned off Screen Recording for Tobrinel.",
                 {Step::current, Step::plain, Step::plain}, "Waiting for permission", "Later", "Open Settings"},
        FaceCase{"Granted", true, false, "One more step: reopen Tobrinel",
                 "The desktop applies Screen Recording once Tobrinel opens again.",
                 {Step::done, Step::done, Step::current}, "Screen Recording is on", "Reopen later",
                 "Reopen Tobrinel"},
        FaceCase{"GrantedAfterRevocation", true, true, "One more step: reopen Tobrinel",
                 "The desktop applies Screen Recording once Tobrinel opens again.",
                 {Step::done, Step::done, Step::current}, "Screen Recording is on", "Reopen later",
                 "Reopen Tobrinel"}),
    [](const testing::TestParamInfo<FaceCase> &info) { return std::string(info.param.name); });

TEST(WelcomeSteps, TextsAndWhatAScreenReaderHears)
{
    EXPECT_EQ(WelcomeFace::stepTexts(),
              (QStringList{"Open Settings.", "Turn on Tobrinel.",
                           "Reopen Tobrinel when asked. Your tray and open review are kept."}));
    // A step that is neither current nor done has an empty value, so only progress is put into
    // words.
    EXPECT_EQ(WelcomeFace::stepAccessibleValue(0, Step::current), "current step");
    EXPECT_EQ(WelcomeFace::stepAccessibleValue(0, Step::done), "done");
    EXPECT_EQ(WelcomeFace::stepAccessibleValue(1, Step::plain), "");
    EXPECT_EQ(WelcomeFace::stepAccessibleValue(1, Step::done), "done");
    EXPECT_EQ(WelcomeFace::stepAccessibleValue(2, Step::plain), "");
    EXPECT_EQ(WelcomeFace::stepAccessibleValue(2, Step::current), "current step");
}

TEST_F(WelcomeFixture, SwitchesLiveWhenThePermissionIsGranted)
{
    WelcomeView view(*monitor, false, countingActions());
    EXPECT_EQ(view.titleText(), "Tobrinel needs to see your screen");
    EXPECT_EQ(view.statusText(), "Waiting for permission");
    // Made after the view, so it counts only changes and not the first face.
    QSignalSpy changed(&view, &WelcomeView::faceChanged);

    setGranted(true);
    // The monitor saw the permission off when it was made, so the grant counts only after a
    // relaunch.
    ASSERT_EQ(monitor->state(), PermissionMonitor::State::grantedNeedsRelaunch);
    // One signal for the whole change, although title, subtitle, status and both buttons differ.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(view.titleText(), "One more step: reopen Tobrinel");
    EXPECT_EQ(view.subtitleText(), "The desktop applies Screen Recording once Tobrinel opens again.");
    EXPECT_EQ(view.statusText(), "Screen Recording is on");
    EXPECT_EQ(view.firstButton()->text(), "Reopen later");
    EXPECT_EQ(view.defaultButton()->text(), "Reopen Tobrinel");
    EXPECT_EQ(view.face(), WelcomeFace::make(true, false));

    // Turning the permission off again brings back the first-launch text, not the one for a
    // revocation: the view was made with false for that flag and goes on using it.
    setGranted(false);
    EXPECT_EQ(view.titleText(), "Tobrinel needs to see your screen");
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(WelcomeFixture, OnAndWaitingForARelaunchLookTheSame)
{
    WelcomeView waiting(*monitor, false, {});
    setGranted(true);
    // This second monitor is made with the permission already on, so it starts as "on", while the
    // first went from off to granted. The two states differ, but the faces must not.
    auto onMonitor = PermissionMonitor(platform.permission(), platform.clock());
    ASSERT_EQ(onMonitor.state(), PermissionMonitor::State::on);
    WelcomeView on(onMonitor, false, {});
    EXPECT_EQ(on.face(), waiting.face());
    EXPECT_EQ(on.titleText(), waiting.titleText());
}

TEST_F(WelcomeFixture, ReturnPressesTheDefaultButtonOfEachFace)
{
    WelcomeView view(*monitor, true, countingActions());
    pressReturn(&view);
    EXPECT_EQ(openSettings, 1);
    pressReturn(&view, Qt::Key_Enter);
    EXPECT_EQ(openSettings, 2);
    // With the other button focused, Return still goes to the default one.
    pressReturn(view.firstButton());
    EXPECT_EQ(openSettings, 3);
    EXPECT_EQ(later, 0);

    // The grant changes what the default button does, so the same key now counts a relaunch and
    // openSettings stays at 3.
    setGranted(true);
    pressReturn(&view);
    EXPECT_EQ(relaunch, 1);
    EXPECT_EQ(openSettings, 3);

    // Modified Return is not the default action.
    QKeyEvent ctrlReturn(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(&view, &ctrlReturn);
    EXPECT_EQ(relaunch, 1);
}

TEST_F(WelcomeFixture, ButtonsCallTheirActions)
{
    WelcomeView view(*monitor, false, countingActions());
    view.firstButton()->click();
    view.defaultButton()->click();
    EXPECT_EQ(later, 1);
    EXPECT_EQ(openSettings, 1);
    // The first button means "later" in both faces; the default button goes from opening the
    // settings to relaunching.
    setGranted(true);
    view.firstButton()->click();
    view.defaultButton()->click();
    EXPECT_EQ(later, 2);
    EXPECT_EQ(relaunch, 1);
    EXPECT_EQ(openSettings, 1);
    // Empty actions do nothing.
    WelcomeView bare(*monitor, false, {});
    bare.firstButton()->click();
    bare.defaultButton()->click();
}

TEST_F(WelcomeFixture, TheWindowIsTitledByRevocationAndKeepsItsTitle)
{
    WelcomeWindow first(*monitor, false, {});
    EXPECT_EQ(first.windowTitle(), "Welcome to Tobrinel");
    WelcomeWindow revoked(*monitor, true, {});
    EXPECT_EQ(revoked.windowTitle(), "Screen Recording is off");
    EXPECT_EQ(revoked.view()->titleText(), "Screen Recording is off");
    // The window title was settled by the flag given at construction, while the title inside the
    // view follows the permission.
    setGranted(true);
    EXPECT_EQ(revoked.windowTitle(), "Screen Recording is off");
    EXPECT_EQ(revoked.view()->titleText(), "One more step: reopen Tobrinel");
}

TEST_F(WelcomeFixture, TheWindowIsExactlyTheViewsSizeAndCapturable)
{
    WelcomeWindow window(*monitor, false, {});
    EXPECT_EQ(window.size(), QSize(600, 432));
    EXPECT_EQ(window.view()->size(), QSize(600, 432));
    // Equal limits keep the user from resizing the window, which the fixed layout of the view
    // relies on.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    // A property that was never set reads as false, so this also fails when the window does not
    // set it.
    EXPECT_TRUE(window.property("tobrinel.capturable").toBool());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST_F(WelcomeFixture, ClosingTellsAndDeletesTheWindow)
{
    // Becomes null by itself when the window is deleted, which is how the end of the test can
    // tell.
    QPointer<WelcomeWindow> window;
    auto actions = countingActions();
    // Captures the pointer by reference because the window does not exist yet; it is assigned
    // below, before any click can run this.
    actions.later = [&window] {
        if (window)
            window->close();
    };
    // Nothing here owns the window: closing it is what has to delete it, so it must be on the
    // heap.
    window = new WelcomeWindow(*monitor, false, actions);
    window->present();
    EXPECT_TRUE(window->isVisible());
    QSignalSpy closed(window.data(), &WelcomeWindow::closed);
    // The click closes the window from inside its own button's handler. Deleting it right there
    // would destroy the button while it is still running, so the deletion has to wait.
    window->view()->firstButton()->click();
    EXPECT_EQ(closed.count(), 1);
    // No event loop runs in the test, so the deferred deletion is carried out by asking for that
    // event type by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(WelcomeFixture, TheViewOutlivesItsMonitorQuietly)
{
    WelcomeView view(*monitor, false, countingActions());
    // Destroys the monitor while the view still exists. The click and the read after it must work
    // without touching it.
    monitor.reset();
    view.defaultButton()->click();
    EXPECT_EQ(openSettings, 1);
    EXPECT_EQ(view.titleText(), "Tobrinel needs to see your screen");
}

TEST_F(WelcomeFixture, LongestTextsFitWithoutTruncation)
{
    // Every text wraps within the fixed frame: each label gets at least the
    // height its text needs at its width, in both faces.
    for (const bool granted : {false, true}) {
        setGranted(granted);
        // Made with the revocation flag on, so the pass with false measures the revoked face and
        // the one with true the face that asks to reopen.
        WelcomeWindow window(*monitor, true, {});
        window.show();
        const QList<QLabel *> labels = window.view()->findChildren<QLabel *>();
        // Title, subtitle and three steps make at least five. Without this the loop would pass on
        // an empty list.
        ASSERT_GE(labels.size(), 5);
        for (QLabel *label : labels) {
            const int need = label->heightForWidth(label->width());
            EXPECT_GE(label->height(), need) << label->text().toStdString();
            EXPECT_LE(label->geometry().bottom(), window.view()->height());
        }
        // The view is 432 high, so the button must end at 404 or above, which leaves a margin of
        // 28 below it.
        EXPECT_LE(window.view()->defaultButton()->geometry().bottom(), 432 - 28);
        window.close();
    }
}

TEST_F(WelcomeFixture, StepMarkersSitLevelWithTheCapitalsOfTheirFirstLine)
{
    WelcomeWindow window(*monitor, false, {});
    // Showing the window has its layout done; before that the positions read below would not be
    // final.
    window.show();
    // Both lists are found by object name and paired by index, so the texts and the markers must
    // have been added in the same order.
    const QList<QLabel *> texts = window.view()->findChildren<QLabel *>("stepText");
    const QList<QWidget *> markers = window.view()->findChildren<QWidget *>("stepMarker");
    ASSERT_EQ(texts.size(), 3);
    ASSERT_EQ(markers.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QFontMetricsF metrics(texts[i]->font());
        // The marker's 22-point circle is drawn at the bottom of its widget.
        const qreal circleMiddle = markers[i]->mapTo(window.view(), QPoint(0, 0)).y() + markers[i]->height() - 11;
        // The baseline lies one ascent below the top of the text, and the middle of a capital half
        // a cap height above the baseline. With an ascent of 12 and a cap height of 9 that is 7.5
        // below the top.
        const qreal capMiddle = texts[i]->mapTo(window.view(), QPoint(0, 0)).y() + texts[i]->contentsMargins().top()
            + metrics.ascent() - metrics.capHeight() / 2;
        EXPECT_NEAR(circleMiddle, capMiddle, 1.0) << i;
    }
    window.close();
}
