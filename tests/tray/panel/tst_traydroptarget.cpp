// The tray panel as the drop target of drags out of the tray: drag events
// on the hosting view, from the tray's own drag and from other programs.
#include "../controller/dropfixture.h"

#include "app/animations.h"
#include "support/capturelog.h"
#include "tray/controller/traydragsource.h"
#include "tray/panel/trayhostingview.h"
#include "tray/panel/traypanel.h"

#include <QDragEnterEvent>
#include <QMimeData>

using namespace dropfixture;

namespace {

// The fixture's spots, in a shown panel whose own views are taken out.
class DropTarget : public DropTest
{
protected:
    DropTarget()
    {
        setAnimationsEnabled(false);
        tray().show();
        delete hosting().content();
        hosting().setContent(nullptr);
        foreign.setUrls({QUrl::fromLocalFile(dir.file(QStringLiteral("other.png")))});
    }
    ~DropTarget() override { setAnimationsEnabled(true); }

    TrayHostingView &hosting() { return tray().panel().hosting(); }

    // Sends a drag event to the hosting view; answers whether it was taken
    // and with which action.
    std::pair<bool, Qt::DropAction> send(QEvent::Type type, Point p, const QMimeData &data,
                                         Qt::DropActions offered = Qt::CopyAction)
    {
        const QPointF at(p.x, p.y);
        if (type == QEvent::DragEnter) {
            QDragEnterEvent e(at.toPoint(), offered, &data, Qt::LeftButton, {});
            QCoreApplication::sendEvent(&hosting(), &e);
            return {e.isAccepted(), e.dropAction()};
        }
        if (type == QEvent::DragMove) {
            QDragMoveEvent e(at.toPoint(), offered, &data, Qt::LeftButton, {});
            QCoreApplication::sendEvent(&hosting(), &e);
            return {e.isAccepted(), e.dropAction()};
        }
        QDropEvent e(at, offered, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&hosting(), &e);
        return {e.isAccepted(), e.dropAction()};
    }

    TrayDragData own{[] { return QList<QUrl>{}; }};
    QMimeData foreign;
};

} // namespace

TEST_F(DropTarget, TheTraysOwnDragIsOfferedCopyWhereItWouldLand)
{
    tray().setDrag(TrayDrag::ofCaptures({b1}));
    EXPECT_TRUE(send(QEvent::DragEnter, upperHalf(b2), own).first);
    const auto [taken, action] = send(QEvent::DragMove, upperHalf(b2), own);
    EXPECT_TRUE(taken);
    EXPECT_EQ(action, Qt::CopyAction);
    ASSERT_TRUE(tray().dropSlot());
    EXPECT_EQ(tray().dropSlot()->id, b2);

    // Its own header: refused.
    EXPECT_FALSE(send(QEvent::DragMove, Point{150, 50}, own).first);
    EXPECT_EQ(tray().dropSlot(), std::nullopt);

    // A drag that offers no copy: refused.
    EXPECT_FALSE(send(QEvent::DragMove, upperHalf(b2), own, Qt::MoveAction).first);
}

TEST_F(DropTarget, DroppingStoresTheCaptureAtTheMarker)
{
    tray().setDrag(TrayDrag::ofCaptures({b1}));
    ASSERT_TRUE(send(QEvent::DragEnter, upperHalf(b2), own).first);
    const auto [taken, action] = send(QEvent::Drop, upperHalf(b2), own);
    EXPECT_TRUE(taken);
    EXPECT_EQ(action, Qt::CopyAction);
    EXPECT_EQ(tray().dropSlot(), std::nullopt);
    EXPECT_TRUE(storedEventually(batchB, {b2, b1, b3}));
}

TEST_F(DropTarget, LeavingTheTrayClearsTheMarkerTheTargetAndTheKind)
{
    tray().setDrag(TrayDrag::ofCaptures({a1}));
    ASSERT_TRUE(send(QEvent::DragEnter, upperHalf(b2), own).first);
    ASSERT_TRUE(tray().mergeTarget());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&hosting(), &leave);
    EXPECT_EQ(tray().dropSlot(), std::nullopt);
    EXPECT_EQ(tray().mergeTarget(), std::nullopt);
    EXPECT_EQ(tray().dropKind(), std::nullopt);
}

TEST_F(DropTarget, AnotherProgramsDragIsRefusedBeforeTheControllerSeesIt)
{
    // Published by an earlier move of the tray's own drag: a foreign event
    // reaching the controller would recompute it.
    tray().setDrag(TrayDrag::ofCaptures({a1}));
    tray().setDrop(batchA, TrayDropKind::move, false);
    for (QEvent::Type type : {QEvent::DragEnter, QEvent::DragMove, QEvent::Drop}) {
        const auto [taken, action] = send(type, upperHalf(b2), foreign);
        EXPECT_FALSE(taken) << type;
    }
    EXPECT_EQ(tray().mergeTarget(), batchA);
    EXPECT_EQ(tray().dropSlot(), std::nullopt);
    settle();
    EXPECT_EQ(stored(batchB), (QList<QUuid>{b1, b2, b3}));
    EXPECT_EQ(stored(batchA), (QList<QUuid>{a1, a2}));
}

// The tray's own drag let go inside the tray, as Qt's drag loop delivers it
// there: the drop moves or merges in the tray, and the drag's log line says
// so, not "copy of 1 file" (the drag itself offers only a copy). A capture
// dragged onto its own batch lower down is moved there.
TEST_F(DropTarget, ADropInsideTheTrayIsLoggedAsWhatItDidThere)
{
    struct Case
    {
        const char *name;
        TrayDrag drag;
        Point at;
        const char *line;
    };
    const Case cases[] = {
        {"a capture onto its own batch", TrayDrag::ofCaptures({b1}), upperHalf(b2),
         "drag dropped: move of 1 capture within the tray"},
        {"a batch onto another", TrayDrag::ofBatch(batchA), upperHalf(b2),
         "drag dropped: merge of 1 batch within the tray"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tray().setDragRunner([&](std::unique_ptr<QMimeData> data) {
            if (!send(QEvent::DragEnter, c.at, *data).first)
                return Qt::IgnoreAction;
            send(QEvent::DragMove, c.at, *data);
            const auto [taken, action] = send(QEvent::Drop, c.at, *data);
            return taken ? action : Qt::IgnoreAction;
        });
        testsupport::CaptureLog log("tobrinel.tray");
        tray().beginDrag(c.drag, upperHalf(b1));
        EXPECT_EQ(log.lines(), QStringList{QString::fromLatin1(c.line)});
    }
    EXPECT_TRUE(storedEventually(batchB, {b2, b1, b3}));
}
