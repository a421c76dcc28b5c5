#include "platform/x11/filemanagerreveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace x11 {

void FileManagerReveal::reveal(const QStringList &paths, Done done)
{
    if (paths.isEmpty()) {
        done(false);
        return;
    }
    QStringList uris;
    for (const QString &path : paths)
        uris << QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded());
    const QString folder = QFileInfo(paths.first()).absolutePath();

    QDBusConnection bus = m_busName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_busName);
    if (!bus.isConnected()) {
        open(folder, done);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    // Answered on this thread's event loop: the bus may first start the
    // service, which takes seconds on a cold machine.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kServiceTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, folder, done] {
        watcher->deleteLater();
        if (!watcher->isError()) {
            done(true);
            return;
        }
        open(folder, done);
    });
}

void FileManagerReveal::open(const QString &folder, const Done &done)
{
    auto *opener = new QProcess(this);
    opener->setProgram(m_opener);
    opener->setArguments({folder});
    opener->setStandardInputFile(QProcess::nullDevice());
    // What the opener and the file manager it starts print (warnings, blank
    // lines) is theirs, not the application's log: a failure is told by its
    // exit status, and the caller says it in its own words.
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // Told once: the opener's failure, its success, or its running on.
    auto told = std::make_shared<bool>(false);
    const auto tell = [told, done](bool shown) {
        if (std::exchange(*told, true))
            return;
        done(shown);
    };
    connect(opener, &QProcess::errorOccurred, this, [opener, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        tell(false);
        opener->deleteLater();
    });
    connect(opener, &QProcess::finished, this, [opener, tell](int code, QProcess::ExitStatus status) {
        tell(status == QProcess::NormalExit && code == 0);
        opener->deleteLater();
    });
    // xdg-open may run the file manager in the foreground: still running
    // after a while, it has shown the folder.
    QTimer::singleShot(kOpenerGraceMs, opener, [tell] { tell(true); });
    opener->start();
}

} // namespace x11
