#include "app/notices.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"
#include "capture/overlaycontroller.h"
#include "capture/windowlisting.h"
#include "export/imagecompare.h"
#include "menubar/copiedmessage.h"
#include "review/canvas/canvasfixture.h"
#include "review/chrome/reviewpalette.h"
#include "review/chrome/reviewtoolbar.h"
#include "review/chrome/rvbutton.h"
#include "review/reviewfixture.h"
#include "review/window/reviewactions.h"
#include "review/window/reviewhostingview.h"
#include "review/window/reviewhudwindow.h"
#include "review/window/reviewlayout.h"
#include "review/window/reviewnavigation.h"
#include "review/window/reviewtoast.h"
#include "review/window/reviewview.h"
#include "review/inspector/reviewinspector.h"
#include "ui/motion.h"
#include "support/spinuntil.h"

#include <QApplication>
#include <QBackingStore>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::RecordingTrayLink;
using testsupport::ReviewFixture;
using testsupport::rectMark;
using namespace std::chrono_literals;

PlatformDisplay display(std::uint32_t id, Rect frame, std::optional<Rect> workArea = std::nullopt)
{
    PlatformDisplay d;
    d.id = id;
    d.name = QStringLiteral("virtual-%1").arg(id);
    d.frame = frame;
    d.isMain = id == 1;
    d.workArea = workArea;
    return d;
}

TrayScreen screenOf(const PlatformDisplay &d)
{
    return TrayScreen{d, d.visibleFrame()};
}

// --- the frame, a pure rule ---

struct ReviewFrameCase
{
    const char *name;
    Rect frame;
    std::optional<Rect> workArea;
    Rect expected;
};

class ReviewFrame : public testing::TestWithParam<ReviewFrameCase>
{
};

TEST_P(ReviewFrame, CoversTheDisplayFromTheTopOfItsFreeAreaDown)
{
    const ReviewFrameCase &c = GetParam();
    EXPECT_EQ(ReviewLayout::reviewFrame(screenOf(display(1, c.frame, c.workArea))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, ReviewFrame,
    testing::Values(ReviewFrameCase{"TopPanel", {0, 0, 1920, 1080}, Rect{0, 25, 1920, 1030}, {0, 25, 1920, 1055}},
                    ReviewFrameCase{"LeftOfPrimaryNoPanel", {-1280, 0, 1280, 1024}, std::nullopt, {-1280, 0, 1280, 1024}},
                    // A bottom panel is covered: only the top of the free area counts.
                    ReviewFrameCase{"BottomPanel", {0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, {0, 0, 1920, 1080}},
                    ReviewFrameCase{"SecondDisplayBelowPanel", {1920, 0, 2560, 1440}, Rect{1920, 32, 2560, 1408},
                              {1920, 32, 2560, 1408}}),
    [](const auto &info) { return std::string(info.param.name); });

struct InsetCase
{
    const char *name;
    TrayEdge holdEdge;
    bool horizontal;
    double extent;
    Rect expected;
};

class ReviewContentArea : public testing::TestWithParam<InsetCase>
{
};

TEST_P(ReviewContentArea, KeepsTheTraySideFree)
{
    const InsetCase &c = GetParam();
    EXPECT_EQ(ReviewLayout::contentArea({1920, 1080}, c.holdEdge, c.horizontal, c.extent), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Sides, ReviewContentArea,
                         testing::Values(InsetCase{"TrayRight", TrayEdge::right, false, 320, {0, 0, 1576, 1080}},
                                         InsetCase{"TrayLeft", TrayEdge::left, false, 320, {344, 0, 1576, 1080}},
                                         InsetCase{"LayoutAlongTheBottom", TrayEdge::right, true, 320,
                                                   {0, 0, 1608, 1080}}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- the window ---

// A review over real files with a tray on a 1920 × 1080 display whose free
// area starts at y 25; fades driven by the virtual clock.
struct ReviewWindowTest : ReviewFixture, testing::Test
{
    PlatformDisplay screen = display(1, {0, 0, 1920, 1080}, Rect{0, 25, 1920, 1055});

    ReviewWindowTest()
    {
        CopiedMessageController::setCompositingOverride(true);
        Motion::useWorkspace(&platform.virtualWorkspace());
        link.screen = screenOf(screen);
    }
    ~ReviewWindowTest() override
    {
        settle();
        controller.reset();
        Motion::useWorkspace(nullptr);
        CopiedMessageController::setCompositingOverride(std::nullopt);
    }

    ReviewHUDWindow *window() const { return controller->hudWindow(); }
    ReviewView *view() const { return window()->findChild<ReviewHostingView *>()->view(); }
    qreal opacity() const { return window()->windowOpacity(); }
    int closes() const
    {
        // windowDidClose is the one place that lets go of the tray while the window is hidden.
        int n = 0;
        for (const auto &c : link.calls)
            n += c.name == QStringLiteral("refusesKey") && c.flag;
        return n;
    }
    // Frame by frame past the end of a fade.
    void advanceFully(Duration by)
    {
        for (Duration step{}; step < by; step += 16ms)
            advance(16ms);
        advance(16ms);
    }
};

TEST_F(ReviewWindowTest, OpeningMakesTheWindowOnceAndHoldsTheTray)
{
    const QUuid a = file();
    const QUuid b = file();
    controller->open(a);
    ReviewHUDWindow *first = window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->geometry(), QRect(0, 25, 1920, 1055));
    EXPECT_EQ(link.names(), (QStringList{"holds", "show", "front", "reveal"}));
    EXPECT_TRUE(link.calls.first().flag);
    EXPECT_EQ(link.calls.last().ids, QList<QUuid>{a});
    EXPECT_EQ(controller->captureID(), a);
    EXPECT_FALSE(controller->original().isNull());

    for (int cycle = 0; cycle < 3; ++cycle) {
        controller->close();
        advanceFully(ReviewController::fadeOutTime);
        ASSERT_FALSE(first->isVisible()) << cycle;
        link.calls.clear();
        controller->open(cycle % 2 ? a : b);
        EXPECT_EQ(window(), first) << cycle;
        EXPECT_TRUE(first->isVisible()) << cycle;
        EXPECT_EQ(link.names(), (QStringList{"holds", "show", "front", "reveal"})) << cycle;
    }
}

// The warm-up makes the window hidden in the frame it opens in, with a
// buffer of its size, and neither holds nor shows the tray; an open then uses
// that window, and a warm-up while it is open changes nothing.
TEST_F(ReviewWindowTest, TheWarmUpMakesTheWindowAndItsBufferAheadWithoutShowingAnything)
{
    controller->warmUp();
    ReviewHUDWindow *made = window();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->isVisible());
    EXPECT_EQ(made->geometry(), QRect(0, 25, 1920, 1055));
    EXPECT_NE(made->internalWinId(), 0u);
    EXPECT_TRUE(controller->isWarmingUp());
    advance(0ms);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !controller->isWarmingUp(); }));
    EXPECT_EQ(made->backingStore()->size(), made->size());
    EXPECT_FALSE(made->isVisible());
    EXPECT_TRUE(link.calls.isEmpty()) << link.names().join(u' ').toStdString();

    controller->open(file());
    EXPECT_EQ(window(), made);
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(link.names(), (QStringList{"holds", "show", "front", "reveal"}));
    controller->warmUp();
    advance(0ms);
    EXPECT_FALSE(controller->isWarmingUp());
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(made->backingStore()->size(), made->size());
}

// The warm-up then hands the window's buffer to the window system through the
// window mapped where nothing shows it, and unmaps it again: the X server's
// first read of the buffer happens there and not at the first open. An open
// meanwhile unmaps it before the window is shown; where the window system
// cannot map it so, and for a translucent window (which a compositor draws
// anyway), the warm-up ends without it.
struct UnseenCase
{
    const char *name;
    bool canMapUnseen;
    bool openMeanwhile;
    bool compositing;
};

class ReviewWindowUnseen : public ReviewWindowTest, public testing::WithParamInterface<UnseenCase>
{
};

TEST_P(ReviewWindowUnseen, TheWarmUpHandsTheBufferOverThroughTheWindowMappedUnseen)
{
    CopiedMessageController::setCompositingOverride(GetParam().compositing);
    VirtualWindowCapture &windows = platform.virtualWindowCapture();
    windows.setCanMapUnseen(GetParam().canMapUnseen);
    const bool mapped = GetParam().canMapUnseen && !GetParam().compositing;
    const QUuid a = file();
    controller->warmUp();
    ReviewHUDWindow *made = window();
    ASSERT_NE(made, nullptr);
    const auto number = std::uint32_t(made->internalWinId());
    const QString map = QStringLiteral("map %1").arg(number);
    const QString unmap = QStringLiteral("unmap %1").arg(number);
    if (GetParam().openMeanwhile) {
        // Opened on the turn after the map, before the rest of the buffer.
        bool opened = false;
        QStringList logAtOpen;
        windows.setOnMapUnseen([&](std::uint32_t) {
            platform.clock().schedule(0ms, [&] {
                EXPECT_TRUE(controller->isWarmingUp());
                controller->open(a);
                opened = true;
                logAtOpen = windows.unseenLog();
            });
        });
        advance(0ms);
        ASSERT_TRUE(testsupport::spinUntil([&] { return opened && !controller->isWarmingUp(); }));
        EXPECT_EQ(logAtOpen, (QStringList{map, unmap}));
        EXPECT_EQ(windows.unseenLog(), (QStringList{map, unmap}));
        EXPECT_TRUE(made->isVisible());
        controller->closeAtOnce();
        return;
    }
    advance(0ms);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !controller->isWarmingUp(); }));
    EXPECT_EQ(windows.unseenLog(), mapped ? (QStringList{map, unmap}) : QStringList());
    EXPECT_TRUE(windows.mappedUnseen().isEmpty());
    EXPECT_FALSE(made->isVisible());
    EXPECT_EQ(made->backingStore()->size(), made->size());
    EXPECT_TRUE(link.calls.isEmpty()) << link.names().join(u' ').toStdString();
    // Opened and closed: the window system's own showing, nothing unseen.
    controller->open(a);
    EXPECT_TRUE(made->isVisible());
    controller->closeAtOnce();
    EXPECT_EQ(windows.unseenLog(), mapped ? (QStringList{map, unmap}) : QStringList());
}

