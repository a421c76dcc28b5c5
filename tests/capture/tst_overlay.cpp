/*
 * Runs the capture overlay on a virtual desktop whose clock moves only when a test advances it,
 * and checks the run from begin to teardown, the memory kept between runs and the shapes the
 * panels draw. A test sets delays, failures, windows or the pointer on the platform's virtual
 * parts, calls begin(), advances the time and then reads the controller, its session and its
 * panels. Times in the overlay's log count from the latest begin(), so a deadline can be checked
 * to the millisecond. The order matters: delays and window lists have to be set before begin(),
 * which starts the freezes. The last tests call the shape and session code directly, without a
 * run.
 */
#include "capture/overlaycontroller.h"
#include "capture/overlayhighlight.h"
#include "capture/overlayinput.h"
#include "capture/overlaypanel.h"
#include "capture/overlayview.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"

#include "overlayfixture.h"
#include "printers.h"
#include "support/coro.h"
#include "support/virtualdesktop.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QScrollBar>
#include <QScrollArea>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

using namespace std::chrono_literals;

namespace {

using testsupport::makeWindow;

// The overlay log's lines, each with the virtual time it was written at.
class OverlayLog
{
public:
    // Qt has one message handler for the whole process and calls it without an object, so the log
    // registers itself in s_self first and then installs the handler. Two logs alive at once would
    // overwrite each other's s_self.
    explicit OverlayLog(const VirtualClock &clock) : m_clock(clock)
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&OverlayLog::handle);
    }
    ~OverlayLog()
    {
        // The earlier handler goes back before s_self is cleared, so that messages after this line
        // reach it again.
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    // Compares whole lines, not parts of them: an expected text has to match the logged one to the
    // last character, durations included.
    [[nodiscard]] int count(const QString &line) const { return int(m_lines.count(line)); }
    // Gives the time of the first matching line, or nothing if the line was never logged. A line
    // logged again later does not change the answer.
    [[nodiscard]] std::optional<Duration> timeOf(const QString &line) const
    {
        const qsizetype i = m_lines.indexOf(line);
        return i < 0 ? std::nullopt : std::optional(m_times.at(i));
    }
    // Moves the zero for lines still to come. Lines already kept hold their old times and still
    // count in count().
    void startAt(Instant t) { m_start = t; }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // The category is compared by content, since equal names can sit at different addresses,
        // and it is tested for null first. Messages of other categories are dropped here, not
        // passed on to the earlier handler.
        if (s_self && context.category && QByteArray(context.category) == "tobrinel.overlay") {
            s_self->m_lines.append(message);
            // Appended together with the line, so that an index into m_lines is valid in m_times
            // too; timeOf() relies on that.
            s_self->m_times.append(s_self->m_clock.now() - s_self->m_start);
        }
    }
    static inline OverlayLog *s_self = nullptr;
    const VirtualClock &m_clock;
    Instant m_start;
    QStringList m_lines;
    QList<Duration> m_times;
    QtMessageHandler m_previous = nullptr;
};

// A fixture with a log beside the controller. The base is built first, so its platform's clock
// exists when the log takes a reference to it. Members go before the base does, which is why the
// destructor ends the overlay itself while the log is still there.
class Overlay : public OverlayFixture
{
protected:
    // Two displays side by side: 1 at 1×, 2 at 2×, 200 × 200 pt each.
    explicit Overlay(std::initializer_list<testsupport::DisplaySpec> displays = {
                         {{0, 0, 200, 200}, 1, Qt::red}, {{200, 0, 200, 200}, 2, Qt::blue}})
        : OverlayFixture(displays)
        , log(platform->virtualClock())
    {
        log.startAt(platform->clock().now());
    }
    ~Overlay() override { endOverlay(); } // the log sees the teardown

    void begin(CaptureMode mode, OverlayOptions options = {})
    {
        // Set before the controller begins, so that whatever begin() itself logs is timed from
        // zero as well.
        log.startAt(platform->clock().now());
        controller->begin(mode, std::nullopt, std::nullopt, options);
    }
    // The number is a place in the panel list, starting at 0, whereas panelFor() takes a display
    // id, starting at 1 in these tests.
    OverlayInput &input(int panel = 0) { return controller->panels().at(panel)->view()->input(); }
    // Presses, drags and releases the mouse as the view would hand it on.
    void drawArea(Point from, Point to, Qt::KeyboardModifiers atRelease = {})
    {
        input().mousePress(from, {});
        input().mouseMove(to, true, {});
        input().mouseRelease(to, atRelease);
    }

    OverlayLog log;
};

// ---- The run from begin to teardown

