#include "support/apptest.h"

#include <QFile>

#include <csignal>

namespace testsupport {

void AppTest::SetUp()
{
    QString error;
    m_session = XSession::start(sessionOptions(), &error);
    if (!m_session)
        GTEST_SKIP() << "no X session: " << error.toStdString();
    ASSERT_TRUE(m_home.isValid());
}

void AppTest::TearDown()
{
    stopApp(m_app);
}

void AppTest::stopApp(QProcess &app)
{
    if (app.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(app.processId()), SIGTERM);
    // The application ends on SIGTERM whatever it shows; one that does not
    // is a fault, not a slow machine.
    const bool ended = app.waitForFinished(15000);
    EXPECT_TRUE(ended) << "the application did not end on SIGTERM";
    if (!ended) {
        app.kill();
        app.waitForFinished(5000);
        return;
    }
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "the application crashed on SIGTERM";
    EXPECT_EQ(app.exitCode(), 0) << "the application ended with " << app.exitCode() << " on SIGTERM";
}

QByteArray AppTest::trayWindow() const
{
    QByteArray out;
    if (!m_session->run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                         QStringLiteral("^Tray$")},
                        &out))
        return {};
    return out.split('\n').value(0).trimmed();
}

QString AppTest::trayFolder() const
{
    return m_home.file(QStringLiteral("data/tobrinel"));
}

void AppTest::startApp(QProcess &app, QProcess::ProcessChannelMode channels, const QProcessEnvironment &extra)
{
    QProcessEnvironment env = m_session->environment();
    // The test program itself draws offscreen; the application must not.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.file(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.file(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.file(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    // The X platform's D-Bus library keeps allocations for the life of
    // the process; a sanitizer build would report them at exit.
    QFile supp(m_home.file(QStringLiteral("lsan.supp")));
    if (supp.open(QIODevice::WriteOnly))
        supp.write("leak:libdbus-1\nleak:libfontconfig\n");
    supp.close();
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + supp.fileName());
    for (const QString &name : extra.keys())
        env.insert(name, extra.value(name));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(channels);
    app.start(QStringLiteral(TOBRINEL_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted(10000));
}

} // namespace testsupport
