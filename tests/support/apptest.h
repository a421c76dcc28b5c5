#pragma once

#include "support/tempdir.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <memory>

namespace testsupport {

// Tests of the application binary on an X session of their own (openbox and
// trayer unless `m_sessionOptions` says otherwise before SetUp), with HOME
// and the XDG folders below a fresh folder.
class AppTest : public testing::Test
{
protected:
    // Skips the test when no session starts.
    void SetUp() override;

    // The application's tray folder.
    [[nodiscard]] QString trayFolder() const;

    // Starts the application binary on the session's display; its output goes
    // to the test's unless `channels` keeps it for the test to read. `extra`
    // adds to (or overrides) its environment.
    void startApp(QProcess &app, QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels,
                  const QProcessEnvironment &extra = {});

    XSession::Options m_sessionOptions;
    std::unique_ptr<XSession> m_session;
    TempDir m_home;
    QProcess m_app;
};

} // namespace testsupport