INSTANTIATE_TEST_SUITE_P(Window, ReviewWindowUnseen,
                         testing::Values(UnseenCase{"Mapped", true, false, false},
                                         UnseenCase{"OpenedMeanwhile", true, true, false},
                                         UnseenCase{"Refused", false, false, false},
                                         UnseenCase{"Translucent", true, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The warm-up also draws marks once over a picture as large as a capture of
// the display, in device pixels, on a worker: the first bitmaps that large
// cost a process many times later ones. It counts as warming up until that
// drawing is done, keeps nothing of it, and a second warm-up meanwhile does
// not start another.
struct DrawAheadCase
{
    const char *name;
    double scale;
    QSize pixels;
};

class ReviewWindowDrawAhead : public ReviewWindowTest, public testing::WithParamInterface<DrawAheadCase>
{
};

TEST_P(ReviewWindowDrawAhead, TheWarmUpDrawsOnceAtTheSizeOfACaptureOfTheDisplay)
{
    screen.scale = GetParam().scale;
    link.screen = screenOf(screen);
    QSignalSpy drawn(controller.get(), &ReviewController::drawnAhead);
    controller->warmUp();
    controller->warmUp();
    EXPECT_TRUE(controller->isWarmingUp());
    advance(0ms);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !controller->isWarmingUp(); }));
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_EQ(drawn.first().first().toSize(), GetParam().pixels);
    EXPECT_TRUE(controller->rendered().isNull());
    EXPECT_TRUE(controller->original().isNull());
    EXPECT_FALSE(window()->isVisible());
    EXPECT_TRUE(link.calls.isEmpty()) << link.names().join(u' ').toStdString();
    // A warm-up after that one (a wake from sleep) draws again.
    controller->warmUp();
    advance(0ms);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !controller->isWarmingUp(); }));
    EXPECT_EQ(drawn.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Window, ReviewWindowDrawAhead,
                         testing::Values(DrawAheadCase{"ScaleOne", 1, QSize(1920, 1080)},
                                         DrawAheadCase{"ScaleTwo", 2, QSize(3840, 2160)}),
                         [](const auto &info) { return std::string(info.param.name); });

// Opaque (no compositor), the window covers the display while it shows: the
// window system is told to keep no copy of it from the moment it is made,
// whether the warm-up or the first open makes it. Translucent, the
// compositor needs its pixels.
struct NoCopyCase
{
    const char *name;
    bool compositing;
    bool warmUpFirst;
    bool keptWithoutCopy;
};

class ReviewWindowCopy : public ReviewWindowTest, public testing::WithParamInterface<NoCopyCase>
{
};

TEST_P(ReviewWindowCopy, AnOpaqueWindowIsKeptWithoutACopyFromItsMaking)
{
    CopiedMessageController::setCompositingOverride(GetParam().compositing);
    const QUuid a = file();
    if (GetParam().warmUpFirst) {
        controller->warmUp();
        ASSERT_NE(window(), nullptr);
        EXPECT_FALSE(window()->isVisible());
    } else {
        controller->open(a);
        ASSERT_NE(window(), nullptr);
    }
    const auto number = std::uint32_t(window()->internalWinId());
    ASSERT_NE(number, 0u);
    EXPECT_EQ(platform.virtualWindowCapture().keptNoCopy().contains(number), GetParam().keptWithoutCopy);
    // Shown, closed and shown again: still the one window, asked once.
    controller->open(a);
    controller->closeAtOnce();
    controller->open(a);
    EXPECT_EQ(std::uint32_t(window()->internalWinId()), number);
    EXPECT_EQ(platform.virtualWindowCapture().keptNoCopy(),
              GetParam().keptWithoutCopy ? QSet<std::uint32_t>{number} : QSet<std::uint32_t>{});
    controller->closeAtOnce();
}