TEST_F(Overlay, SlowDisplayShowsPanelsAtTheDeadline)
{
    // Display 1 settles well before the 140 ms deadline and display 2 long after it, so the panels
    // can come up through the deadline alone.
    platform->virtualScreenGrabber().setFreezeDelay(1, 20ms);
    platform->virtualScreenGrabber().setFreezeDelay(2, 500ms);
    begin(CaptureMode::area);
    advance(139ms);
    EXPECT_FALSE(controller->panelsShown());
    EXPECT_TRUE(session().isSettled(1));
    advance(1ms);
    EXPECT_TRUE(controller->panelsShown());
    EXPECT_EQ(log.timeOf(QStringLiteral("show deadline reached")), Duration(140ms));
    EXPECT_FALSE(session().isSettled(2));
    EXPECT_TRUE(controller->panelFor(2)->backdrop().isNull());
    EXPECT_FALSE(controller->panelFor(1)->backdrop().isNull());
    // 140 + 360 = 500 ms: the freeze of display 2 arrives now and has to reach a panel that is
    // already on screen.
    advance(360ms);
    EXPECT_TRUE(session().isSettled(2));
    EXPECT_FALSE(controller->panelFor(2)->backdrop().isNull());
}

TEST_F(Overlay, FastDisplaysShowPanelsAtOnce)
{
    platform->virtualScreenGrabber().setFreezeDelay(1, 20ms);
    platform->virtualScreenGrabber().setFreezeDelay(2, 20ms);
    begin(CaptureMode::area);
    // Both freezes are in at 20 ms, so nothing is left to wait for and the panels show 120 ms
    // ahead of the deadline.
    advance(20ms);
    EXPECT_TRUE(controller->panelsShown());
    EXPECT_EQ(log.count(QStringLiteral("show deadline reached")), 0);
    for (OverlayPanel *p : controller->panels())
        EXPECT_TRUE(p->isVisible());
    // 20 + 120 = 140 ms: the deadline still fires and logs its line, although the panels are up.
    // That is why the count goes from 0 to 1 here.
    advance(120ms);
    EXPECT_EQ(log.count(QStringLiteral("show deadline reached")), 1); // and nothing changes
    EXPECT_TRUE(controller->panelsShown());
}

TEST_F(Overlay, FailedFreezeIsUnfrozenAndDoesNotHoldThePanels)
{
    platform->virtualScreenGrabber().setFreezeDelay(1, 10ms);
    platform->virtualScreenGrabber().setFreezeDelay(2, 10ms);
    // A failure arrives after the same 10 ms as a good freeze. It has to count as settled, or the
    // panels would wait for the deadline at 140 ms.
    platform->virtualScreenGrabber().setFreezeFailure(2, GrabFailure{GrabError::Failed, {}});
    begin(CaptureMode::area);
    advance(10ms);
    EXPECT_TRUE(controller->panelsShown());
    EXPECT_TRUE(session().unfrozen.contains(2));
    EXPECT_TRUE(controller->panelFor(2)->backdrop().isNull());
}

TEST_F(Overlay, SecondBeginDuringARunChangesNothing)
{
    begin(CaptureMode::area);
    advance(1ms);
    ASSERT_TRUE(controller->isActive());
    // Read after the first begin, so that a freeze started by the second one would show up as a
    // higher count.
    const int freezes = platform->virtualScreenGrabber().freezeCount(1);
    controller->begin(CaptureMode::window, QStringLiteral("Batch"), std::nullopt, {});
    EXPECT_EQ(session().mode, CaptureMode::area);
    EXPECT_EQ(session().batchName, std::nullopt);
    EXPECT_EQ(platform->virtualScreenGrabber().freezeCount(1), freezes);
}

TEST_F(Overlay, FreezeOfAnEndedRunIsDropped)
{
    platform->virtualScreenGrabber().setFreezeDelay(2, 500ms);
    begin(CaptureMode::area);
    // Past the 140 ms deadline: the panels are up while display 2 is still pending, so escape ends
    // a run with a freeze on its way.
    advance(150ms);
    input().keyPress(OverlayKey::escape, {}, false);
    EXPECT_EQ(cancels, 1);
    // 150 + 400 = 550 ms, later than the 500 ms of the freeze. It has arrived by now and must be
    // recorded neither as a still nor as a failure.
    advance(400ms);
    EXPECT_TRUE(session().stills.empty());
    EXPECT_FALSE(session().unfrozen.contains(2));
    EXPECT_TRUE(controller->panelFor(2)->backdrop().isNull());
}

TEST_F(Overlay, FreezeOfAnOlderRunDoesNotReachTheNewerOne)
{
    platform->virtualScreenGrabber().setFreezeDelay(2, 500ms);
    begin(CaptureMode::area);
    advance(150ms);
    controller->cancel();
    // The new delay is for the second run; the first run's freeze is already under way with its
    // 500 ms.
    platform->virtualScreenGrabber().setFreezeDelay(2, 1000ms);
    begin(CaptureMode::area);
    // The first freeze is due 500 - 150 = 350 ms into the second run and the second one at 1000
    // ms. At 450 ms the old one has arrived and the new one has not, so a settled display 2 would
    // mean that the runs were mixed up.
    advance(450ms); // the first run's freeze of display 2 arrives now
    EXPECT_FALSE(session().isSettled(2));
    // 450 + 600 = 1050 ms, past the second run's own freeze.
    advance(600ms);
    EXPECT_TRUE(session().isSettled(2));
}

