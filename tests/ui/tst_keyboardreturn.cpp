// Where the keyboard goes when a window of ours that took it closes: back to
// another program's window while it exists, to one of ours while it is
// shown (through its own way of taking it when it has one), else nowhere.

#include "platform/virtual/virtualplatform.h"
#include "platform/virtual/virtualwindowcapture.h"
#include "support/virtualdesktop.h"
#include "ui/keyboardreturn.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

namespace {

// A window of ours that takes the keyboard its own way, as the tray does.
class TakerWindow : public QWidget, public KeyboardTaker
{
public:
    bool takeKeyboardBack() override
    {
        ++taken;
        return true;
    }
    [[nodiscard]] bool refusesKeyboard() const override { return refuses; }
    int taken = 0;
    bool refuses = false;
};

class KeyboardReturnTest : public testing::Test
{
protected:
    void SetUp() override
    {
        taker.setWindowFlags(Qt::Tool);
        plain.setWindowFlags(Qt::Tool);
        taker.winId();
        plain.winId();
        platform->virtualWorkspace().setExistingWindows({77});
    }
    ActiveWindow own(const QWidget &w) const
    {
        return ActiveWindow{std::uint32_t(w.winId()), QCoreApplication::applicationPid()};
    }
    const QList<std::uint32_t> &programs() const { return platform->virtualWorkspace().activations(); }
    const QList<std::uint32_t> &ours() const { return platform->virtualWindowCapture().activated(); }

    std::unique_ptr<VirtualPlatform> platform = testsupport::makeVirtualPlatform({{Rect(0, 0, 800, 600)}});
    TakerWindow taker;
    QWidget plain;
};

} // namespace

TEST_F(KeyboardReturnTest, GoesBackToTheWindowThatHadItWhileItCanTakeIt)
{
    struct Case
    {
        const char *name;
        std::function<std::optional<ActiveWindow>()> active;
        std::function<void()> meanwhile;
        QList<std::uint32_t> programs;
        bool ourPlainOne;
        int taken;
    };
    const Case cases[] = {
        {"another program's window", [] { return ActiveWindow{77, 4242}; }, [] {}, {77}, false, 0},
        {"another program's window, gone meanwhile", [] { return ActiveWindow{88, 4242}; }, [] {}, {}, false, 0},
        {"another program's window, closed and its id given to another program's window",
         [] { return ActiveWindow{77, 4242}; },
         [&] {
             platform->virtualWorkspace().closeWindow(77);
             platform->virtualWorkspace().openWindow(ActiveWindow{77, 5151});
         },
         {}, false, 0},
        {"another program's window, its id still that program's", [] { return ActiveWindow{77, 4242}; },
         [&] {
             platform->virtualWorkspace().closeWindow(77);
             platform->virtualWorkspace().openWindow(ActiveWindow{77, 4242});
         },
         {77}, false, 0},
        {"the tray, shown", [&] { return own(taker); }, [&] { taker.show(); }, {}, false, 1},
        {"the tray, hidden meanwhile", [&] { return own(taker); }, [&] { taker.hide(); }, {}, false, 0},
        {"a window of ours, shown", [&] { return own(plain); }, [&] { plain.show(); }, {}, true, 0},
        {"a window of ours, hidden meanwhile", [&] { return own(plain); }, [&] { plain.hide(); }, {}, false, 0},
        {"no window", [] { return std::optional<ActiveWindow>(); }, [] {}, {}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        taker.taken = 0;
        platform = testsupport::makeVirtualPlatform({{Rect(0, 0, 800, 600)}});
        platform->virtualWorkspace().setExistingWindows({77});
        platform->virtualWorkspace().setActiveWindow(c.active());
        KeyboardReturn back(*platform);
        back.note();
        // A second note while the first is kept changes nothing.
        platform->virtualWorkspace().setActiveWindow(ActiveWindow{99, 4242});
        back.note();
        c.meanwhile();
        back.giveBack();
        EXPECT_EQ(programs(), c.programs);
        EXPECT_EQ(ours(), c.ourPlainOne ? QList<std::uint32_t>{std::uint32_t(plain.winId())} : QList<std::uint32_t>{});
        EXPECT_EQ(taker.taken, c.taken);
        // Given back once: noted afresh only.
        EXPECT_FALSE(back.noted());
        back.giveBack();
        EXPECT_EQ(programs(), c.programs);
    }
}

// The desktop names active a window of ours that refuses the keyboard (i3
// focuses the held tray as it raises it): the window of ours with the input
// focus is noted instead, and gets the keyboard back.
TEST_F(KeyboardReturnTest, NotesTheWindowWithTheFocusWhenTheOneNamedRefusesIt)
{
    struct Case
    {
        const char *name;
        bool refuses;
        bool focusOnPlain;
        bool plainNoted;
    };
    const Case cases[] = {
        {"named, refusing, another of ours has the focus", true, true, true},
        {"named, taking it, another of ours has the focus", false, true, false},
        {"named, refusing, none of ours has the focus", true, false, false},
    };
    taker.show();
    plain.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        taker.taken = 0;
        taker.refuses = c.refuses;
        platform = testsupport::makeVirtualPlatform({{Rect(0, 0, 800, 600)}});
        platform->virtualWorkspace().setActiveWindow(own(taker));
        platform->virtualWindowCapture().setKeyboard(c.focusOnPlain ? std::optional(std::uint32_t(plain.winId()))
                                                                    : std::nullopt);
        KeyboardReturn back(*platform);
        back.note();
        EXPECT_EQ(back.noted(), c.plainNoted ? own(plain) : own(taker));
        back.giveBack();
        EXPECT_EQ(ours(), c.plainNoted ? QList<std::uint32_t>{std::uint32_t(plain.winId())} : QList<std::uint32_t>{});
        EXPECT_EQ(taker.taken, c.plainNoted ? 0 : 1);
    }
}

