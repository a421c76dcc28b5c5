// Drops into the tray on a real X server: a file dragged from another program
// over the tray shows no marker and drops nothing, while the tray's own drag
// shows where it would land and leaving the tray clears that.
//
// The tray lives in a child process of this program on the X11 backend; a
// second child is another program that drags a file. This side moves the
// pointer with XTest as a user would.

#include "app/appmodel.h"
#include "platform/virtual/virtualhotkeys.h"
#include "platform/x11/x11platform.h"
#include "support/coro.h"
#include "support/e2echildren.h"
#include "support/tempdir.h"
#include "support/xdotool.h"
#include "support/xsession.h"
#include "tray/controller/traycontroller.h"
#include "tray/panel/trayhostingview.h"
#include "tray/panel/traypanel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

using testsupport::pointText;
using testsupport::report;

namespace {

const char kTraydropChild[] = "TOBRINEL_TRAYDROP_E2E_CHILD";
const QRect kOtherRect(40, 40, 200, 200);

// Reports the drag events that reach a widget, before it handles them.
class DragEventsSeen : public QObject
{
protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove || e->type() == QEvent::Drop)
            report("SEEN " + QByteArray::number(int(e->type())));
        return false;
    }
};

// Another program's window: a press drags a file out of it.
class FileDragger : public QWidget
{
public:
    QString path;

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(path)});
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        report("ENDED " + QByteArray::number(int(action)));
    }
};

} // namespace

// Another program with a file to drag.
TEST(TrayDropOnX11Child, Other)
{
    if (qgetenv(kTraydropChild) != "other")
        GTEST_SKIP() << "started by TrayDropOnX11 in its own process";
    testsupport::TempDir dir;
    FileDragger window;
    window.path = dir.file(QStringLiteral("other.png"));
    QImage(8, 8, QImage::Format_RGB32).save(window.path);
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setGeometry(kOtherRect);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 15000));
    report("READY");
    testsupport::serveUntilInputCloses();
}

// The tray: an older folded batch A of one capture, the current batch B of
// two. It tells where B's cells (newest first) and A's header lie on screen,
// then every change of the drop state as "STATE <slot> <target> <kind>"
// (slot: B's cell index with ^ for before or v for after; target A or B),
// and the stored batches when its input closes.
TEST(TrayDropOnX11Child, Tray)
{
    if (qgetenv(kTraydropChild) != "tray")
        GTEST_SKIP() << "started by TrayDropOnX11 in its own process";
    const std::unique_ptr<X11Platform> platform = testsupport::openX11Platform();
    ASSERT_TRUE(platform);
    testsupport::LoadedModel loaded(*platform);
    AppModel &model = loaded.model();
    const QUuid a = testsupport::fileCapture(model, Qt::red, CaptureDestination::batch(false));
    const QUuid b1 = testsupport::fileCapture(model, Qt::green, CaptureDestination::batch(true));
    const QUuid b2 = testsupport::fileCapture(model, Qt::blue, CaptureDestination::batch(false));
    ASSERT_FALSE(a.isNull() || b1.isNull() || b2.isNull());
    model.settings().setTrayKeepOnTop(true);
    VirtualHotKeys hotKeys;
    TrayController tray(model, hotKeys);
    const QUuid batchA = tray.batchContaining(a)->id;
    const QUuid batchB = tray.batchContaining(b1)->id;
    const QList<QUuid> cells{b2, b1};

    tray.show();
    TrayPanel &panel = tray.panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, 15000));
    const SpotRegistry &spots = tray.spotRegistry();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 15000
           && !(spots.frame(TraySpot::capture(b1)) && spots.frame(TraySpot::capture(b2))
                && spots.frame(TraySpot::header(batchA))))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(spots.frame(TraySpot::capture(b1)) && spots.frame(TraySpot::capture(b2))
                && spots.frame(TraySpot::header(batchA)));
    const QPointF origin = panel.geometry().topLeft();
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const Rect r = *spots.frame(TraySpot::capture(cells[i]));
        report("CELL " + QByteArray::number(i) + ' ' + pointText(QPointF(r.midX(), r.minY() + 8) + origin) + ' '
               + pointText(QPointF(r.midX(), r.midY()) + origin));
    }
    const Rect header = *spots.frame(TraySpot::header(batchA));
    report("HEADER " + pointText(QPointF(header.midX(), header.midY()) + origin));

    const auto state = [&] {
        QByteArray line = "STATE ";
        if (const std::optional<TrayDropSlot> &slot = tray.dropSlot())
            line += QByteArray::number(cells.indexOf(slot->id)) + (slot->shownBefore ? "^" : "v");
        else
            line += "-";
        const std::optional<QUuid> &target = tray.mergeTarget();
        line += !target ? " -" : *target == batchA ? " A" : *target == batchB ? " B" : " ?";
        const std::optional<TrayDropKind> &kind = tray.dropKind();
        line += !kind                             ? " -"
              : *kind == TrayDropKind::move     ? " move"
              : *kind == TrayDropKind::askMerge ? " askMerge"
                                                : " merge";
        report(line);
    };
    QObject::connect(&tray, &TrayController::dropSlotChanged, state);
    QObject::connect(&tray, &TrayController::mergeTargetChanged, state);
    QObject::connect(&tray, &TrayController::dropKindChanged, state);
    QObject::connect(&tray, &TrayController::dragChanged,
                     [&] { report(tray.drag() ? "DRAG 1" : "DRAG 0"); });
    DragEventsSeen seen;
    panel.hosting().installEventFilter(&seen);
    report("READY");
    testsupport::serveUntilInputCloses();

    const auto count = [&](const QUuid &batch) {
        const std::optional<Batch> b = tray.batchByID(batch);
        return b ? QByteArray::number(b->captureIDs.size()) : QByteArray("0");
    };
    const std::optional<Batch> b = tray.batchByID(batchB);
    report("ORDER " + count(batchA) + ' ' + count(batchB) + ' '
           + (b && b->captureIDs == QList<QUuid>{b1, b2} ? "same" : "changed"));
}

