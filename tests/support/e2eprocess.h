#pragma once

// The processes of end-to-end tests: this test program started again as a
// child on a session's display, which reports what it sees on stdout line by
// line.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QProcess>
#include <QPointF>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace testsupport {

class XSession;

// Tries `done` every 50 ms until it holds or `timeoutMs` pass; a last try
// then.
bool pollFor(int timeoutMs, const std::function<bool()> &done);

// What `look` sees once it has seen the same twice in a row (something on a
// loaded machine that still moves); none if it did not within `timeoutMs`.
template<typename T>
std::optional<T> standingStill(int timeoutMs, const std::function<std::optional<T>()> &look)
{
    std::optional<T> last;
    std::optional<T> settled;
    pollFor(timeoutMs, [&] {
        const std::optional<T> now = look();
        if (now && now == last)
            settled = now;
        last = now;
        return settled.has_value();
    });
    return settled;
}

// The child's side: writes one report line to stdout at once.
void report(const QByteArray &line);
// A point and a rectangle in whole numbers as report lines give them:
// "x y" and "x y width height".
[[nodiscard]] QByteArray pointText(QPointF p);
[[nodiscard]] QByteArray rectText(const QRect &r);
// The parent's side: the whole numbers among a line's words, in order.
[[nodiscard]] QList<int> numbersIn(const QByteArray &line);

// The child's side: handles events until its standard input closes, which
// the parent does once it has seen what it needs. Each whole line written
// to the input meanwhile goes to `onLine`; serving ends early when it
// answers false, or once `timeoutMs` (when not negative) have passed. True
// when `onLine` ended it.
bool serveUntilInputCloses(const std::function<bool(const QByteArray &line)> &onLine = {}, int timeoutMs = -1);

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
    // The `count` numbers of the next line starting with `prefix`
    // (numbersIn); a failure of the running test, and -1 for each, when no
    // such line came within `ms` or it held another count.
    [[nodiscard]] QList<int> numbers(const QByteArray &prefix, int count, int ms = 20000);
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

// A child's report "STATE|key=value|key=value…", by key.
using ChildState = QMap<QByteArray, QByteArray>;
// The child's next "STATE|" reports until one holds `done` (`state` as it
// stands counts first); `state` keeps the last one read.
bool waitForChildState(ChildProcess &child, ChildState &state, const std::function<bool(const ChildState &)> &done,
                       int ms = 30000);
// The first two whole numbers of a state's value "x y…", else (-1, -1).
[[nodiscard]] QPoint statePoint(const ChildState &state, const QByteArray &key);

} // namespace testsupport
