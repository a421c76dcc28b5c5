// The tray panel's pointer gestures on the real panel widget: events sent to
// its window, spots reported by hand inside the card.
#include "../controller/exportfixture.h"
#include "../x11mouse.h"

#include "app/animations.h"
#include "tray/panel/docktargets.h"
#include "tray/panel/trayhostingview.h"
#include "tray/panel/traypanel.h"
#include "tray/views/trayscene.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

using namespace exportfixture;
using namespace std::chrono_literals;

namespace {

const QUuid kOwner = QUuid::createUuid();

// Sees the events an object gets, before it does.
class EventWatch : public QObject
{
public:
    EventWatch(QObject *watched, std::function<void(QEvent *)> seen) : m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        m_seen(event);
        return false;
    }

private:
    std::function<void(QEvent *)> m_seen;
};

// A shown tray on a 1440 × 900 display, docked at the right, its current
// batch holding three real captures.
class PanelInput : public ExportTest
{
protected:
    PanelInput()
    {
        setAnimationsEnabled(false);
        for (int i = 0; i < 3; ++i)
            captures.append(file());
        batchID = tray().batchContaining(captures.first())->id;
        settings().setTrayWidthRight(200);
        tray().setDragRunner([this](std::unique_ptr<QMimeData>) {
            dragged.append(*tray().drag());
            return Qt::CopyAction;
        });
        tray().show();
        // Only the spots reported here: the panel's own views are taken out.
        delete panel().hosting().content();
        panel().hosting().setContent(nullptr);
        reportSpots();
    }
    ~PanelInput() override { setAnimationsEnabled(true); }

    AppSettings &settings() { return model.settings(); }
    TrayPanel &panel() { return tray().panel(); }
    QWindow *window() { return panel().windowHandle(); }
    [[nodiscard]] Rect card() { return panel().cardInWindow(); }

    // Capture n's cell is 100 × 60 at 70 n points below the card's top, its
    // trash button the 16 × 16 square in the cell's top-right corner; the
    // older batch's header is a 30-point row at the card's top, its name
    // the left half; the handle a 40 × 8 bar at the card's bottom.
    void reportSpots()
    {
        TrayController &t = tray();
        for (int c : {1, 2, 3}) {
            t.reportSpot(TraySpot::capture(capture(c)), kOwner, cell(c));
            t.reportSpot(TraySpot::trash(capture(c)), kOwner, Rect(cell(c).maxX() - 16, cell(c).minY(), 16, 16));
        }
        const Rect header(card().minX(), card().minY(), card().width(), 30);
        t.reportSpot(TraySpot::header(batchID), kOwner, header);
        t.reportSpot(TraySpot::headerName(batchID), kOwner, Rect(header.origin, Size{header.width() / 2, 30}));
        t.reportSpot(TraySpot::handle(), kOwner, Rect(card().midX() - 20, card().maxY() - 10, 40, 8));
    }
    [[nodiscard]] Rect cell(int c) { return Rect(card().minX() + 20, card().minY() + 70.0 * c, 100, 60); }
    [[nodiscard]] Point inCell(int c) { return cell(c).center(); }
    [[nodiscard]] Point inTrash(int c) { return Point{cell(c).maxX() - 8, cell(c).minY() + 8}; }
    [[nodiscard]] Point onHeader() { return Point{card().maxX() - 20, card().minY() + 15}; }
    [[nodiscard]] Point onHandle() { return Point{card().midX(), card().maxY() - 6}; }

    static QPoint qp(Point p) { return QPoint(qRound(p.x), qRound(p.y)); }
    void press(Point p, Qt::KeyboardModifiers m = {}) { QTest::mousePress(window(), Qt::LeftButton, m, qp(p)); }
    void moveTo(Point p) { QTest::mouseMove(window(), qp(p)); }
    void release(Point p, Qt::KeyboardModifiers m = {}) { QTest::mouseRelease(window(), Qt::LeftButton, m, qp(p)); }
    void click(Point p, Qt::KeyboardModifiers m = {})
    {
        press(p, m);
        release(p, m);
    }
    // A point on the desktop as a point of the panel's window now.
    Point local(Point global) { return global - Point{double(panel().x()), double(panel().y())}; }
    Point global(Point local) { return local + Point{double(panel().x()), double(panel().y())}; }