INSTANTIATE_TEST_SUITE_P(Window, ReviewWindowCopy,
                         testing::Values(NoCopyCase{"OpaqueWarmedUp", false, true, true},
                                         NoCopyCase{"OpaqueOpened", false, false, true},
                                         NoCopyCase{"TranslucentWarmedUp", true, true, false},
                                         NoCopyCase{"TranslucentOpened", true, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReviewWindowTest, OpeningTheShownCaptureKeepsItsViewToolAndSelection)
{
    const QUuid a = file();
    controller->open(a);
    const Mark mark = rectMark({10, 10, 50, 50});
    controller->addMark(mark);
    controller->setSelectedMarkID(mark.id);
    controller->setZoom(2.0);
    controller->setToolValue(ReviewController::Tool::ellipse);
    controller->open(a);
    EXPECT_EQ(controller->selectedMarkID(), mark.id);
    EXPECT_EQ(controller->zoom(), 2.0);
    EXPECT_EQ(controller->tool(), ReviewController::Tool::ellipse);
}

TEST_F(ReviewWindowTest, TheWindowActiveBeforeGetsTheFocusBackUnlessItIsOurs)
{
    VirtualWorkspace &workspace = platform.virtualWorkspace();
    workspace.setExistingWindows({77});
    workspace.setActiveWindow(ActiveWindow{77, 4242});
    const QUuid a = file();
    controller->open(a);
    EXPECT_EQ(controller->previousApp(), (ActiveWindow{77, 4242}));

    // Hidden with one of our own windows active: the earlier window stays noted.
    controller->close();
    advanceFully(ReviewController::fadeOutTime);
    EXPECT_EQ(workspace.activations(), QList<std::uint32_t>{77});
    controller->setPreviousApp(ActiveWindow{77, 4242});
    workspace.setActiveWindow(ActiveWindow{1, QCoreApplication::applicationPid()});
    controller->open(a);
    EXPECT_EQ(controller->previousApp(), (ActiveWindow{77, 4242}));

    // Another program took the focus: it keeps it.
    controller->appDidResignActive();
    advanceFully(ReviewController::fadeOutTime);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(workspace.activations(), QList<std::uint32_t>{77});
    EXPECT_EQ(controller->previousApp(), std::nullopt);
}

// Opened from the tray's panel, which a click gave the keyboard: closed, the
// review gives it to the program the panel took it from, not to the panel
// (a panel that took it from nobody is noted itself). Opened again at once
// after a close, before the window manager names the program the keyboard
// went back to (no window, or the review still), it goes back there again.
TEST_F(ReviewWindowTest, OpenedFromTheTrayItGivesTheKeyboardToTheProgramBeforeTheTray)
{
    VirtualWorkspace &workspace = platform.virtualWorkspace();
    workspace.setExistingWindows({77, 5});
    const ActiveWindow panel{5, QCoreApplication::applicationPid()};
    link.panelWindow = panel.number;
    workspace.setActiveWindow(panel);
    const QUuid a = file();
    controller->open(a);
    EXPECT_EQ(controller->previousApp(), panel);
    controller->close();
    advanceFully(ReviewController::fadeOutTime);

    link.keyboardBeforeTray = ActiveWindow{77, 4242};
    controller->open(a);
    EXPECT_EQ(controller->previousApp(), (ActiveWindow{77, 4242}));
    controller->close();
    advanceFully(ReviewController::fadeOutTime);
    EXPECT_EQ(workspace.activations(), QList<std::uint32_t>{77});

    // The same handed over by a capture's overlay run from the tray.
    workspace.setActiveWindow(ActiveWindow{1, QCoreApplication::applicationPid()});
    CaptureHandover handover;
    handover.keyboardBefore = panel;
    controller->open(a, handover);
    EXPECT_EQ(controller->previousApp(), (ActiveWindow{77, 4242}));
    controller->close();
    advanceFully(ReviewController::fadeOutTime);
    EXPECT_EQ(workspace.activations(), (QList<std::uint32_t>{77, 77}));

    link.keyboardBeforeTray.reset();
    for (const std::optional<ActiveWindow> &named :
         {std::optional<ActiveWindow>(), std::optional<ActiveWindow>(ActiveWindow{1, QCoreApplication::applicationPid()})}) {
        SCOPED_TRACE(named ? "the window manager still names the review" : "the window manager names no window");
        workspace.setActiveWindow(named);
        controller->open(a);
        EXPECT_EQ(controller->previousApp(), (ActiveWindow{77, 4242}));
        controller->close();
        advanceFully(ReviewController::fadeOutTime);
    }
    EXPECT_EQ(workspace.activations(), (QList<std::uint32_t>{77, 77, 77, 77}));
}

// Closed with Escape, the review gives the keyboard back only to the window
// that had it: once that window closed and the server gave its id to another
// program's window, nothing is activated. The program it gave the keyboard
// back to stands in when the window manager names none at the next opening,
// until the keyboard has moved on to another program.
TEST_F(ReviewWindowTest, TheKeyboardGoesBackOnlyToTheWindowThatHadItWhileItIsWhereTheUserWorks)
{
    VirtualWorkspace &workspace = platform.virtualWorkspace();
    const QUuid a = file();
    const auto escape = [&] {
        QTest::keyClick(window()->windowHandle(), Qt::Key_Escape);
        advanceFully(ReviewController::fadeOutTime);
        ASSERT_FALSE(window()->isVisible());
    };
    for (const bool reused : {false, true}) {
        SCOPED_TRACE(reused ? "the id went to another program" : "the window is still there");
        workspace.setExistingWindows({});
        workspace.openWindow(ActiveWindow{77, 4242});
        workspace.setActiveWindow(ActiveWindow{77, 4242});
        const qsizetype before = workspace.activations().size();
        controller->open(a);
        if (reused) {
            workspace.closeWindow(77);
            workspace.openWindow(ActiveWindow{77, 5151});
        }
        ASSERT_NO_FATAL_FAILURE(escape());
        EXPECT_EQ(workspace.activations().mid(before), reused ? QList<std::uint32_t>{} : QList<std::uint32_t>{77});
    }

    struct Case
    {
        const char *name;
        std::optional<ActiveWindow> meanwhile; // the keyboard went there after the close
        std::optional<ActiveWindow> noted;
    };
    const Case cases[] = {
        {"the keyboard stayed with the program", ActiveWindow{77, 4242}, ActiveWindow{77, 4242}},
        {"the keyboard moved on to another program", ActiveWindow{88, 4343}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        workspace.setExistingWindows({77, 88});
        workspace.setActiveWindow(ActiveWindow{77, 4242});
        controller->open(a);
        ASSERT_NO_FATAL_FAILURE(escape());
        workspace.setActiveWindow(c.meanwhile);
        // Opened with no window named active.
        workspace.setActiveWindow(std::nullopt);
        controller->open(a);
        EXPECT_EQ(controller->previousApp(), c.noted);
        ASSERT_NO_FATAL_FAILURE(escape());
    }
}

TEST_F(ReviewWindowTest, FadesInAndOutOnTheClock)
{
    const QUuid a = file();
    controller->open(a);
    EXPECT_EQ(opacity(), 0);
    advance(100ms);
    EXPECT_GT(opacity(), 0);
    EXPECT_LT(opacity(), 1);
    advanceFully(ReviewController::fadeInTime);
    EXPECT_EQ(opacity(), 1);

    link.calls.clear();
    controller->close();
    EXPECT_TRUE(controller->closing());
    EXPECT_FALSE(controller->isReviewOpen());
    EXPECT_TRUE(window()->ignoresMouseEvents());
    EXPECT_EQ(link.names(), QStringList{"holds"});
    EXPECT_FALSE(link.calls.first().flag);
    advance(80ms);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_LT(opacity(), 1);
    advanceFully(ReviewController::fadeOutTime);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(controller->closing());
    EXPECT_EQ(opacity(), 1);
    EXPECT_FALSE(window()->ignoresMouseEvents());
    EXPECT_EQ(closes(), 1);
    // The panel refuses the keyboard while the window goes, and only then.
    const auto refuses = link.callsNamed(QStringLiteral("refusesKey"));
    ASSERT_EQ(refuses.size(), 2);
    EXPECT_TRUE(refuses[0].flag);
    EXPECT_FALSE(refuses[1].flag);
}

TEST_F(ReviewWindowTest, ReopeningDuringTheFadeOutFadesBackIn)
{
    const QUuid a = file();
    controller->open(a);
    advanceFully(ReviewController::fadeInTime);
    controller->close();
    advance(80ms);
    const qreal midway = opacity();
    link.calls.clear();
    controller->open(a);
    EXPECT_FALSE(controller->closing());
    EXPECT_TRUE(controller->isReviewOpen());
    EXPECT_EQ(link.callsNamed(QStringLiteral("holds")).size(), 1);
    EXPECT_TRUE(link.callsNamed(QStringLiteral("holds")).first().flag);
    advance(16ms);
    EXPECT_GT(opacity(), midway);
    advanceFully(ReviewController::fadeInTime);
    EXPECT_EQ(opacity(), 1);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(closes(), 0);
    EXPECT_EQ(controller->captureID(), a);
}

struct AtOnceCase
{
    const char *name;
    bool compositing;
    bool reduceMotion;
};

class ReviewWindowAtOnce : public ReviewWindowTest, public testing::WithParamInterface<AtOnceCase>
{
};

TEST_P(ReviewWindowAtOnce, ShowsAndClosesWithoutFading)
{
    CopiedMessageController::setCompositingOverride(GetParam().compositing);
    platform.virtualWorkspace().setReduceMotion(GetParam().reduceMotion);
    const QUuid a = file();
    const Mark mark = rectMark({10, 10, 50, 50});
    controller->open(a);
    EXPECT_EQ(opacity(), 1);
    EXPECT_TRUE(controller->isReviewOpen());
    controller->addMark(mark);
    controller->setSelectedMarkID(mark.id);
    controller->setToolValue(ReviewController::Tool::line);
    controller->close();
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(controller->closing());
    EXPECT_EQ(closes(), 1);
    // The capture and its images go; the marks, selection, tool and histories stay.
    EXPECT_EQ(controller->captureID(), std::nullopt);
    EXPECT_TRUE(controller->original().isNull());
    EXPECT_TRUE(controller->rendered().isNull());
    EXPECT_TRUE(controller->base().isNull());
    EXPECT_EQ(controller->annotations().marks.size(), 1);
    EXPECT_EQ(controller->selectedMarkID(), mark.id);
    EXPECT_EQ(controller->tool(), ReviewController::Tool::line);
    EXPECT_TRUE(controller->histories().contains(a));
    // A second close of the hidden window does nothing.
    controller->close();
    EXPECT_EQ(closes(), 1);
}

INSTANTIATE_TEST_SUITE_P(Motion, ReviewWindowAtOnce,
                         testing::Values(AtOnceCase{"ReduceMotion", true, true},
                                         AtOnceCase{"NoCompositor", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReviewWindowTest, WithoutACompositorTheBackdropIsAPictureOfTheDisplayTakenFirst)
{
    CopiedMessageController::setCompositingOverride(false);
    QImage contents(1920, 1080, QImage::Format_RGB32);
    contents.fill(Qt::blue);
    platform.virtualDisplays().addDisplay(screen, contents);
    ShareableContentCache content(platform);
    ScreenCapturer capturer(platform, content);
    controller->setCapturer(&capturer);
    controller->open(file());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window() && window()->isVisible(); }, 5000));
    auto *hosting = window()->findChild<ReviewHostingView *>();
    ASSERT_NE(hosting, nullptr);
    const QImage backdrop = hosting->view()->backdrop();
    ASSERT_FALSE(backdrop.isNull());
    // The whole display: the window may not end up where it was asked.
    EXPECT_EQ(backdrop.size(), QSize(1920, 1080));
    EXPECT_EQ(QColor(backdrop.pixel(5, 5)), QColor(Qt::blue));
    EXPECT_FALSE(window()->testAttribute(Qt::WA_TranslucentBackground));
    controller->close();
    EXPECT_TRUE(hosting->view()->backdrop().isNull());
    settle();
    controller.reset();
}

// The window manager puts the window elsewhere than asked (20 points up, 25
// down): the backdrop is what lies below the window where it is, the
// display's red top and blue bottom meeting at the screen's y 500 whatever
// the window's place, dimmed like the rest.
TEST_F(ReviewWindowTest, TheBackdropIsDrawnFromWhereTheWindowReallyIs)
{
    CopiedMessageController::setCompositingOverride(false);
    QImage contents(1920, 1080, QImage::Format_RGB32);
    contents.fill(Qt::red);
    for (int y = 500; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
            contents.setPixel(x, y, qRgb(0, 0, 255));
    platform.virtualDisplays().addDisplay(screen, contents);
    ShareableContentCache content(platform);
    ScreenCapturer capturer(platform, content);
    controller->setCapturer(&capturer);
    controller->open(file());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window() && window()->isVisible(); }, 5000));
    const auto dimmed = [](QRgb c) {
        const auto d = [](int v) { return int(std::lround(v * (1 - ReviewView::backdropOpacity))); };
        return qRgb(d(qRed(c)), d(qGreen(c)), d(qBlue(c)));
    };
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3
            && std::abs(qBlue(a) - qBlue(b)) <= 3;
    };
    for (const int top : {25, 5, 50}) {
        window()->move(0, top);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window()->geometry().top() == top; }, 5000)) << top;
        // A column right of the picture and its controls.
        const QImage shown = view()->grab(QRect(1880, 0, 1, view()->height())).toImage();
        ASSERT_FALSE(shown.isNull());
        const int edge = 500 - top; // the screen's y 500, in the window
        EXPECT_TRUE(near(shown.pixel(0, edge - 2), dimmed(qRgb(255, 0, 0))))
            << "window at " << top << ": " << std::hex << shown.pixel(0, edge - 2);
        EXPECT_TRUE(near(shown.pixel(0, edge + 2), dimmed(qRgb(0, 0, 255))))
            << "window at " << top << ": " << std::hex << shown.pixel(0, edge + 2);
    }
    controller->close();
    settle();
    controller.reset();
}

