// The quiet period on the application binary (openbox, trayer, with and
// without xcompmgr, and at a display scale of 2 through QT_SCALE_FACTOR, where
// Qt's drawing buffers are its high-DPI ones), shortened to a few seconds by
// TOBRINEL_QUIET_SECONDS:
// after a capture the tray stays on screen while another program's window is
// in use, the application gives back what it keeps between captures, and then
// the tray is hidden and shown with its shortcut, hidden through another quiet
// period and shown again, clicked, double-clicked open in review, and the
// application quit from its menu. After each step the tray shows the
// capture's thumbnail, and the application ends with 0.
// And a capture frozen from the grabber's shared memory keeps none of it past
// the quiet release, though the tray, the clipboard and the "Copied" card
// keep the capture.

#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/stacks.h"
#include "support/windowtree.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>

#include <optional>

using testsupport::pollFor;
using testsupport::WindowTree;
using testsupport::XSession;

namespace {

constexpr int kQuietSeconds = 3;
// Logged at every quiet release.
const QByteArray kReleased = "kept memory released after ";
// Logged by every overlay run once its panels show.
const QByteArray kRunShown = "overlay shown";

struct QuietCase
{
    const char *name;
    bool compositor;
    const char *scaleFactor; // QT_SCALE_FACTOR; none: unset
};

class QuietMinuteOnX : public testsupport::PaintedDeskTest, public testing::WithParamInterface<QuietCase>
{
protected:
    [[nodiscard]] XSession::Options sessionOptions() const override
    {
        XSession::Options o;
        o.compositor = GetParam().compositor;
        return o;
    }

    void TearDown() override
    {
        killApp(m_app);
        PaintedDeskTest::TearDown();
    }