    [[nodiscard]] QUuid capture(int n) const { return captures.at(n - 1); }
    [[nodiscard]] QSet<QUuid> only(int n) const { return {capture(n)}; }

    QList<QUuid> captures;
    QUuid batchID;
    QList<TrayDrag> dragged;
};

TEST_F(PanelInput, APressAndReleaseWithinFourPointsSelectsTheCaptureAlone)
{
    tray().setSelection(only(2));
    press(inCell(1));
    moveTo(inCell(1) + Point{4, 0});
    release(inCell(1) + Point{4, 0});
    EXPECT_EQ(tray().selection(), only(1));
    EXPECT_TRUE(dragged.isEmpty());
}

// Return then opens it: the review decodes its picture meanwhile.
TEST_F(PanelInput, ACaptureSelectedAloneIsTheOneTheReviewIsToldOf)
{
    QList<QUuid> expected;
    tray().expectReview = [&](const QUuid &id) { expected.append(id); };
    click(inCell(2));
    EXPECT_EQ(expected, QList<QUuid>{capture(2)});
    // The arrow keys move the selection and Shift extends it (the panel's
    // views, which take modified clicks, are out of this fixture).
    const QList<QUuid> visible = tray().visibleCaptures();
    const qsizetype at = visible.indexOf(capture(2));
    ASSERT_GE(at, 0);
    const bool down = at + 1 < visible.size();
    QTest::keyClick(window(), down ? Qt::Key_Down : Qt::Key_Up);
    const QUuid next = visible.at(down ? at + 1 : at - 1);
    ASSERT_EQ(tray().selection(), QSet<QUuid>{next});
    EXPECT_EQ(expected, (QList<QUuid>{capture(2), next}));
    QTest::keyClick(window(), down ? Qt::Key_Up : Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(tray().selection().size(), 2);
    EXPECT_EQ(expected, (QList<QUuid>{capture(2), next})) << "told of a selection of two";
}

TEST_F(PanelInput, AFivePointMoveDragsTheSubjectAndSelectsNothing)
{
    press(inCell(1));
    moveTo(inCell(1) + Point{5, 0});
    ASSERT_EQ(dragged.size(), 1);
    EXPECT_EQ(dragged[0], TrayDrag::ofCaptures({capture(1)}));
    release(inCell(1) + Point{5, 0});
    EXPECT_TRUE(tray().selection().isEmpty());
    EXPECT_FALSE(panel().pendingDrag());
}

TEST_F(PanelInput, AReleaseOverAnotherCellSelectsNothing)
{
    press(inCell(1));
    release(inCell(2));
    EXPECT_TRUE(tray().selection().isEmpty());
}

TEST_F(PanelInput, ClicksWithModifiersAndDoubleClicksAreLeftToTheViews)
{
    for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        press(inCell(1), m);
        EXPECT_FALSE(panel().pendingClick());
        release(inCell(1), m);
    }
    x11mouse::send(window(), QEvent::MouseButtonPress, qp(inCell(2)));
    x11mouse::send(window(), QEvent::MouseButtonRelease, qp(inCell(2)));
    // The second press, as X11 gives it: only the double click.
    x11mouse::send(window(), QEvent::MouseButtonDblClick, qp(inCell(2)));
    EXPECT_FALSE(panel().pendingClick());
    x11mouse::send(window(), QEvent::MouseButtonRelease, qp(inCell(2)));
    EXPECT_TRUE(tray().selection().isEmpty() || tray().selection() == only(2));
    EXPECT_FALSE(panel().pendingTrash());
    EXPECT_FALSE(panel().pendingHeaderClick());
}