// The window is never allowed larger than its frame: a window manager may
// size a window it frames to the largest its hints allow (fluxbox does).
// A task bar along the bottom of a small display (icewm's at a scale of 2:
// 13 of 720 rows): the window covers it, and the tool bar and the top row's
// controls lie in the rows above it.
TEST_F(ReviewWindowTest, EveryControlLiesAboveABottomPanelTheWindowCovers)
{
    CopiedMessageController::setCompositingOverride(false);
    const QRect uncovered(0, 0, 1280, 707);
    link.screen = screenOf(display(1, {0, 0, 1280, 720}, Rect::fromQt(uncovered)));
    controller->open(file());
    ASSERT_EQ(window()->geometry(), QRect(0, 0, 1280, 720));
    ReviewView *view = this->view();
    ASSERT_GT(view->toolBar()->barHeight(), 500) << "a bar too short to show the fault";
    const auto onScreen = [&](QWidget *control, QRectF surface) {
        return surface.translated(control->mapToGlobal(QPoint(0, 0))).toAlignedRect();
    };
    const QRect bar = onScreen(view->toolBar(), view->toolBar()->surface());
    EXPECT_TRUE(uncovered.contains(bar)) << "the tool bar from " << bar.top() << " to " << bar.bottom();
    const QRect navigation = onScreen(view->navigation(), view->navigation()->surface());
    EXPECT_TRUE(uncovered.contains(navigation)) << "the navigation from " << navigation.top();
    const QRect actions = onScreen(view->actions(), view->actions()->surface());
    EXPECT_TRUE(uncovered.contains(actions)) << "the actions from " << actions.top();
}

TEST_F(ReviewWindowTest, AHiddenWindowKeepsItsFrameAndAVisibleOneFollowsTheDisplay)
{
    const QUuid a = file();
    controller->warmUp();
    EXPECT_EQ(window()->maximumSize(), QSize(1920, 1055));
    controller->open(a);
    EXPECT_EQ(window()->maximumSize(), QSize(1920, 1055));
    link.screen = screenOf(display(2, {-1280, 0, 1280, 1024}));
    controller->fitWindowToScreen();
    EXPECT_EQ(window()->geometry(), QRect(-1280, 0, 1280, 1024));
    EXPECT_EQ(window()->maximumSize(), QSize(1280, 1024));
    link.screen = screenOf(display(3, {1920, 0, 2560, 1440}));
    controller->fitWindowToScreen();
    EXPECT_EQ(window()->geometry(), QRect(1920, 0, 2560, 1440)) << "held to the smaller display's size";
    link.screen = screenOf(display(2, {-1280, 0, 1280, 1024}));
    controller->fitWindowToScreen();
    EXPECT_EQ(window()->geometry(), QRect(-1280, 0, 1280, 1024));
    // Without a tray screen the frame stays.
    link.screen.reset();
    controller->fitWindowToScreen();
    EXPECT_EQ(window()->geometry(), QRect(-1280, 0, 1280, 1024));
    controller->close();
    advanceFully(ReviewController::fadeOutTime);
    link.screen = screenOf(screen);
    controller->fitWindowToScreen();
    EXPECT_EQ(window()->geometry(), QRect(-1280, 0, 1280, 1024));
    // A showing without a screen keeps it too.
    link.screen.reset();
    controller->open(a);
    EXPECT_EQ(window()->geometry(), QRect(-1280, 0, 1280, 1024));
}

TEST_F(ReviewWindowTest, CapturesSeeTheWindowOnlyWhileTheSettingSaysSo)
{
    model->settings().setShowInCaptures(false);
    controller->open(file());
    EXPECT_FALSE(window()->property(capturableProperty).toBool());
    model->settings().setShowInCaptures(true);
    EXPECT_TRUE(window()->property(capturableProperty).toBool());
    model->settings().setShowInCaptures(false);
    EXPECT_FALSE(window()->property(capturableProperty).isValid());
}

// --- the tray's discards ---

struct DiscardCase
{
    const char *name;
    int open;                // index of the open capture among A, B, C
    QList<int> discarded;    // indexes the tray discards
    std::optional<int> shown; // what the review shows next; none: it closes
};

class ReviewTrayDiscard : public ReviewWindowTest, public testing::WithParamInterface<DiscardCase>
{
};