TEST_F(KeyboardReturnTest, AFollowedWindowNotesAtItsShowAndGivesBackAtItsHide)
{
    QWidget window;
    KeyboardReturn::follow(&window, *platform);
    platform->virtualWorkspace().setActiveWindow(ActiveWindow{77, 4242});
    window.show();
    // Shown again while shown: the first noted stays.
    platform->virtualWorkspace().setActiveWindow(ActiveWindow{88, 4242});
    window.show();
    EXPECT_TRUE(programs().isEmpty());
    window.hide();
    EXPECT_EQ(programs(), QList<std::uint32_t>{77});
    // Shown again: what has the keyboard then gets it back.
    platform->virtualWorkspace().setExistingWindows({77, 88});
    platform->virtualWorkspace().setActiveWindow(ActiveWindow{88, 4242});
    window.show();
    window.close();
    EXPECT_EQ(programs(), (QList<std::uint32_t>{77, 88}));
}

// The program the keyboard went back to stands for where the user works
// until the keyboard moves on to another program's window; our own windows
// or none in between keep it.
TEST_F(KeyboardReturnTest, TheProgramGivenTheKeyboardIsForgottenOnceItMovesOnToAnother)
{
    VirtualWorkspace &workspace = platform->virtualWorkspace();
    workspace.setExistingWindows({77, 88});
    KeyboardReturn back(*platform);
    workspace.setActiveWindow(ActiveWindow{77, 4242});
    back.note();
    workspace.setActiveWindow(own(plain));
    back.giveBack();
    ASSERT_EQ(back.givenBack(), (ActiveWindow{77, 4242}));
    workspace.setActiveWindow(own(plain));
    workspace.setActiveWindow(std::nullopt);
    EXPECT_EQ(back.givenBack(), (ActiveWindow{77, 4242}));
    workspace.setActiveWindow(ActiveWindow{88, 4343});
    EXPECT_EQ(back.givenBack(), std::nullopt);
}