// While the review holds the tray, a press on the card turns the user to the
// tray, which then takes the keyboard; a plain press on a capture shows it in
// the review instead and leaves the keyboard where it is.
TEST_F(PanelInput, HeldByTheReviewAPressTakesTheKeyboardUnlessItShowsACaptureInTheReview)
{
    struct Case
    {
        const char *name;
        Point at;
        Qt::KeyboardModifiers modifiers;
        bool takes;
    };
    const Case cases[] = {
        {"a capture", inCell(1), {}, false},
        {"a capture with Ctrl", inCell(1), Qt::ControlModifier, true},
        {"a capture with Shift", inCell(1), Qt::ShiftModifier, true},
        {"a capture being discarded", inCell(3), {}, true},
        {"a trash button", inTrash(2), {}, true},
        {"a batch header", onHeader(), {}, true},
    };
    tray().discard({capture(3)});
    tray().setReviewHolds(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        panel().setRefusesKey(true);
        ASSERT_TRUE(window()->flags() & Qt::WindowDoesNotAcceptFocus);
        press(c.at, c.modifiers);
        EXPECT_EQ(!(window()->flags() & Qt::WindowDoesNotAcceptFocus), c.takes);
        moveTo(c.at + Point{0, 200}); // let go elsewhere: nothing happens
        release(c.at + Point{0, 200}, c.modifiers);
    }
}

// A press that takes the keyboard sets the focus on the panel itself too: a
// window manager that counts the panel focused already (i3 focuses it on the
// click while it still refuses the keyboard) answers no activation. The
// focus carries the press's own time: handled late, after the user clicked
// elsewhere, it loses to that click.
TEST_F(PanelInput, APressThatTakesTheKeyboardSetsTheFocusItself)
{
    const auto number = std::uint32_t(panel().winId());
    QList<quint64> pressTimes;
    EventWatch watch(window(), [&](QEvent *e) {
        if (e->type() == QEvent::MouseButtonPress)
            pressTimes << static_cast<QMouseEvent *>(e)->timestamp();
    });
    panel().setRefusesKey(true);
    press(onHeader());
    release(onHeader());
    EXPECT_EQ(platform->virtualWindowCapture().focusTaken(), QList<std::uint32_t>{number});
    ASSERT_EQ(pressTimes.size(), 1);
    ASSERT_NE(pressTimes[0], 0u);
    EXPECT_EQ(platform->virtualWindowCapture().focusTimes(), QList<std::uint32_t>{std::uint32_t(pressTimes[0])});
    // Held beside the review, a plain press on a capture leaves the keyboard
    // where it is.
    tray().setReviewHolds(true);
    panel().setRefusesKey(true);
    click(inCell(1));
    EXPECT_EQ(platform->virtualWindowCapture().focusTaken(), QList<std::uint32_t>{number});
}

TEST_F(PanelInput, ATrashButtonDiscardsItsCaptureOnceWhenReleasedOnIt)
{
    press(inTrash(1));
    release(inCell(1)); // elsewhere
    EXPECT_TRUE(tray().pendingDiscard().isEmpty());
    click(inTrash(1));
    EXPECT_EQ(tray().pendingDiscard(), only(1));
    ASSERT_TRUE(tray().feedback());
    EXPECT_EQ(tray().feedback()->text, QStringLiteral("1 capture discarded"));
    EXPECT_TRUE(tray().selection().isEmpty());
}

TEST_F(PanelInput, AHeaderClickFoldsAtTheReleaseOnlyWhileThePanelHasNotTheKeyboard)
{
    ASSERT_FALSE(panel().isActiveWindow());
    EXPECT_TRUE(tray().isBatchOpen(batchID));
    click(onHeader());
    EXPECT_FALSE(tray().isBatchOpen(batchID));

    panel().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel()));
    advance(1s);
    click(onHeader());
    EXPECT_FALSE(tray().isBatchOpen(batchID));
}

TEST_F(PanelInput, ADoubleClickOnAHeaderNameStartsEditingIt)
{
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(400);
    const Point name{card().minX() + 10, card().minY() + 15};
    x11mouse::doubleClick(window(), qp(name));
    EXPECT_EQ(tray().editingBatchID(), batchID);
    advance(1s);
    EXPECT_TRUE(tray().isBatchOpen(batchID));
}

TEST_F(PanelInput, TheScenesHeaderTapsReachTheController)
{
    auto *scene = new TrayScene(tray());
    panel().hosting().setContent(scene);
    emit scene->headerTapped(batchID, false);
    EXPECT_FALSE(tray().isBatchOpen(batchID));
}

