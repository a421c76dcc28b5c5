#pragma once

#include "model/result.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

// The window that has the keyboard, as the desktop tells it.
struct ActiveWindow
{
    std::uint32_t number = 0; // the client window's id
    std::int64_t pid = 0; // its process, 0 when the window names none

    friend bool operator==(const ActiveWindow &, const ActiveWindow &) = default;
};

// Whether a window noted with process `noted` still is that program's now
// that it names process `now`. Only two known processes tell programs apart:
// a window that names none, or one of a program on another computer (whose
// process means nothing here, and which the window list gives as 0), counts
// as the same.
[[nodiscard]] constexpr bool sameProcess(std::int64_t noted, std::int64_t now)
{
    return noted == 0 || now == 0 || noted == now;
}

// The desktop around the application.
class Workspace : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The desktop's "reduce motion" wish (animations off), else false.
    [[nodiscard]] virtual bool reduceMotion() const = 0;
    // The system's alert sound.
    virtual void beep() = 0;
    // Opens a URL or a folder with the desktop's handler; a local desktop
    // entry (".desktop") starts the application it names instead. False when
    // none took it.
    virtual bool openUrl(const QUrl &url) = 0;
    // Bytes free for this user on the volume holding `path`; absent when unknown.
    [[nodiscard]] virtual std::optional<std::int64_t> freeDiskSpace(const QString &path) const = 0;

    // The colour the system tray's host asks its icons to be drawn in
    // (X11: the foreground of _NET_SYSTEM_TRAY_COLORS); absent when the host
    // announces none, or there is no host.
    [[nodiscard]] virtual std::optional<QColor> trayIconColor() const { return std::nullopt; }

    // The active window now; absent when the desktop names none.
    [[nodiscard]] virtual std::optional<ActiveWindow> activeWindow() const { return std::nullopt; }
    // Gives activation to that window, only while it still exists as the
    // same program's: an id the server has since given to a window of
    // another program (its process differs, where both are known:
    // sameProcess) counts as gone. False when it is
    // gone (nothing changes then).
    virtual bool activateWindow(const ActiveWindow & /*window*/) { return false; }

    // Shows these files or folders selected in the desktop's file manager
    // without waiting for it; `done` is told later on this thread (or at
    // once) whether anything showed them: false when nothing could.
    virtual void revealInFileManager(const QStringList & /*paths*/, std::function<void(bool shown)> done)
    {
        done(false);
    }

    // The login item: whether the application starts at login, and turning
    // that on (for this program, by its absolute path) or off. A failure
    // carries the system's reason.
    [[nodiscard]] virtual bool isLoginItemEnabled() const { return false; }
    virtual Result<void, QString> registerLoginItem(const QString & /*executable*/)
    {
        return Failure(QStringLiteral("Starting at login is not available here."));
    }
    virtual Result<void, QString> unregisterLoginItem() { return {}; }

signals:
    // The computer woke from sleep.
    void didWake();
    // The desktop names another active window (or none).
    void activeWindowChanged();
    // The display went away (the X server ended, with the session that ran
    // on it): nothing shows any more, and the process is about to end.
    void displayLost();
};