    void start(int quietSeconds = kQuietSeconds)
    {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("TOBRINEL_QUIET_SECONDS"), QString::number(quietSeconds));
        if (GetParam().scaleFactor)
            extra.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(GetParam().scaleFactor));
        startApp(m_app, QProcess::SeparateChannels, extra);
        ASSERT_FALSE(HasFatalFailure());
        const qint64 pid = m_app.processId();
        ASSERT_TRUE(testsupport::pollForOrShowStacks(pid, 60000, [&] { return iconDocked(m_app); },
                                                     "no tray icon docked"));
    }

    // Everything the application wrote to its standard error so far.
    QByteArray log()
    {
        m_app.waitForReadyRead(0);
        m_log += m_app.readAllStandardError();
        m_app.readAllStandardOutput();
        return m_log;
    }
    // Waits for the release that follows the last overlay run. On a loaded
    // machine the steps after a run can take longer than the quiet period, so
    // the release is looked for after the run in the log, not counted from a
    // later moment.
    [[nodiscard]] bool releasedAfterTheLastRun()
    {
        return testsupport::pollForOrShowStacks(m_app.processId(), 60000,
                                                [&] {
                                                    const QByteArray l = log();
                                                    const qsizetype run = l.lastIndexOf(kRunShown);
                                                    return run >= 0 && l.indexOf(kReleased, run) > run;
                                                },
                                                "the application kept its memory");
    }

    // The System V shared memory segments the application has attached (the
    // grabber's, one display's pixels each); -1 when its map is unreadable.
    [[nodiscard]] int sharedSegments()
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(m_app.processId()));
        if (!maps.open(QIODevice::ReadOnly))
            return -1;
        return int(maps.readAll().count("/SYSV"));
    }

    [[nodiscard]] bool trayMapped() const { return !trayWindow().isEmpty(); }

    // Where the tray on screen shows the capture's thumbnail (the painted
    // window's colour); none while it shows none, as a blank tray would.
    [[nodiscard]] std::optional<QPoint> thumbnail()
    {
        const std::optional<QRect> frame = trayFrame();
        if (!frame)
            return std::nullopt;
        const QImage image = m_tree->screen(*frame);
        // A run of equal pixels, not one stray pixel of a shadow.
        for (int y = 2; y < image.height() - 2; y += 2)
            for (int x = 2; x < image.width() - 2; x += 2)
                if ((image.pixel(x, y) & 0xFFFFFF) == kPaint && (image.pixel(x + 2, y) & 0xFFFFFF) == kPaint
                    && (image.pixel(x, y + 2) & 0xFFFFFF) == kPaint)
                    return frame->topLeft() + QPoint(x + 1, y + 1);
        return std::nullopt;
    }
    [[nodiscard]] bool thumbnailShown(const char *after)
    {
        const bool shown = pollFor(20000, [&] { return thumbnail().has_value(); });
        EXPECT_TRUE(shown) << "the tray shows no thumbnail after " << after;
        return shown;
    }

    // The area shortcut, then a drag over the painted window; with Super
    // held at the release (`quick`), a quick shot, copied at once.
    void capture(bool quick = false)
    {
        const qsizetype filed = filedCaptures().size();
        ASSERT_NO_FATAL_FAILURE(openOverlay());
        ASSERT_TRUE(testsupport::dragTo(*m_session, QPoint(340, 230), QPoint(620, 460)));
        if (quick) {
            ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("super")}));
            ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
            ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("super")}));
        } else {
            ASSERT_TRUE(testsupport::mouseUp(*m_session));
        }
        ASSERT_TRUE(pollFor(30000, [&] { return filedCaptures().size() > filed; }))
            << "no capture filed; the log:\n" << log().constData();
        ASSERT_TRUE(pollFor(20000, [&] { return !fullScreenOverride(); }))
            << "the overlay stayed after the capture was filed; the log:\n" << log().constData();
    }

    // The area shortcut, then Escape: a run that files nothing and starts
    // another quiet period.
    void overlayAndEscape()
    {
        ASSERT_NO_FATAL_FAILURE(openOverlay());
        ASSERT_TRUE(keys(QStringLiteral("Escape")));
        ASSERT_TRUE(pollFor(20000, [&] { return !fullScreenOverride(); }))
            << "Escape left the overlay up; the log:\n" << log().constData();
    }

    // The painted window, another program's, takes the focus from a click.
    void usePaintedWindow()
    {
        m_tree->click(QPoint(kPaintClient.left() + 30, kPaintClient.bottom() - 30));
        ASSERT_TRUE(pollFor(10000, [&] {
            const QByteArray now = testsupport::focusedWindow(*m_session);
            return !now.isEmpty() && now != trayWindow() && windowsNamed(QStringLiteral("^Paint window$")).contains(now);
        })) << "the painted window did not take the focus";
    }

    // The icon's menu, then its last entry ("Quit") with the keys.
    void quitFromTheMenu()
    {
        const auto pid = std::uint32_t(m_app.processId());
        QRect icon;
        ASSERT_TRUE(pollFor(30000, [&] {
            const QList<xcb_window_t> embedded = m_tree->embeddedWindowsOf(pid);
            for (const WindowTree::Found &f : m_tree->viewableWindows())
                if (!embedded.isEmpty() && f.window == embedded.first())
                    icon = f.rect;
            return !icon.isEmpty();
        })) << "no tray icon";
        for (int attempt = 0; attempt < 3 && m_app.state() == QProcess::Running; ++attempt) {
            m_tree->click(icon.center());
            if (!pollFor(20000, [&] { return !m_tree->overrideRedirectWindows().isEmpty(); }))
                continue;
            ASSERT_TRUE(keys(QStringLiteral("Up")));
            ASSERT_TRUE(keys(QStringLiteral("Return")));
            if (m_app.waitForFinished(20000))
                return;
            keys(QStringLiteral("Escape"));
        }
    }

    QByteArray m_log;
};

} // namespace

