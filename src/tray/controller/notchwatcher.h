#pragma once

#include "model/geometry.h"
#include "platform/clock.h"
#include "platform/displays.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class Platform;
class PointerWatcher;
class TrayController;

// Watches the pointer while the tray is shown folded at the top of a
// display: opens the notch tray when the pointer enters the hot zone under
// the top bar (at once when it comes up from below the bar, else after it
// rests there 150 ms), and folds the open tray 0.35 s after the pointer
// leaves its card. Reads the pointer on the clock through a PointerWatcher
// only while watching; nothing runs while idle. Holds its controller
// without owning it. Main thread only.
class NotchWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr Duration foldDelay = std::chrono::milliseconds(350);
    // How far outside the card the pointer may stray before a fold starts.
    static constexpr double cardRoom = 4;

    NotchWatcher(TrayController &controller, Platform &platform, QObject *parent = nullptr);
    ~NotchWatcher() override;

    // What it asks of the tray; the controller sets them when it makes the watcher.
    std::function<void(const PlatformDisplay &display)> openNotch = [](const PlatformDisplay &) {};
    std::function<void(bool animated)> closeNotch = [](bool) {};
    std::function<bool()> canCloseNotch = [] { return true; };

    // Starts watching while the tray is shown and docked at the top edge,
    // else stops, cancelling any pending fold or opening.
    void update();
    // A pointer reading: the pointer's position is read again here.
    void pointerMoved();

    [[nodiscard]] bool isWatching() const;
    [[nodiscard]] const std::optional<Point> &last() const { return m_last; }
    [[nodiscard]] bool foldPending() const { return m_foldTask.isPending(); }
    [[nodiscard]] bool pausePending() const { return m_pauseTask.isPending(); }

private:
    void stop();
    void startFold();
    void startPause(const PlatformDisplay &screen);
    [[nodiscard]] bool folded() const;

    QPointer<TrayController> m_controller;
    Platform &m_platform;
    PointerWatcher *m_pointer = nullptr;
    std::optional<Point> m_last;
    Delay m_foldTask;
    Delay m_pauseTask;
};