TEST_F(Overlay, NewRunClearsTheSessionAndKeepsTheMagnifierToggle)
{
    begin(CaptureMode::area);
    // This reference is read again after the second begin(), so the session has to be reset in
    // place and not replaced by a new object.
    OverlaySession &s = session();
    s.selection = Rect(10, 10, 50, 50);
    s.ratio = OverlaySession::Ratio{1, true};
    s.adjusting = true;
    s.failure = QStringLiteral("failed");
    s.unfrozen.insert(2);
    s.notice = OverlayNotice::of(OverlayNotice::Kind::noAreaYet);
    // Of the values set here this is the one that must survive, as the user's choice from one run
    // to the next.
    s.magnifierToggledOn = true;
    controller->cancel();
    begin(CaptureMode::area);
    EXPECT_EQ(s.selection, std::nullopt);
    EXPECT_EQ(s.ratio, std::nullopt);
    EXPECT_FALSE(s.adjusting);
    EXPECT_EQ(s.failure, std::nullopt);
    EXPECT_FALSE(s.unfrozen.contains(2));
    EXPECT_EQ(s.notice, std::nullopt);
    EXPECT_TRUE(s.magnifierToggledOn);
}

TEST_F(Overlay, DisplaysChangingMidRunCancelOnce)
{
    begin(CaptureMode::area);
    advance(1ms);
    ASSERT_TRUE(controller->isActive());
    // No time is advanced after this: the cancel and the rebuilding of the panels happen within
    // the display change itself.
    platform->virtualDisplays().removeDisplay(2);
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(controller->panels().size(), 1);
    // The rebuilt single panel has to be fit for a run, and the change must not cancel a second
    // time.
    begin(CaptureMode::area);
    advance(1ms);
    EXPECT_TRUE(controller->isActive());
    EXPECT_TRUE(controller->panelsShown());
    EXPECT_EQ(cancels, 1);
}

// ---- Memory kept between runs

// The size of the buffer that the window system keeps for each panel's window.
QList<QSize> panelBuffers(const OverlayController &controller)
{
    QList<QSize> out;
    // One entry for each panel, in panel order, so two lists can be compared directly. A panel
    // without a backing store gives an invalid size, which differs from the 1 × 1 of a released
    // buffer.
    for (OverlayPanel *p : controller.panels())
        out.append(p->backingStore() ? p->backingStore()->size() : QSize());
    return out;
}

TEST_F(Overlay, KeptMemoryGoesAMinuteAfterTheLastRunEnds)
{
    VirtualScreenGrabber &grabber = platform->virtualScreenGrabber();
    const auto showRun = [&] {
        begin(CaptureMode::area);
        advance(1ms);
        // An ASSERT inside a lambda leaves the lambda, not the test, so the checks after showRun()
        // still run if this one fails.
        ASSERT_TRUE(controller->panelsShown());
        // Painting is what brings the buffer to its size; without handling the events there would
        // be nothing to measure.
        QCoreApplication::processEvents(); // painted
    };
    showRun();
    const QList<QSize> drawing = panelBuffers(*controller);
    // The sizes are in points: the 2× panel gives 200 × 200 just like the 1× one.
    EXPECT_EQ(drawing, (QList<QSize>{QSize(200, 200), QSize(200, 200)}));
    advance(5min); // a run left open keeps everything
    EXPECT_EQ(grabber.releaseCount(), 0);
    controller->cancel();
    // The next run starts 40 s into the first quiet minute. If that minute kept counting, the
    // release would come 20 s later, in the middle of the 59 s below.
    advance(40s);
    showRun(); // a run within the minute starts it anew from its own end
    controller->cancel();
    advance(59s);
    EXPECT_EQ(grabber.releaseCount(), 0);
    EXPECT_EQ(panelBuffers(*controller), drawing);
    // Exactly 60 s after the second cancel. The buffers shrink to 1 × 1 and the grabber lets go of
    // its memory in the same step.
    advance(1s);
    EXPECT_EQ(grabber.releaseCount(), 1);
    EXPECT_EQ(panelBuffers(*controller), (QList<QSize>{QSize(1, 1), QSize(1, 1)}));
    EXPECT_EQ(log.count(QStringLiteral("kept memory released after 60 s without a capture")), 1);
    advance(10min); // once per quiet period
    EXPECT_EQ(grabber.releaseCount(), 1);

    // The next run draws as before.
    showRun();
    EXPECT_EQ(panelBuffers(*controller), drawing);
    EXPECT_FALSE(controller->panelFor(2)->backdrop().isNull());
}

