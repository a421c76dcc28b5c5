#include "support/xdotool.h"

#include "support/xsession.h"

#include <QElapsedTimer>
#include <QThread>

namespace testsupport {

bool xdotool(const XSession &session, const QStringList &args)
{
    return session.run(QStringLiteral("xdotool"), args);
}

bool pressKeys(const XSession &session, const QString &keys)
{
    return xdotool(session, {QStringLiteral("key"), keys});
}

bool dragTo(const XSession &session, QPoint from, QPoint to)
{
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
    session.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, &focus);
    return focus.trimmed();
}

bool focusWindow(const XSession &session, const QByteArray &window, int timeoutMs)
{
    const QString id = QString::fromLatin1(window);
    QElapsedTimer waited;
    waited.start();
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
    while (t.elapsed() < timeoutMs) {
        if (focusedWindow(session) == window)
            return true;
        QThread::msleep(100);
    }
    return false;
}

QList<QByteArray> visibleWindowsNamed(const XSession &session, const QString &pattern)
{
    QByteArray out;
    session.run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern}, &out);
    // Window ids only: when it finds nothing xdotool fails, and its report
    // comes after the (empty) list.
    QList<QByteArray> ids;
    for (const QByteArray &line : out.split('\n')) {
        const QByteArray id = line.trimmed();
        bool number = false;
        id.toULong(&number);
        if (number)
            ids << id;
    }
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
