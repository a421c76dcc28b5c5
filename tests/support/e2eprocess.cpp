/*
 * Carries a line-based talk between a test and the child it starts. The child writes whole lines
 * to stdout and serves events until its stdin closes. The parent gathers both output streams in
 * growing buffers and searches the stdout lines in order, keeping an index past the last match.
 * Number and state reports are parsed on top of that search, so they use up lines from the same
 * sequence.
 */
#include "support/e2eprocess.h"

#include "support/xsession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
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
    // Catches a condition that came true during the last sleep, and gives a timeout of 0 one try.
    return done();
}

void report(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    // Stdout to a pipe is fully buffered, so without the flush the parent would wait for a line
    // still held here.
    std::fflush(stdout);
}

QByteArray pointText(QPointF p)
{
    return QByteArray::number(qRound(p.x())) + ' ' + QByteArray::number(qRound(p.y()));
}

QByteArray rectText(const QRect &r)
{
    return QByteArray::number(r.x()) + ' ' + QByteArray::number(r.y()) + ' ' + QByteArray::number(r.width()) + ' '
           + QByteArray::number(r.height());
}

QList<int> numbersIn(const QByteArray &line)
{
    QList<int> out;
    for (const QByteArray &word : line.split(' ')) {
        bool ok = false;
        // Words that are not whole numbers are dropped: "KEY 67 ctrl" gives just 67.
        const int n = word.toInt(&ok);
        if (ok)
            out.append(n);
    }
    return out;
}

bool serveUntilInputCloses(const std::function<bool(const QByteArray &line)> &onLine, int timeoutMs)
{
    QEventLoop loop;
    bool stopped = false;
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // 0 is end of input and a negative value an error; both end serving with `stopped` still
        // false.
        if (n <= 0) {
            loop.quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        // One read may bring several lines or part of one. From "a\nb", "a" is handed over and "b"
        // waits in `pending` for its newline. Once `onLine` has refused a line, the rest are not
        // delivered.
        while (!stopped && (end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (onLine && !onLine(line)) {
                stopped = true;
                loop.quit();
            }
        }
    });
    if (timeoutMs >= 0)
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return stopped;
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
    // Kept apart so that warnings on stderr cannot land in the middle of a report line.
    setProcessChannelMode(QProcess::SeparateChannels);
    start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    return waitForStarted();
}

void ChildProcess::readOutput()
{
    // m_output is never shortened, which keeps the line index m_taken valid between calls.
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
        // The last piece of the split is empty or an unfinished line, so it is left for a later
        // round.
        for (qsizetype i = m_taken; i + 1 < lines.size(); ++i) { // only whole lines
            if (lines[i].startsWith(prefix)) {
                *line = lines[i];
                // Lines passed over on the way are gone for later waits too: after "A\nB\n",
                // finding "B" sets this to 2 and a wait for "A" no longer sees the first line. A
                // failed wait leaves it unchanged.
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

QList<int> ChildProcess::numbers(const QByteArray &prefix, int count, int ms)
{
    QByteArray text;
    EXPECT_TRUE(waitForLine(prefix, &text, ms)) << "no line " << prefix.constData() << ": " << output().constData();
    const QList<int> n = numbersIn(text);
    EXPECT_EQ(n.size(), count) << text.constData();
    // The list has `count` entries even on failure, so callers can index it without checking its
    // size.
    return n.size() == count ? n : QList<int>(count, -1);
}

QList<QByteArray> ChildProcess::linesSoFar(const QByteArray &prefix)
{
    readOutput();
    QList<QByteArray> out;
    const QList<QByteArray> lines = m_output.split('\n');
    // Starts at 0 and leaves m_taken alone, so looking here does not affect later waits.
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

bool waitForChildState(ChildProcess &child, ChildState &state, const std::function<bool(const ChildState &)> &done,
                       int ms)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray line;
    while (clock.elapsed() < ms) {
        if (done(state))
            return true;
        // Each wait gets what remains of `ms`, at least 1, so many reports cannot stretch the
        // total time.
        if (!child.waitForLine("STATE|", &line, int(std::max<qint64>(1, ms - clock.elapsed()))))
            return false;
        // A report replaces the whole state; a key it lacks does not survive from the one before.
        state.clear();
        for (const QByteArray &part : line.split('|')) {
            const qsizetype eq = part.indexOf('=');
            // Splits at the first '=', so "a=b=c" stores "b=c" under "a"; the leading "STATE" has
            // none and is skipped.
            if (eq > 0)
                state.insert(part.left(eq), part.mid(eq + 1));
        }
    }
    return done(state);
}

QPoint statePoint(const ChildState &state, const QByteArray &key)
{
    const QList<QByteArray> xy = state.value(key).split(' ');
    // A missing key yields fewer than two words, hence (-1, -1); a word that is not a number
    // counts as 0.
    return xy.size() >= 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint(-1, -1);
}

} // namespace testsupport