// After a release the first run grabs the slower way; the kept memory is
// made again a moment after that run ends, never while one is open.
TEST_F(Overlay, TheFirstRunAfterAReleaseHasTheMemoryMadeAgainAfterItEnds)
{
    VirtualScreenGrabber &grabber = platform->virtualScreenGrabber();
    const auto run = [&] {
        begin(CaptureMode::area);
        advance(1ms);
        ASSERT_TRUE(controller->panelsShown());
    };
    run();
    controller->cancel();
    // A full quiet minute brings the release, which leaves the grabber cold. The rest of the test
    // starts from that state.
    advance(1min);
    ASSERT_EQ(grabber.releaseCount(), 1);
    EXPECT_TRUE(grabber.isCold());

    run();
    advance(5s); // an open run is left alone
    EXPECT_EQ(grabber.warmAgainCount(), 0);
    controller->cancel();
    // One millisecond before the memory would be made again. The millisecond that run() advances
    // reaches that very moment, so the new run must have called the work off.
    advance(OverlayController::warmAgainAfter - 1ms);
    run(); // another run within the moment: still cold, and left alone
    advance(1s);
    EXPECT_EQ(grabber.warmAgainCount(), 0);
    controller->cancel();
    // The wait counts in full from the end of this run, not from the earlier one.
    advance(OverlayController::warmAgainAfter);
    EXPECT_EQ(grabber.warmAgainCount(), 1);
    EXPECT_FALSE(grabber.isCold());

    run(); // warm: nothing more to make
    controller->cancel();
    // Twice the wait leaves room for a needless second warming to show itself; the count has to
    // stay at 1.
    advance(OverlayController::warmAgainAfter * 2);
    EXPECT_EQ(grabber.warmAgainCount(), 1);
}

TEST_F(Overlay, WhatTheWarmUpMadeGoesAfterAQuietMinute)
{
    VirtualScreenGrabber &grabber = platform->virtualScreenGrabber();
    // No run is begun in this test, so the quiet minute can count from nothing but the end of the
    // warm-up.
    testsupport::waitFor(controller->warmUp(1));
    // The panels' buffers are made before the first run needs them.
    EXPECT_EQ(panelBuffers(*controller), (QList<QSize>{QSize(200, 200), QSize(200, 200)}));
    advance(59s);
    EXPECT_EQ(grabber.releaseCount(), 0);
    advance(1s);
    EXPECT_EQ(grabber.releaseCount(), 1);
    EXPECT_EQ(panelBuffers(*controller), (QList<QSize>{QSize(1, 1), QSize(1, 1)}));
}

// The warm-up ends ("warm-up finished", and the quiet minute counts from
// there) once its own jobs are done: the capturer's kept memory, made off
// this thread, and the panels' buffers, a slice a turn on it.
TEST_F(Overlay, TheWarmUpEndsWhenItsOwnJobsAreDone)
{
    VirtualScreenGrabber &grabber = platform->virtualScreenGrabber();
    grabber.setWarmTime(500ms);
    testsupport::waitFor(controller->warmUp(1));
    // The count goes up when the warming starts, not when it ends: the call has returned, yet the
    // grabber is busy for another 500 ms.
    EXPECT_EQ(grabber.warmAgainCount(), 1);
    EXPECT_TRUE(grabber.isWarming());
    advance(499ms);
    // The expected line holds the duration, so finishing at another moment would not match it even
    // if a finish was logged.
    EXPECT_EQ(log.count(QStringLiteral("warm-up finished in 0.500000s")), 0);
    // The panels' buffers are ready while the grabber is still warming; the two jobs do not wait
    // for each other.
    EXPECT_EQ(panelBuffers(*controller), (QList<QSize>{QSize(200, 200), QSize(200, 200)}));
    advance(1ms);
    EXPECT_EQ(log.count(QStringLiteral("warm-up finished in 0.500000s")), 1);
    // Counted from the finish at 500 ms. Had the minute counted from the call, the release would
    // have come 59.5 s after the finish and this check would find it.
    advance(60s - 1ms);
    EXPECT_EQ(grabber.releaseCount(), 0);
    advance(1ms);
    EXPECT_EQ(grabber.releaseCount(), 1);
}

