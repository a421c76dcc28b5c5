#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace x11 {

// Shows files or folders in the desktop's file manager without holding up
// the GUI thread: first through the file managers' shared D-Bus interface
// (org.freedesktop.FileManager1.ShowItems, which selects them), and when no
// service answers, by opening the folder of the first one with the desktop's
// opener (xdg-open). `done` is told once, on the GUI thread, whether one of
// them took it; an opener that starts and then fails counts as not shown.
// Lives as long as its parent; what it still waits for then is dropped
// (a file manager the opener started keeps running).
class FileManagerReveal final : public QObject
{
public:
    using Done = std::function<void(bool shown)>;

    explicit FileManagerReveal(QObject *parent = nullptr) : QObject(parent) {}

    void reveal(const QStringList &paths, Done done);

    // The service's answer is awaited this long (it may be started for the
    // call); the opener is taken to have shown the folder once it has run
    // this long without failing (it may run the file manager in the
    // foreground until that is closed).
    static constexpr int kServiceTimeoutMs = 8000;
    static constexpr int kOpenerGraceMs = 3000;

    // The opener's program, and the connection (by its name) the service
    // is asked on in place of the session bus; tests name others.
    void setOpener(const QString &program) { m_opener = program; }
    void setBusName(const QString &name) { m_busName = name; }

private:
    void open(const QString &folder, const Done &done);

    QString m_opener = QStringLiteral("xdg-open");
    QString m_busName;
};

} // namespace x11
