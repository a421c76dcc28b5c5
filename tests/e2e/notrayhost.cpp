// The application binary on a desktop without a system tray host (openbox
// alone, as a stock GNOME session without its tray extension): it says once
// in its log that the menu cannot be shown, keeps its shortcuts, and still
// quits cleanly on SIGTERM and SIGINT. A tray host that comes later takes the
// icon and nothing is said.

#include "model/trayindex.h"
#include "shell/appdelegate.h"
#include "support/apptest.h"
#include "support/e2eprocess.h"
#include "support/stacks.h"
#include "support/windowtree.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <csignal>

using testsupport::pollFor;
using testsupport::WindowTree;
using testsupport::XSession;

namespace {

class NoTrayHost : public testsupport::AppTest
{
protected:
    [[nodiscard]] XSession::Options sessionOptions() const override
    {
        XSession::Options options;
        options.trayHost = false;
        return options;
    }

    void TearDown() override
    {
        killApp(m_app);
        killApp(m_second);
    }

    // Starts the binary with its log kept for the test, the shell's debug
    // lines included (they say when the tray host question settled).
    void start(QProcess &app)
    {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tobrinel.shell.debug=true"));
        startApp(app, QProcess::SeparateChannels, extra);
    }

    // Everything the process wrote to its standard error so far.
    QByteArray log(QProcess &app)
    {
        QByteArray &kept = &app == &m_app ? m_log : m_secondLog;
        kept += app.readAllStandardError();
        app.readAllStandardOutput();
        return kept;
    }
    [[nodiscard]] qsizetype warnings(QProcess &app)
    {
        return log(app).count(AppDelegate::trayHostMissingText().toUtf8());
    }
    bool logged(QProcess &app, const QByteArray &text, int timeoutMs = 60000)
    {
        return pollFor(timeoutMs, [&] {
            app.waitForReadyRead(0);
            return log(app).contains(text);
        });
    }

    // The pid written in one of the tray folder's lock files.
    [[nodiscard]] qint64 lockHolder(const QString &name) const
    {
        QFile f(trayFolder() + u'/' + name);
        return f.open(QIODevice::ReadOnly) ? f.readLine().trimmed().toLongLong() : 0;
    }

    QProcess m_second;
    QByteArray m_log, m_secondLog;
};

TEST_F(NoTrayHost, SaysSoOnceKeepsItsShortcutsAndQuitsCleanlyOnSignals)
{
    ASSERT_FALSE(m_tree->trayOwnerPid().has_value());
    start(m_app);
    const QByteArray warning = AppDelegate::trayHostMissingText().toUtf8();
    ASSERT_TRUE(logged(m_app, warning)) << log(m_app).toStdString();
    EXPECT_EQ(m_app.state(), QProcess::Running);
    const auto pid = std::uint32_t(m_app.processId());
    EXPECT_TRUE(m_tree->managedWindowsOf(pid).isEmpty()) << "a window was made in place of the menu";

    // The capture shortcut still reaches it: a capture taken just before the signal.
    bool shown = false;
    for (int attempt = 0; attempt < 4 && !shown; ++attempt) {
        ASSERT_TRUE(testsupport::pressKeys(*m_session, QStringLiteral("ctrl+alt+shift+4")));
        shown = pollFor(5000, [&] { return fullScreenOverride(); });
    }
    ASSERT_TRUE(shown) << "the shortcut opened no overlay";
    ASSERT_TRUE(testsupport::dragTo(*m_session, {200, 200}, {500, 400}));
    ASSERT_TRUE(testsupport::mouseUp(*m_session));
    const QString captures = trayFolder() + QStringLiteral("/captures");
    ASSERT_TRUE(pollFor(30000, [&] { return !QDir(captures).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty(); }))
        << "no capture folder was made";

    QElapsedTimer quitting;
    quitting.start();
    ::kill(pid_t(pid), SIGTERM);
    // It ends of itself, whatever the machine's load: how fast is for the
    // benchmarks, not this check.
    ASSERT_TRUE(m_app.waitForFinished(15000)) << "still running 15 s after SIGTERM";
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app.exitCode(), 0);
    EXPECT_EQ(warnings(m_app), 1);

    // Nothing half written: the capture whose folder was made is filed whole.
    const QStringList folders = QDir(captures).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1);
    ASSERT_EQ(filedCaptures().size(), 1);
    EXPECT_EQ(filedCaptures().at(0).toString(QUuid::WithoutBraces).toUpper(), folders.at(0));
    EXPECT_TRUE(QFileInfo(captures + u'/' + folders.at(0) + QStringLiteral("/capture.json")).isFile());

    // The locks were let go: a second copy takes them at its first check,
    // well before its wait for an older instance would run out.
    QElapsedTimer second;
    second.start();
    start(m_second);
    const qint64 secondPid = m_second.processId();
    ASSERT_TRUE(pollFor(60000, [&] { return lockHolder(QStringLiteral("tray.lock")) == secondPid; }))
        << "the second copy never took the tray";
    EXPECT_EQ(lockHolder(QStringLiteral("instance.lock")), secondPid);
    EXPECT_FALSE(log(m_second).contains("still holds"));
    EXPECT_EQ(filedCaptures().size(), 1);

    // SIGINT (Ctrl+C in a terminal) quits it the same way.
    ::kill(pid_t(secondPid), SIGINT);
    ASSERT_TRUE(m_second.waitForFinished(15000)) << "still running 15 s after SIGINT";
    EXPECT_EQ(m_second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_second.exitCode(), 0);
    EXPECT_EQ(filedCaptures().size(), 1);
}

TEST_F(NoTrayHost, ATrayHostThatComesAfterTheStartTakesTheIconAndNothingIsSaid)
{
    start(m_app);
    const auto pid = std::uint32_t(m_app.processId());
    // The application is up (its tray folder loaded) before the host starts.
    ASSERT_TRUE(pollFor(60000, [&] { return QFileInfo(trayFolder() + QStringLiteral("/captures")).isDir(); }));
    QString why;
    ASSERT_TRUE(m_session->startTrayHost(&why)) << why.toStdString();

    EXPECT_TRUE(testsupport::pollForOrShowStacks(
        pid, 60000, [&] { return !m_tree->embeddedWindowsOf(pid).isEmpty(); }, "no tray icon docked"))
        << "no tray icon docked in the late tray host";
    // The question settled with a host found; no warning at any time.
    EXPECT_TRUE(logged(m_app, "system tray found")) << log(m_app).toStdString();
    EXPECT_EQ(warnings(m_app), 0);
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

} // namespace