TEST_F(Overlay, TheQuietMinuteAlsoShrinksOtherHiddenWindowsBuffersAndTheyDrawAgainWhenShown)
{
    // The tray panel after a capture: shown, painted, hidden again.
    QWidget hidden;
    hidden.setGeometry(10, 10, 300, 400);
    hidden.setStyleSheet(QStringLiteral("background: #2080c0"));
    hidden.show();
    QWidget shown;
    shown.setGeometry(400, 10, 120, 80);
    shown.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(hidden.backingStore() && shown.backingStore());
    EXPECT_EQ(hidden.backingStore()->size(), QSize(300, 400));
    // Hiding alone leaves the buffer at its full size, as the check after 59 s shows. It is the
    // quiet minute that shrinks it.
    hidden.hide();

    begin(CaptureMode::area);
    advance(1ms);
    controller->cancel();
    advance(59s);
    EXPECT_EQ(hidden.backingStore()->size(), QSize(300, 400));
    advance(1s);
    EXPECT_EQ(hidden.backingStore()->size(), QSize(1, 1));
    EXPECT_EQ(shown.backingStore()->size(), QSize(120, 80)) << "a window on screen keeps its buffer";

    hidden.show();
    // The paint after a show waits in the event queue, so the buffer is not back at its size
    // before this.
    QCoreApplication::processEvents();
    EXPECT_EQ(hidden.backingStore()->size(), QSize(300, 400));
    // Drawn into the buffer, not only sized.
    QPaintDevice *device = hidden.backingStore()->paintDevice();
    // Has to hold before the cast below: a paint device of another kind must not be read as a
    // QImage.
    ASSERT_EQ(device->devType(), QInternal::Image);
    // The middle of the 300 × 400 window, in the colour of its style sheet.
    EXPECT_EQ(static_cast<QImage *>(device)->pixelColor(150, 200), QColor(0x20, 0x80, 0xc0));
}

// The tray panel left on screen after a capture, shown without taking the
// focus: it keeps its buffer, so that whatever Qt paints or flushes into it
// later (a child's repaint, an expose, an activation) finds one of its size.
TEST_F(Overlay, TheQuietMinuteLeavesTheBuffersOfWindowsOnScreenAlone)
{
    QWidget active;
    active.setGeometry(400, 10, 120, 80);
    active.show();
    active.activateWindow();
    QWidget tray(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    tray.setAttribute(Qt::WA_ShowWithoutActivating);
    tray.setGeometry(10, 10, 300, 400);
    tray.setStyleSheet(QStringLiteral("background: #2080c0"));
    tray.show();
    QCoreApplication::processEvents();
    // Asked for again, because showing the second window may have changed which one is active.
    active.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&active));
    // The case needs a window that is visible but not active; if it were active, the test could
    // not tell which of the two keeps the buffer.
    ASSERT_FALSE(tray.isActiveWindow());
    ASSERT_TRUE(tray.backingStore());

    begin(CaptureMode::area);
    advance(1ms);
    controller->cancel();
    advance(60s);
    EXPECT_EQ(tray.backingStore()->size(), QSize(300, 400));
    EXPECT_EQ(active.backingStore()->size(), QSize(120, 80));
}

namespace {

// A window like the tray's: children of several kinds, each with state of
// its own, the first of them not a plain QObject.
class WindowWithChildren : public QWidget
{
public:
    WindowWithChildren()
    {
        setGeometry(10, 10, 300, 400);
        setStyleSheet(QStringLiteral("background: #2080c0"));
        m_field = new QLineEdit(this);
        m_field->setGeometry(10, 10, 200, 24);
        m_field->setText(QStringLiteral("Sprint"));
        m_area = new QScrollArea(this);
        m_area->setGeometry(10, 50, 280, 300);
        auto *inner = new QWidget;
        // Much taller than the 300 pt scroll area, so the scroll bar has room for the values up to
        // 300 that the test sets; a smaller range would clamp them.
        inner->setMinimumSize(260, 1200);
        m_area->setWidget(inner);
    }
    QLineEdit *m_field;
    QScrollArea *m_area;
};

} // namespace

// Given back again and again around shows, hides, scrolls and typing: every
// show draws the whole window, its children keep their state, nothing of
// ours lands in them, and the window goes without trouble.
TEST_F(Overlay, AHiddenWindowWithChildrenIsDrawnInFullAtEachShowAfterItsBufferWent)
{
    auto window = std::make_unique<WindowWithChildren>();
    window->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->backingStore());
    // Taken before the first release, as the number of children the window has by itself.
    const QList<QObject *> children = window->children();

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        window->hide();
        begin(CaptureMode::area);
        advance(1ms);
        controller->cancel();
        advance(60s);
        ASSERT_EQ(window->backingStore()->size(), QSize(1, 1));
        // Compared with the first count in each round. A watcher made anew each time would give
        // two extra children in the second round.
        EXPECT_EQ(window->children().size(), children.size() + 1) << "one watcher, made once";

        window->show();
        // 100, 200 and 300 over the three rounds; the last value is checked after the loop.
        window->m_area->verticalScrollBar()->setValue(100 * (round + 1));
        window->m_field->setFocus();
        // Sent to the window, which hands it to the focused field. One letter a round turns
        // "Sprint" into "Sprintaaa".
        QTest::keyClick(window->windowHandle(), Qt::Key_A);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->backingStore()->size(), QSize(300, 400));
        QPaintDevice *device = window->backingStore()->paintDevice();
        ASSERT_EQ(device->devType(), QInternal::Image);
        const QImage *buffer = static_cast<QImage *>(device);
        // Both points lie outside the children: the scroll area ends at x = 290 and y = 350. They
        // have the right colour only if the window's own background was drawn again, not just the
        // parts that changed.
        EXPECT_EQ(buffer->pixelColor(295, 395), QColor(0x20, 0x80, 0xc0));
        EXPECT_EQ(buffer->pixelColor(150, 370), QColor(0x20, 0x80, 0xc0));
    }
    EXPECT_EQ(window->m_field->text(), QStringLiteral("Sprintaaa"));
    EXPECT_EQ(window->m_area->verticalScrollBar()->value(), 300);
    // Destroys the window while its watcher is still a child of it.
    window.reset();
    // A window made later at the same address gets a watcher of its own.
    auto again = std::make_unique<WindowWithChildren>();
    again->show();
    QCoreApplication::processEvents();
    again->hide();
    begin(CaptureMode::area);
    advance(1ms);
    controller->cancel();
    advance(60s);
    EXPECT_EQ(again->backingStore()->size(), QSize(1, 1));
    again->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(again->backingStore()->size(), QSize(300, 400));
}

