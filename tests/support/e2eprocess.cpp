#include "support/e2eprocess.h"

#include "support/xsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace testsupport {

bool pollFor(int timeoutMs, const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (done())
            return true;
        QThread::msleep(50);
    }
    return done();
}

void report(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void serveUntilInputCloses()
{
    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            loop.quit();
    });
    loop.exec();
}

ChildProcess::~ChildProcess()
{
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished(3000);
    }
}

QProcessEnvironment ChildProcess::childEnvironment(const XSession &session, const char *variable,
                                                   const QByteArray &value)
{
    QProcessEnvironment env = session.environment();
    env.insert(QString::fromLatin1(variable), QString::fromLatin1(value));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

bool ChildProcess::startTestProgram(const QProcessEnvironment &environment, const QString &filter)
{
    setProcessEnvironment(environment);
    setProcessChannelMode(QProcess::SeparateChannels);
    start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    return waitForStarted();
}

void ChildProcess::readOutput()
{
    m_output += readAllStandardOutput();
    m_errors += readAllStandardError();
}

bool ChildProcess::waitForLine(const QByteArray &prefix, QByteArray *line, int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        readOutput();
        const QList<QByteArray> lines = m_output.split('\n');
        for (qsizetype i = m_taken; i + 1 < lines.size(); ++i) { // only whole lines
            if (lines[i].startsWith(prefix)) {
                *line = lines[i];
                m_taken = i + 1;
                return true;
            }
        }
        // QProcess reads what is left before it says the process ended.
        if (state() == QProcess::NotRunning)
            return false;
        waitForReadyRead(50);
    } while (t.elapsed() < ms);
    return false;
}

QList<QByteArray> ChildProcess::linesSoFar(const QByteArray &prefix)
{
    readOutput();
    QList<QByteArray> out;
    const QList<QByteArray> lines = m_output.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].startsWith(prefix))
            out.append(lines[i]);
    }
    return out;
}

QByteArray ChildProcess::errors()
{
    readOutput();
    return m_errors;
}

QByteArray ChildProcess::output()
{
    readOutput();
    return m_output + m_errors;
}

} // namespace testsupport
