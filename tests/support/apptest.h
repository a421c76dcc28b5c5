#pragma once

#include "support/tempdir.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <memory>

namespace testsupport {

// Tests of the application binary on an X session of their own (openbox and
// trayer unless `sessionOptions` says otherwise), with HOME and the XDG
// folders below a fresh folder.
class AppTest : public testing::Test
{
protected:
    // Skips the test when no session starts.
    void SetUp() override;
    // Stops the application if it still runs.
    void TearDown() override;
    // The session the test runs on: one 1920 × 1080 screen by default.
    [[nodiscard]] virtual XSession::Options sessionOptions() const { return {}; }

    // The application's tray folder.
    [[nodiscard]] QString trayFolder() const;

    // Starts the application binary on the session's display; its output goes
    // to the test's unless `channels` keeps it for the test to read. `extra`
    // adds to (or overrides) its environment.
    void startApp(QProcess &app, QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels,
                  const QProcessEnvironment &extra = {});
    // Ends `app` as the session would (SIGTERM), killing it when it lingers.
    static void stopApp(QProcess &app);

    // The tray panel's window (titled "Tray") as xdotool numbers it while it
    // is mapped; empty while it is not.
    [[nodiscard]] QByteArray trayWindow() const;

    std::unique_ptr<XSession> m_session;
    TempDir m_home;
    QProcess m_app;
};

} // namespace testsupport