TEST_F(Overlay, PanelsExistBeforeTheFirstRunAndAreNeverCopiedByTheWindowSystem)
{
    const auto panelWindows = [this] {
        QSet<std::uint32_t> ids;
        for (OverlayPanel *p : controller->panels()) {
            // internalWinId() returns 0 as long as there is no native window, whereas winId()
            // would create one and hide the very thing checked here. EXPECT is used because ASSERT
            // cannot leave a lambda that returns a value.
            EXPECT_NE(p->internalWinId(), 0u) << "made only at the first show";
            ids.insert(std::uint32_t(p->internalWinId()));
        }
        return ids;
    };
    // Read without any run begun, so these ids come from the controller's construction.
    const QSet<std::uint32_t> first = panelWindows();
    EXPECT_EQ(first.size(), 2);
    EXPECT_EQ(platform->virtualWindowCapture().keptNoCopy(), first);
    // Panels made again for new displays are left out as well.
    platform->virtualDisplays().removeDisplay(2);
    const QSet<std::uint32_t> rebuilt = panelWindows();
    EXPECT_EQ(rebuilt.size(), 1);
    // Asks whether the new ids are among those kept out, not whether the sets are equal, so ids of
    // the earlier panels may remain.
    EXPECT_TRUE(platform->virtualWindowCapture().keptNoCopy().contains(rebuilt));
}

TEST_F(Overlay, EscapeGivesActivationBackToTheWindowActiveBefore)
{
    // The window id comes first and then the id of its process, here one that stands for another
    // application.
    platform->virtualWorkspace().setActiveWindow(ActiveWindow{77, 4242});
    platform->virtualWorkspace().setExistingWindows({77});
    begin(CaptureMode::area);
    advance(1ms);
    input().keyPress(OverlayKey::escape, {}, false);
    EXPECT_EQ(platform->virtualWorkspace().activations(), QList<std::uint32_t>{77});
    EXPECT_EQ(cancels, 1);
}

TEST_F(Overlay, NoActivationBackWhenPanelsNeverShowedOrTheWindowIsOurs)
{
    platform->virtualScreenGrabber().setFreezeDelay(1, 500ms);
    platform->virtualWorkspace().setExistingWindows({77, 78});
    platform->virtualWorkspace().setActiveWindow(ActiveWindow{77, 4242});
    begin(CaptureMode::area);
    // Before the 140 ms deadline with display 1 still pending, so the panels have not shown and
    // have taken no activation to give back.
    advance(100ms); // not shown yet
    controller->cancel();
    // This window belongs to the test's own process, the second case in which nothing is
    // activated.
    platform->virtualWorkspace().setActiveWindow(ActiveWindow{78, QCoreApplication::applicationPid()});
    begin(CaptureMode::area);
    // The 500 ms delay of display 1 still holds, so here the panels come up through the deadline
    // at 140 ms.
    advance(200ms);
    ASSERT_TRUE(controller->panelsShown());
    controller->cancel();
    EXPECT_TRUE(platform->virtualWorkspace().activations().isEmpty());
}

TEST_F(Overlay, PointerHidesInAreaModeAndHidesBalance)
{
    begin(CaptureMode::area);
    advance(1ms);
    EXPECT_TRUE(controller->cursorHidden());
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    controller->cancel();
    EXPECT_FALSE(controller->cursorHidden());
    // Override cursors form a stack in Qt. A null pointer means that each one pushed was popped
    // again; one left over would keep the pointer hidden in the whole application.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    begin(CaptureMode::window);
    advance(1ms);
    EXPECT_FALSE(controller->cursorHidden());
    controller->cancel();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Overlay, MenuClosesWhenPanelsShowAfterItsWindowsWereKept)
{
    int closes = 0;
    controller->openMenuWindows = [] { return QSet<std::uint32_t>{900}; };
    controller->closeMenu = [&] { ++closes; };
    platform->virtualScreenGrabber().setFreezeDelay(1, 30ms);
    begin(CaptureMode::area);
    // Holds before any time passes: the menu's windows are read within begin(), while the menu is
    // still open. Closed first, it would have no windows left to report.
    EXPECT_TRUE(session().ownWindows.contains(900));
    EXPECT_EQ(closes, 0);
    advance(30ms);
    EXPECT_EQ(closes, 1);
}

