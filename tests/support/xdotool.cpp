/*
 * Drives a test's X session by running xdotool and xclip to completion and reporting their
 * results. Input commands go through xdotool(), which wraps presses in awaitSingleClick() and
 * notePress(); pressKeys, dragTo, mouseUp and focusWindow build on it. Focus and clipboard reads
 * call session.run directly, and the window search runs its own QProcess because it must tell exit
 * status 1 from other failures. The two focus waits compare focusedWindow's answer with the wanted
 * id byte for byte.
 */
#include "support/xdotool.h"

#include "support/clickspacing.h"
#include "support/xsession.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace testsupport {

bool xdotool(const XSession &session, const QStringList &args)
{
    // A click or a press (a drag's start) is a single click unless the
    // command itself repeats it; xdotool's closing round trip means the
    // server has stamped it once the command returns.
    const bool presses = args.contains(QStringLiteral("click")) || args.contains(QStringLiteral("mousedown"));
    if (presses)
        awaitSingleClick();
    const bool ok = session.run(QStringLiteral("xdotool"), args);
    // The press is noted even when the command failed.
    if (presses)
        notePress();
    return ok;
}

bool pressKeys(const XSession &session, const QString &keys)
{
    return xdotool(session, {QStringLiteral("key"), keys});
}

bool dragTo(const XSession &session, QPoint from, QPoint to)
{
    // Moves are separate commands, so a drag from 10,20 to 110,60 is seen at 60,40 on its way.
    // When a later move fails, the button stays down and the caller still has to release it.
    const auto n = [](int v) { return QString::number(v); };
    const auto move = [&](QPoint p) { return xdotool(session, {QStringLiteral("mousemove"), n(p.x()), n(p.y())}); };
    if (!move(from))
        return false;
    QThread::msleep(200);
    if (!xdotool(session, {QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    QThread::msleep(200);
    if (!move(QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2)))
        return false;
    QThread::msleep(100);
    if (!move(to))
        return false;
    QThread::msleep(300);
    return true;
}

bool mouseUp(const XSession &session)
{
    return xdotool(session, {QStringLiteral("mouseup"), QStringLiteral("1")});
}

QByteArray focusedWindow(const XSession &session)
{
    QByteArray focus;
    // The result is ignored: a failed query leaves empty or error text, which matches no window
    // id.
    session.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, &focus);
    return focus.trimmed();
}

bool focusWindow(const XSession &session, const QByteArray &window, int timeoutMs)
{
    const QString id = QString::fromLatin1(window);
    QElapsedTimer waited;
    waited.start();
    // The test comes last, so even a timeout of 0 makes one attempt. The two commands' results are
    // ignored, since only the focus actually held decides.
    do {
        xdotool(session, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        xdotool(session, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        if (focusedWindow(session) == window)
            return true;
    } while (waited.elapsed() < timeoutMs);
    return false;
}

bool waitForFocus(const XSession &session, const QByteArray &window, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // Unlike focusWindow, this only watches, and a timeout of 0 returns false without looking
    // once.
    while (t.elapsed() < timeoutMs) {
        if (focusedWindow(session) == window)
            return true;
        QThread::msleep(100);
    }
    return false;
}

QList<QByteArray> visibleWindowsNamed(const XSession &session, const QString &pattern)
{
    // xdotool fails quietly (status 1, no output) only when nothing matches.
    // A window destroyed while it walks the tree (an X error) or a search
    // that did not finish under load is asked again, never taken for "none".
    QList<QByteArray> ids;
    for (int attempt = 0; attempt < 5; ++attempt) {
        QProcess p;
        p.setProcessEnvironment(session.environment());
        p.start(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern});
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(1000);
            continue;
        }
        const QByteArray out = p.readAllStandardOutput();
        const QByteArray err = p.readAllStandardError();
        // Drops the ids of an earlier, rejected attempt so that no window is listed twice.
        ids.clear();
        bool onlyIds = true;
        for (const QByteArray &line : out.split('\n')) {
            const QByteArray id = line.trimmed();
            bool number = false;
            // A line counts as an id only if it parses whole as a decimal number; other text
            // rejects the attempt.
            id.toULong(&number);
            if (number)
                ids << id;
            else if (!id.isEmpty())
                onlyIds = false;
        }
        const bool none = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 1 && out.trimmed().isEmpty()
                       && err.trimmed().isEmpty();
        const bool found = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && onlyIds;
        if (none || found)
            return ids;
        QThread::msleep(50);
    }
    // After five attempts without a clear answer, the ids of the last finished one are returned,
    // possibly none.
    return ids;
}

bool readClipboard(const XSession &session, const QString &target, QByteArray *out)
{
    QStringList args{QStringLiteral("-selection"), QStringLiteral("clipboard")};
    if (!target.isEmpty())
        args << QStringLiteral("-t") << target;
    args << QStringLiteral("-o");
    return session.run(QStringLiteral("xclip"), args, out);
}

} // namespace testsupport
