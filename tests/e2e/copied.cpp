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
#include "platform/x11/x11platform.h"
#include "support/tempdir.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSocketNotifier>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdio>
#include <unistd.h>

using testsupport::TempDir;
using testsupport::XSession;

namespace {

const char kChildFlag[] = "TOBRINEL_COPIED_E2E_CHILD";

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

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A window of another program, holding the focus.
class FocusedWindow
{
public:
    explicit FocusedWindow(const QByteArray &display)
    {
        m_c = xcb_connect(display.constData(), nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const std::uint32_t values[] = {0x336699};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 100, 100, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        const QByteArray title = "Editor";
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(title.size()), title.constData());
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
    }
    ~FocusedWindow() { xcb_disconnect(m_c); }
    [[nodiscard]] xcb_window_t id() const { return m_window; }

private:
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = 0;
};

// The child's first line starting with `prefix` (its test framework talks too).
QByteArray readLine(QProcess &p, const QByteArray &prefix, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (line.startsWith(prefix))
                return line;
        }
        if (p.state() == QProcess::NotRunning)
            break;
        p.waitForReadyRead(100);
    }
    return {};
}

} // namespace

// The child: copies the pattern as a capture result does and shows the card,
// then serves the clipboard until its standard input closes.
TEST(CopiedOnX11Child, CopiesAndServes)
{
    if (qEnvironmentVariableIsEmpty(kChildFlag))
        GTEST_SKIP() << "started by CopiedOnX11 in its own process";
    auto platform = X11Platform::open({});
    ASSERT_TRUE(platform.ok()) << platform.error().toStdString();

    const QImage image = pattern();
    const auto png = ImageEncoder::encode(image, ImageFormat::png, 1, 0.9);
    ASSERT_TRUE(png.ok());
    const QString name = FileNamer{}.name(QDateTime::currentDateTimeUtc(), QStringLiteral("Editor"), std::nullopt,
                                          1, 2) + QStringLiteral(".png");
    const auto url = copyImageToPasteboard(name, *png, image, 1);
    ASSERT_TRUE(url.ok()) << clipboardFailureText(url.error()).toStdString();

    bool reviewed = false;
    CopiedMessageController message(**platform, image, *url, Rect(0, 0, 1024, 768), false,
                                    [&reviewed] { reviewed = true; }, 1);
    message.onClose = [&reviewed] { say(reviewed ? "CLOSED reviewed" : "CLOSED"); };
    message.show();
    QCoreApplication::processEvents();
    QThread::msleep(200);
    QCoreApplication::processEvents();
    say("SHOWN " + QByteArray::number(message.panel()->isVisible() ? 1 : 0));
    const QRectF review = message.view()->geometryNow().review->translated(message.panel()->pos());
    say("REVIEW " + QByteArray::number(qRound(review.center().x())) + ' '
        + QByteArray::number(qRound(review.center().y())));

    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            loop.quit();
    });
    loop.exec();
}

TEST(CopiedOnX11, TheClipboardHoldsTheFileAndThePngAndTheCardLeavesTheFocus)
{
    if (!qEnvironmentVariableIsEmpty(kChildFlag))
        GTEST_SKIP();
    QString error;
    XSession::Options options;
    options.screen = QSize(1024, 768);
    options.trayHost = false;
    auto session = XSession::start(options, &error);
    ASSERT_TRUE(session) << error.toStdString();

    FocusedWindow editor(session->displayName());
    const QString editorId = QString::number(editor.id());
    ASSERT_TRUE(session->run("xdotool", {"search", "--sync", "--name", "^Editor$"}));
    // The window manager may still be settling the new window under load:
    // ask again until the editor holds the focus.
    QByteArray focusBefore;
    QElapsedTimer waited;
    waited.start();
    do {
        session->run("xdotool", {"windowactivate", "--sync", editorId});
        session->run("xdotool", {"windowfocus", "--sync", editorId});
        session->run("xdotool", {"getwindowfocus"}, &focusBefore);
    } while (focusBefore.trimmed() != editorId.toLatin1() && waited.elapsed() < 10000);
    ASSERT_EQ(focusBefore.trimmed(), editorId.toLatin1());

    TempDir cache;
    QProcess child;
    QProcessEnvironment env = session->environment();
    env.insert(kChildFlag, "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CACHE_HOME", cache.path());
    // The child only serves the clipboard; the xcb platform's D-Bus setup
    // keeps allocations for the life of the process that LeakSanitizer
    // reports at exit. Our own code's leaks are the unit tests' business.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CopiedOnX11Child.*"});
    ASSERT_TRUE(child.waitForStarted());
    const QByteArray shown = readLine(child, "SHOWN", 20000);
    ASSERT_EQ(shown, "SHOWN 1") << child.readAllStandardError().toStdString();
    const QList<QByteArray> review = readLine(child, "REVIEW", 5000).split(' ');
    ASSERT_EQ(review.size(), 3);

    QByteArray targets;
    ASSERT_TRUE(session->run("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"}, &targets));
    const QList<QByteArray> offered = targets.split('\n');
    EXPECT_TRUE(offered.contains("image/png")) << targets.constData();
    EXPECT_TRUE(offered.contains("text/uri-list")) << targets.constData();
    EXPECT_TRUE(offered.contains("image/tiff")) << targets.constData();

    QByteArray png;
    ASSERT_TRUE(session->run("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}, &png));
    QImage back;
    ASSERT_TRUE(back.loadFromData(png, "PNG"));
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), pattern());

    QByteArray uris;
    ASSERT_TRUE(session->run("xclip", {"-selection", "clipboard", "-t", "text/uri-list", "-o"}, &uris));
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
    ASSERT_TRUE(session->run("xclip", {"-selection", "clipboard", "-t", "image/tiff", "-o"}, &tiff));
    EXPECT_TRUE(tiff.startsWith("II*") || tiff.startsWith("MM")) << tiff.size();

    // The card is on screen and the editor still has the focus.
    QByteArray cards;
    EXPECT_TRUE(session->run("xdotool", {"search", "--onlyvisible", "--name", "^Copied$"}, &cards));
    EXPECT_FALSE(cards.trimmed().isEmpty());
    QByteArray focusAfter;
    ASSERT_TRUE(session->run("xdotool", {"getwindowfocus"}, &focusAfter));
    EXPECT_EQ(focusAfter.trimmed(), editorId.toLatin1());

    // Over the card the message takes the mouse: a click on "Review" runs the
    // review action and closes it, and the focus still stays where it was.
    ASSERT_TRUE(session->run("xdotool", {"mousemove", QString::fromLatin1(review[1]),
                                         QString::fromLatin1(review[2])}));
    // The message reads the pointer about sixty times a second; until it has
    // seen it over the card, a click goes through to the editor below.
    QByteArray closed;
    for (int attempt = 0; attempt < 10 && closed.isEmpty(); ++attempt) {
        QThread::msleep(200);
        ASSERT_TRUE(session->run("xdotool", {"click", "1"}));
        closed = readLine(child, "CLOSED", 1000);
    }
    EXPECT_EQ(closed, "CLOSED reviewed");
    ASSERT_TRUE(session->run("xdotool", {"getwindowfocus"}, &focusAfter));
    EXPECT_EQ(focusAfter.trimmed(), editorId.toLatin1());

    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString()
                                   << child.readAllStandardError().toStdString();
}