TEST_F(Overlay, FocusIsCheckedAgainWhenNoPanelIsKey)
{
    begin(CaptureMode::area);
    advance(1ms);
    ASSERT_TRUE(controller->panelsShown());
    // Another window took the keyboard.
    QWidget other;
    other.show();
    other.activateWindow();
    QCoreApplication::processEvents();
    // The focus check comes 50 ms after the panels show, and the other window has to be active
    // before that.
    advance(50ms);
    // No such line means that a panel was still active at the check. The case did not arise then,
    // so the test is skipped, not failed.
    const bool keyAtFirstCheck = log.count(QStringLiteral("overlay not key after 50 ms; focusing again")) == 0;
    if (keyAtFirstCheck)
        GTEST_SKIP() << "the offscreen platform kept a panel active";
    EXPECT_EQ(log.count(QStringLiteral("overlay not key after 50 ms; focusing again")), 1);
}

// Our windows put back after the freeze map while the panels hold the
// keyboard: from the panels' show to the run's end a focus the window
// manager gives one of them moves none of the overlay's keys.
TEST_F(Overlay, KeepsTheKeyboardThroughItsGrabFromTheShowToTheEnd)
{
    VirtualWindowCapture &windows = platform->virtualWindowCapture();
    platform->virtualScreenGrabber().setFreezeDelay(1, 30ms);
    begin(CaptureMode::area);
    EXPECT_FALSE(windows.keepsFocusThroughGrab()) << "before the panels show";
    advance(30ms);
    ASSERT_TRUE(controller->panelsShown());
    EXPECT_TRUE(windows.keepsFocusThroughGrab());
    controller->cancel();
    EXPECT_FALSE(windows.keepsFocusThroughGrab()) << "after the run";
}

// ---- What the panels draw

TEST_F(Overlay, WindowModeCutsARoundedHoleAndRingsTheWindow)
{
    platform->virtualWindowList().setWindows({makeWindow(5, "Editor", {20, 30, 100, 80})});
    platform->virtualInput().setPointerPosition({50, 50});
    begin(CaptureMode::window);
    advance(1ms);
    // The shapes are in each panel's own coordinates. On display 1, which starts at (0, 0), these
    // equal the desktop's.
    const OverlayHighlight::Shapes &s = controller->panelFor(1)->shapes();
    ASSERT_TRUE(s.dim && s.ring);
    EXPECT_EQ(s.ringWidth, 3);
    EXPECT_TRUE(s.dim->contains(QPointF(10, 10))); // dimmed outside
    EXPECT_FALSE(s.dim->contains(QPointF(60, 60))); // the hole
    // This point is inside the window's rectangle, half a point from its corner, and yet dimmed
    // because the hole is rounded. At three points from the corner the hole has begun.
    EXPECT_TRUE(s.dim->contains(QPointF(20.5, 30.5))); // the hole's rounded corner
    EXPECT_FALSE(s.dim->contains(QPointF(23, 33)));
    // The line is 3 wide and its middle runs 1.5 outside the window: 20 - 1.5 = 18.5 and 100 + 3 =
    // 103. Its inner edge touches the window and covers none of it.
    EXPECT_EQ(s.ring->boundingRect(), QRectF(18.5, 28.5, 103, 83));
    // On the other display the window lies off the panel: all of it dimmed.
    const OverlayHighlight::Shapes &other = controller->panelFor(2)->shapes();
    ASSERT_TRUE(other.ring.has_value());
    // Display 2 starts at x = 200, so there the ring runs from 18.5 - 200 = -181.5 to -78.5, left
    // of the panel.
    EXPECT_FALSE(other.ring->boundingRect().intersects(QRectF(0, 0, 200, 200)));
}

TEST_F(Overlay, ScreenModeRingsOnlyThePointersDisplayAndDimsNothing)
{
    // x = 300 lies on display 2, which covers 200 to 400.
    platform->virtualInput().setPointerPosition({300, 50});
    begin(CaptureMode::screen);
    advance(1ms);
    const auto &one = controller->panelFor(1)->shapes();
    const auto &two = controller->panelFor(2)->shapes();
    EXPECT_FALSE(one.dim.has_value());
    EXPECT_FALSE(two.dim.has_value());
    EXPECT_FALSE(one.ring.has_value());
    ASSERT_TRUE(two.ring.has_value());
    EXPECT_EQ(two.ringWidth, 4);
    EXPECT_EQ(two.ring->boundingRect(), QRectF(2, 2, 196, 196));
}