class TrayDropOnX11 : public testsupport::SmallSessionTest
{
protected:
    TrayDropOnX11() : SmallSessionTest(kTraydropChild) {}

    void start(testsupport::ChildProcess &child, const QByteArray &role)
    {
        startChild(child, role, QStringLiteral("TrayDropOnX11Child.*"));
    }

    // The points the tray reported: B's cells (upper part, middle) and A's header.
    void readPlaces()
    {
        const QList<QByteArray> lines = tray.linesSoFar("CELL ");
        ASSERT_EQ(lines.size(), 2) << tray.output().toStdString();
        for (const QByteArray &line : lines) {
            const QList<QByteArray> w = line.split(' ');
            upper.append(QPoint(w[2].toInt(), w[3].toInt()));
            middle.append(QPoint(w[4].toInt(), w[5].toInt()));
        }
        const QList<QByteArray> h = tray.linesSoFar("HEADER ").value(0).split(' ');
        ASSERT_EQ(h.size(), 3);
        header = QPoint(h[1].toInt(), h[2].toInt());
    }

    // The stored batches once the tray's input closes.
    QByteArray finalOrder()
    {
        tray.closeWriteChannel();
        QByteArray line;
        EXPECT_TRUE(tray.waitForLine("ORDER", &line)) << tray.output().toStdString();
        EXPECT_TRUE(tray.waitForFinished(10000));
        return line;
    }

    bool moveTo(QPoint p)
    {
        return testsupport::xdotool(*session, {QStringLiteral("mousemove"), QString::number(p.x()),
                                               QString::number(p.y())});
    }

    testsupport::ChildProcess tray;
    testsupport::ChildProcess other;
    QList<QPoint> upper, middle;
    QPoint header;
};

TEST_F(TrayDropOnX11, AFileFromAnotherProgramShowsNoMarkerAndDropsNothing)
{
    start(tray, "tray");
    start(other, "other");
    readPlaces();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(testsupport::dragTo(*session, kOtherRect.center(), middle[1]));
    QByteArray line;
    // The drag did reach the tray.
    ASSERT_TRUE(tray.waitForLine("SEEN", &line)) << tray.output().toStdString();
    ASSERT_TRUE(moveTo(upper[0]));
    ASSERT_TRUE(testsupport::mouseUp(*session));
    ASSERT_TRUE(other.waitForLine("ENDED", &line)) << other.output().toStdString();
    EXPECT_EQ(line, "ENDED " + QByteArray::number(int(Qt::IgnoreAction)));
    EXPECT_TRUE(tray.linesSoFar("STATE").isEmpty()) << tray.output().toStdString();
    EXPECT_EQ(finalOrder(), "ORDER 1 2 same");
    other.closeWriteChannel();
}

TEST_F(TrayDropOnX11, LeavingTheTrayDuringItsOwnDragClearsTheMarkerTheTargetAndTheKind)
{
    start(tray, "tray");
    readPlaces();
    ASSERT_FALSE(HasFatalFailure());
    // The newest capture of B over the upper part of the other one.
    ASSERT_TRUE(testsupport::dragTo(*session, middle[0], upper[1]));
    QByteArray line;
    ASSERT_TRUE(tray.waitForLine("DRAG 1", &line)) << tray.output().toStdString();
    ASSERT_TRUE(tray.waitForLine("STATE 1^ - -", &line)) << tray.output().toStdString();
    // Over the folded batch's header: that batch is the target.
    ASSERT_TRUE(moveTo(header));
    ASSERT_TRUE(tray.waitForLine("STATE - A move", &line)) << tray.output().toStdString();
    // Off the tray, over the desktop.
    ASSERT_TRUE(moveTo(QPoint(100, 384)));
    ASSERT_TRUE(tray.waitForLine("STATE - - -", &line)) << tray.output().toStdString();
    ASSERT_TRUE(testsupport::mouseUp(*session));
    ASSERT_TRUE(tray.waitForLine("DRAG 0", &line)) << tray.output().toStdString();
    EXPECT_EQ(finalOrder(), "ORDER 1 2 same");
}