TEST_F(PanelInput, ThePointerOverTheTrayHoldsTheDockKeys)
{
    TrayHostingView &hosting = panel().hosting();
    platform->virtualClock().advance(TrayController::summonKeysTime + 1s); // no countdown runs
    tray().dockKeys().unregisterAll();
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&hosting, &enter);
    EXPECT_EQ(tray().dockKeys().registeredIds().size(), 4);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&hosting, &leave);
    EXPECT_TRUE(tray().dockKeys().registeredIds().isEmpty());
}

// The resize band --------------------------------------------------------------

struct BandCase
{
    const char *name;
    double dx; // from the card's inner side, outwards negative
    bool band;
};

class RightBand : public PanelInput, public testing::WithParamInterface<BandCase>
{
};

TEST_P(RightBand, FollowsTheCardsLeftSide)
{
    const Point p{card().minX() + GetParam().dx, card().midY()};
    TrayHostingView &hosting = panel().hosting();
    EXPECT_EQ(hosting.resizeEdge(p).has_value(), GetParam().band);
    hosting.updateResizeCursor(p);
    EXPECT_EQ(hosting.resizeCursorShown(), GetParam().band);
    if (GetParam().band) {
        EXPECT_EQ(hosting.cursor().shape(), Qt::SizeHorCursor);
    }
}