TEST_P(ReviewTrayDiscard, ShowsTheNearestRemainingSibling)
{
    CopiedMessageController::setCompositingOverride(false);
    const DiscardCase &c = GetParam();
    const QList<QUuid> ids{file(), file(), file()};
    controller->open(ids[c.open]);
    QSet<QUuid> gone;
    for (int i : c.discarded)
        gone.insert(ids[i]);
    link.pending += gone;
    link.calls.clear();
    controller->trayDidDiscard(gone);
    if (c.shown == c.open) {
        EXPECT_TRUE(controller->isReviewOpen());
        EXPECT_EQ(controller->captureID(), ids[c.open]);
        EXPECT_TRUE(link.calls.isEmpty());
    } else if (c.shown) {
        EXPECT_TRUE(controller->isReviewOpen());
        EXPECT_EQ(controller->captureID(), ids[*c.shown]);
        ASSERT_EQ(link.callsNamed(QStringLiteral("reveal")).size(), 1);
        EXPECT_EQ(link.callsNamed(QStringLiteral("reveal")).first().ids, QList<QUuid>{ids[*c.shown]});
    } else {
        EXPECT_FALSE(window()->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Batches, ReviewTrayDiscard,
    testing::Values(DiscardCase{"MiddleShowsTheNext", 1, {1}, 2}, DiscardCase{"LastShowsThePrevious", 2, {2}, 1},
                    DiscardCase{"AllClose", 1, {0, 1, 2}, std::nullopt},
                    DiscardCase{"AnotherCaptureChangesNothing", 1, {0}, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReviewWindowTest, TheOnlyCaptureDiscardedClosesAndOwnDiscardsAreIgnored)
{
    CopiedMessageController::setCompositingOverride(false);
    const QUuid only = file({400, 300}, 1, std::nullopt, true);
    controller->open(only);
    controller->setDiscardingHere(true);
    controller->trayDidDiscard({only});
    EXPECT_TRUE(controller->isReviewOpen());
    controller->setDiscardingHere(false);
    controller->trayDidDiscard({only});
    EXPECT_FALSE(window()->isVisible());
}

// --- keys and drags ---

TEST_F(ReviewWindowTest, EscapeReachesTheControllerBeforeTheFocusedWidget)
{
    CopiedMessageController::setCompositingOverride(false);
    controller->open(file());
    const Mark mark = rectMark({10, 10, 50, 50});
    controller->addMark(mark);
    controller->setSelectedMarkID(mark.id);
    QWindow *native = window()->windowHandle();
    ASSERT_NE(native, nullptr);
    QTest::keyClick(native, Qt::Key_Escape);
    EXPECT_EQ(controller->selectedMarkID(), std::nullopt);
    EXPECT_TRUE(controller->isReviewOpen());
    QTest::keyClick(native, Qt::Key_Escape);
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(ReviewWindowTest, AltGoingDownAndUpReachesTheSpringLoadedTools)
{
    CopiedMessageController::setCompositingOverride(false);
    controller->open(file());
    controller->setLastTool(ReviewController::Tool::arrow);
    controller->setToolValue(ReviewController::Tool::select);
    QWindow *native = window()->windowHandle();
    platform.virtualInput().setModifiers(Qt::AltModifier);
    QTest::keyPress(native, Qt::Key_Alt);
    EXPECT_TRUE(controller->springLoaded());
    EXPECT_EQ(controller->tool(), ReviewController::Tool::arrow);
    platform.virtualInput().setModifiers(Qt::NoModifier);
    QTest::keyRelease(native, Qt::Key_Alt);
    EXPECT_FALSE(controller->springLoaded());
    EXPECT_EQ(controller->tool(), ReviewController::Tool::select);
}

TEST_F(ReviewWindowTest, DragsAreRefusedWithoutACanvasAndPassedToOne)
{
    CopiedMessageController::setCompositingOverride(false);
    controller->open(file());
    auto *hosting = window()->findChild<ReviewHostingView *>();
    QMimeData data;
    data.setText(QStringLiteral("x"));
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(hosting, &refused);
    EXPECT_FALSE(refused.isAccepted());

    struct Canvas : QWidget
    {
        using QWidget::QWidget;
        QPoint at;
        void dragEnterEvent(QDragEnterEvent *e) override
        {
            at = e->position().toPoint();
            e->acceptProposedAction();
        }
    };
    auto *canvas = new Canvas(hosting);
    canvas->setAcceptDrops(true);
    canvas->setGeometry(100, 50, 400, 400);
    controller->setCanvasView(canvas);
    QDragEnterEvent passed(QPoint(110, 70), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(hosting, &passed);
    EXPECT_TRUE(passed.isAccepted());
    EXPECT_EQ(canvas->at, QPoint(10, 20));
}

// What changed on the display after its freeze, in one row.
struct FrozenCase
{
    const char *name;
    std::function<void(std::optional<FrozenDisplay> &, QList<PlatformWindow> &)> since;
    bool frozenShown;
};

class ReviewFrozenBackdrop : public ReviewWindowTest, public testing::WithParamInterface<FrozenCase>
{};

// Without a compositor the display frozen for the capture just taken is the
// backdrop, in place of another grab, while it still shows the same windows
// in the same places on the same display; otherwise the display is grabbed.
TEST_P(ReviewFrozenBackdrop, IsTheFrozenDisplayOnlyWhileItStillShowsTheSameWindows)
{
    const FrozenCase &c = GetParam();
    CopiedMessageController::setCompositingOverride(false);
    QImage contents(1920, 1080, QImage::Format_RGB32);
    contents.fill(Qt::blue);
    platform.virtualDisplays().addDisplay(screen, contents);
    PlatformWindow editor;
    editor.number = 7;
    editor.appName = QStringLiteral("Editor");
    editor.frame = Rect(100, 100, 400, 300);
    PlatformWindow ours = editor;
    ours.number = 9;
    ours.isOwn = true;
    ours.frame = Rect(1500, 30, 300, 600);
    QList<PlatformWindow> windows{ours, editor};
    QImage frozenImage(1920, 1080, QImage::Format_RGB32);
    frozenImage.fill(Qt::red);
    std::optional<FrozenDisplay> frozen = FrozenDisplay{DisplayInfo::from(screen), frozenImage, otherWindowPlaces(windows)};
    c.since(frozen, windows);
    platform.virtualWindowList().setWindows(windows);
    ShareableContentCache content(platform);
    ScreenCapturer capturer(platform, content);
    controller->setCapturer(&capturer);

    controller->open(file(), CaptureHandover{QImage(), frozen, std::nullopt});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window() && window()->isVisible(); }, 5000));
    const QImage backdrop = view()->backdrop();
    ASSERT_FALSE(backdrop.isNull());
    EXPECT_EQ(backdrop.size(), QSize(1920, 1080));
    EXPECT_EQ(QColor(backdrop.pixel(5, 5)), c.frozenShown ? QColor(Qt::red) : QColor(Qt::blue));
    EXPECT_EQ(QColor(backdrop.pixel(1915, 1075)), c.frozenShown ? QColor(Qt::red) : QColor(Qt::blue));

    // Shown again later, with nothing handed over: a grab.
    controller->close();
    controller->open(file());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window()->isVisible(); }, 5000));
    EXPECT_EQ(QColor(view()->backdrop().pixel(5, 5)), QColor(Qt::blue));
    controller->close();
    settle();
    controller.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Since, ReviewFrozenBackdrop,
    testing::Values(
        FrozenCase{"NothingChanged", [](auto &, auto &) {}, true},
        FrozenCase{"OnlyOurOwnWindowMoved", [](auto &, auto &w) { w[0].frame = Rect(0, 30, 300, 600); }, true},
        FrozenCase{"AWindowOpened",
                   [](auto &, auto &w) {
                       PlatformWindow popup = w[1];
                       popup.number = 8;
                       popup.isOrdinary = false;
                       popup.frame = Rect(1600, 40, 300, 80);
                       w.prepend(popup);
                   },
                   false},
        FrozenCase{"AWindowMoved", [](auto &, auto &w) { w[1].frame = Rect(120, 100, 400, 300); }, false},
        FrozenCase{"AWindowClosed", [](auto &, auto &w) { w.removeAt(1); }, false},
        FrozenCase{"AnotherScale", [](auto &f, auto &) { f->screen.scale = 2; }, false},
        FrozenCase{"AnotherDisplay", [](auto &f, auto &) { f->screen.id = 2; }, false},
        FrozenCase{"NoneHandedOver", [](auto &f, auto &) { f.reset(); }, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The picture filed a moment ago is shown as it is, at one pixel per pixel,
// instead of reading "original.png" back; a later opening reads the file.
TEST_F(ReviewWindowTest, TheFiledPictureHandedOverIsShownAndLaterOpeningsReadTheFile)
{
    const QUuid id = file({400, 300}, 2);
    const QString path = captureFolder(id) + QStringLiteral("/original.png");
    QImage still = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    still.setDevicePixelRatio(2);
    controller->open(id, CaptureHandover{still, std::nullopt, std::nullopt});
    EXPECT_EQ(controller->original().constBits(), still.constBits()) << "its pixels, not a copy";
    EXPECT_EQ(controller->original().size(), QSize(400, 300));
    EXPECT_EQ(controller->original().devicePixelRatio(), 1.0);
    EXPECT_TRUE(testsupport::samePixels(controller->rendered(), QImage(path)));

    // An edit, then the capture's picture changes on disk while the review is closed.
    controller->commit(Annotations::make({rectMark(Rect(10, 10, 100, 80))}));
    controller->close();
    advance(1s);
    ASSERT_FALSE(window()->isVisible());
    settle();
    QImage changed(400, 300, QImage::Format_RGB32);
    changed.fill(Qt::darkGreen);
    ASSERT_TRUE(changed.save(path));
    controller->open(id);
    EXPECT_TRUE(testsupport::samePixels(controller->original(), changed)) << "read again, not the still";
    EXPECT_EQ(controller->annotations().marks.size(), 1);
    EXPECT_GT(testsupport::pixelsDiffering(controller->rendered(), changed, 8), 100) << "the mark is drawn";

    // Opening the shown capture again keeps what is shown.
    controller->open(id, CaptureHandover{still, std::nullopt, std::nullopt});
    EXPECT_TRUE(testsupport::samePixels(controller->original(), changed));
    controller->close();
}

TEST_F(ReviewWindowTest, AClickOnTheBackdropCloses)
{
    CopiedMessageController::setCompositingOverride(false);
    link.holdEdge = TrayEdge::right;
    link.extent = 320;
    controller->open(file());
    auto *hosting = window()->findChild<ReviewHostingView *>();
    ReviewView *view = hosting->view();
    view->resize(1920, 1055);
    // The tray's side is kept free of the content.
    EXPECT_EQ(view->contentArea(), QRect(0, 0, 1576, 1055));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(1700, 500));
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(ReviewWindowTest, ClosingDuringADragShowsTheMarkAgainOnReopening)
{
    CopiedMessageController::setCompositingOverride(false);
    const QUuid a = file();
    controller->open(a);
    auto *canvas = qobject_cast<CanvasView *>(controller->canvasView());
    ASSERT_NE(canvas, nullptr);
    const Mark rect = rectMark({100, 100, 200, 100});
    controller->addMark(rect);
    settle();
    const int entries = int(controller->history().undo.size());
    controller->setToolValue(ReviewController::Tool::select);
    canvas->mouseDown(canvas->toView({200, 150}).toQt(), Qt::NoModifier, 1);
    canvas->mouseDragged(canvas->toView({260, 190}).toQt(), Qt::NoModifier);
    ASSERT_EQ(controller->hiddenMarkID(), rect.id);

    // Another program takes the focus with the button still down.
    controller->appDidResignActive();
    advanceFully(ReviewController::fadeOutTime);
    ASSERT_FALSE(window()->isVisible());
    EXPECT_FALSE(controller->hiddenMarkID());
    EXPECT_FALSE(canvas->state().dragStart);
    EXPECT_FALSE(canvas->state().drag);
    EXPECT_FALSE(canvas->state().draft);

    controller->open(a);
    EXPECT_TRUE(testsupport::near(controller->rendered().pixelColor(100, 150), QColor(0xE5, 0x48, 0x4D), 40));
    ASSERT_EQ(controller->annotations().marks.size(), 1);
    EXPECT_EQ(*controller->annotations().marks.front().rect(), Rect(100, 100, 200, 100));
    EXPECT_EQ(int(controller->history().undo.size()), entries);
}

} // namespace

namespace {

// --- the controls' layout ---

struct ControlsCase
{
    const char *name;
    TrayEdge holdEdge;
    bool horizontal;
    double height;
    double barHeight;
    double toolBarX;
    double inspectorX;      // its left edge
    double navigationEdge;
    double actionsEdge;
    double toastCentreX;
    double barTop;
    double inspectorMax;
    double hiddenShift;
    double coveredBelow = 0; // rows at the bottom a panel covers
};

class ReviewControlsLayout : public testing::TestWithParam<ControlsCase>
{
};

TEST_P(ReviewControlsLayout, PlacesTheToolColumnTheTopRowAndTheToast)
{
    const ControlsCase &c = GetParam();
    const auto out =
        ReviewLayout::controls({{1920, c.height}, c.holdEdge, c.horizontal, 320, c.barHeight, c.coveredBelow});
    EXPECT_EQ(out.toolBar.minX(), c.toolBarX);
    EXPECT_EQ(out.toolBar.width(), 48);
    EXPECT_EQ(out.toolBar.minY(), 64 + c.barTop);
    EXPECT_EQ(out.inspectorOrigin.x, c.inspectorX);
    EXPECT_EQ(out.inspectorOrigin.y, 64);
    EXPECT_EQ(out.navigationEdge, c.navigationEdge);
    EXPECT_EQ(out.actionsEdge, c.actionsEdge);
    EXPECT_EQ(out.toastCentreX, c.toastCentreX);
    EXPECT_EQ(out.barTop, c.barTop);
    EXPECT_EQ(out.inspectorMaxHeight, c.inspectorMax);
    EXPECT_EQ(out.inspectorHiddenShift, c.hiddenShift);
    // A bar that fits between the top row and the uncovered rows' bottom
    // margin ends above that margin.
    const double uncovered = c.height - c.coveredBelow;
    if (12 + c.barHeight + 16 <= uncovered) {
        EXPECT_LE(out.toolBar.maxY(), uncovered - 16);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sides, ReviewControlsLayout,
    testing::Values(
        // Tray right: the column at the left; the inspector from x 76.
        ControlsCase{"TrayRight", TrayEdge::right, false, 1080, 600, 16, 76, 76, 1576, 932, 176, 1004, -6},
        // Tray left: mirrored; the inspector ends at x 1844.
        ControlsCase{"TrayLeft", TrayEdge::left, false, 1080, 600, 1856, 1844 - 212, 1844, 344, 988, 176, 1004, 6},
        // Not held (top or bottom layout): the inset is 312.
        ControlsCase{"LayoutAtTheBottom", TrayEdge::right, true, 1080, 600, 16, 76, 76, 1608, 948, 176, 1004, -6},
        ControlsCase{"LowArea", TrayEdge::right, false, 150, 40, 16, 76, 76, 1576, 932, 0, 80, -6},
        // A bar taller than H − 128 sits 64 from the top.
        ControlsCase{"TallBar", TrayEdge::right, false, 1080, 1000, 16, 76, 76, 1576, 932, 0, 1004, -6},
        // Before the bar is measured it counts as 0 high.
        ControlsCase{"Unmeasured", TrayEdge::right, false, 1080, 0, 16, 76, 76, 1576, 932, 476, 1004, -6},
        // A bottom panel the window covers: the bar centred in the rows above it.
        ControlsCase{"BottomPanel", TrayEdge::right, false, 1080, 600, 16, 76, 76, 1576, 932, 156, 964, -6, 40},
        // A display of 720 rows with 13 under a task bar (1440 at a scale of
        // 2): the bar goes up until it ends 16 above the task bar.
        ControlsCase{"TaskBarOnASmallDisplay", TrayEdge::right, false, 720, 650, 16, 76, 76, 1576, 932, -23, 631, -6,
                     13},
        // No higher than the top row: a bar taller still is cut below.
        ControlsCase{"BarTallerThanTheRows", TrayEdge::right, false, 720, 700, 16, 76, 76, 1576, 932, -52, 631, -6,
                     13},
        // The same bar on a display without a panel fits below the top 64.
        ControlsCase{"SmallDisplayNoPanel", TrayEdge::right, false, 720, 620, 16, 76, 76, 1576, 932, 0, 644, -6}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST_F(ReviewWindowTest, TheToolBarStandsOnTheFarSideWithTheInspectorBesideIt)
{
    CopiedMessageController::setCompositingOverride(false);
    link.extent = 320;
    for (TrayEdge edge : {TrayEdge::right, TrayEdge::left}) {
        link.holdEdge = edge;
        controller->open(file());
        ReviewView *view = this->view();
        view->resize(1920, 1055);
        view->relayout();
        ReviewToolBar *bar = view->toolBar();
        ASSERT_GT(bar->barHeight(), 0);
        const QRectF surface = bar->surface().translated(bar->pos());
        const double barTop = std::max((1055 - bar->barHeight()) * 0.5 - 64, 0.0);
        EXPECT_EQ(surface.left(), edge == TrayEdge::right ? 16 : 1920 - 16 - 48) << int(edge);
        EXPECT_EQ(surface.top(), 64 + barTop) << int(edge);
        EXPECT_EQ(surface.width(), 48);
        // The inspector shows while the controller says so, beside the bar;
        // hidden it lets the pointer through, 6 points toward the bar.
        platform.virtualWorkspace().setReduceMotion(true);
        EXPECT_EQ(view->inspectorShown(), 0);
        EXPECT_TRUE(view->inspector()->testAttribute(Qt::WA_TransparentForMouseEvents));
        const int hiddenX = view->inspector()->x();
        controller->setInspectorShown(true);
        EXPECT_EQ(view->inspectorShown(), 1);
        EXPECT_FALSE(view->inspector()->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(hiddenX - view->inspector()->x(), edge == TrayEdge::right ? -6 : 6);
        if (qEnvironmentVariableIsSet("TOBRINEL_REVIEW_SHOT"))
            window()->grab().save(QStringLiteral("/tmp/reviewwindow-inspector-%1.png").arg(int(edge)));
        const QRectF panel = QRectF(view->inspector()->panelRect()).translated(view->inspector()->pos());
        EXPECT_EQ(panel.width(), 212);
        EXPECT_EQ(edge == TrayEdge::right ? panel.left() : panel.right(), edge == TrayEdge::right ? 76 : 1844);
        // Where motion is allowed it fades out over 0.14 s.
        platform.virtualWorkspace().setReduceMotion(false);
        controller->setInspectorShown(false);
        EXPECT_EQ(view->inspectorShown(), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->inspectorShown() == 0; }, 2000));
        EXPECT_EQ(view->inspector()->x(), hiddenX);
        controller->close();
    }
}

} // namespace

namespace {

TEST_F(ReviewWindowTest, TheNavigationCountsTheBatchAndStepsWithinIt)
{
    CopiedMessageController::setCompositingOverride(false);
    QList<QUuid> ids;
    for (int i = 0; i < 3; ++i)
        ids.append(file());
    link.fileNames.insert(ids[1], QStringLiteral("A rather long name of a capture taken on a Monday morning while "
                                                 "the coffee was still far too hot to drink.png"));
    controller->open(ids[0]);
    ReviewView *view = this->view();
    view->resize(1920, 1055);
    ReviewNavigation *nav = view->navigation();
    EXPECT_EQ(nav->counterText(), "1 of 3");
    EXPECT_FALSE(nav->previousButton()->isEnabled());
    EXPECT_EQ(nav->previousButton()->iconColour(), reviewFaint());
    EXPECT_TRUE(nav->nextButton()->isEnabled());
    EXPECT_EQ(nav->nextButton()->iconColour(), reviewSecondary());
    EXPECT_TRUE(nav->shownName().isEmpty()) << "the tray gives no name";
    EXPECT_EQ(nav->previousButton()->toolTip(), "Previous capture (←)");
    EXPECT_EQ(nav->nextButton()->toolTip(), "Next capture (→)");

    QTest::mouseClick(nav->nextButton(), Qt::LeftButton);
    EXPECT_EQ(controller->captureID(), ids[1]);
    EXPECT_EQ(nav->counterText(), "2 of 3");
    // The row has room for the whole name here (cutting it is the next test's).
    EXPECT_EQ(nav->shownName(), QStringLiteral("· ") + link.fileNames.value(ids[1]));
    EXPECT_EQ(nav->toolTip(), link.fileNames.value(ids[1]));
    // With the tray on the right the navigation starts 76 from the left, 12 from the top.
    EXPECT_EQ(nav->surface().translated(nav->pos()).topLeft(), QPointF(76, 12));
    if (qEnvironmentVariableIsSet("TOBRINEL_REVIEW_SHOT"))
        window()->grab().save(QStringLiteral("/tmp/reviewwindow.png"));

    controller->step(1);
    EXPECT_EQ(nav->counterText(), "3 of 3");
    EXPECT_FALSE(nav->nextButton()->isEnabled());
    // A disabled step button takes no clicks.
    QTest::mouseClick(nav->nextButton(), Qt::LeftButton);
    EXPECT_EQ(controller->captureID(), ids[2]);

    controller->close();
    EXPECT_EQ(nav->counterText(), "0 of 0");
    EXPECT_FALSE(nav->previousButton()->isEnabled());
    EXPECT_FALSE(nav->nextButton()->isEnabled());
}

} // namespace

namespace {

TEST_F(ReviewWindowTest, TheActionsHoldTheCropButtonsWithTheCropToolAndAlwaysTheZoomButton)
{
    CopiedMessageController::setCompositingOverride(false);
    link.extent = 320;
    controller->open(file());
    ReviewView *view = this->view();
    view->resize(1920, 1055);
    ReviewActions *actions = view->actions();
    ZoomButton *zoom = actions->zoomButton();
    controller->setFitZoom(0.67);
    EXPECT_EQ(zoom->text(), controller->zoomLabel());
    EXPECT_EQ(zoom->text(), "Fit (67 %)");
    EXPECT_EQ(zoom->accessibleName(), "Zoom, Fit (67 %)");
    EXPECT_EQ(zoom->toolTip(), "Zoom");
    EXPECT_FALSE(actions->cancelButton()->isVisibleTo(actions));
    EXPECT_FALSE(actions->cropButton()->isVisibleTo(actions));
    // With the tray on the right the actions end at the content's edge.
    EXPECT_EQ(actions->surface().translated(actions->pos()).right(), 1576);

    controller->setTool(ReviewController::Tool::crop);
    ASSERT_TRUE(actions->cancelButton()->isVisibleTo(actions));
    ASSERT_TRUE(actions->cropButton()->isVisibleTo(actions));
    EXPECT_LT(actions->cancelButton()->x(), actions->cropButton()->x());
    EXPECT_LT(actions->cropButton()->x(), zoom->x());
    EXPECT_EQ(actions->surface().translated(actions->pos()).right(), 1576);
    QTest::mouseClick(actions->cancelButton(), Qt::LeftButton);
    EXPECT_NE(controller->tool(), ReviewController::Tool::crop);
    EXPECT_FALSE(actions->cancelButton()->isVisibleTo(actions));

    controller->setTool(ReviewController::Tool::crop);
    controller->setCropDraft(Rect{10, 10, 100, 80});
    QTest::mouseClick(actions->cropButton(), Qt::LeftButton);
    EXPECT_NE(controller->tool(), ReviewController::Tool::crop);
    EXPECT_EQ(controller->annotations().crop, (Rect{10, 10, 100, 80}));
}

TEST_F(ReviewWindowTest, TheZoomMenuOpensBelowTheButtonAndRunsTheZoomSteps)
{
    CopiedMessageController::setCompositingOverride(false);
    // The actions then stand at the left, where the small offscreen screen has room for the menu.
    link.holdEdge = TrayEdge::left;
    link.extent = 320;
    controller->open(file());
    const QList<PopupMenu::Item> items = ZoomMenu::items(*controller);
    QStringList titles;
    QStringList keys;
    for (const PopupMenu::Item &item : items) {
        titles << item.title;
        keys << PopupMenu::keyEquivalentText(item.key, item.modifiers);
    }
    EXPECT_EQ(titles, (QStringList{"Fit", "Actual size (100 %)", "", "Zoom in", "Zoom out"}));
    EXPECT_EQ(keys, (QStringList{"Ctrl+0", "Ctrl+1", "", "Ctrl++", "Ctrl+-"}));
    EXPECT_EQ(items[2].kind, PopupMenu::Item::Kind::separator);

    items[1].handler();
    EXPECT_EQ(controller->zoom(), 1.0);
    QSignalSpy zoomed(controller.get(), &ReviewController::zoomChanged);
    items[1].handler();
    EXPECT_EQ(zoomed.count(), 0) << "actual size at zoom 1 tells nobody";
    items[3].handler();
    EXPECT_GT(*controller->zoom(), 1.0);
    items[0].handler();
    EXPECT_EQ(controller->zoom(), std::nullopt);

    ReviewView *view = this->view();
    view->resize(1920, 1055);
    ZoomButton *zoom = view->actions()->zoomButton();
    EXPECT_EQ(view->actions()->surface().translated(view->actions()->pos()).left(), 344);
    QTest::mouseClick(zoom, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(zoom->menu());
    const QPoint corner = zoom->mapToGlobal(QPoint(0, zoom->height()));
    EXPECT_EQ(zoom->menu()->pos(), corner + QPoint(0, 4));
    zoom->menu()->close();
}

} // namespace

namespace {

TEST_F(ReviewWindowTest, TheToastShowsTheFeedbackAndItsButtonTakesItAwayBeforeTheAction)
{
    CopiedMessageController::setCompositingOverride(false);
    link.extent = 320;
    controller->open(file());
    ReviewView *view = this->view();
    view->resize(1920, 1055);
    ReviewToast *toast = view->toast();
    EXPECT_FALSE(toast->isVisibleTo(view));

    controller->showFeedback(QStringLiteral("Copied"));
    ASSERT_TRUE(toast->isVisibleTo(view));
    EXPECT_EQ(toast->text(), "Copied");
    EXPECT_FALSE(toast->button()->isVisibleTo(toast));
    QRectF card = toast->card().translated(toast->pos());
    EXPECT_NEAR(card.center().x(), 932, 1);
    EXPECT_EQ(card.top(), 64);

    // A newer feedback replaces the text in place, with its button.
    int runs = 0;
    controller->showFeedback(QStringLiteral("1 capture discarded"), QStringLiteral("Undo"), [&] {
        ++runs;
        EXPECT_FALSE(controller->feedback()) << "the toast went before the action";
        controller->showFeedback(QStringLiteral("Brought back"));
    });
    EXPECT_EQ(toast->text(), "1 capture discarded");
    ASSERT_TRUE(toast->button()->isVisibleTo(toast));
    EXPECT_EQ(toast->button()->text(), "Undo");
    EXPECT_GE(toast->card().width(), 264);
    if (qEnvironmentVariableIsSet("TOBRINEL_REVIEW_SHOT")) {
        controller->setTool(ReviewController::Tool::crop);
        window()->grab().save(QStringLiteral("/tmp/reviewwindow-toast.png"));
        controller->setTool(ReviewController::Tool::arrow);
    }
    QTest::mouseClick(toast->button(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(controller->feedback());
    EXPECT_EQ(controller->feedback()->text, "Brought back") << "the action's own toast stays";
    EXPECT_EQ(toast->text(), "Brought back");

    advance(4s);
    EXPECT_FALSE(toast->isVisibleTo(view));
}

// A capture clicked in the tray held beside the shown review: the review
// shows it, and the keyboard stays with the tray when the user had turned to
// it; otherwise the review takes it.
TEST_F(ReviewWindowTest, ShownAgainItTakesTheKeyboardUnlessTheTrayHoldsIt)
{
    const QUuid a = file();
    const QUuid b = file();
    controller->open(a);
    QWidget tray;
    tray.setWindowFlags(Qt::Tool);
    tray.show();
    for (const bool trayHolds : {true, false}) {
        SCOPED_TRACE(trayHolds ? "the tray holds the keyboard" : "the tray does not hold the keyboard");
        tray.activateWindow();
        ASSERT_TRUE(testsupport::spinUntil([&] { return QGuiApplication::focusWindow() == tray.windowHandle(); }));
        link.trayHoldsKeyboard = trayHolds;
        const int letGo = link.keyboardLetGo;
        controller->open(controller->captureID() == a ? b : a);
        QCoreApplication::processEvents();
        EXPECT_EQ(QGuiApplication::focusWindow(), trayHolds ? tray.windowHandle() : window()->windowHandle());
        // The tray's panel refuses the keyboard once the review took it.
        EXPECT_EQ(link.keyboardLetGo - letGo, trayHolds ? 0 : 1);
    }
}

// Closed, and opened again within its fade out while the tray (let go by
// the closing review) took the keyboard: the review is shown anew, takes the
// keyboard, and ends its fade in opaque.
TEST_F(ReviewWindowTest, OpenedAgainWithinItsFadeOutItTakesTheKeyboardFromTheTray)
{
    const QUuid a = file();
    controller->open(a);
    advanceFully(ReviewController::fadeInTime);
    QWidget tray;
    tray.setWindowFlags(Qt::Tool);
    tray.show();
    controller->close();
    advance(50ms);
    ASSERT_TRUE(controller->closing());
    tray.activateWindow();
    ASSERT_TRUE(testsupport::spinUntil([&] { return QGuiApplication::focusWindow() == tray.windowHandle(); }));
    link.trayHoldsKeyboard = true;
    const int letGo = link.keyboardLetGo;
    controller->open(a);
    EXPECT_TRUE(controller->isReviewOpen());
    // Before it asks for the keyboard, the tray's panel refuses it (else a
    // window manager may hand it back to the panel it just came from).
    EXPECT_EQ(link.keyboardLetGo - letGo, 1);
    EXPECT_TRUE(testsupport::spinUntil([&] { return QGuiApplication::focusWindow() == window()->windowHandle(); }));
    advanceFully(ReviewController::fadeInTime);
    EXPECT_EQ(opacity(), 1);
    EXPECT_TRUE(window()->isVisible());
}

// A click in the shown review while another window has the keyboard (the
// tray held beside it, whatever Qt last heard) asks for it back; one while
// the review has it asks nothing.
TEST_F(ReviewWindowTest, AClickInTheWindowTakesTheKeyboardBackWhereAnotherWindowHasIt)
{
    controller->open(file());
    VirtualWindowCapture &windows = platform.virtualWindowCapture();
    // Mapped, and given the keyboard as at every showing.
    ASSERT_TRUE(testsupport::spinUntil([&] { return window()->windowHandle()->isExposed(); }));
    QCoreApplication::processEvents();
    const auto number = std::uint32_t(window()->internalWinId());
    QWidget *canvas = view()->canvas();
    const QPoint inside = canvas->mapTo(window(), canvas->rect().center()); // on the picture
    for (const bool reviewHas : {false, true}) {
        SCOPED_TRACE(reviewHas ? "the review has the keyboard" : "another window has the keyboard");
        windows.setKeyboard(reviewHas ? std::optional<std::uint32_t>(number) : std::optional<std::uint32_t>(77));
        const qsizetype before = windows.activated().size();
        QTest::mousePress(window()->windowHandle(), Qt::LeftButton, {}, inside);
        QTest::mouseRelease(window()->windowHandle(), Qt::LeftButton, {}, inside);
        const QList<std::uint32_t> asked = windows.activated().mid(before);
        EXPECT_EQ(asked, reviewHas ? QList<std::uint32_t>{} : QList<std::uint32_t>{number});
        ASSERT_TRUE(controller->isReviewOpen());
    }
}

TEST_F(ReviewWindowTest, TheCanvasTakesTheKeyboardBackUnlessATextIsTyped)
{
    CopiedMessageController::setCompositingOverride(false);
    controller->open(file());
    ReviewView *view = this->view();
    QWidget *canvas = view->canvas();
    QWidget elsewhere(view);
    elsewhere.setFocusPolicy(Qt::StrongFocus);
    elsewhere.show();
    window()->activateWindow();
    QApplication::setActiveWindow(window());

    elsewhere.setFocus();
    controller->setEditingText(true);
    controller->addMark(rectMark({10, 10, 40, 40}));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), &elsewhere) << "the editor keeps the keyboard";

    controller->setEditingText(false);
    controller->addMark(rectMark({60, 60, 40, 40}));
    EXPECT_EQ(QApplication::focusWidget(), &elsewhere) << "only on the next turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), canvas);
}

} // namespace

namespace {

TEST_F(ReviewWindowTest, TheContentFollowsTheHeldCardAsItChanges)
{
    CopiedMessageController::setCompositingOverride(false);
    link.extent = 150;
    controller->open(file());
    ReviewView *view = this->view();
    view->resize(1920, 1055);
    view->relayout();
    QWidget *canvas = view->canvas();
    const auto farSideOfToolBar = [&] {
        return view->toolBar()->surface().translated(view->toolBar()->pos()).left();
    };
    EXPECT_EQ(canvas->geometry(), QRect(0, 0, 1920 - 174, 1055));
    const QPoint actions = view->actions()->pos();

    // A sheet opens over the card: it widens to 288 and the review keeps clear.
    link.extent = 288;
    link.cardChanged();
    EXPECT_EQ(canvas->geometry(), QRect(0, 0, 1920 - 312, 1055));
    EXPECT_EQ(view->actions()->pos(), actions - QPoint(138, 0)) << "the zoom button is not under the card";
    EXPECT_EQ(farSideOfToolBar(), 16);

    // The card is resized, then held on the other side.
    link.extent = 200;
    link.cardChanged();
    EXPECT_EQ(canvas->geometry(), QRect(0, 0, 1920 - 224, 1055));
    link.holdEdge = TrayEdge::left;
    link.cardChanged();
    EXPECT_EQ(canvas->geometry(), QRect(224, 0, 1920 - 224, 1055));
    EXPECT_EQ(farSideOfToolBar(), 1920 - 16 - 48);
}

struct RoomCase
{
    const char *name;
    TrayEdge holdEdge;
    double actionsWidth;
    double expected;
};

class ReviewNavigationRoom : public testing::TestWithParam<RoomCase>
{
};

TEST_P(ReviewNavigationRoom, IsTheRowLessTheActionsAndTheSpacing)
{
    const RoomCase &c = GetParam();
    const auto at = ReviewLayout::controls({{1920, 1080}, c.holdEdge, false, 320, 600});
    EXPECT_EQ(ReviewLayout::navigationRoom(at, c.actionsWidth), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Sides, ReviewNavigationRoom,
                         testing::Values(
                             // Content 0 … 1576: the row runs from 76 to 1576.
                             RoomCase{"TrayRight", TrayEdge::right, 100, 1500 - 100 - 24},
                             // Content 344 … 1920: from 344 to 1844.
                             RoomCase{"TrayLeft", TrayEdge::left, 100, 1500 - 100 - 24},
                             RoomCase{"NoRoomLeft", TrayEdge::right, 1600, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReviewWindowTest, TheFileNameIsCutOnlyWhereTheRowHasNoRoomForIt)
{
    CopiedMessageController::setCompositingOverride(false);
    const QUuid id = file();
    const QString name = QStringLiteral("A rather long name of a capture taken on a Monday morning while the coffee "
                                        "was still far too hot to drink.png");
    link.fileNames.insert(id, name);
    controller->open(id);
    ReviewView *view = this->view();
    ReviewNavigation *nav = view->navigation();
    const auto right = [](QWidget *w, const QRectF &surface) { return surface.translated(w->pos()).right(); };
    const auto left = [](QWidget *w, const QRectF &surface) { return surface.translated(w->pos()).left(); };

    view->resize(1920, 1055);
    view->relayout();
    ASSERT_GT(QFontMetricsF(ReviewNavigation::nameFont()).horizontalAdvance(name), 320);
    EXPECT_EQ(nav->shownName(), QStringLiteral("· ") + name) << "wider than 320 points, and room for all of it";
    EXPECT_EQ(ReviewNavigation::nameFont().family(), QStringLiteral("Inter"));
    EXPECT_EQ(ReviewNavigation::counterFont().family(), QStringLiteral("Inter"));

    // A narrower window: cut in the middle so that the panel keeps clear of the actions.
    view->resize(900, 1055);
    view->relayout();
    const QString shown = nav->shownName();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("· A rather")));
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << "cut in the middle";
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".png")));
    EXPECT_LE(right(nav, nav->surface()) + 24, left(view->actions(), view->actions()->surface()));
    EXPECT_EQ(nav->toolTip(), name);

    // Wide again: whole again.
    view->resize(1920, 1055);
    view->relayout();
    EXPECT_EQ(nav->shownName(), QStringLiteral("· ") + name);
}

} // namespace
