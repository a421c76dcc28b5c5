#pragma once

#include "platform/clock.h"

#include <QObject>

#include <chrono>
#include <functional>

// Tells, once, whether a system tray host is there to show the tray icon and
// its menu. Desktops start their panels about when they start applications,
// so a host missing at launch may still come: one still missing after
// `grace` is taken as missing. Qt embeds the icon by itself whenever a host
// appears, also later; this only decides whether to say that none is there.
class TrayHostWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr Duration grace = std::chrono::seconds(5);
    using Probe = std::function<bool()>;

    // `isAvailable` answers whether a tray host is there now
    // (QSystemTrayIcon::isSystemTrayAvailable in the application).
    TrayHostWatch(Clock &clock, Probe isAvailable, QObject *parent = nullptr);
    ~TrayHostWatch() override;

    // Asks at once, and again after `grace` when no host was there.
    void start();
    [[nodiscard]] bool isWaiting() const { return m_check.isPending(); }

signals:
    // Sent once per start(): at once when a host is there, else after `grace`.
    void settled(bool hostFound);

private:
    Clock &m_clock;
    Probe m_isAvailable;
    Delay m_check;
};
