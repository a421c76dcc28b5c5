// Dragging captures out of the tray on a real X server: a drop target in
// another process gets text/uri-list naming the written files.
//
// Two children of this test program draw on the session's display: the tray
// (over a virtual platform) with a window whose press starts the drag, and a
// window of another process that accepts drops and reports what it got.

#include "app/appmodel.h"
#include "platform/virtual/virtualhotkeys.h"
#include "support/coro.h"
#include "support/e2echildren.h"
#include "support/tempdir.h"
#include "support/virtualdesktop.h"
#include "support/xdotool.h"
#include "support/xsession.h"
#include "tray/controller/traycontroller.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

using testsupport::report;

namespace {

const char kTraydragChild[] = "TOBRINEL_TRAYDRAG_E2E_CHILD";
const QRect kSourceRect(40, 40, 200, 200);
const QRect kTargetRect(600, 300, 300, 300);

// A plain window at a fixed place, left alone by the window manager.
void placeWindow(QWidget &w, const QRect &rect)
{
    w.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    w.setGeometry(rect);
    w.setAutoFillBackground(true);
    w.show();
}

class PressStartsDrag : public QWidget
{
public:
    std::function<void(QPoint global)> onPress;

protected:
    void mousePressEvent(QMouseEvent *e) override { onPress(e->globalPosition().toPoint()); }
};

class DropTarget : public QWidget
{
public:
    DropTarget() { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (e->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent *e) override
    {
        e->acceptProposedAction();
        report("FORMATS " + e->mimeData()->formats().join(u',').toUtf8());
        report("DROPPED " + e->mimeData()->data(QStringLiteral("text/uri-list")).toPercentEncoding());
    }
};

} // namespace

// The drop target's side.
TEST(TrayDragOnX11Child, Target)
{
    if (qgetenv(kTraydragChild) != "target")
        GTEST_SKIP() << "started by TrayDragOnX11 in its own process";
    DropTarget target;
    placeWindow(target, kTargetRect);
    report("READY");
    testsupport::serveUntilInputCloses();
}

// The tray's side: two captures with equal names, dragged out from a press.
TEST(TrayDragOnX11Child, Source)
{
    if (qgetenv(kTraydragChild) != "source")
        GTEST_SKIP() << "started by TrayDragOnX11 in its own process";
    auto platform = testsupport::makeVirtualPlatform({{{0, 0, 1024, 768}}});
    VirtualHotKeys hotKeys;
    testsupport::LoadedModel loaded(*platform);
    AppModel &model = loaded.model();
    const QList<QUuid> ids = testsupport::fileSameNamedCaptures(model, {Qt::red, Qt::blue},
                                                                 QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9), Qt::UTC));
    ASSERT_EQ(ids.size(), 2);
    TrayController tray(model, hotKeys);
    PressStartsDrag source;
    source.onPress = [&](QPoint global) {
        tray.beginDrag(TrayDrag::ofCaptures(ids), Point::fromQt(global));
        report("ENDED");
    };
    placeWindow(source, kSourceRect);
    report("READY");
    testsupport::serveUntilInputCloses();
}

class TrayDragOnX11 : public testsupport::SmallSessionTest
{
protected:
    TrayDragOnX11() : SmallSessionTest(kTraydragChild) {}

    void start(testsupport::ChildProcess &child, const QByteArray &role)
    {
        startChild(child, role, QStringLiteral("TrayDragOnX11Child.*"), nullptr, 20000);
    }

    testsupport::ChildProcess target;
    testsupport::ChildProcess source;
};

TEST_F(TrayDragOnX11, ADropElsewhereGetsTheFilesAsUris)
{
    start(target, "target");
    start(source, "source");
    ASSERT_TRUE(testsupport::dragTo(*session, kSourceRect.center(), kTargetRect.center()));
    ASSERT_TRUE(testsupport::mouseUp(*session));

    QByteArray line;
    ASSERT_TRUE(source.waitForLine("ENDED", &line)) << source.output().toStdString();
    ASSERT_TRUE(target.waitForLine("FORMATS", &line)) << target.output().toStdString();
    EXPECT_TRUE(line.split(' ').value(1).split(',').contains("text/uri-list")) << line.toStdString();
    ASSERT_TRUE(target.waitForLine("DROPPED", &line)) << target.output().toStdString();
    const QByteArray uris = QByteArray::fromPercentEncoding(line.mid(8));
    QStringList files;
    for (const QByteArray &uri : uris.split('\n')) {
        if (!uri.trimmed().isEmpty())
            files.append(QUrl(QString::fromUtf8(uri.trimmed())).toLocalFile());
    }
    ASSERT_EQ(files.size(), 2) << uris.toStdString();
    const QString name = QStringLiteral("tobrinel 2025-01-31 at 14.05.09 Editor");
    EXPECT_EQ(QFileInfo(files[0]).fileName(), name + QStringLiteral(".png"));
    EXPECT_EQ(QFileInfo(files[1]).fileName(), name + QStringLiteral(" (2).png"));
    EXPECT_TRUE(files[0].startsWith(cache.path() + QStringLiteral("/tobrinel/drag/")));
    EXPECT_EQ(QImage(files[0]).pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(QImage(files[1]).pixelColor(5, 5), QColor(Qt::blue));
    target.closeWriteChannel();
    source.closeWriteChannel();
}
