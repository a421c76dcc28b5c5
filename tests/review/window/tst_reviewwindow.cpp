#include "app/notices.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"
#include "capture/overlaycontroller.h"
#include "menubar/copiedmessage.h"
#include "review/reviewfixture.h"
#include "review/window/reviewhostingview.h"
#include "review/window/reviewhudwindow.h"
#include "review/window/reviewlayout.h"
#include "review/window/reviewview.h"
#include "ui/motion.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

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

struct FrameCase
{
    const char *name;
    Rect frame;
    std::optional<Rect> workArea;
    Rect expected;
};

class ReviewFrame : public testing::TestWithParam<FrameCase>
{
};

TEST_P(ReviewFrame, CoversTheDisplayFromTheTopOfItsFreeAreaDown)
{
    const FrameCase &c = GetParam();
    EXPECT_EQ(ReviewLayout::reviewFrame(screenOf(display(1, c.frame, c.workArea))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, ReviewFrame,
    testing::Values(FrameCase{"TopPanel", {0, 0, 1920, 1080}, Rect{0, 25, 1920, 1030}, {0, 25, 1920, 1055}},
                    FrameCase{"LeftOfPrimaryNoPanel", {-1280, 0, 1280, 1024}, std::nullopt, {-1280, 0, 1280, 1024}},
                    // A bottom panel is covered: only the top of the free area counts.
                    FrameCase{"BottomPanel", {0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, {0, 0, 1920, 1080}},
                    FrameCase{"SecondDisplayBelowPanel", {1920, 0, 2560, 1440}, Rect{1920, 32, 2560, 1408},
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
    EXPECT_EQ(backdrop.size(), QSize(1920, 1055));
    EXPECT_EQ(QColor(backdrop.pixel(5, 5)), QColor(Qt::blue));
    EXPECT_FALSE(window()->testAttribute(Qt::WA_TranslucentBackground));
    controller->close();
    EXPECT_TRUE(hosting->view()->backdrop().isNull());
    settle();
    controller.reset();
}

TEST_F(ReviewWindowTest, AHiddenWindowKeepsItsFrameAndAVisibleOneFollowsTheDisplay)
{
    const QUuid a = file();
    controller->open(a);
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

} // namespace
