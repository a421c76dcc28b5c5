// The tray's hover preview on a real X server without a compositor: shown
// beside the card it leaves the focus where it was, lets a click through to
// the window beneath, and stays one window across shows.
//
// The preview lives in a child process of this test program that uses the
// xcb platform on the session's display.

#include "app/appmodel.h"
#include "platform/virtual/virtualhotkeys.h"
#include "platform/x11/x11platform.h"
#include "support/e2echildren.h"
#include "support/e2eprocess.h"
#include "support/editordesk.h"
#include "support/tempdir.h"
#include "support/windowtree.h"
#include "support/xclient.h"
#include "support/xdotool.h"
#include "tray/controller/traycontroller.h"
#include "tray/panel/traypreviewpanel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using testsupport::focusedWindow;
using testsupport::PressRecorder;
using testsupport::report;
using testsupport::WindowTree;

namespace {

const char kTraypreviewChild[] = "TOBRINEL_TRAYPREVIEW_E2E_CHILD";

// A card on the right edge of the 1024 × 768 display and a thumbnail in it:
// the preview opens left of the card, centred on y 312.
const QRectF kCard(700, 12, 300, 744);
const QRectF kAnchor(710, 300, 32, 24);

} // namespace

// The child: shows the preview, hides it, shows it again, then stays until
// its standard input closes.
TEST(TrayPreviewOnX11Child, ShowsThePreviewTwice)
{
    if (qEnvironmentVariableIsEmpty(kTraypreviewChild))
        GTEST_SKIP() << "started by TrayPreviewOnX11 in its own process";
    const std::unique_ptr<X11Platform> platform = testsupport::openX11Platform();
    ASSERT_TRUE(platform);
    testsupport::TempDir dir;
    VirtualHotKeys hotKeys;
    AppModel model(*platform, SettingsStore::inMemory(), dir.path() + QStringLiteral("/tobrinel"));
    TrayController tray(model, hotKeys);
    const QUuid id = QUuid::createUuid();
    TraySnapshot snapshot;
    Batch batch(QUuid::createUuid(), std::nullopt, QDateTime::currentDateTimeUtc(), false);
    batch.captureIDs.append(id);
    snapshot.index.batches.append(batch);
    snapshot.index.currentBatchID = batch.id;
    snapshot.captures.insert(id, CaptureRecord::make(id, QDateTime::currentDateTimeUtc(), CaptureMode::area, 1600,
                                                     1000, 1, QStringLiteral("Editor"), CaptureStatus::new_));
    model.publish(snapshot);

    TrayPreviewPanel preview(tray);
    preview.show(id, kAnchor, kCard);
    QCoreApplication::processEvents();
    const WId first = preview.winId();
    preview.hide();
    QCoreApplication::processEvents();
    preview.show(id, kAnchor, kCard);
    QCoreApplication::processEvents();
    const QPointF centre = preview.previewFrame().center();
    report("SHOWN " + QByteArray::number(quint64(first)) + ' ' + QByteArray::number(quint64(preview.winId())) + ' '
           + QByteArray::number(qRound(centre.x())) + ' ' + QByteArray::number(qRound(centre.y())));
    testsupport::serveUntilInputCloses();
}

class TrayPreviewOnX11 : public testsupport::EditorDeskTest
{
protected:
    TrayPreviewOnX11() : EditorDeskTest(kTraypreviewChild) {}
};

TEST_F(TrayPreviewOnX11, LeavesTheFocusLetsClicksThroughAndKeepsItsWindow)
{
    // Under the preview.
    PressRecorder below(session->displayName(), QRect(300, 150, 500, 400));
    ASSERT_TRUE(testsupport::focusWindow(*session, editor->id()));
    const QList<QByteArray> parts = startChildUntilShown(QStringLiteral("TrayPreviewOnX11Child.*"), 4);
    ASSERT_EQ(parts.size(), 4);
    const auto first = xcb_window_t(parts[0].toULongLong());
    const auto second = xcb_window_t(parts[1].toULongLong());
    const QPoint middle(parts[2].toInt(), parts[3].toInt());
    EXPECT_EQ(first, second) << "one X window across shows";
    EXPECT_EQ(middle.y(), 312);

    WindowTree tree(session->displayName());
    ASSERT_TRUE(tree.ok());
    std::optional<WindowTree::Found> window;
    // The child has asked for the window; the server maps it when it gets there.
    testsupport::pollFor(10000, [&] {
        for (const WindowTree::Found &f : tree.viewableWindows()) {
            if (f.window == second)
                window = f;
        }
        return window.has_value();
    });
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->overrideRedirect);
    EXPECT_TRUE(window->rect.contains(middle));
    EXPECT_EQ(focusedWindow(*session), editor->id());

    tree.click(middle);
    EXPECT_TRUE(below.pressed(5000)) << "the click reaches the window beneath";
    EXPECT_EQ(focusedWindow(*session), editor->id());

    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitCode(), 0) << child.output().toStdString();
}
