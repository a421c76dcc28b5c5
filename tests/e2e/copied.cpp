// The one-capture copy and the "Copied" message on a real X server: the
// clipboard as other programs read it (xclip), and the focus left alone.
//
// The copy runs in a child process of this test program that uses the xcb
// platform on the session's display (this process draws offscreen), so that
// the clipboard is served by a real X client while the test reads it.

#include "export/filenamer.h"
#include "export/imageencoder.h"
#include "menubar/clipboardfiles.h"
#include "menubar/copiedmessage.h"
#include "menubar/copiedmessageview.h"
#include "platform/clock.h"
#include "platform/x11/x11platform.h"
#include "support/e2echildren.h"
#include "support/e2eprocess.h"
#include "support/editordesk.h"
#include "support/tempdir.h"
#include "support/xdotool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>

using testsupport::focusedWindow;
using testsupport::readClipboard;
using testsupport::report;
using testsupport::TempDir;
using testsupport::visibleWindowsNamed;

namespace {

const char kCopiedChild[] = "TOBRINEL_COPIED_E2E_CHILD";

// A picture whose every pixel differs from its neighbours, so that a decoded
// copy that is shifted, scaled or recoloured does not match.
QImage pattern()
{
    QImage image(97, 61, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba((x * 7) & 255, (y * 11) & 255, (x * y) & 255, 255));
    return image;
}

} // namespace

// The child: copies the pattern as a capture result does and shows the card,
// then serves the clipboard until its standard input closes.
TEST(CopiedOnX11Child, CopiesAndServes)
{
    if (qEnvironmentVariableIsEmpty(kCopiedChild))
        GTEST_SKIP() << "started by CopiedOnX11 in its own process";
    const std::unique_ptr<X11Platform> platform = testsupport::openX11Platform();
    ASSERT_TRUE(platform);

    const QImage image = pattern();
    const auto png = ImageEncoder::encode(image, ImageFormat::png, 1, 0.9);
    ASSERT_TRUE(png.ok());
    const QString name = FileNamer{}.name(QDateTime::currentDateTimeUtc(), QStringLiteral("Editor"), std::nullopt,
                                          1, 2) + QStringLiteral(".png");
    const auto url = copyImageToPasteboard(name, *png, image, 1, ClipboardFiles::root(), platform->clock().wallTime());
    ASSERT_TRUE(url.ok()) << clipboardFailureText(url.error()).toStdString();

    bool reviewed = false;
    CopiedMessageController message(*platform, image, *url, Rect(0, 0, 1024, 768), false,
                                    [&reviewed] { reviewed = true; }, 1);
    message.onClose = [&reviewed] { report(reviewed ? "CLOSED reviewed" : "CLOSED"); };
    // Where the card's "Review" will be, before it shows: the parent puts
    // the pointer on the card and says "go", so that the first move the card
    // sees, however late a busy machine lets the parent make it, is over the
    // card, which then stays up while the clipboard is read.
    const QRectF review = message.view()->geometryNow().review->translated(message.panel()->pos());
    report("REVIEW " + QByteArray::number(qRound(review.center().x())) + ' '
        + QByteArray::number(qRound(review.center().y())));
    ASSERT_TRUE(testsupport::serveUntilInputCloses([](const QByteArray &line) { return line != "go"; }, 30000))
        << "the parent never said go";
    message.show();
    const bool exposed = QTest::qWaitForWindowExposed(message.panel(), 15000);
    report("SHOWN " + QByteArray::number(exposed && message.panel()->isVisible() ? 1 : 0));
    // Once the card has seen the pointer it takes the mouse; the line goes out
    // after the server has the change, so a click made then reaches the card.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (message.panel()->ignoresMouseEvents())
            return;
        watch.stop();
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
        report("TAKES MOUSE");
    });
    watch.start(20);
    testsupport::serveUntilInputCloses();
}

class CopiedOnX11 : public testsupport::EditorDeskTest
{
protected:
    CopiedOnX11() : EditorDeskTest(kCopiedChild) {}
};

