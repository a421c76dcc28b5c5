// The tray's docking aids on a real X server without a compositor: the dock
// targets cover the display without taking the focus or the clicks, cut to
// the targets, and the notch dot flashes as a small window outside the
// window manager.
//
// The windows live in a child process of this test program that uses the xcb
// platform on the session's display.

#include "platform/displays.h"
#include "platform/x11/x11platform.h"
#include "support/e2echildren.h"
#include "support/e2eprocess.h"
#include "support/editordesk.h"
#include "support/windowtree.h"
#include "support/xdotool.h"
#include "tray/panel/docktargets.h"
#include "tray/panel/notchdot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegion>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

using testsupport::focusedWindow;
using testsupport::PressRecorder;
using testsupport::report;
using testsupport::WindowTree;

namespace {

const char kDockingaidsChild[] = "TOBRINEL_DOCKINGAIDS_E2E_CHILD";

// The window's bounding shape as the server holds it.
QRegion boundingShape(const QByteArray &display, xcb_window_t window)
{
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    const xcb_xfixes_region_t region = xcb_generate_id(c);
    xcb_xfixes_create_region_from_window(c, region, window, 0 /* bounding */);
    QRegion out;
    if (auto *reply = xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, region), nullptr)) {
        const xcb_rectangle_t *rects = xcb_xfixes_fetch_region_rectangles(reply);
        for (int i = 0; i < xcb_xfixes_fetch_region_rectangles_length(reply); ++i)
            out += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        free(reply);
    }
    xcb_xfixes_destroy_region(c, region);
    xcb_disconnect(c);
    return out;
}

} // namespace

// The child: shows the targets (the left one lit) and flashes the dot, then
// stays until its standard input closes.
TEST(DockingAidsOnX11Child, ShowsTheTargetsAndTheDot)
{
    if (qEnvironmentVariableIsEmpty(kDockingaidsChild))
        GTEST_SKIP() << "started by DockingAidsOnX11 in its own process";
    const std::unique_ptr<X11Platform> platform = testsupport::openX11Platform();
    ASSERT_TRUE(platform);
    const QList<PlatformDisplay> displays = platform->displays().displays();
    ASSERT_FALSE(displays.isEmpty());

    DockTargetsPanel targets;
    targets.showOn(displays.first(), DockTarget::left);
    NotchDotPanel dot(*platform);
    dot.showOn(displays.first());
    QCoreApplication::processEvents();
    report("SHOWN " + QByteArray::number(quint64(targets.winId())) + ' ' + QByteArray::number(quint64(dot.winId())));
    testsupport::serveUntilInputCloses();
}

class DockingAidsOnX11 : public testsupport::EditorDeskTest
{
protected:
    DockingAidsOnX11() : EditorDeskTest(kDockingaidsChild) {}
};

TEST_F(DockingAidsOnX11, TheTargetsCoverTheDisplayButLeaveFocusAndClicksAndTheDotFlashes)
{
    // Under the left target and over the editor.
    PressRecorder below(session->displayName(), QRect(40, 200, 360, 300));
    ASSERT_TRUE(testsupport::focusWindow(*session, editor->id()));
    const QList<QByteArray> ids = startChildUntilShown(QStringLiteral("DockingAidsOnX11Child.*"), 2);
    ASSERT_EQ(ids.size(), 2);
    const auto targetsWindow = xcb_window_t(ids[0].toULongLong());
    const auto dotWindow = xcb_window_t(ids[1].toULongLong());

    WindowTree tree(session->displayName());
    ASSERT_TRUE(tree.ok());
    std::optional<WindowTree::Found> targets;
    std::optional<WindowTree::Found> dot;
    // The child has asked for both windows; the server maps them when it gets there.
    testsupport::pollFor(10000, [&] {
        targets.reset();
        dot.reset();
        for (const WindowTree::Found &f : tree.viewableWindows()) {
            if (f.window == targetsWindow)
                targets = f;
            if (f.window == dotWindow)
                dot = f;
        }
        return targets && dot;
    });
    ASSERT_TRUE(targets);
    EXPECT_EQ(targets->rect, QRect(0, 0, 1024, 768));
    EXPECT_TRUE(targets->overrideRedirect);
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->rect, QRect(509, 9, 6, 6));
    EXPECT_TRUE(dot->overrideRedirect);
    EXPECT_EQ(focusedWindow(*session), editor->id());

    // Cut to the eight targets: each one's middle is in, the space between out.
    const QRegion shape = boundingShape(session->displayName(), targetsWindow);
    const QList<DockTargetsView::Target> zones = DockTargetsView::targets(Rect(0, 0, 1024, 768));
    for (const DockTargetsView::Target &t : zones)
        EXPECT_TRUE(shape.contains(t.zone.toQt().center().toPoint())) << t.label.toStdString();
    EXPECT_FALSE(shape.contains(QPoint(512, 384)));
    EXPECT_FALSE(shape.contains(QPoint(5, 5)));
    // From the top edge (the notch target) to the bottom right target.
    EXPECT_EQ(shape.boundingRect(), QRect(12, 0, 1000, 756));

    // A click in the left target reaches the window below it.
    const QPointF left = zones[DockTarget::left].zone.toQt().center();
    ASSERT_TRUE(QRect(40, 200, 360, 300).contains(left.toPoint()));
    tree.click(left.toPoint());
    EXPECT_TRUE(below.pressed(5000));
    EXPECT_EQ(focusedWindow(*session), editor->id());

    // The dot goes within 5 s.
    EXPECT_TRUE(testsupport::pollFor(5000, [&] { return !tree.isViewable(dotWindow); })) << "the dot stays";

    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitCode(), 0) << child.output().toStdString();
}
