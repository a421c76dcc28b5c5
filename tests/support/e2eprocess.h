#pragma once

// The processes of end-to-end tests: this test program started again as a
// child on a session's display, which reports what it sees on stdout line by
// line.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

namespace testsupport {

class XSession;

// Tries `done` every 50 ms until it holds or `timeoutMs` pass; a last try
// then.
bool pollFor(int timeoutMs, const std::function<bool()> &done);

// The child's side: writes one report line to stdout at once.
void report(const QByteArray &line);

// The child's side: handles events until its standard input closes, which
// the parent does once it has seen what it needs.
void serveUntilInputCloses();

// A child process that reports on stdout. Lines are taken in order: a wait
// finds only lines after the last one it found. Killed if still running when
// it goes.
class ChildProcess : public QProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess() override;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // The environment of a child test program drawing on `session`'s display
    // (the parent draws offscreen), with `variable` set to `value`: the
    // variable makes the program run as the child.
    [[nodiscard]] static QProcessEnvironment childEnvironment(const XSession &session, const char *variable,
                                                              const QByteArray &value = "1");

    // Starts this test program again with `environment`, running only the
    // tests `filter` names (a --gtest_filter pattern). False when it did not
    // start.
    bool startTestProgram(const QProcessEnvironment &environment, const QString &filter);

    // The next whole line starting with `prefix`; false when none came
    // within `ms` or the child ended without one.
    bool waitForLine(const QByteArray &prefix, QByteArray *line, int ms = 15000);
    // Every whole line so far that starts with `prefix`, taken or not.
    [[nodiscard]] QList<QByteArray> linesSoFar(const QByteArray &prefix);
    // Its standard error so far.
    [[nodiscard]] QByteArray errors();
    // Its standard output so far, then its standard error: for failure
    // messages.
    [[nodiscard]] QByteArray output();

private:
    void readOutput();

    QByteArray m_output;
    QByteArray m_errors;
    qsizetype m_taken = 0; // lines of m_output already found
};

} // namespace testsupport