TEST_F(CopiedOnX11, TheClipboardHoldsTheFileAndThePngAndTheCardLeavesTheFocus)
{
    TempDir cache;
    QProcessEnvironment env = childEnvironment();
    env.insert("XDG_CACHE_HOME", cache.path());
    ASSERT_TRUE(child.startTestProgram(env, "CopiedOnX11Child.*"));
    QByteArray line;
    ASSERT_TRUE(child.waitForLine("REVIEW", &line, 20000)) << child.output().toStdString();
    const QList<QByteArray> review = line.split(' ');
    ASSERT_EQ(review.size(), 3) << line.constData();

    // Over the card the message takes the mouse, and the card stays while the
    // pointer rests on it: the clipboard reads below can take longer than the
    // card's own time on a busy machine, so the pointer is there before the
    // card shows. Later a click on "Review" runs the review action and closes
    // it, and the focus still stays where it was.
    const int x = review[1].toInt();
    const int y = review[2].toInt();
    ASSERT_TRUE(session->run("xdotool", {"mousemove", QString::number(x - 2), QString::number(y)}));
    child.write("go\n");
    ASSERT_TRUE(child.waitForLine("SHOWN", &line, 20000)) << child.output().toStdString();
    ASSERT_EQ(line, "SHOWN 1");
    // The card counts its time from the first move it sees: this one, on it.
    ASSERT_TRUE(session->run("xdotool", {"mousemove", QString::number(x), QString::number(y)}));
    // The message reads the pointer about sixty times a second; until it has
    // seen it over the card, a click goes through to the editor below.
    ASSERT_TRUE(child.waitForLine("TAKES MOUSE", &line, 15000)) << child.output().toStdString();

    QByteArray targets;
    ASSERT_TRUE(readClipboard(*session, "TARGETS", &targets));
    const QList<QByteArray> offered = targets.split('\n');
    EXPECT_TRUE(offered.contains("image/png")) << targets.constData();
    EXPECT_TRUE(offered.contains("text/uri-list")) << targets.constData();
    EXPECT_TRUE(offered.contains("image/tiff")) << targets.constData();

    QByteArray png;
    ASSERT_TRUE(readClipboard(*session, "image/png", &png));
    QImage back;
    ASSERT_TRUE(back.loadFromData(png, "PNG"));
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), pattern());

    QByteArray uris;
    ASSERT_TRUE(readClipboard(*session, "text/uri-list", &uris));
    const QUrl url(QString::fromUtf8(uris.split('\n').value(0).trimmed()));
    ASSERT_TRUE(url.isLocalFile()) << uris.constData();
    const QFileInfo file(url.toLocalFile());
    EXPECT_TRUE(file.isFile());
    EXPECT_EQ(file.dir().dirName().size(), 36);  // the copy's UUID folder
    EXPECT_EQ(QFileInfo(file.absolutePath()).absolutePath(), cache.path() + "/tobrinel/clipboard");
    EXPECT_TRUE(file.fileName().endsWith(".png"));
    QImage onDisk(file.absoluteFilePath());
    EXPECT_EQ(onDisk.convertToFormat(QImage::Format_ARGB32), pattern());

    QByteArray tiff;
    ASSERT_TRUE(readClipboard(*session, "image/tiff", &tiff));
    EXPECT_TRUE(tiff.startsWith("II*") || tiff.startsWith("MM")) << tiff.size();

    // The card is on screen and the editor still has the focus.
    EXPECT_FALSE(visibleWindowsNamed(*session, "^Copied$").isEmpty());
    EXPECT_EQ(focusedWindow(*session), editor->id());

    ASSERT_TRUE(testsupport::xdotool(*session, {"click", "1"}));
    ASSERT_TRUE(child.waitForLine("CLOSED", &line, 15000)) << child.output().toStdString();
    EXPECT_EQ(line, "CLOSED reviewed");
    EXPECT_EQ(focusedWindow(*session), editor->id());

    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitCode(), 0) << child.output().toStdString();
}
