// The tray panel with its own views: pointer input through the panel's
// window reaching what the views draw over the list.
#include "../controller/exportfixture.h"

#include "app/animations.h"
#include "tray/panel/trayhostingview.h"
#include "tray/panel/traypanel.h"
#include "tray/views/traycardparts.h"
#include "tray/views/trayscene.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

using namespace exportfixture;
using namespace std::chrono_literals;

namespace {

// A shown card at the right edge whose current batch fills its list.
class PanelViews : public ExportTest
{
protected:
    PanelViews()
    {
        setAnimationsEnabled(false);
        for (int i = 0; i < 12; ++i)
            captures.append(file());
        tray().show();
        tray().panel().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&tray().panel()));
    }
    ~PanelViews() override { setAnimationsEnabled(true); }

    TrayPanel &panel() { return tray().panel(); }
    QWindow *window() { return panel().windowHandle(); }
    [[nodiscard]] TrayScene *view() { return qobject_cast<TrayScene *>(panel().hosting().content()); }
    // Lays the view out for what changed, as the next turn would.
    void relayout()
    {
        QCoreApplication::processEvents();
        view()->layoutNow();
    }
    // Where an element shows, in the panel's window.
    [[nodiscard]] QPoint centreOf(const QString &key)
    {
        const std::optional<QRectF> f = view()->shownFrame(key);
        EXPECT_TRUE(f) << key.toStdString();
        return view()->mapTo(&panel(), f.value_or(QRectF()).center().toPoint());
    }
    [[nodiscard]] bool captureSpotAt(QPoint p)
    {
        const QPoint inView = view()->mapFrom(&panel(), p);
        for (const SpotRegistry::Hit &hit : tray().spots(Point{double(inView.x()), double(inView.y())})) {
            if (hit.spot.kind == TraySpot::Kind::capture)
                return true;
        }
        return false;
    }

    QList<QUuid> captures;
};

} // namespace

TEST_F(PanelViews, AClickOnAToastsButtonActsAndLeavesTheCellUnderItAlone)
{
    int acted = 0;
    const TrayFeedback f = TrayFeedback::make(QStringLiteral("3 not saved: folder missing"),
                                              TrayFeedback::Icon::warning, QStringLiteral("Choose…"), [&] { ++acted; });
    tray().setFeedback(f);
    relayout();
    const QString button = QStringLiteral("card/toast/") + f.id.toString(QUuid::WithoutBraces) + QStringLiteral("/action");
    const QPoint at = centreOf(button);
    ASSERT_TRUE(captureSpotAt(at)) << "a cell lies under the toast's button";

    QTest::mouseClick(window(), Qt::LeftButton, {}, at);
    EXPECT_EQ(acted, 1);
    EXPECT_TRUE(tray().selection().isEmpty());
    // Pressed and dragged from the button, nothing is dragged out either.
    EXPECT_FALSE(panel().pendingDrag());
}

// "Show" on the save toast where no file manager's service and no opener
// answers (neither org.freedesktop.FileManager1 nor xdg-open here): a
// warning toast says so instead of nothing happening.
TEST_F(PanelViews, AShowThatNoFileManagerTakesIsToldInAWarningToast)
{
    platform->virtualWorkspace().setOpensUrls(false);
    ASSERT_TRUE(testsupport::waitFor(tray().save({captures.first()})));
    ASSERT_TRUE(tray().feedback());
    const TrayFeedback saved = *tray().feedback();
    ASSERT_EQ(saved.actionTitle, QStringLiteral("Show"));
    relayout();
    const QString button = QStringLiteral("card/toast/") + saved.id.toString(QUuid::WithoutBraces) + QStringLiteral("/action");
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(button));

    ASSERT_EQ(platform->virtualWorkspace().revealed().size(), 1) << "the click never asked for the files";
    ASSERT_TRUE(tray().feedback());
    EXPECT_NE(tray().feedback()->id, saved.id);
    EXPECT_EQ(tray().feedback()->text, QStringLiteral("Not shown: no file manager could open Shots"));
    EXPECT_EQ(tray().feedback()->icon, TrayFeedback::Icon::warning);
    EXPECT_EQ(tray().feedback()->actionTitle, std::nullopt);
    // Shown as long as the other warnings.
    advance(9900ms);
    EXPECT_TRUE(tray().feedback());
    advance(100ms);
    EXPECT_FALSE(tray().feedback());
}