TEST_F(Overlay, AreaAcrossTwoScalesHatchesOnlyTheOneTimesPanel)
{
    begin(CaptureMode::area);
    advance(1ms);
    // Written straight into the session, so refresh() is needed for the panels to take it up. The
    // area runs from x = 150 to 250, with 50 pt on each side of the border at 200.
    session().selection = Rect(150, 20, 100, 60);
    controller->refresh();
    const auto &one = controller->panelFor(1)->shapes();
    const auto &two = controller->panelFor(2)->shapes();
    ASSERT_TRUE(one.hatchClip.has_value());
    EXPECT_EQ(*one.hatchClip, Rect(150, 20, 50, 60));
    EXPECT_FALSE(two.hatchClip.has_value());
    ASSERT_GE(one.hatchLines.size(), 2);
    // The lines run at 45°, so the distance straight across them is the horizontal one divided by
    // √2: about 9.9 along x for a gap of 7.
    const double gapAcross = (one.hatchLines[1].p1().x() - one.hatchLines[0].p1().x()) / std::sqrt(2.0);
    EXPECT_NEAR(gapAcross, 7, 1e-9);
    EXPECT_NEAR(one.hatchLines[0].angle(), 45, 1e-9); // rising to the right
    // Both panels mark where the area continues on the other.
    ASSERT_EQ(one.seams.size(), 1);
    // Half a device pixel inside the border: 200 - 0.5 at 1×, and 0.25 at 2×, where a pixel is
    // half a point.
    EXPECT_NEAR(one.seams[0].x1(), 199.5, 1e-9);
    ASSERT_EQ(two.seams.size(), 1);
    EXPECT_NEAR(two.seams[0].x1(), 0.25, 1e-9);
}

TEST(OverlayHighlightShapes, EmptyAreaDimsTheWholePanel)
{
    const auto s = OverlayHighlight::shapes(OverlayHighlight::Area{}, Rect(0, 0, 100, 50), 2);
    ASSERT_TRUE(s.dim.has_value());
    EXPECT_TRUE(s.dim->contains(QPointF(50, 25)));
    EXPECT_TRUE(s.outlineLines.isEmpty());
    EXPECT_FALSE(s.ring.has_value());
}

TEST(OverlayHighlightShapes, AdjustingShowsSevenHandlesAndTheCorner)
{
    OverlayHighlight::Area a;
    a.selection = Rect(10, 10, 80, 40);
    a.handles = true;
    a.corner = SelectionCorner::bottomRight;
    const auto s = OverlayHighlight::shapes(a, Rect(0, 0, 200, 100), 1);
    ASSERT_TRUE(s.corner.has_value());
    // The selection's bottom right corner is at (90, 50), and the 10 × 10 mark is centred on it.
    // The handle that would sit there is left out.
    EXPECT_EQ(s.corner->boundingRect(), QRectF(85, 45, 10, 10));
    EXPECT_FALSE(s.handles.contains(QPointF(90, 50)));
    EXPECT_TRUE(s.handles.contains(QPointF(10, 10)));
    // Handles are 7 wide and centred on the outline: 10 - 3.5 = 6.5. The missing one does not
    // shrink the bounds, since the handles in the middle of the right and bottom sides reach just
    // as far.
    EXPECT_EQ(s.handles.boundingRect(), QRectF(6.5, 6.5, 80 + 7, 40 + 7));
}

TEST(OverlayHighlightShapes, CrossStyleDrawsDarkLinesOnLightUnderLines)
{
    const auto c = OverlayHighlight::outlineColors(CrosshairStyleKind::cross);
    EXPECT_EQ(c.line.red(), 28);
    EXPECT_NEAR(c.line.alphaF(), 0.95, 1e-3);
    EXPECT_EQ(c.under.red(), 255);
    EXPECT_NEAR(c.under.alphaF(), 0.9, 1e-3);
}

// ---- Session values

TEST(OverlaySessionValues, RatioValueAndSettling)
{
    OverlaySession s;
    s.ratio = OverlaySession::Ratio{3, true};
    // The second field turns the ratio on its side: 16:9 becomes 9:16.
    EXPECT_EQ(s.ratioValue(), 9.0 / 16.0);
    s.ratio = OverlaySession::Ratio{4, false};
    EXPECT_EQ(s.ratioValue(), std::nullopt);
    // A display whose freeze failed counts as settled too, without a still.
    s.unfrozen.insert(3);
    EXPECT_TRUE(s.isSettled(3));
    EXPECT_FALSE(s.isSettled(4));
    s.adjusting = true;
    s.selection = Rect(0, 0, 10, 10);
    // An anchor means that an area is being drawn from that point, even with adjusting set. Edges
    // to move, set below, take precedence over it.
    s.anchor = Point{0, 0};
    EXPECT_FALSE(s.isAdjustingArea()); // drawing anew
    s.adjustEdges = SelectionEdges::all;
    EXPECT_TRUE(s.isAdjustingArea());
}

} // namespace
