// The process's resident memory across a burst of screen captures filed
// through the capture road (the overlay run by its shortcut and confirmed by
// a click, the picture encoded and written on worker threads, the tray shown)
// and the quiet release after it: all but what is shown goes back. It runs in
// a child process of this program, which sets the C library up as the
// application does at start and, under AddressSanitizer, sets nothing freed
// aside (its quarantine), so that what is freed goes back as it does in the
// application.

#include "capture/overlaycontroller.h"
#include "capture/overlaypanel.h"
#include "model/shortcutslot.h"
#include "platform/memorypages.h"
#include "platform/virtual/virtualhotkeys.h"
#include "platform/virtual/virtualplatform.h"
#include "platform/virtual/virtualprocesses.h"
#include "shell/appdelegate.h"
#include "shell/captureroad.h"
#include "support/capturelog.h"
#include "support/e2eprocess.h"
#include "support/spinuntil.h"
#include "support/tempdir.h"
#include "support/virtualdesktop.h"
#include "tray/controller/traycontroller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr char kChildVariable[] = "TOBRINEL_QUIET_MEMORY_CHILD";
constexpr int kCaptures = 24;

// VmRSS of this process in MB; -1 when unreadable.
double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

} // namespace

TEST(QuietReleaseMemory, AfterABurstOfCapturesAllButWhatIsShownGoesBack)
{
    testsupport::ChildProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("intercept_tls_get_addr=0:quarantine_size_mb=0"));
    ASSERT_TRUE(child.startTestProgram(env, QStringLiteral("QuietReleaseMemoryChild.*")));
    ASSERT_TRUE(child.waitForFinished(600000)) << child.output().toStdString();
    const QByteArray output = child.output();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(child.linesSoFar("resident after the release ").size(), 1) << output.toStdString();
}

TEST(QuietReleaseMemoryChild, BurstThenRelease)
{
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "runs as the child of QuietReleaseMemory";
    MemoryPages::mapBlocksFrom(MemoryPages::kOwnMappingFrom);

    // A display of 2560 × 1440: each capture of it is 14 MB of pixels.
    testsupport::TempDir dir;
    std::unique_ptr<VirtualPlatform> platform = testsupport::makeVirtualPlatform({{{0, 0, 2560, 1440}}});
    VirtualHotKeys hotKeys;
    VirtualRunningProcesses processes;
    AppDelegate::Setup setup{*platform,
                             hotKeys,
                             processes,
                             dir.file(QStringLiteral("config/settings.json")),
                             dir.file(QStringLiteral("data/tobrinel")),
                             QStringLiteral("/bin/true"),
                             {}};
    auto delegate = std::make_unique<AppDelegate>(std::move(setup));
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(testsupport::spinUntil([&] { return delegate->state() == AppDelegate::State::running; }));
    testsupport::CaptureLog log("tobrinel.overlay");
    const auto releases = [&] { return log.lines().count(QStringLiteral("kept memory released after 60 s without a capture")); };
    const auto quietPeriod = [&] {
        const qsizetype before = releases();
        for (int s = 0; s < 180 && releases() == before; ++s) {
            platform->virtualClock().advance(1s);
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(releases(), before + 1);
    };
    platform->virtualClock().advance(0ms); // the warm-up's own jobs
    quietPeriod();
    // One capture first, so that what stays for good (the tray on screen, its
    // thumbnail, Qt's and the store's own) is there in both readings.
    QSignalSpy filed(delegate->road(), &CaptureRoad::resultFiled);
    const auto capture = [&] {
        ASSERT_TRUE(hotKeys.press(*defaultShortcut(ShortcutID::captureScreen)));
        platform->virtualClock().advance(1ms);
        OverlayController *overlay = delegate->overlay();
        ASSERT_TRUE(testsupport::spinUntil([&] { return overlay->panelsShown(); }));
        QWindow *panel = overlay->panels().first()->windowHandle();
        const qsizetype before = filed.count();
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(1280, 720));
        ASSERT_TRUE(testsupport::spinUntil([&] {
            platform->virtualClock().advance(10ms);
            return filed.count() > before;
        }, 60000));
    };
    capture();
    quietPeriod();
    ASSERT_TRUE(delegate->tray()->isShown());
    const double before = residentMB();

    for (int i = 1; i < kCaptures; ++i) {
        SCOPED_TRACE(i);
        capture();
        ASSERT_FALSE(HasFatalFailure());
    }
    quietPeriod();
    const double after = residentMB();
    testsupport::report("resident after the release " + QByteArray::number(after, 'f', 1) + " MB, before "
                        + QByteArray::number(before, 'f', 1) + " MB");
    // Kept, each capture's 14 MB would show many times over; a heap that
    // keeps what worker threads freed, some 15 MB per thread.
    EXPECT_LT(after - before, 12.0) << "kept after " << kCaptures << " captures";
    delegate->overlay()->teardown();
    delegate.reset();
    QCoreApplication::processEvents();
}