// The save toast lasts 3 s; a hand on its way to "Show" may arrive as the
// time runs out. Under the pointer it stays, and the click there acts: with
// the pointer resting on the button, and with the press made before the
// time ran out and the release after it. It goes once the pointer leaves.
TEST_F(PanelViews, TheSaveToastStaysUnderThePointerAndItsShowStillActs)
{
    for (const bool pressedBeforeTheEnd : {false, true}) {
        SCOPED_TRACE(pressedBeforeTheEnd ? "pressed before the end" : "resting on it");
        const qsizetype asked = platform->virtualWorkspace().revealed().size();
        ASSERT_TRUE(testsupport::waitFor(tray().save({captures.first()})));
        ASSERT_TRUE(tray().feedback());
        const TrayFeedback saved = *tray().feedback();
        ASSERT_EQ(saved.actionTitle, QStringLiteral("Show"));
        relayout();
        const QString button =
            QStringLiteral("card/toast/") + saved.id.toString(QUuid::WithoutBraces) + QStringLiteral("/action");
        const QPoint at = centreOf(button);
        QTest::mouseMove(window(), at - QPoint(0, 40));
        QTest::mouseMove(window(), at);
        if (pressedBeforeTheEnd) {
            advance(2900ms);
            QTest::mousePress(window(), Qt::LeftButton, {}, at);
            advance(1100ms);
            relayout();
            QTest::mouseRelease(window(), Qt::LeftButton, {}, at);
        } else {
            advance(5000ms);
            relayout();
            ASSERT_TRUE(tray().feedback()) << "the toast went from under the pointer";
            QTest::mouseClick(window(), Qt::LeftButton, {}, at);
        }
        EXPECT_EQ(platform->virtualWorkspace().revealed().size(), asked + 1) << "the click never asked for the files";
        ASSERT_TRUE(tray().feedback());
        EXPECT_EQ(tray().feedback()->id, saved.id);

        // Away from it (onto the card's header), it goes at once.
        relayout();
        QTest::mouseMove(window(), view()->mapTo(&panel(), QPoint(view()->width() / 2, 60)));
        EXPECT_FALSE(tray().feedback());
    }
}

// Not under the pointer, it goes after its time as before.
TEST_F(PanelViews, TheSaveToastGoesAfterItsTimeAwayFromThePointer)
{
    QTest::mouseMove(window(), view()->mapTo(&panel(), QPoint(view()->width() / 2, 60)));
    ASSERT_TRUE(testsupport::waitFor(tray().save({captures.first()})));
    ASSERT_TRUE(tray().feedback());
    advance(2900ms);
    EXPECT_TRUE(tray().feedback());
    advance(100ms);
    EXPECT_FALSE(tray().feedback());
}

TEST_F(PanelViews, AClickOnTheToastsTextSelectsNothingUnderIt)
{
    const TrayFeedback f = TrayFeedback::make(QStringLiteral("1 capture discarded"), std::nullopt,
                                              QStringLiteral("Undo"), [] {});
    tray().setFeedback(f);
    relayout();
    const QString toast = QStringLiteral("card/toast/") + f.id.toString(QUuid::WithoutBraces);
    const std::optional<QRectF> frame = view()->shownFrame(toast);
    ASSERT_TRUE(frame);
    const QPoint at = view()->mapTo(&panel(), QPointF(frame->left() + 20, frame->center().y()).toPoint());
    ASSERT_TRUE(captureSpotAt(at));
    QTest::mousePress(window(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(panel().pendingClick());
    EXPECT_FALSE(panel().pendingDrag());
    QTest::mouseRelease(window(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(tray().selection().isEmpty());
}

TEST_F(PanelViews, AClickOnTheNewCapturePillJumpsAndSelectsNothingUnderIt)
{
    tray().setNewCaptures({captures.first()});
    relayout();
    const QPoint at = centreOf(QStringLiteral("card/pill"));
    ASSERT_TRUE(captureSpotAt(at));
    QTest::mouseClick(window(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(tray().newCaptures().isEmpty());
    EXPECT_TRUE(tray().selection().isEmpty());
}