INSTANTIATE_TEST_SUITE_P(All, RightBand,
                         testing::Values(BandCase{"outside5", -5, false}, BandCase{"outside4", -4, true},
                                         BandCase{"inside6", 6, true}, BandCase{"inside7", 7, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PanelInput, AMinimisedStripsBandRunsNineInsideAndSixOutside)
{
    settings().setTrayMinimised(true);
    tray().relayout();
    TrayHostingView &hosting = panel().hosting();
    const double y = card().midY();
    EXPECT_TRUE(hosting.resizeEdge({card().minX() - 6, y}));
    EXPECT_FALSE(hosting.resizeEdge({card().minX() - 7, y}));
    EXPECT_TRUE(hosting.resizeEdge({card().minX() + 9, y}));
    EXPECT_FALSE(hosting.resizeEdge({card().minX() + 10, y}));
}

TEST_F(PanelInput, ABottomCardsBandIsItsTopSideWithTheVerticalCursor)
{
    settings().setTrayEdge(TrayEdge::bottom);
    tray().relayout();
    TrayHostingView &hosting = panel().hosting();
    const Point p{card().midX(), card().minY() - 4};
    EXPECT_EQ(hosting.resizeEdge(p), TrayEdge::bottom);
    hosting.updateResizeCursor(p);
    EXPECT_EQ(hosting.cursor().shape(), Qt::SizeVerCursor);
    hosting.updateResizeCursor({card().midX(), card().midY()});
    EXPECT_EQ(hosting.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PanelInput, NoBandWithASheetOpenOrANameEdited)
{
    const Point p{card().minX(), card().midY()};
    TrayHostingView &hosting = panel().hosting();
    ASSERT_TRUE(hosting.resizeEdge(p));
    tray().setEditingBatchID(batchID);
    EXPECT_FALSE(hosting.resizeEdge(p));
    tray().setEditingBatchID(std::nullopt);
    tray().setSheet(TraySheet::discardAll());
    EXPECT_FALSE(hosting.resizeEdge(p));
}

// Resizing ---------------------------------------------------------------------

class Resize : public PanelInput
{
protected:
    // Presses the band and moves the pointer so that the drag asks for `width`.
    void pressBand()
    {
        start = global({card().minX() + 1, card().midY()});
        press(local(start));
        ASSERT_TRUE(panel().pendingResize());
    }
    void ask(double width)
    {
        last = start - Point{width - 200, 0};
        moveTo(local(last));
    }
    void letGo() { release(local(last)); }

    Point start;
    Point last;
};

TEST_F(Resize, TwoPointsChangeNothingTwentyWidenTheCard)
{
    tray().setPreviewID(capture(1));
    pressBand();
    ask(202);
    EXPECT_EQ(settings().trayWidthRight(), 200);
    EXPECT_EQ(tray().previewID(), capture(1));
    ask(220);
    EXPECT_EQ(settings().trayWidthRight(), 220);
    EXPECT_FALSE(tray().previewID());
    ask(300);
    EXPECT_EQ(settings().trayWidthRight(), 288);
    letGo();
    EXPECT_FALSE(panel().pendingResize());
}

TEST_F(Resize, BelowTheMinimumTheCardGivesThenMinimisesAndComesBackPast126)
{
    pressBand();
    ask(120);
    EXPECT_EQ(settings().trayWidthRight(), 150);
    EXPECT_DOUBLE_EQ(tray().resizeGive(), 10);
    EXPECT_DOUBLE_EQ(tray().cardExtent(), 140);
    ask(110);
    EXPECT_TRUE(settings().trayMinimised());
    ask(126);
    EXPECT_TRUE(settings().trayMinimised());
    ask(127);
    EXPECT_FALSE(settings().trayMinimised());
    letGo();
}

TEST_F(Resize, LettingGoBeforeMinimisingSpringsTheGiveBack)
{
    pressBand();
    ask(120);
    ASSERT_DOUBLE_EQ(tray().resizeGive(), 10);
    letGo();
    EXPECT_EQ(tray().resizeGive(), 0);
    EXPECT_DOUBLE_EQ(tray().cardExtent(), 150);
}

TEST_F(Resize, FromTheMinimisedStripFortyPlusNRestoresOneHundredFiftyPlusN)
{
    settings().setTrayMinimised(true);
    tray().relayout();
    start = global({card().minX() + 1, card().midY()});
    press(local(start));
    ASSERT_TRUE(panel().pendingResize());
    moveTo(local(start - Point{30, 0}));
    EXPECT_TRUE(settings().trayMinimised());
    moveTo(local(start - Point{50, 0}));
    EXPECT_FALSE(settings().trayMinimised());
    EXPECT_EQ(settings().trayWidthRight(), 160);
    moveTo(local(start - Point{400, 0}));
    EXPECT_EQ(settings().trayWidthRight(), 288);
    release(local(start - Point{400, 0}));
}

TEST_F(Resize, WhileTheReviewHoldsTheTrayTheWidthIsOnlyClamped)
{
    tray().setReviewHolds(true);
    pressBand();
    ask(100);
    EXPECT_EQ(settings().trayWidthRight(), 150);
    EXPECT_FALSE(settings().trayMinimised());
    EXPECT_EQ(tray().resizeGive(), 0);
    letGo();
}

// Dock dragging -------------------------------------------------------------------

class DockDrag : public PanelInput
{
protected:
    void pressHandle()
    {
        start = global(onHandle());
        press(onHandle());
        ASSERT_TRUE(panel().pendingDock());
        frameAtPress = panel().geometry();
    }
    // The pointer to a point on the desktop, the panel following it.
    void dragTo(Point p)
    {
        last = p;
        moveTo(local(p));
    }
    void drop() { release(local(last)); }

    Point start;
    Point last;
    QRect frameAtPress;
};

TEST_F(DockDrag, FourPointsStartNothingFiveRaiseAndMoveThePanel)
{
    tray().setPreviewID(capture(1));
    const int level = panel().level();
    pressHandle();
    dragTo(start + Point{4, 0});
    EXPECT_FALSE(panel().isDocking());
    EXPECT_EQ(panel().level(), level);
    EXPECT_EQ(panel().geometry(), frameAtPress);
    dragTo(start + Point{-3, -4});
    EXPECT_TRUE(panel().isDocking());
    EXPECT_EQ(panel().level(), 26);
    EXPECT_FALSE(tray().previewID());
    EXPECT_EQ(panel().pos(), frameAtPress.topLeft() + QPoint(-3, -4));
    dragTo(start + Point{-300, -4});
    EXPECT_EQ(panel().pos(), frameAtPress.topLeft() + QPoint(-300, -4));
    ASSERT_TRUE(panel().existingDockTargets());
    EXPECT_TRUE(panel().existingDockTargets()->isVisible());
    drop();
    EXPECT_FALSE(panel().isDocking());
    EXPECT_FALSE(panel().existingDockTargets()->isVisible());
}

TEST_F(DockDrag, APressAndReleaseOfTheHandlePassesOn)
{
    pressHandle();
    release(onHandle());
    EXPECT_FALSE(panel().pendingDock());
    EXPECT_EQ(settings().trayEdge(), TrayEdge::right);
}

struct DockCase
{
    const char *name;
    Point drop;
    TrayEdge edge;
    std::optional<TrayCorner> corner;
    bool minimised;
};

class DockDrop : public DockDrag, public testing::WithParamInterface<DockCase>
{
};

TEST_P(DockDrop, DocksAtTheNearestTarget)
{
    pressHandle();
    dragTo(start + Point{-20, 0});
    dragTo(GetParam().drop);
    EXPECT_EQ(panel().existingDockTargets()->targets().lit(),
              DockTarget::nearest(GetParam().drop, Rect(0, 0, 1440, 900), 12, 0.0));
    drop();
    EXPECT_EQ(settings().trayEdge(), GetParam().edge);
    EXPECT_EQ(settings().trayCorner(), GetParam().corner);
    EXPECT_EQ(settings().trayMinimised(), GetParam().minimised);
}

INSTANTIATE_TEST_SUITE_P(All, DockDrop,
                         testing::Values(DockCase{"topLeft", {20, 20}, TrayEdge::left, TrayCorner::top, true},
                                         DockCase{"right", {1430, 450}, TrayEdge::right, std::nullopt, false},
                                         DockCase{"notch", {720, 8}, TrayEdge::top, std::nullopt, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DockDrag, ADropOnTheSecondDisplayMakesItTheTraysDisplay)
{
    const PlatformDisplay second = testsupport::makeDisplay(2, Rect(1440, 0, 1920, 1080), 1, false);
    platform->virtualDisplays().addDisplay(second);
    pressHandle();
    dragTo(start + Point{-20, 0});
    dragTo({1440 + 10, 540});
    drop();
    EXPECT_EQ(settings().trayEdge(), TrayEdge::left);
    EXPECT_EQ(settings().trayDisplay(), second.uuid);
}

} // namespace

// A click on the card while the panel refuses the keyboard: the panel notes
// the program that had it, also where the window manager gave the panel the
// keyboard on the click itself (i3 does, before the press reaches us), and
// forgets it once the keyboard moves on to another program.
TEST_F(PanelInput, AClickOnTheCardNotesTheProgramThatHadTheKeyboardUntilItMovesOn)
{
    VirtualWorkspace &workspace = platform->virtualWorkspace();
    const ActiveWindow xterm{77, 4242};
    const ActiveWindow ours{std::uint32_t(panel().winId()), QCoreApplication::applicationPid()};
    const Point empty{card().maxX() - 20, card().maxY() - 40};
    struct Case
    {
        const char *name;
        QList<std::optional<ActiveWindow>> before; // the active windows up to the press, in turn
        std::optional<ActiveWindow> noted;
    };
    const Case cases[] = {
        {"nobody had it", {std::nullopt}, std::nullopt},
        {"the window manager gave it to the panel on the click", {xterm, ours}, xterm},
        {"the program has it at the press", {xterm}, xterm},
        {"nobody had it before the window manager gave it to the panel", {xterm, std::nullopt, ours}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // As after the panel lost the keyboard.
        panel().setRefusesKey(true);
        for (const std::optional<ActiveWindow> &active : c.before)
            workspace.setActiveWindow(active);
        click(empty);
        EXPECT_EQ(panel().keyboardTakenFrom(), c.noted);
        advance(1s);
    }

    panel().setRefusesKey(true);
    workspace.setActiveWindow(xterm);
    click(empty);
    ASSERT_EQ(panel().keyboardTakenFrom(), xterm);
    // Our windows, or none, in between keep it; another program ends it.
    workspace.setActiveWindow(ours);
    workspace.setActiveWindow(std::nullopt);
    EXPECT_EQ(panel().keyboardTakenFrom(), xterm);
    workspace.setActiveWindow(ActiveWindow{88, 4343});
    EXPECT_EQ(panel().keyboardTakenFrom(), std::nullopt);
}