TEST_P(QuietMinuteOnX, TheTrayStaysDrawnAndUsableAndQuitEndsWithZero)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    capture();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pollFor(20000, [&] { return trayMapped(); })) << "the capture did not show the tray";
    ASSERT_TRUE(thumbnailShown("the capture"));
    usePaintedWindow();
    ASSERT_FALSE(HasFatalFailure());

    // On screen through the quiet period, another program's window in use.
    ASSERT_TRUE(releasedAfterTheLastRun());
    EXPECT_TRUE(thumbnailShown("the quiet period"));

    // The show-tray shortcut twice.
    ASSERT_TRUE(keys(QStringLiteral("ctrl+alt+shift+t")));
    ASSERT_TRUE(pollFor(20000, [&] { return !trayMapped(); })) << "the shortcut did not hide the tray";
    ASSERT_TRUE(keys(QStringLiteral("ctrl+alt+shift+t")));
    ASSERT_TRUE(pollFor(20000, [&] { return trayMapped(); })) << "the shortcut did not show the tray";
    EXPECT_TRUE(thumbnailShown("the show-tray shortcut"));

    // Hidden through another quiet period, then shown.
    ASSERT_TRUE(keys(QStringLiteral("ctrl+alt+shift+t")));
    ASSERT_TRUE(pollFor(20000, [&] { return !trayMapped(); }));
    overlayAndEscape();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(releasedAfterTheLastRun());
    ASSERT_TRUE(keys(QStringLiteral("ctrl+alt+shift+t")));
    ASSERT_TRUE(pollFor(20000, [&] { return trayMapped(); }));
    ASSERT_TRUE(thumbnailShown("showing the tray hidden through the quiet period"));

    // A click on the capture activates the tray; a double click opens it.
    const QPoint cell = *thumbnail();
    m_tree->click(cell);
    EXPECT_TRUE(thumbnailShown("a click on the capture"));
    ASSERT_EQ(m_app.state(), QProcess::Running) << "the click ended the application";
    ASSERT_TRUE(m_tree->doubleClick(cell)) << "the X server took no double click";
    ASSERT_TRUE(pollFor(30000, [&] { return !windowsNamed(QStringLiteral("^Review$")).isEmpty(); }))
        << "the double click opened no review";
    EXPECT_TRUE(thumbnailShown("the review opened"));

    // The review covers the screen and its panels: Escape closes it first.
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(pollFor(20000, [&] { return windowsNamed(QStringLiteral("^Review$")).isEmpty(); }))
        << "Escape did not close the review";

    quitFromTheMenu();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(m_app.state() == QProcess::NotRunning || m_app.waitForFinished(20000))
        << "Quit did not end the application";
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << "the application crashed at Quit:\n"
                                                        << log().toStdString();
    EXPECT_EQ(m_app.exitCode(), 0);
}

// An area captured while the grabber holds its shared segments (warm: after
// the launch's warm-up, before the quiet release) as a quick shot lives on in
// the clipboard; the release that follows detaches every segment all the
// same, and the clipboard still gives the picture.
TEST_P(QuietMinuteOnX, NoSharedSegmentOutlivesTheQuietReleaseAfterACapture)
{
    // Long enough for a capture between the warm-up and the release; when
    // the machine was slower, the run after the release grabbed the plain
    // way, and the next one (the grabber is warmed again after a run) tries.
    start(10);
    ASSERT_FALSE(HasFatalFailure());
    bool frozenWarm = false;
    for (int attempt = 0; attempt < 4 && !frozenWarm; ++attempt) {
        // Released already: a run warms the grabber again.
        if (!pollFor(15000, [&] { return sharedSegments() > 0; })) {
            overlayAndEscape();
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(pollFor(60000, [&] { return sharedSegments() > 0; })) << "the grabber made no shared segment";
        }
        const qsizetype releases = log().count(kReleased);
        capture(true);
        ASSERT_FALSE(HasFatalFailure());
        const QByteArray l = log();
        frozenWarm = l.left(l.lastIndexOf(kRunShown)).count(kReleased) == releases;
    }
    ASSERT_TRUE(frozenWarm) << "no run before the quiet release";
    QImage copied;
    ASSERT_TRUE(pollFor(20000, [&] {
        QByteArray png;
        return testsupport::readClipboard(*m_session, QStringLiteral("image/png"), &png)
               && !QImage::fromData(png, "PNG").isNull();
    })) << "the quick shot was not copied";
    ASSERT_TRUE(releasedAfterTheLastRun());
    EXPECT_EQ(sharedSegments(), 0) << "a shared segment outlived the quiet release";
    EXPECT_TRUE(pollFor(20000, [&] {
        QByteArray png;
        if (!testsupport::readClipboard(*m_session, QStringLiteral("image/png"), &png))
            return false;
        copied = QImage::fromData(png, "PNG");
        return !copied.isNull();
    })) << "the clipboard lost the quick shot";
    // The painted window's colour, inside the dragged area.
    EXPECT_EQ(copied.pixel(copied.width() / 2, copied.height() / 2) & 0xFFFFFF, kPaint);
}

INSTANTIATE_TEST_SUITE_P(Desktop, QuietMinuteOnX,
                         testing::Values(QuietCase{"Plain", false, nullptr}, QuietCase{"Composited", true, nullptr},
                                         QuietCase{"PlainAtScaleTwo", false, "2"}),
                         [](const auto &info) { return std::string(info.param.name); });
